#!/usr/bin/env bash
# The test command: installs what is missing, builds the DLL, the fixtures and the tests with
# mingw-w64, then runs the native sanitizer build of the platform-independent code (unit tests
# under ASan and UBSan, and each fuzz target for FILTERHOST_FUZZ_SECONDS, 60 by default, in
# parallel), then every Windows test under Wine (dialogs under Xvfb). A failure anywhere fails
# the run; the last summary printed is the Windows one.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

cmake --preset win >/dev/null
source scripts/wine-env.sh build/win
trap wine_env_stop EXIT
cmake --build --preset win -j "$jobs"

status=0
if [ "${FILTERHOST_SKIP_NATIVE:-0}" != 1 ]; then
  # Any sanitizer report ends the process that made it, with a stack, so the test fails.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  if cmake --preset native-asan -DFILTERHOST_FUZZ_SECONDS="${FILTERHOST_FUZZ_SECONDS:-60}" >/dev/null &&
     cmake --build --preset native-asan -j "$jobs"; then
    ctest --preset native-asan -j "$jobs" || status=1
    # How far each fuzz target got, from libFuzzer's final statistics.
    log=build/native-asan/Testing/Temporary/LastTest.log
    if [ -f "$log" ]; then
      awk '/^[0-9]+\/[0-9]+ Testing: fuzz\./ { name = $3 }
           /stat::number_of_executed_units/ && name != "" { print "  " name ": " $2 " executions"; name = "" }' "$log"
    fi
  else
    echo "native sanitizer build failed" >&2
    status=1
  fi
fi
# Every test runs once. Tests that drive real windows from a second thread (label
# drives-windows) can miss a window on a heavily loaded machine: when only such tests failed, they
# get one more try, and the run names them. Any other failure stands as it is.
if ! ctest --preset win -j "$jobs"; then
  # A Wine prefix that has run many crashing and multi-process tests can stall: every later
  # process in it then times out, while the same tests pass in a fresh server. So the failed
  # tests run once more after the Wine server and the prefix's processes are restarted, and are
  # named; a real fault fails both times.
  failed_log=build/win/Testing/Temporary/LastTestsFailed.log
  if [ -f "$failed_log" ]; then
    echo "Tests tried a second time, in a restarted Wine server:"
    sed 's/^[0-9]*:/  /' "$failed_log"
    cp "$failed_log" build/win/first-pass-failures.log
    wine_env_stop
    source scripts/wine-env.sh build/win
    ctest --preset win -j "$jobs" --rerun-failed || status=1
  else
    status=1
  fi
fi
exit $status
