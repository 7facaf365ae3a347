#!/usr/bin/env bash
# Source this file to run Windows programs under Wine quickly: it sets WINEPREFIX for a build
# folder, starts a persistent server and the Wine services with their output redirected (an
# inherited pipe would make piped builds and ctest wait), copies the dialog fonts into the
# prefix, turns off the crash debugger and makes windows unmanaged (so closing one is quick).
#   source scripts/wine-env.sh BUILD_DIR     ...     wine_env_stop
_wine_build_dir=$(cd "${1:?build folder}" && pwd)
export WINEPREFIX="$_wine_build_dir/wineprefix" WINEDEBUG=-all
export WINE64=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.filterhost-ready" ]; then
  "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f </dev/null >/dev/null 2>&1
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  touch "$WINEPREFIX/.filterhost-ready"
else
  "$WINE64" wineboot </dev/null >/dev/null 2>&1
fi
wine_env_stop() { "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true; }
