#!/usr/bin/env bash
# The README's run command as a new user meets it: `bash scripts/run.sh`,
# several times, in prefixes made from nothing and in the build's own prefix
# (the one the Windows tests leave behind). Each time the main window must
# come up on Wine's desktop (its X window there, viewable) with the program's
# icon in the taskbar's notification area; the program is then ended as the
# uninstaller ends it and the run command must return.
# Usage: tests/app/run_command_test.sh [FRESH_RUNS] [OWN_PREFIX_RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
fresh_runs=${1:-2}
own_runs=${2:-3}
probe="$root/build/win/tests/desktop_probe.exe"
[[ -f $probe ]] || { echo "no $probe: build the Windows tree first"; exit 1; }

source scripts/wine-env.sh build/win
work=$(mktemp -d)
runner=
cleanup() {
  [[ -n $runner ]] && kill "$runner" 2>/dev/null || true
  for prefix in "$work"/prefix*; do [[ -d $prefix ]] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; done
  rm -rf "$work"
  if [[ -n ${ZEMLA_XVFB_PID:-} ]]; then kill "$ZEMLA_XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT
# One display for the run command and the checks alike.
zemla_start_display

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# one_run NAME PREFIX
one_run() {
  local name=$1 prefix=$2 log="$work/$1.log" window xid
  echo "== $name"
  ZEMLA_WINEPREFIX=$prefix bash scripts/run.sh >"$log" 2>&1 &
  runner=$!
  # The probe may join only once the run command has made the prefix and
  # put its desktop up (a second start of a prefix being made would race it).
  # A prefix that had a desktop before shows one at its first program
  # already, before the run command restarts its server: the desktop counts
  # only once the run command's own starter is running.
  local up=
  # (Making a prefix takes from seconds to minutes on a busy machine.)
  for _ in $(seq 1800); do
    if pgrep -f 'desktop_probe.exe start' >/dev/null &&
       xdotool search --name '^Default - Wine desktop$' >/dev/null 2>&1; then up=1; break; fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.5
  done
  if [[ -z $up ]]; then
    fail "$name: no Wine desktop"; sed 's/^/     /' "$log" | tail -20
    kill "$runner" 2>/dev/null || true; wait "$runner" 2>/dev/null || true; runner=
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    return
  fi
  if window=$(WINEPREFIX=$prefix wine "$probe" shown 120 2>/dev/null | tr -d '\r'); then
    echo "ok   $name: main window $window shown, its icon in the tray"
    # Shown to the user too: its X window on the desktop, mapped.
    xid=$(xdotool search --name '^ZEMLA Pop-Up Control$' 2>/dev/null | head -1 || true)
    if [[ -n $xid ]] && xwininfo -id "$xid" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "ok   $name: on Wine's desktop"
    else
      fail "$name: the main window has no viewable X window"; sed "s/^/     /" "$log" | tail -20
    fi
  else
    fail "$name: $window"
  fi
  WINEPREFIX=$prefix wine "$probe" end 30 >/dev/null 2>&1 || fail "$name: the program did not end"
  local ended=
  for _ in $(seq 300); do
    if ! kill -0 "$runner" 2>/dev/null; then ended=1; break; fi
    sleep 0.2
  done
  if [[ -n $ended ]]; then
    wait "$runner" || fail "$name: the run command failed"
  else
    fail "$name: the run command did not return"
    kill "$runner" 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
  runner=
  # Nothing left of this run's desktop for the next to find.
  for _ in $(seq 100); do
    xdotool search --name '^Default - Wine desktop$' >/dev/null 2>&1 || break
    sleep 0.1
  done
}

for i in $(seq "$fresh_runs"); do one_run "fresh prefix $i" "$work/prefix$i"; done
for i in $(seq "$own_runs"); do one_run "the build's prefix, run $i" "$root/build/win/wineprefix"; done

((failures == 0)) && echo "run command: all passed" || echo "run command: $failures failed"
((failures == 0))
