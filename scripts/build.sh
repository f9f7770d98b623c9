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
if [[ $what == all || $what == win32 ]]; then
  # The browser helper for 32-bit tabs: the same source, the DLL alone.
  cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
        -DCMAKE_BUILD_TYPE=Release -DZEMLA_TESTS=OFF >/dev/null
  cmake --build build/win32 --target zemla_helper
fi
if [[ $what == all || $what == win ]]; then
  cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/win
fi
