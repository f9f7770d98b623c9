#!/usr/bin/env bash
# Starts the program under Wine on a virtual display, waits, and saves a
# screenshot: scripts/screenshot.sh OUT.png [seconds] [gallery arguments...]
# With arguments, the gallery build puts that window up (see tests/gallery.cpp).
# "helper-prompt [URL]" instead: a scripted browser on screen loads the
# browser helper, as a tab does, and a page in it asks for a window, so that
# the helper's own prompt shows over it. ZEMLA_SCREENSHOT_DPI=144 runs Wine's
# screen at that DPI for the screenshot (the prefix is put back after).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$1; wait=${2:-4}; shift 2 || shift $#
source scripts/wine-env.sh build/win
dpi=${ZEMLA_SCREENSHOT_DPI:-}
helper=$(winepath -w build/win/zemla_helper.dll 2>/dev/null || true)
cleanup() {
  if [[ ${1:-} == helper-prompt ]]; then
    wine regsvr32 /s /u "$helper" >/dev/null 2>&1 || true
    wine reg delete 'HKCU\Software\Zemla Pop-Ups\Settings' /v Action /f >/dev/null 2>&1 || true
  fi
  [[ -n $dpi ]] && wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
  zemla_stop_wine
}
trap "cleanup ${1:-}" EXIT
zemla_start_display
# Read as Wine's desktop starts, which the start below begins anew.
[[ -n $dpi ]] && wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
zemla_start_wine desktop
if [[ ${1:-} == helper-prompt ]]; then
  url=${2:-http://www.example.com/news/today.html}
  wine regsvr32 /s "$helper" >/dev/null 2>&1
  wine reg add 'HKCU\Software\Zemla Pop-Ups\Settings' /v Action /d 1 /f >/dev/null 2>&1
  wine build/win/tests/desktop_probe.exe taskbar >/dev/null 2>&1 || true
  { echo "url $url"; echo show; echo helper; echo "nw3 1 0"; sleep $((wait + 5)); echo quit; } |
    wine build/win/tests/scripted_browser.exe >/dev/null 2>&1 &
elif (($#)); then
  zemla_run_on_desktop build/win/tests/zemla_gallery.exe "$@" >/dev/null 2>&1 &
else
  zemla_run_on_desktop build/win/zemla.exe >/dev/null 2>&1 &
fi
sleep "$wait"
import -window root "$out"
