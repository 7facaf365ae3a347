"""filterhost: Photoshop-compatible .8bf filter plug-ins applied to numpy arrays and image files.

The filters run in a long-lived ``apply-filter serve`` process (under Wine on Linux), one per
thread and plug-in folder, started on first use: no process is started for each image.

    import filterhost
    filterhost.list("~/filters")
    sepia = filterhost.State.load("sepia.state")       # apply-filter run ... --save-state
    out = filterhost.apply(image, sepia, plugins="~/filters")
"""
from __future__ import annotations

import os
from typing import Any, Dict, List, Optional

import numpy as np

from ._layouts import LAYOUTS, describe, rebuild
from ._server import FilterError, ToolProcess, process_for
from ._tool import PathLike, from_tool_path
from .batch import BatchResults, BatchStopped, ImageResult, apply_files
from .presets import Preset, Settings, State, as_settings

__all__ = ["list", "apply", "apply_files", "Preset", "State", "FilterError", "BatchStopped", "BatchResults",
           "ImageResult", "ToolProcess", "LAYOUTS", "Filter"]

_builtin_list = list


class Filter(Dict[str, Any]):
    """A catalog row: ``index``, ``name``, ``category``, ``module`` (a local path) and ``bits``
    (64, or 32 for a module that runs in the 32-bit worker)."""

    @property
    def name(self) -> str:
        return str(self["name"])


def list(plugins: PathLike, *, tool: Optional[PathLike] = None) -> List[Filter]:  # noqa: A001
    """The catalog of the plug-in folder ``plugins``, in the tool's order."""
    rows = process_for(plugins, tool).catalog()
    return [Filter(row, module=str(from_tool_path(row["module"]))) for row in rows]


def _use_settings(settings: Settings, process: ToolProcess) -> bytes:
    """The state blob that ``settings`` stands for (a preset is turned into one by the tool)."""
    chosen = as_settings(settings)
    if isinstance(chosen, State):
        return chosen.blob
    return process.state_of_preset(chosen.text().encode("utf-8"))


def apply(image: np.ndarray, settings: Settings, *, plugins: PathLike, layout: Optional[str] = None,
          mask: Optional[np.ndarray] = None, tool: Optional[PathLike] = None) -> np.ndarray:
    """The image filtered with ``settings`` (a State, a Preset, or the path of either), as a new
    array of the same shape, dtype and layout.

    ``image``: uint8 or uint16, (height, width[, channels]); 1 channel is grey, 2 grey + alpha, 3
    RGB and 4 RGBA, unless ``layout`` says ``"bgr"`` or ``"bgra"``. ``mask``: an optional uint8
    (height, width) selection, 255 taking the filter's result and 0 keeping the pixel. Raises
    FilterError with the tool's message when the filter fails or refuses the image."""
    packed, chosen, bits = describe(image, layout)
    selection = None
    if mask is not None:
        if mask.dtype != np.uint8 or mask.shape != image.shape[:2]:
            raise ValueError(f"the mask is uint8 of shape {image.shape[:2]}, not {mask.dtype} {mask.shape}")
        selection = np.ascontiguousarray(mask).tobytes()
    process = process_for(plugins, tool)
    state = _use_settings(settings, process)
    data = process.apply_pixels(state, packed.tobytes(), width=image.shape[1], height=image.shape[0],
                                layout=chosen, bits=bits, mask=selection)
    return rebuild(data, image)
