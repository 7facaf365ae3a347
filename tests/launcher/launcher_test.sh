#!/usr/bin/env bash
# The launcher as a user runs it: bash launcher_test.sh BUILD_DIR SCRATCH SAMPLE_PICTURE
# Fails at the first check that does not hold; prints "launcher checks passed" at its end.
set -uo pipefail
build=$1 scratch=$2 sample=$3
# A prefix left by an earlier run: its server may still be writing to it.
WINEPREFIX=$scratch/home/.local/share/filterhost/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null
rm -rf "$scratch" && mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install"
launcher=$scratch/prefix/bin/apply-filter
[ -x "$launcher" ] || fail "bin/apply-filter is not installed beside the .exe"

# A user's home of their own: no Wine prefix yet, filters in ~/filters, no display.
export HOME=$scratch/home
unset DISPLAY WAYLAND_DISPLAY WINEPREFIX FILTERHOST_WINEPREFIX XDG_DATA_HOME
# Every file of the test lives under the scratch folder; the tool is run from work/ in it.
filters=$HOME/filters work=$scratch/work
mkdir -p "$filters" "$work/photos é"
cp "$build"/plugins/*.8bf "$filters/"
cd "$work"
cp "$sample" photo.png
cp "$sample" "photos é/deux.png"

# run: "launcher ARGS..." -> exit code, stdout and stderr in files.
run() {
  "$launcher" "$@" >"$scratch/out.txt" 2>"$scratch/err.txt"
  echo $? >"$scratch/code.txt"
}
code() { cat "$scratch/code.txt"; }

run run --plugins ~/filters --filter Invert photo.png --out out/ --quiet
[ "$(code)" = 0 ] || fail "run exited $(code): $(cat "$scratch/err.txt")"
[ -f "$HOME/.local/share/filterhost/wineprefix/.filterhost-ready" ] || fail "no private prefix was made"
[ ! -s "$scratch/err.txt" ] || fail "stderr not empty: $(cat "$scratch/err.txt")"
expected="[1/1] photo.png -> $work/out/photo.png, "
grep -qF -- "$expected" "$scratch/out.txt" || fail "progress line: $(cat "$scratch/out.txt"), expected $expected"
grep -q $'\r' "$scratch/out.txt" && fail "carriage returns in the output"
[ -s out/photo.png ] || fail "out/photo.png not written"
cmp -s out/photo.png photo.png && fail "out/photo.png is not filtered"

# Absolute paths, --opt=value, a folder with an accent, a state file made and used again.
run run "--plugins=$filters" -f Sepia "$work/photos é/deux.png" "--save-state=$scratch/sepia.state" \
  -o "$work/sepia.png"
[ "$(code)" = 0 ] || fail "absolute paths: exit $(code): $(cat "$scratch/err.txt")"
grep -qF -- "photos é/deux.png -> $work/sepia.png, " "$scratch/out.txt" || fail "$(cat "$scratch/out.txt")"
run run -p ~/filters --state "$scratch/sepia.state" "photos é/deux.png" -o again.png
[ "$(code)" = 0 ] || fail "--state: exit $(code): $(cat "$scratch/err.txt")"
cmp -s sepia.png again.png || fail "the saved state gave another picture"

# list shows Linux module paths.
run list -p ~/filters
[ "$(code)" = 0 ] || fail "list exited $(code)"
grep -qF "$filters/Invert.8bf" "$scratch/out.txt" || fail "list: $(cat "$scratch/out.txt")"

# Exit codes and messages pass through, with Linux paths.
run run -p ~/filters -f Blur photo.png -o x.png
[ "$(code)" = 1 ] || fail "unknown filter exited $(code)"
[ "$(cat "$scratch/err.txt")" = "apply-filter: Blur: no filter of this name in $filters (see 'list')" ] ||
  fail "unknown filter: $(cat "$scratch/err.txt")"
run run -p ~/filters -f Invert missing.png -o x.png
[ "$(code)" = 1 ] || fail "missing input exited $(code)"
[ "$(cat "$scratch/err.txt")" = "apply-filter: missing.png: cannot open: file not found" ] ||
  fail "missing input: $(cat "$scratch/err.txt")"
run run --colour
[ "$(code)" = 2 ] || fail "a wrong command line exited $(code)"
run --version
[ "$(code)" = 0 ] && grep -q '^apply-filter [0-9]' "$scratch/out.txt" || fail "--version: $(cat "$scratch/out.txt")"
# select shows dialogs: without a display it says so instead of failing inside Wine.
run select -p ~/filters photo.png -o x.png
[ "$(code)" = 1 ] && grep -q "needs a display" "$scratch/err.txt" || fail "select without a display: $(cat "$scratch/err.txt")"

WINEPREFIX=$HOME/.local/share/filterhost/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null
echo "launcher checks passed"
