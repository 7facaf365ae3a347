#!/usr/bin/env bash
# The main job, from a fresh clone: installs what is missing, builds the DLL, the sample filters
# and apply-filter, then applies each sample filter to the sample picture and says where the
# results are. Usage: bash scripts/demo.sh [BUILD_DIR]   (default build/win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/win}
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== building the DLL, the sample filters and apply-filter in $build"
cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
source scripts/wine-env.sh "$build"
trap wine_env_stop EXIT
cmake --build "$build" -j "$jobs" --target apply-filter >/dev/null

tool() { "$WINE64" "$build/bin/apply-filter.exe" "$@"; }
results="$build/demo"
mkdir -p "$results"
sample=samples/landscape.png

echo "== the filters in $build/plugins"
tool list --plugins "$build/plugins"

echo "== applying them to $sample"
for filter in Invert Greyscale Sepia; do
  tool run --plugins "$build/plugins" --filter "$filter" "$sample" --out "$results/landscape-${filter,,}.png"
done
# Colour Balance asks for its settings in a dialog; a saved state gives them without one.
tool run --plugins "$build/plugins" --state samples/warm.state "$sample" --out "$results/landscape-warm.png"

if [ -x /usr/bin/convert ]; then
  /usr/bin/convert "$sample" "$results/landscape-sepia.png" +append "$results/before-after.png"
fi

echo
echo "Done. The filtered pictures are in $(cd "$results" && pwd):"
ls -1 "$results"
