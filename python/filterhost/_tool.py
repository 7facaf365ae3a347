"""Where apply-filter is and how to start it: apply-filter.exe on Windows, the launcher that runs
it under Wine elsewhere; and the paths between the two systems."""
from __future__ import annotations

import os
import re
import shutil
import sys
from pathlib import Path
from typing import List, Optional, Union

PathLike = Union[str, "os.PathLike[str]"]

_ON_WINDOWS = sys.platform == "win32"


def tool_command(tool: Optional[PathLike] = None) -> List[str]:
    """The command that runs apply-filter: ``tool`` if given, else ``$FILTERHOST_APPLY_FILTER``,
    else ``apply-filter`` (``apply-filter.exe`` on Windows) on the ``PATH``."""
    chosen = tool if tool is not None else os.environ.get("FILTERHOST_APPLY_FILTER")
    if chosen is None:
        found = shutil.which("apply-filter.exe" if _ON_WINDOWS else "apply-filter")
        if found is None:
            raise FileNotFoundError(
                "apply-filter not found: put it on the PATH or set FILTERHOST_APPLY_FILTER "
                "(on Linux, the launcher installed as bin/apply-filter)")
        chosen = found
    path = os.fspath(chosen)
    if not os.path.exists(path):
        raise FileNotFoundError(f"apply-filter not found at {path}")
    return [path]


def to_tool_path(path: PathLike) -> str:
    """A local path as the tool sees it: absolute, and on Linux on Wine's drive Z:."""
    absolute = os.path.abspath(os.fspath(path))
    if _ON_WINDOWS:
        return absolute
    return "Z:" + absolute.replace("/", "\\")


_WINDOWS_PATH = re.compile(r"[Zz]:\\[^\t,:]*")


def from_tool_text(text: str) -> str:
    """A message of the tool with the drive-Z: paths in it turned back into local ones."""
    if _ON_WINDOWS:
        return text
    return _WINDOWS_PATH.sub(lambda match: match.group(0)[2:].replace("\\", "/"), text)


def from_tool_path(path: str) -> Path:
    """A path the tool printed, as a local path (drive Z: on Linux; others are left as they are)."""
    return Path(from_tool_text(path))
