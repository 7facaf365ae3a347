"""Batches over a Dask cluster (``distributed.Client``): one task per image, run on the workers
through one tool process per worker thread.

Each worker machine needs Wine and the tool (``FILTERHOST_APPLY_FILTER`` or ``apply-filter`` on
its PATH) and the plug-in folder at the same path. The image files either lie on storage that
every machine sees at the same path (``transfer="shared"``), or travel as bytes with the tasks
(``transfer="bytes"``: the client reads each input and writes each output)."""
from __future__ import annotations

import asyncio
import os
import shutil
import tempfile
import threading
import time
import uuid
from pathlib import Path
from typing import Any, List, Optional, Sequence, Tuple

from ._server import FilterError, process_for
from ._tool import PathLike
from .batch import BatchResults, BatchStopped, ImageResult, plan_outputs
from .presets import Settings, State, as_settings
from .progress import wanted

__all__ = ["apply_files"]


def _write_atomically(path: str, data: bytes) -> None:
    """The file appears whole or not at all: written under a name of its own, then renamed."""
    temporary = f"{path}.{uuid.uuid4().hex}.partial"
    try:
        with open(temporary, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _state_of_preset(text: bytes, plugins: str, tool: Optional[str]) -> bytes:
    """On a worker: the saved state a preset document stands for."""
    return process_for(plugins, tool).state_of_preset(text)


def _task_shared(source: str, staged: str, state: bytes, plugins: str, tool: Optional[str]) -> ImageResult:
    """On a worker: the input read and the output written by the tool, on shared storage, into
    the batch's staging folder. The tool writes under a temporary name and renames, so a task run
    again after its worker died replaces a whole file with the same bytes; only the client moves
    it to its place, once."""
    started = time.perf_counter()
    try:
        process_for(plugins, tool).run_file(state, source, staged)
        error = None
    except FilterError as failure:
        error = str(failure)
    return ImageResult(source, staged, time.perf_counter() - started, error)


def _task_bytes(source: str, target: str, data: bytes, state: bytes, plugins: str,
                tool: Optional[str]) -> Tuple[ImageResult, Optional[bytes]]:
    """On a worker: the input's bytes filtered through files of the worker's own temporary folder;
    the output's bytes go back to the client, which writes them."""
    started = time.perf_counter()
    output: Optional[bytes] = None
    with tempfile.TemporaryDirectory(prefix="filterhost-") as folder:
        local_input = os.path.join(folder, Path(source).name)
        local_output = os.path.join(folder, "output.png")
        Path(local_input).write_bytes(data)
        try:
            process_for(plugins, tool).run_file(state, local_input, local_output)
            output = Path(local_output).read_bytes()
            error = None
        except FilterError as failure:
            error = str(failure).replace(local_input, source)
    return ImageResult(source, target, time.perf_counter() - started, error), output


def _show_progress(futures: List[Any]) -> None:
    """Dask's own text progress bar, drawn from a thread while the batch collects its results."""
    from distributed import progress

    def draw() -> None:
        try:
            progress(futures)
        except Exception:  # the bar is a courtesy: a batch never fails for it
            pass

    threading.Thread(target=draw, daemon=True).start()


def apply_files(client: Any, inputs: Sequence[PathLike], settings: Settings, out_dir: PathLike, *,
                plugins: PathLike, stop_on_error: bool = False, transfer: str = "shared",
                progress: Optional[bool] = None, tool: Optional[PathLike] = None,
                retries: int = 0) -> BatchResults:
    """Filters image files into ``out_dir`` on the cluster of ``client``, one task per image.

    Outputs are ``out_dir/<input name>.png``, each written whole (temporary name, then rename), so
    a task that Dask runs again after its worker died never leaves a partial or a second file. A
    failed image gets its message in the table and the others go on; with ``stop_on_error`` the
    tasks not yet done are cancelled and BatchStopped is raised with the table so far.
    ``transfer``: "shared" (the workers read and write ``inputs`` and ``out_dir`` themselves) or
    "bytes" (the bytes travel with the tasks). ``tool``: the tool's path on the workers.
    ``progress``: Dask's progress bar (None: when standard error is a terminal). ``retries``:
    Dask's retries of a task whose code raised (a worker that dies is handled by Dask anyway).
    Returns the table in input order."""
    if transfer not in ("shared", "bytes"):
        raise ValueError(f"transfer is 'shared' or 'bytes', not '{transfer}'")
    pairs = plan_outputs(inputs, out_dir)
    os.makedirs(out_dir, exist_ok=True)
    plugins_path = os.path.abspath(os.fspath(plugins))
    tool_path = None if tool is None else os.fspath(tool)
    # A preset is made a state once, by a worker (the client needs no tool of its own): every
    # task gets the same bytes.
    chosen = as_settings(settings)
    if isinstance(chosen, State):
        state = chosen.blob
    else:
        state = client.submit(_state_of_preset, chosen.text().encode("utf-8"), plugins_path, tool_path,
                              pure=False).result()
    # A key of its own (not the bytes' hash): a batch right after another with the same state
    # would otherwise share the key that the first one is releasing.
    state_future = client.scatter(state, broadcast=True, hash=False)
    batch = uuid.uuid4().hex
    # Shared storage: the workers write into a staging folder beside the outputs (the same file
    # system, so the move is a rename), removed when the batch ends with what killed workers
    # left there.
    staging = os.path.join(os.path.abspath(os.fspath(out_dir)), f".filterhost-{batch}")
    if transfer == "shared":
        os.makedirs(staging)
    futures = []
    for number, (source, target) in enumerate(pairs):
        key = f"filterhost-{batch}-{number}"
        if transfer == "shared":
            staged = os.path.join(staging, f"{number}-{Path(target).name}")
            futures.append(client.submit(_task_shared, source, staged, state_future, plugins_path, tool_path,
                                         key=key, retries=retries, pure=False))
        else:
            futures.append(client.submit(_task_bytes, source, target, Path(source).read_bytes(), state_future,
                                         plugins_path, tool_path, key=key, retries=retries, pure=False))
    if wanted(progress):
        _show_progress(futures)
    try:
        return _collect(futures, pairs, transfer, stop_on_error)
    finally:
        if transfer == "shared":
            _remove_staging(staging)


def _remove_staging(staging: str) -> None:
    """Removes the staging folder. A task that was already running when the batch stopped (Dask
    cannot cancel it), or the tool process of a worker that died, may still write there for the
    length of one image: the removal is tried again until the folder is gone. Once it is, a late
    write fails, as its folder is missing."""
    for _ in range(100):
        shutil.rmtree(staging, ignore_errors=True)
        if not os.path.exists(staging):
            return
        time.sleep(0.1)


def _collect(futures: List[Any], pairs: List[tuple], transfer: str, stop_on_error: bool) -> BatchResults:
    """Each task's row as it completes, its output put in place once; the table in input order."""
    from distributed import as_completed

    position = {future.key: number for number, future in enumerate(futures)}
    rows: List[Optional[ImageResult]] = [None] * len(futures)
    stopped: Optional[str] = None
    for future in as_completed(futures):
        number = position[future.key]
        source, target = pairs[number]
        if future.cancelled() and stopped is not None:
            continue  # cancelled here, when the batch stopped
        try:
            outcome = future.result()
        except (Exception, asyncio.CancelledError) as failure:  # its code failed, or Dask gave up on it
            outcome = ImageResult(source, target, 0.0, f"{source}: the task failed: {failure!r}")
        if transfer == "bytes":
            row, data = outcome if isinstance(outcome, tuple) else (outcome, None)
            if row.error is None and data is not None:
                _write_atomically(target, data)
            outcome = row
        elif outcome.error is None:
            os.replace(outcome.output, target)
            outcome = outcome._replace(output=target)
        else:
            outcome = outcome._replace(output=target)
        rows[number] = outcome
        if outcome.error is not None and stop_on_error and stopped is None:
            stopped = outcome.error
            for other in futures:
                if not other.done():
                    other.cancel()
    if stopped is None:  # every input has its row, whatever became of its task
        rows = [row or ImageResult(pairs[n][0], pairs[n][1], 0.0, f"{pairs[n][0]}: the task never completed")
                for n, row in enumerate(rows)]
    results = BatchResults(row for row in rows if row is not None)
    if stopped is not None:
        raise BatchStopped(stopped, results)
    return results
