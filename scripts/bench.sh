#!/usr/bin/env bash
# Runs the benchmarks (by hand; not part of the tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh all
source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
zemla_start_wine
for b in build/win/bench/bench_*.exe; do echo "== $b"; wine "$b"; done
for b in build/native/bench/bench_*; do [[ -x $b ]] && { echo "== $b"; "$b"; }; done
true
