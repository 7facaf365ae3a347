"""The package's tests run this checkout's build of the tool: build/win (or $FILTERHOST_BUILD),
through the Linux launcher under Wine, in the Wine prefix of scripts/wine-env.sh when it is set
up. Published plug-ins come from ../shared/peers beside the checkout."""
from __future__ import annotations

import os
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import List

import numpy as np
import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("FILTERHOST_BUILD", REPOSITORY / "build" / "win")).resolve()
EXECUTABLE = BUILD / "bin" / "apply-filter.exe"
LAUNCHER = REPOSITORY / "scripts" / "apply-filter"
SAMPLES = BUILD / "plugins"
PEERS = REPOSITORY.parent / "shared" / "peers"

sys.path.insert(0, str(REPOSITORY / "python"))
sys.path.insert(0, str(Path(__file__).resolve().parent))


def _tool_environment() -> None:
    if sys.platform == "win32":
        os.environ["FILTERHOST_APPLY_FILTER"] = str(EXECUTABLE)
        return
    os.environ["FILTERHOST_APPLY_FILTER"] = str(LAUNCHER)
    os.environ["APPLY_FILTER_EXE"] = str(EXECUTABLE)
    if os.environ.get("WINEPREFIX"):
        os.environ["FILTERHOST_WINEPREFIX"] = os.environ["WINEPREFIX"]
    # Dask's worker processes import the package from here too.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [str(REPOSITORY / "python")] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])


_tool_environment()


@pytest.fixture(scope="session", autouse=True)
def built_tool() -> Path:
    if not EXECUTABLE.is_file():
        pytest.fail(f"{EXECUTABLE} is not built (cmake --build --preset win)")
    # The Wine session's own processes (services, and the desktop that a filter's run brings up)
    # inherit the standard handles of the program that starts them: a first run here with none of
    # the tests' pipes, so that no captured run later waits for them to close while the tests'
    # tool processes keep the session alive.
    with tempfile.TemporaryDirectory() as folder:
        from PIL import Image
        Image.fromarray(np.zeros((1, 1, 3), np.uint8)).save(os.path.join(folder, "in.png"))
        subprocess.run([os.environ["FILTERHOST_APPLY_FILTER"], "run", "-q", "--plugins", str(SAMPLES), "--filter",
                        "Invert", os.path.join(folder, "in.png"), "--out", os.path.join(folder, "out.png")],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    return EXECUTABLE


@pytest.fixture(scope="session")
def samples() -> Path:
    return SAMPLES


@pytest.fixture(scope="session")
def peers() -> Path:
    if not PEERS.is_dir():
        if os.environ.get("CI") == "true":
            pytest.fail(f"{PEERS} is missing; CI needs the published plug-ins")
        pytest.skip(f"{PEERS} is absent")
    return PEERS


def run_tool(arguments: List[str], check: bool = True) -> subprocess.CompletedProcess:
    """apply-filter as a user runs it from a shell, one process for the call."""
    command = [os.environ["FILTERHOST_APPLY_FILTER"]] + [str(a) for a in arguments]
    # Output to files, not pipes: a process of the Wine session that the run starts may inherit
    # its handles and outlive it, and the run is over when the launcher exits.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        exit_code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=600).returncode
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(command, exit_code, out.read().decode("utf-8", "replace"),
                                           err.read().decode("utf-8", "replace"))
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} ended with {done.returncode}: {done.stderr}")
    return done


@pytest.fixture(scope="session")
def sepia_state(tmp_path_factory: pytest.TempPathFactory, samples: Path) -> Path:
    """The sample Sepia filter's saved state, as 'run --save-state' writes it."""
    folder = tmp_path_factory.mktemp("sepia")
    picture = folder / "in.png"
    from PIL import Image
    Image.fromarray(np.zeros((2, 2, 3), np.uint8)).save(picture)
    run_tool(["run", "-q", "--plugins", samples, "--filter", "Sepia", "--save-state", folder / "sepia.state",
              picture, "--out", folder / "out.png"])
    return folder / "sepia.state"


def patterned_pictures(folder: Path, count: int, width: int = 96, height: int = 64) -> List[Path]:
    """count PNG files of distinct patterned RGB pixels."""
    from PIL import Image
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    y, x = np.mgrid[0:height, 0:width]
    for number in range(count):
        pixels = np.stack([(x * 3 + number) % 256, (y * 5 + 2 * number) % 256, (x * y + 7 * number) % 256], axis=-1)
        path = folder / f"picture{number:03d}.png"
        Image.fromarray(pixels.astype(np.uint8)).save(path)
        paths.append(path)
    return paths
