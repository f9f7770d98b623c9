# Sourced: a private, quiet Wine prefix in the Windows build tree, a warm
# persistent wineserver, and an X display for windows.
# Usage: source scripts/wine-env.sh BUILD_DIR
# (ZEMLA_WINEPREFIX, when set, names another prefix, for a start from nothing.)
_zemla_build=$(cd "$1" && pwd)
export WINEPREFIX="${ZEMLA_WINEPREFIX:-$_zemla_build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

zemla_start_display() {
  if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1; then
    local n=91
    while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    ZEMLA_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
}

# zemla_start_wine [desktop]
zemla_start_wine() {
  zemla_start_display
  mkdir -p "$WINEPREFIX"
  # One persistent server for the whole run; creating the prefix takes a
  # while, every later start is cheap.
  wineserver -p >/dev/null 2>&1 </dev/null || true  # already running is fine
  wine cmd /c exit >/dev/null 2>&1 || true
  if [[ ${1:-} == desktop ]]; then
    # A virtual desktop: Wine then draws window frames and a taskbar with
    # the notification area itself, as Xvfb has no window manager.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 || true
    wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
    # Read when Wine's desktop process starts: begin anew so that they hold
    # from the first window on.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    (wineserver -p 2>/dev/null &)
    # The desktop before any program: a window made while Wine's desktop
    # process is still starting can lose its X window to that start ("window
    # ... destroyed from the outside") and never show. Programs are then
    # started through zemla_run_on_desktop, which waits for the taskbar.
    (wine explorer /desktop=Default,1024x768 >/dev/null 2>&1 &)
  else
    # Tests run without it: Wine's X11 driver has been seen to abort on a
    # stale X window when test windows come and go quickly inside one.
    wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || true
    # Xvfb has no window manager: unmanaged windows keep Wine from waiting
    # seconds for one at every window it hides.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
}

# zemla_run_on_desktop PROGRAM [ARGUMENTS...]: runs a Windows program of the
# build on Wine's desktop once its taskbar is up, and returns its exit code.
# The probe that waits stays on the desktop until the program ends: Wine
# closes a desktop a second after the last program on it has gone, which
# could otherwise fall between the wait and the program's start.
zemla_run_on_desktop() {
  local program
  program=$(winepath -w "$1" 2>/dev/null)
  shift
  wine "$_zemla_build/tests/desktop_probe.exe" start "$program" "$@"
}

zemla_stop_wine() {
  wineserver -k 2>/dev/null || true
  if [[ -n ${ZEMLA_XVFB_PID:-} ]]; then kill "$ZEMLA_XVFB_PID" 2>/dev/null || true; fi
}
