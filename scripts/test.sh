#!/usr/bin/env bash
# The test command: installs what is missing, builds the DLL, the fixtures and the tests with
# mingw-w64, then runs the native sanitizer build of the platform-independent code (unit tests
# under ASan and UBSan, and each fuzz target for FILTERHOST_FUZZ_SECONDS, 60 by default, in
# parallel), then every Windows test under Wine (dialogs under Xvfb). Every target is built with
# warnings as errors. A failure anywhere fails
# the run; the last summary printed is the Windows one.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

cmake --preset win -DFILTERHOST_WARNINGS_AS_ERRORS=ON >/dev/null
source scripts/wine-env.sh build/win
trap wine_env_stop EXIT
cmake --build --preset win -j "$jobs"

status=0
if [ "${FILTERHOST_SKIP_NATIVE:-0}" != 1 ]; then
  # Any sanitizer report ends the process that made it, with a stack, so the test fails.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  if cmake --preset native-asan -DFILTERHOST_WARNINGS_AS_ERRORS=ON -DFILTERHOST_FUZZ_SECONDS="${FILTERHOST_FUZZ_SECONDS:-60}" >/dev/null &&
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
# get one more try, in a restarted Wine server, and the run names them. Any other failure fails
# the run as it is.
if ! ctest --preset win -j "$jobs"; then
  windows_status=1
  failed_log=build/win/Testing/Temporary/LastTestsFailed.log
  if [ -f "$failed_log" ]; then
    cp "$failed_log" build/win/first-pass-failures.log
    # Names from the list and from the failures log alike, without the parameter comment that
    # ctest adds to parameterised tests.
    plain_names() { sed 's/  *# GetParam() = .*$//'; }
    windowed=$(ctest --preset win -N -L drives-windows | sed -n 's/^ *Test *#[0-9]*: //p' | plain_names)
    retried=()
    others=()
    while IFS=: read -r _ name; do
      if grep -qxF -- "$name" <<<"$windowed"; then retried+=("$name"); else others+=("$name"); fi
    done < <(plain_names < "$failed_log")
    if [ ${#others[@]} -eq 0 ] && [ ${#retried[@]} -gt 0 ]; then
      echo "Tests that drive windows, tried a second time:"
      printf '  %s\n' "${retried[@]}"
      wine_env_stop
      source scripts/wine-env.sh build/win
      ctest --preset win -j "$jobs" --rerun-failed && windows_status=0
    fi
  fi
  [ "$windows_status" = 0 ] || status=1
fi
exit $status
