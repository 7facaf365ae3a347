#!/usr/bin/env bash
# Source this file to run Windows programs under Wine quickly: it sets WINEPREFIX for a build
# folder, gives the prefix one private Xvfb display that every Wine process of the run shares
# (Wine's desktop process binds to the display of the process that started it, so tests on
# displays of their own would fight over it), starts a persistent server and the Wine services
# with their output redirected (an inherited pipe would make piped builds and ctest wait),
# copies the dialog fonts into the prefix, turns off the crash debugger and makes windows
# unmanaged (so closing one is quick).
#   source scripts/wine-env.sh BUILD_DIR     ...     wine_env_stop
_wine_build_dir=$(cd "${1:?build folder}" && pwd)
export WINEPREFIX="$_wine_build_dir/wineprefix" WINEDEBUG=-all
export WINE64=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
mkdir -p "$WINEPREFIX"

# The display: reuse the prefix's Xvfb while it runs, else start one (and a new server with it).
_wine_xvfb_state="$_wine_build_dir/xvfb.state"
_wine_display=""
if [ -f "$_wine_xvfb_state" ]; then
  read -r _wine_xvfb_pid _wine_display < "$_wine_xvfb_state" || true
  kill -0 "${_wine_xvfb_pid:-0}" 2>/dev/null || _wine_display=""
fi
if [ -z "$_wine_display" ] && command -v Xvfb >/dev/null 2>&1; then
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  _wine_fdfile=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$_wine_fdfile" </dev/null >/dev/null 2>&1 &
  _wine_xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$_wine_fdfile" ] && break
    sleep 0.05
  done
  _wine_display=$(head -n 1 "$_wine_fdfile")
  rm -f "$_wine_fdfile"
  if [ -n "$_wine_display" ]; then
    echo "$_wine_xvfb_pid $_wine_display" > "$_wine_xvfb_state"
  else
    kill "$_wine_xvfb_pid" 2>/dev/null || true
  fi
fi
if [ -n "$_wine_display" ]; then
  export DISPLAY=":$_wine_display" FILTERHOST_SHARED_DISPLAY=1
fi

"$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.filterhost-ready" ]; then
  "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f </dev/null >/dev/null 2>&1
  # The same for 32-bit programs (the 32-bit worker), which read their own view of the registry.
  "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f /reg:32 </dev/null >/dev/null 2>&1
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  touch "$WINEPREFIX/.filterhost-ready"
else
  "$WINE64" wineboot </dev/null >/dev/null 2>&1
fi
# The RPC service is started on demand by the first program that needs it, which would hand it
# that program's output pipe and keep ctest waiting on it: start it here, with no pipe to hold.
"$WINE64" net start rpcss </dev/null >/dev/null 2>&1 || true
# The same holds for the desktop's process, which also ends and starts again whenever the desktop
# has been empty for a second: a keeper with no pipes starts it and stays on the desktop
# (tests/support/DesktopKeeper.c, built here when missing; the server ends it with the rest).
_wine_keeper="$_wine_build_dir/desktop-keeper.exe"
_wine_keeper_source="$(dirname "${BASH_SOURCE[0]}")/../tests/support/DesktopKeeper.c"
if [ ! -x "$_wine_keeper" ] || [ "$_wine_keeper_source" -nt "$_wine_keeper" ]; then
  x86_64-w64-mingw32-gcc -O1 -mwindows -o "$_wine_keeper" "$_wine_keeper_source" 2>/dev/null || rm -f "$_wine_keeper"
fi
_wine_keeper_state="$_wine_build_dir/desktop-keeper.pid"
_wine_keeper_pid=$(cat "$_wine_keeper_state" 2>/dev/null || true)
if [ -x "$_wine_keeper" ] && [ -n "$_wine_display" ] &&
   ! grep -qs desktop-keeper "/proc/${_wine_keeper_pid:-0}/cmdline"; then
  setsid "$WINE64" "$_wine_keeper" </dev/null >/dev/null 2>&1 &
  echo $! > "$_wine_keeper_state"
fi

# Stops the server and the prefix's display (by its process id).
wine_env_stop() {
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  if [ -f "$_wine_xvfb_state" ]; then
    read -r _wine_xvfb_pid _ < "$_wine_xvfb_state" || true
    kill "${_wine_xvfb_pid:-0}" 2>/dev/null || true
    rm -f "$_wine_xvfb_state"
  fi
}
