#!/usr/bin/env bash
# Builds both trees: build/native (portable core and its tests, sanitizers on)
# and build/win (the Windows program and its Windows-side tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-all}
if [[ $what == all || $what == native ]]; then
  cmake -S . -B build/native -G Ninja >/dev/null
  cmake --build build/native
fi
if [[ $what == all || $what == win ]]; then
  cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/win
fi
