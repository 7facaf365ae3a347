"""Presets edited from Python drive Filter Foundry (from ../shared/peers) with no dialog."""
from __future__ import annotations

from pathlib import Path

import numpy as np
import pytest

import filterhost

FOUNDRY = {64: "FilterFoundry64.8bf", 32: "FilterFoundry.8bf"}


def foundry_preset(bits: int) -> filterhost.Preset:
    """Filter Foundry's identity formulas, as a preset document."""
    return filterhost.Preset({
        "filterhost-preset": 1,
        "filter": {"name": "Filter Foundry...", "module": FOUNDRY[bits]},
        "parameters": [{"key": key, "type": "text", "value": formula}
                       for key, formula in (("xprR", "r"), ("xprG", "g"), ("xprB", "b"), ("xprA", "a"))],
    })


def picture() -> np.ndarray:
    y, x = np.mgrid[0:9, 0:14]
    return np.stack([(x * 17) % 256, (y * 29) % 256, (x * y * 3) % 256], axis=-1).astype(np.uint8)


@pytest.mark.parametrize("bits", [64, 32])
def test_a_preset_set_from_python_changes_filter_foundrys_output(peers: Path, bits: int) -> None:
    folder = peers / str(bits)
    if not (folder / FOUNDRY[bits]).is_file():
        pytest.skip(f"no {FOUNDRY[bits]} in {folder}")
    image = picture()
    preset = foundry_preset(bits)
    np.testing.assert_array_equal(filterhost.apply(image, preset, plugins=folder), image)

    inverted_red = preset.copy().set("xprR", "255-r")
    result = filterhost.apply(image, inverted_red, plugins=folder)
    np.testing.assert_array_equal(result[..., 0], 255 - image[..., 0])
    np.testing.assert_array_equal(result[..., 1:], image[..., 1:])

    # A slider that the preset did not have, read by the green formula.
    slider = preset.copy().set("xprG", "ctl(0)").set("cTl0", 77, type="integer")
    result = filterhost.apply(image, slider, plugins=folder)
    np.testing.assert_array_equal(result[..., 1], np.full(image.shape[:2], 77, np.uint8))
    np.testing.assert_array_equal(result[..., [0, 2]], image[..., [0, 2]])


def test_preset_set_keeps_a_keys_type_and_needs_one_for_a_new_key() -> None:
    preset = foundry_preset(64)
    preset.set("xprB", "b/2")
    assert preset.get("xprB") == "b/2"
    assert [e for e in preset.document["parameters"] if e["key"] == "xprB"] == [
        {"key": "xprB", "type": "text", "value": "b/2"}]
    with pytest.raises(KeyError, match="give its type"):
        preset.set("cTl5", 3)


def test_a_malformed_preset_is_refused_with_the_tools_position(samples: Path) -> None:
    preset = filterhost.Preset({"filterhost-preset": 1, "filter": {"name": "Sepia", "module": "Sepia.8bf"},
                                "parameters": [{"key": "xprR", "type": "text", "value": 255}]})
    with pytest.raises(filterhost.FilterError, match=r'preset:\d+:\d+: .*"value" of a "text" entry must be a string'):
        filterhost.apply(np.zeros((2, 2, 3), np.uint8), preset, plugins=samples)


def test_preset_load_reads_what_state_json_prints(tmp_path: Path, samples: Path, sepia_state: Path) -> None:
    from conftest import run_tool
    printed = run_tool(["state", sepia_state, "--json"]).stdout
    (tmp_path / "sepia.json").write_text(printed, encoding="utf-8")
    preset = filterhost.Preset.load(tmp_path / "sepia.json")
    image = picture()
    np.testing.assert_array_equal(filterhost.apply(image, preset, plugins=samples),
                                  filterhost.apply(image, filterhost.State.load(sepia_state), plugins=samples))
