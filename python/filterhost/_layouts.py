"""numpy arrays as the library's image descriptions: the layout from the array's shape (or the
caller's word for BGR and BGRA), 8 or 16 bits from its dtype."""
from __future__ import annotations

from typing import Optional, Tuple

import numpy as np

LAYOUTS = ("rgb", "bgr", "rgba", "bgra", "grey", "grey-alpha")
_CHANNELS = {"rgb": 3, "bgr": 3, "rgba": 4, "bgra": 4, "grey": 1, "grey-alpha": 2}
_DEFAULT = {1: "grey", 2: "grey-alpha", 3: "rgb", 4: "rgba"}


def describe(image: np.ndarray, layout: Optional[str]) -> Tuple[np.ndarray, str, int]:
    """The array's pixels packed in native byte order, its layout and its bits per channel.
    Shapes: (height, width) or (height, width, 1) grey; (..., 2) grey + alpha; (..., 3) RGB or
    BGR; (..., 4) RGBA or BGRA. dtypes: uint8, uint16."""
    if not isinstance(image, np.ndarray):
        raise TypeError(f"the image is a numpy array, not {type(image).__name__}")
    if image.dtype.kind != "u" or image.dtype.itemsize not in (1, 2):
        raise TypeError(f"the image's samples are uint8 or uint16, not {image.dtype}")
    if image.ndim == 2:
        channels = 1
    elif image.ndim == 3 and image.shape[2] in _DEFAULT:
        channels = image.shape[2]
    else:
        raise ValueError(f"an image is (height, width) or (height, width, 1 to 4 channels), not {image.shape}")
    if layout is None:
        layout = _DEFAULT[channels]
    elif layout not in _CHANNELS:
        raise ValueError(f"unknown layout '{layout}' (one of {', '.join(LAYOUTS)})")
    elif _CHANNELS[layout] != channels:
        raise ValueError(f"layout '{layout}' has {_CHANNELS[layout]} channels; the array has {channels}")
    if image.shape[0] == 0 or image.shape[1] == 0:
        raise ValueError(f"an empty image ({image.shape[1]} x {image.shape[0]} pixels)")
    packed = np.ascontiguousarray(image, dtype=image.dtype.newbyteorder("="))
    return packed, layout, 8 * image.dtype.itemsize


def rebuild(data: bytes, like: np.ndarray) -> np.ndarray:
    """The filtered pixels as an array of the input's shape and dtype."""
    native = like.dtype.newbyteorder("=")
    result = np.frombuffer(data, dtype=native).reshape(like.shape)
    return result.astype(like.dtype, copy=True)
