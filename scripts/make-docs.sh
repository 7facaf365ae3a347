#!/usr/bin/env bash
# Writes the man page and the bash completion of apply-filter from the tool's own option table:
#   bash scripts/make-docs.sh [BUILD_DIR] [OUT_DIR]     (defaults: build/win, docs/)
# Run it after adding or changing an option; a test checks that docs/ holds what the tool says.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build/win}" && pwd)
out=${2:-$here/../docs}
wine=${WINE64:-/usr/lib/wine/wine64}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all
# Linux line ends, as under the launcher.
export FILTERHOST_LINUX_PATHS=1
DISPLAY= "$wine" "$build/bin/apply-filter.exe" --man-page </dev/null >"$out/apply-filter.1"
DISPLAY= "$wine" "$build/bin/apply-filter.exe" --bash-completion </dev/null >"$out/apply-filter.bash-completion"
