#!/usr/bin/env bash
# apply-filter --jobs: the wall time of one batch of IMAGES pictures through the "Busy 50 ms"
# filter (50 ms of processor time an image) applied from a saved state, with 1, 2, 4, ... up to
# MAX_JOBS worker processes, and the speed-up and efficiency (speed-up / jobs) against --jobs 1.
# The outputs of every run are compared with those of --jobs 1.
# Beside each, the reference: the same work done by N copies of a trivial program
# (busy_reference.exe) started at once, each with its share of the images. Its efficiency is
# what the machine and Wine allow at that moment; the tool's is measured against it.
# ROUNDS rounds, taking turns; the figures are the medians.
#   bash bench/jobs-benchmark.sh [BUILD_DIR] [IMAGES] [MAX_JOBS] [ROUNDS]   (build/win, 200, nproc, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/win}
images=${2:-200}
max_jobs=${3:-$(nproc)}
rounds=${4:-3}
source scripts/wine-env.sh "$build" >/dev/null
scratch=$(mktemp -d "$build/jobs-benchmark.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/in"
for i in $(seq -w 1 "$images"); do cp samples/landscape.png "$scratch/in/p$i.png"; done
tool() { "$WINE64" "$build/bin/apply-filter.exe" "$@"; }
tool run --plugins "$build/fixtures/bench" --filter "Busy 50 ms" "$scratch/in/p$(seq -w 1 "$images" | head -1).png" \
  --out "$scratch/first.png" --save-state "$scratch/busy.state" --quiet >/dev/null

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
run_tool() {  # jobs -> seconds
  rm -rf "$scratch/out-$1"
  local start end
  start=$(now)
  tool run --plugins "$build/fixtures/bench" --state "$scratch/busy.state" "$scratch/in/*.png" \
    --out "$scratch/out-$1/" --jobs "$1" --quiet >/dev/null
  end=$(now)
  elapsed "$start" "$end"
}
run_reference() {  # processes -> seconds
  local n=$1 start end pids=() i share
  start=$(now)
  for ((i = 0; i < n; i++)); do
    share=$((images / n + (i < images % n ? 1 : 0)))
    "$WINE64" "$build/bin/busy_reference.exe" "$share" &
    pids+=($!)
  done
  wait "${pids[@]}"
  end=$(now)
  elapsed "$start" "$end"
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

counts=(1)
for ((n = 2; n < max_jobs; n *= 2)); do counts+=("$n"); done
[ "$max_jobs" -gt 1 ] && counts+=("$max_jobs")
declare -A tool_times reference_times
for ((round = 0; round < rounds; round++)); do
  for jobs in "${counts[@]}"; do
    tool_times[$jobs]+="$(run_tool "$jobs") "
    reference_times[$jobs]+="$(run_reference "$jobs") "
    if [ "$jobs" != 1 ] && ! diff -rq "$scratch/out-1" "$scratch/out-$jobs" >/dev/null; then
      echo "outputs of --jobs $jobs differ from --jobs 1" >&2
      exit 1
    fi
  done
done

echo "images: $images, processors: $(nproc), filter: 50 ms an image, from a saved state; medians of $rounds rounds"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%6s %9s %9s %11s   %18s %11s\n' jobs seconds speed-up efficiency "reference seconds" efficiency
serial=$(median <<<"${tool_times[1]}")
reference_serial=$(median <<<"${reference_times[1]}")
for jobs in "${counts[@]}"; do
  seconds=$(median <<<"${tool_times[$jobs]}")
  reference=$(median <<<"${reference_times[$jobs]}")
  awk -v j="$jobs" -v s="$seconds" -v t="$serial" -v r="$reference" -v rt="$reference_serial" \
    'BEGIN { printf "%6d %9.2f %9.2f %11.2f   %18.2f %11.2f\n", j, s, t / s, t / s / j, r, rt / r / j }'
done
