#!/usr/bin/env bash
# Runs a command inside a private Xvfb display: picks a free display number, starts the server,
# runs the command with DISPLAY set, and stops the server by its process id. Inside a run set up
# by scripts/wine-env.sh, which gives the whole run one display, it runs the command there.
set -u
if [ "${FILTERHOST_SHARED_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 1 100); do
  [ -s "$fdfile" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
display=$(head -n 1 "$fdfile")
[ -n "$display" ] || { echo "with-xvfb: no display number from Xvfb" >&2; exit 1; }
DISPLAY=":$display" "$@"
