#!/usr/bin/env bash
# The life test's long run: runs of the real program's life (tests/life),
# each with a seed of its own, until MINUTES are up. Prints each run's
# summary and every divergence with the seed that replays it
# (ZEMLA_LIFE_SEED=S ZEMLA_LIFE_STEPS=N ctest --test-dir build/win -R life_win_tests).
# Usage: scripts/soak.sh MINUTES [STEPS_PER_RUN]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
minutes=${1:?usage: scripts/soak.sh MINUTES [STEPS_PER_RUN]}
per_run=${2:-400}
test_exe=build/win/tests/life_win_tests.exe
[[ -f $test_exe ]] || bash scripts/build.sh win

source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
zemla_start_wine

log=$(mktemp -t zemla-soak.XXXXXX)
end=$(($(date +%s) + minutes * 60))
runs=0 steps=0 restarts=0 requests=0 seconds=0 divergences=0
while (($(date +%s) < end)); do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  runs=$((runs + 1))
  set +e
  ZEMLA_LIFE_SEED=$seed ZEMLA_LIFE_STEPS=$per_run timeout 900 \
    wine "$test_exe" --gtest_filter='LifeTest.*' >"$log" 2>&1
  status=$?
  set -e
  summary=$(grep -a '^life: ' "$log" | tail -1 || true)
  echo "${summary:-life: seed $seed: no summary (status $status)}"
  if [[ $summary =~ steps\ ([0-9]+)\ restarts\ ([0-9]+)\ requests\ ([0-9]+)\ in\ ([0-9.]+)\ s ]]; then
    steps=$((steps + BASH_REMATCH[1]))
    restarts=$((restarts + BASH_REMATCH[2]))
    requests=$((requests + BASH_REMATCH[3]))
    seconds=$(awk -v a="$seconds" -v b="${BASH_REMATCH[4]}" 'BEGIN { print a + b }')
  fi
  if ((status != 0)); then
    divergences=$((divergences + 1))
    sed -n '/DIVERGENCE/,/^\[  FAILED/p' "$log" | head -400
    [[ -n $summary ]] || tail -40 "$log"
  fi
done
rm -f "$log"
echo "== soak: $runs runs, $steps steps, $restarts starts, $requests requests in ${seconds} s" \
     "($(awk -v s="$steps" -v t="$seconds" 'BEGIN { printf "%.2f", (t > 0 ? s / t : 0) }') steps/s), $divergences divergences"
((divergences == 0))
