#!/usr/bin/env bash
# The program's CPU time while it sits idle, with the look for other
# programs' browser windows on and off, in one run: the program's own process
# and the Wine server it keeps busy, read from /proc (Wine reports no times
# for other processes). Usage: bench/idle_cpu.sh [seconds, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
source "$root/scripts/wine-env.sh" "$root/build/win"
work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
zemla_start_display
wineboot -i >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The process of this prefix whose command line matches.
ours() {
  local pid
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return; }
  done
}
measure() {  # measure WATCH -> CPU milliseconds of the program and the server
  wine reg add 'HKCU\Software\Zemla Pop-Ups\Settings' /v WatchPrograms /d "$1" /f >/dev/null 2>&1
  wine "$root/build/win/zemla.exe" >/dev/null 2>&1 </dev/null &
  sleep 5
  local program server a0 s0 a1 s1
  program=$(ours 'zemla.exe')
  server=$(ours 'wineserver')
  a0=$(ticks "$program"); s0=$(ticks "$server")
  sleep "$seconds"
  a1=$(ticks "$program"); s1=$(ticks "$server")
  kill "$program" 2>/dev/null || true
  sleep 2
  echo $(( (a1 - a0 + s1 - s0) * 1000 / $(getconf CLK_TCK) ))
}
off=$(measure 0)
on=$(measure 1)
echo "idle CPU over ${seconds} s, program and Wine server: watch off ${off} ms, watch on ${on} ms"
awk -v on="$on" -v off="$off" 'BEGIN { print "ratio on/off: " ((off > 0) ? sprintf("%.2f", on / off) : "(off used no measurable time)") }'
