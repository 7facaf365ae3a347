#!/usr/bin/env bash
# The test command: installs what is missing, builds the DLL, the fixtures and the tests with
# mingw-w64, then runs the native sanitizer build of the platform-independent code (unit tests
# under ASan and UBSan, and each fuzz target for FILTERHOST_FUZZ_SECONDS, 60 by default, in
# parallel), then every Windows test under Wine (dialogs under Xvfb). Every target is built with
# warnings as errors, and last the Python package's tests. A failure anywhere fails the run; the
# last summary printed is the Python one, after the Windows one.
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

# A fresh Wine server and display for the prefix.
restart_wine() {
  wine_env_stop
  source scripts/wine-env.sh build/win
}

# ctest learns each program's tests by running it with --gtest_list_tests, and keeps the list
# until the program is rebuilt; one listing that fails stops ctest before any test runs. A Wine
# start can fail now and then with no output at all (seen once in CI, exit code 1): list them here
# first, trying the programs still unlisted again in a restarted Wine server.
list_windows_tests() {
  local try listing
  for try in 1 2 3; do
    [ "$try" = 1 ] || restart_wine
    listing=$(ctest --preset win -N 2>&1) || true
    grep -q 'Error running test executable' <<<"$listing" || return 0
    echo "Listing the Windows tests failed (try $try of 3):" >&2
    grep -A 6 'Error running test executable' <<<"$listing" >&2
  done
  return 1
}
list_windows_tests || true

# Tests whose program printed nothing at all, from ctest's log of a run: the program never
# reached its main (each prints googletest's filter line first), so Wine did not start it.
silent_tests() {
  awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
       /^Output:$/ { getline; getline; if ($0 == "<end of output>") print name }' "$1"
}

# Every test runs once. Tests that drive real windows from a second thread (label
# drives-windows) can miss a window on a heavily loaded machine, and a program that Wine did not
# start printed nothing: when only such tests failed, they get one more try, in a restarted Wine
# server, and the run names them. Any other failure fails the run as it is.
if ! ctest --preset win -j "$jobs"; then
  windows_status=1
  failed_log=build/win/Testing/Temporary/LastTestsFailed.log
  if [ -f "$failed_log" ]; then
    cp "$failed_log" build/win/first-pass-failures.log
    cp build/win/Testing/Temporary/LastTest.log build/win/first-pass.log
    # Names from the lists and from the failures log alike, without the parameter comment that
    # ctest adds to parameterised tests.
    plain_names() { sed 's/  *# GetParam() = .*$//'; }
    retriable=$({ ctest --preset win -N -L drives-windows | sed -n 's/^ *Test *#[0-9]*: //p'
                  silent_tests build/win/first-pass.log; } | plain_names)
    retried=()
    others=()
    while IFS=: read -r _ name; do
      if grep -qxF -- "$name" <<<"$retriable"; then retried+=("$name"); else others+=("$name"); fi
    done < <(plain_names < "$failed_log")
    if [ ${#others[@]} -eq 0 ] && [ ${#retried[@]} -gt 0 ]; then
      echo "Tests that drive windows or that Wine did not start, tried a second time:"
      printf '  %s\n' "${retried[@]}"
      restart_wine
      ctest --preset win -j "$jobs" --rerun-failed && windows_status=0
    fi
  fi
  [ "$windows_status" = 0 ] || status=1
fi

# The Python package's tests (python/tests: pytest, numpy, Pillow and Dask from Debian) against
# this build's tool under Wine; their summary ends the output. pytest's exit code 5 (no test
# collected) fails the run like any other failure.
echo "Python tests:"
python_status=0
/usr/bin/python3 -m pytest -p no:cacheprovider -q python/tests || python_status=$?
if [ "$python_status" != 0 ]; then
  [ "$python_status" = 5 ] && echo "pytest collected no tests in python/tests" >&2
  status=1
fi
exit $status
