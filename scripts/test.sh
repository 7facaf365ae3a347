#!/usr/bin/env bash
# The test command: installs what is missing, builds the DLL, the fixtures and the tests with
# mingw-w64, runs every test under Wine (dialogs under Xvfb), then the native sanitizer build of
# the platform-independent code. Ends with ctest's summary.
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
  cmake --preset native-asan >/dev/null
  cmake --build --preset native-asan -j "$jobs"
  ctest --preset native-asan -j "$jobs" || status=1
fi
ctest --preset win -j "$jobs" || status=1
exit $status
