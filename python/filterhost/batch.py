"""Batches of image files: where each output goes, the table of what became of each input, and
the local batch through this thread's tool process."""
from __future__ import annotations

import os
import time
from pathlib import Path
from typing import Iterable, List, NamedTuple, Optional, Sequence

from ._server import FilterError, process_for
from ._tool import PathLike
from .presets import Settings
from .progress import Bar, wanted


class ImageResult(NamedTuple):
    """One row of a batch's table: the input, its output, the seconds it took and the error
    (None when it was written)."""
    input: str
    output: str
    seconds: float
    error: Optional[str]


class BatchResults(List[ImageResult]):
    """The table of a batch, one row per input in input order."""

    @property
    def failed(self) -> List[ImageResult]:
        return [row for row in self if row.error is not None]

    def __str__(self) -> str:
        lines = ["input\toutput\tseconds\terror"]
        lines += [f"{r.input}\t{r.output}\t{r.seconds:.3f}\t{r.error or ''}" for r in self]
        return "\n".join(lines)


class BatchStopped(FilterError):
    """A batch asked to stop at its first failure did; ``results`` holds the rows so far, the
    failed one included."""

    def __init__(self, message: str, results: BatchResults) -> None:
        super().__init__(message)
        self.results = results


def plan_outputs(inputs: Iterable[PathLike], out_dir: PathLike) -> List[tuple]:
    """(input, output) pairs: each input's output is ``out_dir/<input name>.png``, as the tool
    names them; two inputs of the same name are refused before anything runs."""
    pairs = []
    seen = {}
    for item in inputs:
        source = os.path.abspath(os.fspath(item))
        target = os.path.join(os.path.abspath(os.fspath(out_dir)), Path(source).stem + ".png")
        key = target.lower()
        if key in seen:
            raise ValueError(f"{source}: another input ({seen[key]}) has the same name, so both would be "
                             f"written to {target}")
        seen[key] = source
        pairs.append((source, target))
    return pairs


def apply_files(inputs: Sequence[PathLike], settings: Settings, out_dir: PathLike, *, plugins: PathLike,
                stop_on_error: bool = False, progress: Optional[bool] = None,
                tool: Optional[PathLike] = None) -> BatchResults:
    """Filters image files into ``out_dir`` (made if missing) through one tool process, as
    ``apply-filter run`` writes them: each output replaced atomically once its filter succeeded.
    A failed image gets its message in the table and the others go on, unless ``stop_on_error``,
    which raises BatchStopped at the first failure. ``progress``: a bar on standard error (None:
    when it is a terminal)."""
    from . import _use_settings

    pairs = plan_outputs(inputs, out_dir)
    os.makedirs(out_dir, exist_ok=True)
    process = process_for(plugins, tool)
    state = _use_settings(settings, process)
    results = BatchResults()
    bar = Bar(len(pairs), wanted(progress))
    try:
        for source, target in pairs:
            started = time.perf_counter()
            try:
                process.run_file(state, source, target)
                error = None
            except FilterError as failure:
                error = str(failure)
            results.append(ImageResult(source, target, time.perf_counter() - started, error))
            bar.step()
            if error is not None and stop_on_error:
                raise BatchStopped(error, results)
    finally:
        bar.close()
    return results
