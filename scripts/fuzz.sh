#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer) and runs each for a while:
# scripts/fuzz.sh [seconds per harness, default 3]. A failing property or a
# sanitizer report stops the run with the input saved beside the corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-3}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEMLA_FUZZ=ON \
      -DZEMLA_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz
for harness in build/fuzz/tests/fuzz/fuzz_*; do
  [[ -x $harness ]] || continue
  name=$(basename "$harness")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" build/fuzz/crashes
  printf '%-24s ' "$name"
  "$harness" "$corpus" -max_total_time="$seconds" -artifact_prefix=build/fuzz/crashes/"$name"- \
    -print_final_stats=1 2>&1 | awk '/stat::number_of_executed_units/ {print $2 " executions"} /property failed|ERROR:/ {print; bad=1} END {exit bad}'
done
