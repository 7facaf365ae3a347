"""filterhost.apply on arrays against the tool on files of the same pixels, and its errors."""
from __future__ import annotations

import shutil
from pathlib import Path

import numpy as np
import pytest

import filterhost
from conftest import run_tool
from pngio import read_png, write_png

HEIGHT, WIDTH = 12, 17


def patterned(channels: int, bits: int) -> np.ndarray:
    """Samples that differ in every channel, row and column, with distinct low and high bytes at
    16 bits (so a swapped byte order or channel shows)."""
    y, x, c = np.mgrid[0:HEIGHT, 0:WIDTH, 0:channels]
    if bits == 8:
        values = (x * 37 + y * 11 + c * 91) % 256
        return values.astype(np.uint8)
    values = (x * 4099 + y * 1031 + c * 20011 + 3) % 65536
    return values.astype(np.uint16)


def luma(rgb: np.ndarray) -> np.ndarray:
    """The library's grey of an 8-bit filter's RGB result: (299 R + 587 G + 114 B + 500) / 1000,
    taken at 8 bits and widened as v x 257 for a 16-bit image."""
    scale = 257 if rgb.dtype == np.uint16 else 1
    r, g, b = (rgb[..., i].astype(np.int64) // scale for i in range(3))
    return (((299 * r + 587 * g + 114 * b + 500) // 1000) * scale).astype(rgb.dtype)


# layout, channels, the array as a file holds it, the tool's result in the array's layout
LAYOUT_CASES = [
    ("rgb", 3, lambda a: a, lambda out: out),
    ("bgr", 3, lambda a: a[..., ::-1], lambda out: out[..., ::-1]),
    ("rgba", 4, lambda a: a, lambda out: out),
    ("bgra", 4, lambda a: a[..., [2, 1, 0, 3]], lambda out: out[..., [2, 1, 0, 3]]),
    ("grey", 1, lambda a: a, lambda out: out),
    # The tool reads grey + alpha files as RGBA (its decoder has no grey-with-alpha format) and
    # filters that; the library turns the same filter's RGB result on a grey image into its luma.
    ("grey-alpha", 2, lambda a: a, lambda out: np.stack([luma(out[..., :3]), out[..., 3]], axis=-1)),
]


@pytest.mark.parametrize("bits", [8, 16])
@pytest.mark.parametrize("layout,channels,as_file,from_tool", LAYOUT_CASES, ids=[c[0] for c in LAYOUT_CASES])
def test_apply_gives_the_tools_bytes_in_every_layout(tmp_path: Path, samples: Path, sepia_state: Path, layout: str,
                                                     channels: int, as_file, from_tool, bits: int) -> None:
    image = patterned(channels, bits)
    if layout == "grey":
        image = image[..., 0]
    write_png(tmp_path / "in.png", as_file(image if image.ndim == 3 else image[..., None]))
    run_tool(["run", "-q", "--plugins", samples, "--state", sepia_state, tmp_path / "in.png",
              "--out", tmp_path / "out.png"])
    expected = from_tool(read_png(tmp_path / "out.png"))
    if layout == "grey":
        expected = expected[..., 0]

    result = filterhost.apply(image, filterhost.State.load(sepia_state), plugins=samples,
                              layout=None if layout in ("rgb", "rgba", "grey", "grey-alpha") else layout)

    assert result.shape == image.shape and result.dtype == image.dtype
    assert not np.array_equal(result, image), "the filter changed nothing"
    np.testing.assert_array_equal(result, expected)


def test_apply_keeps_strided_and_big_endian_arrays_as_given(samples: Path, sepia_state: Path) -> None:
    image = patterned(3, 16)
    plain = filterhost.apply(image, sepia_state, plugins=samples)
    swapped = image.astype(">u2")
    result = filterhost.apply(swapped, sepia_state, plugins=samples)
    assert result.dtype == np.dtype(">u2")
    np.testing.assert_array_equal(result, plain)
    wide = np.zeros((HEIGHT, WIDTH * 2, 3), np.uint16)
    wide[:, ::2] = image
    np.testing.assert_array_equal(filterhost.apply(wide[:, ::2], sepia_state, plugins=samples), plain)


def test_a_mask_keeps_the_unselected_pixels(samples: Path, sepia_state: Path) -> None:
    image = patterned(3, 8)
    mask = np.zeros((HEIGHT, WIDTH), np.uint8)
    mask[:, WIDTH // 2:] = 255
    whole = filterhost.apply(image, sepia_state, plugins=samples)
    result = filterhost.apply(image, sepia_state, plugins=samples, mask=mask)
    np.testing.assert_array_equal(result[:, :WIDTH // 2], image[:, :WIDTH // 2])
    np.testing.assert_array_equal(result[:, WIDTH // 2:], whole[:, WIDTH // 2:])


def test_list_returns_the_catalog(samples: Path) -> None:
    catalog = filterhost.list(samples)
    names = {f.name for f in catalog}
    assert {"Invert", "Sepia", "Greyscale"} <= names
    sepia = next(f for f in catalog if f.name == "Sepia")
    assert sepia["bits"] == 64 and Path(sepia["module"]) == samples / "Sepia.8bf"


def test_one_process_serves_every_call(samples: Path, sepia_state: Path) -> None:
    process = filterhost.process_for(samples)
    filterhost.apply(patterned(3, 8), sepia_state, plugins=samples)
    first = process._process
    for _ in range(5):
        filterhost.apply(patterned(3, 8), sepia_state, plugins=samples)
    assert first is not None and process._process is first and first.poll() is None


def _other_folder(tmp_path: Path, samples: Path) -> Path:
    folder = tmp_path / "only-invert"
    folder.mkdir()
    shutil.copy(samples / "Invert.8bf", folder)
    return folder


# what is wrong, the call, the exception, words of its message
ERROR_CASES = [
    ("a float array", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 3), np.float32), st, plugins=s),
     TypeError, "uint8 or uint16"),
    ("five channels", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 5), np.uint8), st, plugins=s),
     ValueError, "channels"),
    ("a layout of other channels", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 3), np.uint8), st, plugins=s,
                                                                     layout="bgra"), ValueError, "4 channels"),
    ("a damaged state", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 3), np.uint8),
                                                          filterhost.State(st.read_bytes()[:-3]), plugins=s),
     filterhost.FilterError, "not a saved filter state"),
    ("a state whose filter is missing", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 3), np.uint8), st,
                                                                          plugins=_other_folder(t, s)),
     filterhost.FilterError, "its filter 'Sepia' is not in"),
    ("no plug-in folder", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 3), np.uint8), st,
                                                            plugins=t / "missing"),
     filterhost.FilterError, "plug-in folder not found"),
    ("a mask of another size", lambda t, s, st: filterhost.apply(np.zeros((4, 4, 3), np.uint8), st, plugins=s,
                                                                 mask=np.zeros((4, 5), np.uint8)),
     ValueError, "the mask"),
]


@pytest.mark.parametrize("what,call,exception,words", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_errors_become_exceptions_with_the_tools_message(tmp_path: Path, samples: Path, sepia_state: Path, what,
                                                         call, exception, words) -> None:
    with pytest.raises(exception) as raised:
        call(tmp_path, samples, sepia_state)
    assert words in str(raised.value)
    assert "Z:\\" not in str(raised.value), "the message names Wine's paths, not the caller's"


def test_the_process_goes_on_after_a_refused_request(samples: Path, sepia_state: Path) -> None:
    process = filterhost.ToolProcess(samples)
    with process:
        state = sepia_state.read_bytes()
        with pytest.raises(filterhost.FilterError, match="bytes of pixels"):
            process.apply_pixels(state, b"\0" * 5, width=2, height=1, layout="rgb", bits=8)
        with pytest.raises(filterhost.FilterError, match="unknown layout"):
            process.apply_pixels(state, b"\0" * 6, width=2, height=1, layout="cmyk", bits=8)
        # Numbers beyond 32 bits that would wrap to 2 x 1 pixels at 8 bits.
        with pytest.raises(filterhost.FilterError, match="pixels a side"):
            process.apply_pixels(state, b"\0" * 6, width=2 ** 32 + 2, height=1, layout="rgb", bits=8)
        with pytest.raises(filterhost.FilterError, match="8 or 16"):
            process.apply_pixels(state, b"\0" * 6, width=2, height=1, layout="rgb", bits=2 ** 32 + 8)
        first = process._process
        assert len(process.apply_pixels(state, b"\x10" * 6, width=2, height=1, layout="rgb", bits=8)) == 6
        assert process._process is first
