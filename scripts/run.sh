#!/usr/bin/env bash
# Installs what is missing, builds the Windows program and starts it under
# Wine (with a virtual display when there is no screen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh win
source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
zemla_start_wine desktop
zemla_run_on_desktop build/win/zemla.exe
