"""What a run applies: a saved state (the filter and its settings, as ``apply-filter run
--save-state`` writes it) or a preset (the same as JSON, which Python can edit)."""
from __future__ import annotations

import copy
import json
import os
from pathlib import Path
from typing import Any, Dict, Optional, Union

from ._tool import PathLike


class State:
    """A saved filter state: the bytes of a state file, applied as they are."""

    def __init__(self, blob: bytes, source: Optional[str] = None) -> None:
        if not blob:
            raise ValueError("an empty state")
        self.blob = bytes(blob)
        self.source = source

    @classmethod
    def load(cls, path: PathLike) -> "State":
        """Reads a state file (``apply-filter run ... --save-state FILE``)."""
        return cls(Path(path).read_bytes(), os.fspath(path))

    def save(self, path: PathLike) -> None:
        Path(path).write_bytes(self.blob)

    def __repr__(self) -> str:
        return f"State({self.source or f'{len(self.blob)} bytes'})"


class Preset:
    """A preset: a JSON document (``{"filterhost-preset": 1, "filter": {...}, "parameters": [...]}``,
    described in the repository's docs/presets.md) naming a filter and its scripting parameters.
    ``set`` changes a parameter in Python; the tool makes the document a state when it is applied,
    and refuses a malformed one with the line, column and what it expected."""

    def __init__(self, document: Dict[str, Any], source: Optional[str] = None) -> None:
        if not isinstance(document, dict) or "filterhost-preset" not in document:
            raise ValueError(f"{source or 'document'}: not a preset (no \"filterhost-preset\" version)")
        self.document = document
        self.source = source

    @classmethod
    def load(cls, path: PathLike) -> "Preset":
        """Reads a preset file (JSON, as ``apply-filter state FILE --json`` prints it)."""
        text = Path(path).read_text(encoding="utf-8")
        try:
            document = json.loads(text)
        except json.JSONDecodeError as error:
            raise ValueError(f"{os.fspath(path)}:{error.lineno}:{error.colno}: {error.msg}") from None
        return cls(document, os.fspath(path))

    def get(self, key: str) -> Any:
        """The value of the first top-level parameter ``key``; KeyError when there is none."""
        for entry in self.document.get("parameters", []):
            if entry.get("key") == key:
                return entry.get("value")
        raise KeyError(key)

    def set(self, key: str, value: Any, type: Optional[str] = None, **members: Any) -> "Preset":
        """Sets top-level scripting parameter ``key`` (a four-character code such as ``"xprR"``) to
        ``value``, as ``apply-filter --set`` does: the first entry of that key keeps its type
        (and its other members, such as a unit), unless ``type`` names another; a new key needs
        ``type`` (``"text"``, ``"integer"``, ``"float"``, ``"boolean"``, ``"unitFloat"`` with
        ``unit=...``, ``"enumerated"`` with ``enum=...``, ...). Returns the preset, so that calls
        chain."""
        parameters = self.document.setdefault("parameters", [])
        for entry in parameters:
            if entry.get("key") == key:
                if type is not None and type != entry.get("type"):
                    entry.clear()
                    entry.update({"key": key, "type": type})
                entry.pop("bytes", None)
                entry.update(members)
                entry["value"] = value
                return self
        if type is None:
            raise KeyError(f"'{key}' is not in the preset: give its type")
        parameters.append({"key": key, "type": type, **members, "value": value})
        return self

    def copy(self) -> "Preset":
        return Preset(copy.deepcopy(self.document), self.source)

    def text(self) -> str:
        return json.dumps(self.document, ensure_ascii=False, indent=2)

    def save(self, path: PathLike) -> None:
        Path(path).write_text(self.text() + "\n", encoding="utf-8")

    def __repr__(self) -> str:
        return f"Preset({self.source or self.document.get('filter')})"


Settings = Union[State, Preset, str, "os.PathLike[str]"]


def as_settings(settings: Settings) -> Union[State, Preset]:
    """A State or Preset as given, or read from a file: JSON is a preset, anything else a state."""
    if isinstance(settings, (State, Preset)):
        return settings
    path = Path(settings)
    head = path.read_bytes()[:64].lstrip()
    return Preset.load(path) if head.startswith(b"{") else State.load(path)
