#!/usr/bin/env bash
# Runs a test command and passes only when the command exited 0 AND printed the line that it
# promises at its end. Either alone can lie: a process that dies under Wine can leave exit code 0
# without reaching its end, and a program that printed its end line can still exit non-zero after
# it (a sanitizer's leak report, an exit code of the test's own). ctest's PASS_REGULAR_EXPRESSION
# ignores the exit code, so every test goes through here instead.
#   require-pass.sh LINE COMMAND [ARGS...]
# googletest's listing (--gtest_list_tests, for test discovery) runs the command as it is.
set -u
promise=${1:?the line the command promises}
shift
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "require-pass: the test exited with code $status" >&2
  exit 1
fi
if ! grep -qF -- "$promise" "$log"; then
  echo "require-pass: the test exited 0 but never printed '$promise': it stopped before its end" >&2
  exit 1
fi
exit 0
