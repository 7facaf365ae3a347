#!/usr/bin/env bash
# The test command: installs what is missing, builds the DLL, the fixtures and the tests with
# mingw-w64, runs every Windows test under Wine (dialogs under Xvfb), giving a second try only to
# the cases of tests/retry-list.txt, then the native sanitizer build of the platform-independent
# code (unit tests under ASan and UBSan, and each fuzz target for FILTERHOST_FUZZ_SECONDS, 60 by
# default, in parallel), and last the Python package's tests. Every target is built with warnings
# as errors. A failure anywhere fails the run; a test passes only when its program reached its end
# and exited 0; the last summary printed is the Python one.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

# The code's layout is the one .clang-format describes (clang-format -i FILE... mends it).
if ! git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror; then
  echo "The files above are not laid out as .clang-format says: run clang-format -i on them" >&2
  exit 1
fi

cmake --preset win -DFILTERHOST_WARNINGS_AS_ERRORS=ON >/dev/null
source scripts/wine-env.sh build/win
trap wine_env_stop EXIT
cmake --build --preset win -j "$jobs"

status=0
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

# The failed cases' names in ctest's failures log, without the parameter comment that ctest adds
# to the names of parameterised tests.
plain_names() { sed 's/  *# GetParam() = .*$//'; }

# From ctest's log of a run: the output of one case (its name as in the log), and the cases whose
# program printed nothing but the runner's own verdict (tests/support/require-pass.sh).
case_output() {
  awk -v want="$2" '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
       /^Output:$/ { inside = (name == want); getline; next }
       /^<end of output>$/ { inside = 0 }
       inside { print }' "$1"
}
silent_tests() {
  awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
       /^Output:$/ { getline; lines = 0; next }
       /^<end of output>$/ { if (name != "" && lines == 0) print name; name = "" }
       name != "" && !/^require-pass: / { lines++ }' "$1" | plain_names
}

# The reason that tests/retry-list.txt gives for trying a failed case again; nothing when the case
# is not on the list. $2 is 1 when the case's program printed nothing.
retry_reason() {
  local name=${1#isolated.} silent=$2 line pattern
  while IFS= read -r line; do
    case $line in ''|'#'*) continue ;; esac
    pattern=${line%% -- *}
    if [ "$pattern" = "<printed nothing>" ]; then
      [ "$silent" = 1 ] && { echo "${line#* -- }"; return; }
    elif [[ $name == $pattern ]]; then
      echo "${line#* -- }"
      return
    fi
  done < tests/retry-list.txt
}

echo "Cases that may get a second try (tests/retry-list.txt):"
grep -v '^#' tests/retry-list.txt | sed -n 's/ -- .*//p' | sed 's/^/  /'

# Every test runs once. When every failed case is on the retry list, those cases get one more
# try, in a restarted Wine server; each is printed with its reason and its first failure's output.
# Any failure of a case not on the list fails the run as it is.
retries_used=0
# FILTERHOST_TEST_FILTER (a ctest regex) runs only the matching Windows tests, for a quick check.
only=()
[ -n "${FILTERHOST_TEST_FILTER:-}" ] && only=(-R "$FILTERHOST_TEST_FILTER")
if ! ctest --preset win -j "$jobs" "${only[@]}"; then
  windows_status=1
  failed_log=build/win/Testing/Temporary/LastTestsFailed.log
  if [ -f "$failed_log" ]; then
    cp "$failed_log" build/win/first-pass-failures.log
    cp build/win/Testing/Temporary/LastTest.log build/win/first-pass.log
    silent=$(silent_tests build/win/first-pass.log)
    retried=()
    others=()
    while IFS=: read -r _ logged; do
      name=$(plain_names <<<"$logged")
      printed_nothing=0
      grep -qxF -- "$name" <<<"$silent" && printed_nothing=1
      reason=$(retry_reason "$name" "$printed_nothing")
      if [ -n "$reason" ]; then retried+=("$name"); else others+=("$name"); fi
    done < "$failed_log"
    if [ ${#others[@]} -eq 0 ] && [ ${#retried[@]} -gt 0 ]; then
      echo "== Second tries (every failed case is on tests/retry-list.txt):"
      while IFS=: read -r _ logged; do
        name=$(plain_names <<<"$logged")
        printed_nothing=0
        grep -qxF -- "$name" <<<"$silent" && printed_nothing=1
        echo "-- second try: $name"
        echo "   reason: $(retry_reason "$name" "$printed_nothing")"
        echo "   its first failure's output (last 40 lines):"
        case_output build/win/first-pass.log "$logged" | tail -n 40 | sed 's/^/   | /'
      done < "$failed_log"
      retries_used=${#retried[@]}
      restart_wine
      ctest --preset win -j "$jobs" --rerun-failed && windows_status=0
    elif [ ${#others[@]} -gt 0 ]; then
      echo "Failed cases that are not on tests/retry-list.txt, so no second try:"
      printf '  %s\n' "${others[@]}"
    fi
  fi
  [ "$windows_status" = 0 ] || status=1
fi
echo "Second tries used: $retries_used"

if [ "${FILTERHOST_SKIP_NATIVE:-0}" != 1 ]; then
  # Any sanitizer report ends the process that made it, with a stack, so the test fails.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  if cmake --preset native-asan -DFILTERHOST_WARNINGS_AS_ERRORS=ON -DFILTERHOST_FUZZ_SECONDS="${FILTERHOST_FUZZ_SECONDS:-60}" >/dev/null &&
     cmake --build --preset native-asan -j "$jobs"; then
    # The fuzz targets and their kept findings first, with how far each target got (from
    # libFuzzer's final statistics), then the unit tests, whose summary closes the run.
    ctest --preset native-asan -j "$jobs" -L fuzz || status=1
    log=build/native-asan/Testing/Temporary/LastTest.log
    if [ -f "$log" ]; then
      awk '/^[0-9]+\/[0-9]+ Testing: fuzz\./ { name = $3 }
           /stat::number_of_executed_units/ && name != "" { print "  " name ": " $2 " executions"; name = "" }' "$log"
    fi
    ctest --preset native-asan -j "$jobs" -LE fuzz || status=1
  else
    echo "native sanitizer build failed" >&2
    status=1
  fi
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
