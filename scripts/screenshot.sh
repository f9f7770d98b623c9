#!/usr/bin/env bash
# Starts the program under Wine on a virtual display, waits, and saves a
# screenshot: scripts/screenshot.sh OUT.png [seconds] [gallery arguments...]
# With arguments, the gallery build puts that window up (see tests/gallery.cpp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$1; wait=${2:-4}; shift 2 || shift $#
source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
zemla_start_wine desktop
if (($#)); then
  zemla_run_on_desktop build/win/tests/zemla_gallery.exe "$@" >/dev/null 2>&1 &
else
  zemla_run_on_desktop build/win/zemla.exe >/dev/null 2>&1 &
fi
sleep "$wait"
import -window root "$out"
