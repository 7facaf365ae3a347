#!/usr/bin/env bash
# apply-filter on a terminal, as a user at a shell sees it: tmux gives it a pseudo-terminal (Wine
# puts its console on it) and types Ctrl+C, script(1) records the bytes written to it.
#   terminal-test.sh CASE WINE64 APPLY_FILTER PLUGINS SCRATCH
# CASE: bar (the bar is drawn in place and finished), quiet (--quiet draws nothing), interrupt
# (Ctrl+C ends a long run with the cancel code, writing nothing); launcher-bar and
# launcher-interrupt the same through scripts/apply-filter, launcher-terminate a SIGTERM to the
# launcher instead of Ctrl+C, launcher-stream the lines of a batch through a pipe as they come;
# interrupt-batch (a SIGINT to the tool stops a batch in worker processes: the files written are exactly the
# images with a progress line).
set -u
case_name=$1 wine=$2 tool=$3 plugins=$4 scratch=$5
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
socket="filterhost-terminal-$$"
cleanup() { tmux -L "$socket" kill-server >/dev/null 2>&1 || true; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$scratch/screen.txt" 2>/dev/null; exit 1; }

# A picture of 8 x ROWS pixels; the Slow Strips fixture takes at least 10 ms a row.
picture() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
path, rows = sys.argv[1], int(sys.argv[2])
raw = b"".join(b"\0" + bytes((x * 7 + y) % 256 for x in range(24)) for y in range(rows))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, rows, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
}

# The launcher-* cases run the same through scripts/apply-filter, with this build's prefix.
launcher=$(cd "$(dirname "$0")/../.." && pwd)/scripts/apply-filter
runner=("$wine" "$tool")
case "$case_name" in
  launcher-*)
    export APPLY_FILTER_EXE=$tool WINE=$wine FILTERHOST_WINEPREFIX=$WINEPREFIX
    runner=(bash "$launcher")
    ;;
esac

# Starts the tool in a detached tmux session, 250 columns wide: Wine's console breaks its lines at
# the width itself. The exit code lands in rc.txt.
start() {
  local command
  printf -v command '%q ' "${runner[@]}" run --plugins "$plugins" --filter "Slow Strips" "$@"
  tmux -L "$socket" new-session -d -s tool -x 250 -y 20 \
    "script -q -f -e -c $(printf %q "$command") $(printf %q "$scratch/raw.log"); echo \$? > $(printf %q "$scratch/rc.txt"); sleep 600" ||
    fail "tmux did not start"
}
screen() { tmux -L "$socket" capture-pane -p -J -t tool > "$scratch/screen.txt" 2>/dev/null; }
wait_for() {  # wait_for SECONDS CONDITION...
  local limit=$(($1 * 10)); shift
  for _ in $(seq 1 "$limit"); do
    screen
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
finished() { [ -s "$scratch/rc.txt" ]; }
bar_shown() { grep -q 'Slow Strips \[.*%' "$scratch/screen.txt"; }

case "$case_name" in
  bar | launcher-bar)
    picture "$scratch/in.png" 120
    start "Z:$scratch/in.png" --out "Z:$scratch/out.png"
    wait_for 180 finished || fail "the tool did not end"
    screen
    [ "$(cat "$scratch/rc.txt")" = 0 ] || fail "exit code $(cat "$scratch/rc.txt")"
    [ -s "$scratch/out.png" ] || fail "no output written"
    # One line on the screen holds the bar, finished; it was redrawn in place many times.
    [ "$(grep -c 'Slow Strips \[' "$scratch/screen.txt")" = 1 ] || fail "the bar is not on one line"
    grep -q 'Slow Strips \[#\{30\}\] 100%' "$scratch/screen.txt" || fail "the bar did not reach 100 %"
    grep -q '\[1/1\] .*in.png -> ' "$scratch/screen.txt" || fail "the image's line is missing"
    redraws=$(tr -cd '\r%' < "$scratch/raw.log" | tr -d '\r' | wc -c)
    [ "$redraws" -ge 10 ] || fail "only $redraws percentages were drawn"
    ;;
  quiet)
    picture "$scratch/in.png" 20
    start "Z:$scratch/in.png" --out "Z:$scratch/out.png" --quiet
    wait_for 180 finished || fail "the tool did not end"
    screen
    [ "$(cat "$scratch/rc.txt")" = 0 ] || fail "exit code $(cat "$scratch/rc.txt")"
    [ -s "$scratch/out.png" ] || fail "no output written"
    ! grep -q '%' "$scratch/screen.txt" || fail "--quiet still drew progress"
    ;;
  interrupt | launcher-interrupt | launcher-terminate)
    picture "$scratch/in.png" 3000  # 30 s and more when not stopped
    start "Z:$scratch/in.png" --out "Z:$scratch/out.png"
    wait_for 180 bar_shown || fail "no progress bar appeared"
    ! finished || fail "the run ended before Ctrl+C"
    if [ "$case_name" = launcher-terminate ]; then
      # As timeout(1) and CI stop a job: SIGTERM to the launcher alone.
      launcher_pid=$(pgrep -f -n "^bash $launcher run .*$scratch/in.png") || fail "no launcher process"
      kill -TERM "$launcher_pid"
    else
      tmux -L "$socket" send-keys -t tool C-c
    fi
    wait_for 60 finished || fail "Ctrl+C did not end the run"
    screen
    [ "$(cat "$scratch/rc.txt")" = 3 ] || fail "exit code $(cat "$scratch/rc.txt"), not the cancel code 3"
    [ ! -e "$scratch/out.png" ] || fail "an output was written"
    [ -z "$(find "$scratch" -name 'out.png*')" ] || fail "a temporary output was left"
    grep -q "filter 'Slow Strips' was cancelled; nothing was written" "$scratch/screen.txt" ||
      fail "no cancel message"
    ! grep -q '100%' "$scratch/screen.txt" || fail "the bar of a cancelled run shows 100 %"
    ;;
  launcher-stream)
    # Through a pipe, each image's line comes when that image is done, not when the tool ends.
    for name in a b c; do picture "$scratch/$name.png" 150; done
    "${runner[@]}" run --plugins "$plugins" --filter "Slow Strips" --jobs 1 \
      "$scratch/a.png" "$scratch/b.png" "$scratch/c.png" --out "$scratch/out/" 2>/dev/null |
      while IFS= read -r line; do
        case "$line" in
          "[1/3] "*) [ -e "$scratch/out/c.png" ] && echo late >"$scratch/first.txt" || echo early >"$scratch/first.txt" ;;
        esac
      done
    code=${PIPESTATUS[0]}
    [ "$code" = 0 ] || fail "exit code $code"
    [ "$(cat "$scratch/first.txt" 2>/dev/null)" = early ] || fail "the first line came only after the last image"
    ;;
  interrupt-batch)
    mkdir -p "$scratch/in" "$scratch/out"
    for i in $(seq 100 159); do picture "$scratch/in/img$i.png" 30; done  # 0.3 s and more each
    start "Z:$scratch/in/img*.png" --out "Z:$scratch/out/" --jobs 4
    wait_for 180 grep -q '\[3/60\]' "$scratch/raw.log" || fail "the batch did not get going"
    ! finished || fail "the batch ended before Ctrl+C"
    # SIGINT to the tool's own process alone (as a shell's kill -INT sends it): its workers hear
    # of the cancel from the tool only.
    tool_pid=$(pgrep -f "^$tool run .*$scratch/in" | head -1)
    [ -n "$tool_pid" ] || fail "the tool's process was not found"
    kill -INT "$tool_pid"
    wait_for 60 finished || fail "Ctrl+C did not end the batch"
    screen
    [ "$(cat "$scratch/rc.txt")" = 3 ] || fail "exit code $(cat "$scratch/rc.txt"), not the cancel code 3"
    # The whole scroll-back, its wrapped lines joined.
    tmux -L "$socket" capture-pane -p -J -S -500 -t tool > "$scratch/history.txt"
    grep -q "was cancelled; nothing was written" "$scratch/history.txt" || fail "no cancel message"
    reported=$(grep -o '\[[0-9]*/60\] [^ ]*img[0-9]*\.png -> ' "$scratch/history.txt" | grep -o 'img[0-9]*\.png' | sort)
    written=$(ls "$scratch/out" | sort)
    [ "$reported" = "$written" ] || fail "written: $(echo $written); reported: $(echo $reported)"
    [ "$(echo "$written" | wc -w)" -lt 60 ] || fail "every image was written"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
