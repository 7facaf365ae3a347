#!/usr/bin/env bash
# The Python package's benchmarks (bench/python_benchmark.py) against this build's tool, in the
# build's Wine prefix.
#   bash bench/python-benchmark.sh [BUILD_DIR] [IMAGES] [MAX_WORKERS] [ROUNDS]   (build/win, 300, 3, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/win}" && pwd)
source scripts/wine-env.sh "$build" >/dev/null
export FILTERHOST_APPLY_FILTER=$PWD/scripts/apply-filter APPLY_FILTER_EXE=$build/bin/apply-filter.exe
export FILTERHOST_WINEPREFIX=$WINEPREFIX PYTHONPATH=$PWD/python${PYTHONPATH:+:$PYTHONPATH}
/usr/bin/python3 bench/python_benchmark.py "$build" "${@:2}"
