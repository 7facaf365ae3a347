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
[ ! -s "$scratch/out.txt" ] || fail "--quiet printed: $(cat "$scratch/out.txt")"
run run --plugins ~/filters --filter Invert photo.png --out out/
[ "$(code)" = 0 ] || fail "run exited $(code): $(cat "$scratch/err.txt")"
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

# about without a display says why, rather than ending at once with nothing shown.
run about -p ~/filters -f Invert
[ "$(code)" = 1 ] && grep -q "'about' shows a window and needs a display" "$scratch/err.txt" ||
  fail "about without a display: $(code) $(cat "$scratch/err.txt")"
# A filter that asks for its settings, run without a display, says what it needs instead.
run run -p ~/filters -f "Colour Balance..." photo.png -o balanced.png
[ "$(code)" = 1 ] && grep -q "'Colour Balance...' may ask for its settings in a dialog, which needs a display" \
  "$scratch/err.txt" && grep -q -- "--state FILE" "$scratch/err.txt" ||
  fail "a dialog without a display: $(code) $(cat "$scratch/err.txt")"
[ ! -e balanced.png ] || fail "a run without its settings wrote an output"
# --help needs no display, for any command.
run select --help
[ "$(code)" = 0 ] && grep -q "usage" "$scratch/out.txt" || fail "select --help: $(code) $(cat "$scratch/err.txt")"

# state --json: the module as its Linux path, one slash apart.
run state "$scratch/sepia.state" --json
[ "$(code)" = 0 ] && grep -qF "\"$filters/Sepia.8bf\"" "$scratch/out.txt" || fail "state --json: $(cat "$scratch/out.txt")"

# Linux names Windows would read otherwise: a backslash, a leading dash or '@' (after --),
# spaces and accents; each names the very file, read and written.
"$launcher" run -p ~/filters -f Invert photo.png -o inverted.png --quiet >/dev/null 2>&1 || fail "plain invert"
k=0
for name in 'back\slash.png' '-dash.png' '@at.png' 'sp ace é.png'; do
  k=$((k + 1))
  cp -- photo.png "$name"
  run run -p ~/filters -f Invert -o "result $k é.png" -- "$name"
  [ "$(code)" = 0 ] || fail "$name: exit $(code): $(cat "$scratch/err.txt")"
  cmp -s "result $k é.png" inverted.png || fail "$name: not the same file read or written: $(ls)"
done
# A backslash name that does not exist yet cannot be made by a Windows program: refused.
run run -p ~/filters -f Invert photo.png -o 'new\name.png'
[ "$(code)" = 1 ] && grep -q "backslash" "$scratch/err.txt" || fail "new backslash name: $(code) $(cat "$scratch/err.txt")"
[ -z "$(find . -name 'name.png')" ] || fail "a backslash name wrote another file"

# The launcher keeps DISPLAY for the commands that show windows, drops it for the others, and
# passes every argument unchanged: a stand-in for Wine prints what the tool would get.
cat >"$scratch/fake-wine" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = wineboot ] && exit 0
shift
printf 'DISPLAY=%s LINUX=%s ARGS=%s\n' "${DISPLAY:-}" "${FILTERHOST_LINUX_PATHS:-}" "$*"
FAKE
chmod +x "$scratch/fake-wine"
printf '#!/bin/sh\nexit 2\n' >"$scratch/fake-server" && chmod +x "$scratch/fake-server"
fake() { DISPLAY=:77 WINE=$scratch/fake-wine WINESERVER=$scratch/fake-server "$launcher" "$@"; }
[ "$(fake about -p x -f Invert)" = "DISPLAY=:77 LINUX=1 ARGS=about -p x -f Invert" ] || fail "about: $(fake about -p x -f Invert)"
[ "$(fake select x.png -o y.png)" = "DISPLAY=:77 LINUX=1 ARGS=select x.png -o y.png" ] || fail "select keeps DISPLAY"
[ "$(fake list -p x)" = "DISPLAY= LINUX=1 ARGS=list -p x" ] || fail "list drops DISPLAY: $(fake list -p x)"
[ "$(fake select --help)" = "DISPLAY= LINUX=1 ARGS=select --help" ] || fail "select --help: $(fake select --help)"
[ "$(fake run --state s.state a.png -o b.png)" = "DISPLAY= LINUX=1 ARGS=run --state s.state a.png -o b.png" ] ||
  fail "run --state drops DISPLAY"

# Wine now and then ends a program at its start with exit code 1 and nothing printed, the
# program never having run. A stand-in for Wine does so on its first UNREADY calls and then runs
# the tool; the launcher tries three times, and only when the tool did not start: a real exit
# code 1 of the tool (about without a display) is its answer, given once.
cat >"$scratch/unready-wine" <<FAKE
#!/usr/bin/env bash
[ "\$1" = wineboot ] && exec /usr/lib/wine/wine64 "\$@"
calls=\$(( \$(cat "$scratch/unready-calls" 2>/dev/null || echo 0) + 1 ))
echo "\$calls" >"$scratch/unready-calls"
[ "\$calls" -le "\$UNREADY" ] && exit 1
exec /usr/lib/wine/wine64 "\$@"
FAKE
chmod +x "$scratch/unready-wine"
prefix=$HOME/.local/share/filterhost/wineprefix
while read -r unready expected_code calls expected_out expected_err command; do
  rm -f "$scratch/unready-calls"
  UNREADY=$unready WINE=$scratch/unready-wine "$launcher" $command >"$scratch/out.txt" 2>"$scratch/err.txt"
  got=$?
  what="$command failing $unready times"
  [ "$got" = "$expected_code" ] || fail "$what: exit $got, not $expected_code: $(cat "$scratch/err.txt")"
  [ "$(cat "$scratch/unready-calls")" = "$calls" ] || fail "$what: $(cat "$scratch/unready-calls") tries, not $calls"
  [ "$expected_out" = - ] && [ -s "$scratch/out.txt" ] && fail "$what: printed $(cat "$scratch/out.txt")"
  [ "$expected_out" = - ] || [ "$(grep -c -- "$expected_out" "$scratch/out.txt")" -ge 1 ] || fail "$what: no $expected_out"
  [ "$expected_err" = - ] && [ -s "$scratch/err.txt" ] && fail "$what: said $(cat "$scratch/err.txt")"
  [ "$expected_err" = - ] || [ "$(grep -c -- "$expected_err" "$scratch/err.txt")" = 1 ] ||
    fail "$what: not once '$expected_err': $(cat "$scratch/err.txt")"
  [ -z "$(find "$prefix" -maxdepth 1 -name '.filterhost-started-*')" ] || fail "$what: the launcher left its mark"
done <<CASES
0 0 1 usage - select --help
1 0 2 usage - select --help
2 0 3 ^apply-filter - --version
3 1 3 - - select --help
0 1 1 - needs.a.display about -p $filters -f Invert
CASES

# The sequence that once ended that way: a run without a display, then a command's --help.
for try in $(seq 1 10); do
  run run -p ~/filters -f "Colour Balance..." photo.png -o balanced.png
  [ "$(code)" = 1 ] || fail "a dialog without a display (try $try): $(code)"
  run select --help
  [ "$(code)" = 0 ] && grep -q "usage" "$scratch/out.txt" ||
    fail "select --help after a run without a display (try $try): $(code) $(cat "$scratch/err.txt")"
done

# With no Wine server running, nothing Wine starts keeps the caller's output open after the
# tool ends (a $(...) would wait for it).
WINEPREFIX=$HOME/.local/share/filterhost/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null
sleep 1
"$launcher" --version >"$scratch/held.txt" 2>&1 || fail "--version with no server"
holders=$(find /proc/[0-9]*/fd -lname "$scratch/held.txt" 2>/dev/null)
[ -z "$holders" ] || fail "processes still hold the launcher's output: $holders"

WINEPREFIX=$HOME/.local/share/filterhost/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null
echo "launcher checks passed"
