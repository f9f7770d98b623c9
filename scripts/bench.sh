#!/usr/bin/env bash
# Runs the benchmarks by hand (they are not tests): natively in an optimised
# build without sanitizers, and the Windows ones under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DZEMLA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench
bash scripts/build.sh win
for b in build/bench/bench/bench_*; do [[ -x $b ]] && { echo "== $b"; "$b"; }; done
source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
zemla_start_wine
for b in build/win/bench/bench_*.exe; do echo "== $b"; wine "$b"; done
bash bench/idle_cpu.sh 60
