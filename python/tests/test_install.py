"""'pip install ./python' with Debian's Python and nothing from a package index: a virtual
environment over the system's packages, as the README tells users."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import REPOSITORY


@pytest.mark.skipif(sys.platform == "win32", reason="Debian's Python")
def test_pip_installs_the_package_offline_with_its_type_marker(tmp_path: Path) -> None:
    source = tmp_path / "python"
    shutil.copytree(REPOSITORY / "python", source, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info",
                                                                                 "__pycache__"))
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", tmp_path / "venv"], check=True)
    environment = {k: v for k, v in os.environ.items() if not k.startswith("PIP_") and k != "PYTHONPATH"}
    environment["PIP_NO_INDEX"] = "1"
    installed = subprocess.run([tmp_path / "venv" / "bin" / "pip", "install", source], capture_output=True,
                               text=True, env=environment)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    probe = ("import filterhost, filterhost.dask, pathlib; p = pathlib.Path(filterhost.__file__).parent; "
             "print(p); assert (p / 'py.typed').is_file()")
    imported = subprocess.run([tmp_path / "venv" / "bin" / "python", "-c", probe], capture_output=True, text=True,
                              env=environment, cwd=tmp_path)
    assert imported.returncode == 0, imported.stderr
    assert str(tmp_path / "venv") in imported.stdout
