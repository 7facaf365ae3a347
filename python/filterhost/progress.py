"""The progress bar of long batches: tqdm's, on standard error, and only when that is a terminal
unless the caller says otherwise."""
from __future__ import annotations

import sys
from typing import Any, Optional


def wanted(progress: Optional[bool]) -> bool:
    """``progress`` as given, or (None) whether standard error is a terminal."""
    if progress is not None:
        return progress
    try:
        return sys.stderr.isatty()
    except (AttributeError, ValueError):
        return False


class Bar:
    """A count of images done out of a total; does nothing when off or when tqdm is missing."""

    def __init__(self, total: int, on: bool, description: str = "filterhost") -> None:
        self._bar: Any = None
        if on:
            try:
                from tqdm import tqdm
            except ImportError:
                return
            self._bar = tqdm(total=total, desc=description, unit="image", file=sys.stderr)

    def step(self) -> None:
        if self._bar is not None:
            self._bar.update(1)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
            self._bar = None
