#!/usr/bin/env bash
# apply-filter --jobs: the wall time of one batch of IMAGES pictures through the "Busy 50 ms"
# filter (50 ms of processor time an image) with 1, 2, 4, ... up to MAX_JOBS worker processes,
# and the speed-up and efficiency (speed-up / jobs) against --jobs 1. The outputs of every run
# are compared with those of --jobs 1.
#   bash bench/jobs-benchmark.sh [BUILD_DIR] [IMAGES] [MAX_JOBS]   (build/win, 200, nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/win}
images=${2:-200}
max_jobs=${3:-$(nproc)}
source scripts/wine-env.sh "$build"
scratch=$(mktemp -d "$build/jobs-benchmark.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/in"
for i in $(seq -w 1 "$images"); do cp samples/landscape.png "$scratch/in/p$i.png"; done

run() {  # jobs -> seconds
  local start end
  start=$(date +%s.%N)
  "$WINE64" "$build/bin/apply-filter.exe" run --plugins "$build/fixtures/bench" --filter "Busy 50 ms" \
    "$scratch/in/*.png" --out "$scratch/out-$1/" --jobs "$1" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}

counts=(1)
for ((n = 2; n < max_jobs; n *= 2)); do counts+=("$n"); done
[ "$max_jobs" -gt 1 ] && counts+=("$max_jobs")
echo "images: $images, processors: $(nproc), filter: 50 ms an image"
printf '%6s %9s %9s %11s\n' jobs seconds speed-up efficiency
serial=""
for jobs in "${counts[@]}"; do
  seconds=$(run "$jobs")
  [ -z "$serial" ] && serial=$seconds
  if [ "$jobs" != 1 ] && ! diff -rq "$scratch/out-1" "$scratch/out-$jobs" >/dev/null; then
    echo "outputs of --jobs $jobs differ from --jobs 1" >&2
    exit 1
  fi
  awk -v j="$jobs" -v s="$seconds" -v t="$serial" 'BEGIN { printf "%6d %9.2f %9.2f %11.2f\n", j, s, t / s, t / s / j }' 
done
