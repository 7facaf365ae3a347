"""The Python package against the tool, side by side in one run (bench/python-benchmark.sh sets up
Wine and the paths):
  1. filterhost.apply on a 1024 x 1024 RGB array (Sepia) against the tool's own time for each
     image of a batch of 1024 x 1024 files ('run --jobs 1', its per-image lines);
  2. a batch of IMAGES files through "Busy 50 ms" (50 ms of processor time an image) on a
     distributed.LocalCluster of N single-threaded worker processes against 'run --jobs N', for
     N = 1 .. MAX_WORKERS: throughput and its growth from 1 worker.
Every figure is the median of ROUNDS rounds; the tool and the cluster take turns.
  python3 bench/python_benchmark.py BUILD [IMAGES] [MAX_WORKERS] [ROUNDS]   (300, 3, 3)"""
from __future__ import annotations

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import Image

REPOSITORY = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "python"))
import filterhost  # noqa: E402
import filterhost.dask  # noqa: E402


def tool(*arguments: object) -> str:
    done = subprocess.run([os.environ["FILTERHOST_APPLY_FILTER"], *map(str, arguments)], capture_output=True,
                          text=True, check=True)
    return done.stdout


def apply_against_tool(build: Path, scratch: Path, rounds: int) -> None:
    samples = build / "plugins"
    y, x = np.mgrid[0:1024, 0:1024]
    array = np.stack([(x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256], axis=-1).astype(np.uint8)
    folder = scratch / "large"
    folder.mkdir()
    for number in range(8):
        Image.fromarray(np.roll(array, number * 31, axis=1)).save(folder / f"large{number}.png")
    state = scratch / "sepia.state"
    tool("run", "-q", "--plugins", samples, "--filter", "Sepia", "--save-state", state, folder / "large0.png",
         "--out", scratch / "large-first.png")
    sepia = filterhost.State.load(state)
    filterhost.apply(array, sepia, plugins=samples)  # the process started, the filter loaded
    tool_ms, apply_ms = [], []
    for _ in range(rounds):
        printed = tool("run", "-q", "--jobs", "1", "--plugins", samples, "--state", state,
                       *sorted(folder.glob("*.png")), "--out", f"{scratch / 'large-out'}/")
        # The first image of a batch also loads the filter; the others are the batch's pace.
        tool_ms += [int(ms) for ms in re.findall(r", (\d+) ms$", printed, re.M)[1:]]
        for _ in range(7):
            started = time.perf_counter()
            filterhost.apply(array, sepia, plugins=samples)
            apply_ms.append((time.perf_counter() - started) * 1000)
    tool_median, apply_median = statistics.median(tool_ms), statistics.median(apply_ms)
    print("1024 x 1024 RGB, Sepia")
    print(f"  tool, per image of a --jobs 1 batch (decode, filter, encode): {tool_median:8.1f} ms")
    print(f"  filterhost.apply on an array (pixels both ways over the pipe): {apply_median:8.1f} ms")
    print(f"  apply / tool: {apply_median / tool_median:.2f} (target: at most 1.2)")


def batches(build: Path, scratch: Path, images: int, max_workers: int, rounds: int) -> None:
    import distributed

    plugins = build / "fixtures" / "bench"
    folder = scratch / "batch"
    folder.mkdir()
    for number in range(images):
        shutil.copy(REPOSITORY / "samples" / "landscape.png", folder / f"p{number:04d}.png")
    inputs = sorted(folder.glob("*.png"))
    listing = scratch / "inputs.txt"
    listing.write_text("".join(f"{p}\n" for p in inputs), encoding="utf-8")
    state = scratch / "busy.state"
    tool("run", "-q", "--plugins", plugins, "--filter", "Busy 50 ms", "--save-state", state, inputs[0],
         "--out", scratch / "busy-first.png")
    busy = filterhost.State.load(state)
    print(f"\n{images} images through 'Busy 50 ms' (50 ms of processor time each), images a second")
    print("  N   --jobs N   cluster, first batch   cluster, later batches   later / --jobs   growth from 1")
    first_rate = None
    for workers in range(1, max_workers + 1):
        jobs_s, cold_s, warm_s = [], [], []
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=":0") as cluster, distributed.Client(cluster) as client:
            for round_number in range(rounds + 1):
                out = scratch / f"jobs-{workers}"
                shutil.rmtree(out, ignore_errors=True)
                started = time.perf_counter()
                tool("run", "-q", "--jobs", workers, "--plugins", plugins, "--state", state, f"@{listing}",
                     "--out", f"{out}/")
                elapsed = time.perf_counter() - started
                if round_number > 0:
                    jobs_s.append(elapsed)
                out = scratch / f"cluster-{workers}"
                shutil.rmtree(out, ignore_errors=True)
                started = time.perf_counter()
                results = filterhost.dask.apply_files(client, inputs, busy, out, plugins=plugins, progress=False)
                elapsed = time.perf_counter() - started
                assert not results.failed, results.failed[0].error
                (cold_s if round_number == 0 else warm_s).append(elapsed)
        jobs_rate = images / statistics.median(jobs_s)
        cold_rate = images / cold_s[0]
        warm_rate = images / statistics.median(warm_s)
        first_rate = first_rate or warm_rate
        print(f"  {workers}   {jobs_rate:8.1f}   {cold_rate:20.1f}   {warm_rate:22.1f}   "
              f"{warm_rate / jobs_rate:14.2f}   {warm_rate / first_rate:13.2f}")
    print("  (target: cluster at least 0.8 x --jobs N; the first batch on a new cluster also starts each"
          " worker's tool process)")


def main() -> None:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else REPOSITORY / "build" / "win").resolve()
    images = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    max_workers = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    with tempfile.TemporaryDirectory(dir=build, prefix="python-benchmark.") as scratch:
        apply_against_tool(build, Path(scratch), rounds)
        batches(build, Path(scratch), images, max_workers, rounds)


if __name__ == "__main__":
    main()
