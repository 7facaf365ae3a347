#!/usr/bin/env bash
# Writes a PNG of the open "Select Filter" dialog: runs the test that holds the dialog open, grabs
# the X display with xwd and trims it with ImageMagick. Exits 77 (skipped) when a tool is missing.
#   take-screenshot.sh WINE TEST_EXE OUTPUT_FOLDER      (inside with-xvfb.sh, WINEPREFIX set)
set -u
wine=$1 test_exe=$2 out=$3
convert_tool=/usr/bin/convert   # the real ImageMagick; another convert may come first on PATH
if ! command -v xwd >/dev/null 2>&1; then echo "take-screenshot: xwd not installed, skipped"; exit 77; fi
if [ ! -x "$convert_tool" ]; then echo "take-screenshot: ImageMagick not installed, skipped"; exit 77; fi
if [ -z "${DISPLAY:-}" ]; then echo "take-screenshot: no X display"; exit 1; fi

mkdir -p "$out"
rm -f "$out/dialog-open" "$out/shot-taken" "$out/select-filter-dialog.png" "$out/screen.xwd"
markers="Z:$(printf '%s' "$out" | tr / '\\')"

FILTERHOST_SCREENSHOT_DIR="$markers" "$wine" "$test_exe" \
  --gtest_filter=SelectionDialog.HoldsStillForAScreenshot </dev/null &
test_pid=$!
for _ in $(seq 1 400); do
  [ -e "$out/dialog-open" ] && break
  kill -0 "$test_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -e "$out/dialog-open" ]; then
  sleep 0.5   # let the dialog finish painting
  xwd -root -silent -display "$DISPLAY" >"$out/screen.xwd" &&
    "$convert_tool" "$out/screen.xwd" -trim +repage "$out/select-filter-dialog.png"
fi
touch "$out/shot-taken"
wait "$test_pid"
test_rc=$?
rm -f "$out/screen.xwd"
if [ ! -s "$out/select-filter-dialog.png" ]; then echo "take-screenshot: no picture written"; exit 1; fi
echo "take-screenshot: wrote $out/select-filter-dialog.png"
exit "$test_rc"
