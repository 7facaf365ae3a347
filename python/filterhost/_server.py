"""One long-lived ``apply-filter serve`` process and its protocol: a JSON line for each request
and each answer, raw bytes after those that announce ``"bytes"``. See ``BatchServer.cpp`` in the
tool for the full description."""
from __future__ import annotations

import atexit
import collections
import json
import os
import subprocess
import threading
import weakref
from typing import Any, Deque, Dict, List, Optional, Tuple

from ._tool import PathLike, from_tool_text, to_tool_path, tool_command


class FilterError(Exception):
    """A request the tool refused or a filter that failed; the message is the tool's own (with
    local paths), or what became of the tool's process."""


class ToolProcess:
    """One ``apply-filter serve`` process over one plug-in folder. Requests go one at a time (a
    lock serialises threads). A process that ends is started again by the next request."""

    def __init__(self, plugins: PathLike, *, tool: Optional[PathLike] = None, recursive: bool = False,
                 isolate: bool = False) -> None:
        self.plugins = os.path.abspath(os.fspath(plugins))
        self._command = tool_command(tool) + ["serve", "--plugins", self.plugins]
        if recursive:
            self._command.append("--recursive")
        if isolate:
            self._command.append("--isolate")
        self._lock = threading.Lock()
        self._process: Optional[subprocess.Popen[bytes]] = None
        self._errors: Deque[str] = collections.deque(maxlen=20)
        self._state: Optional[bytes] = None  # the state the process holds
        self._preset: Optional[Tuple[bytes, bytes]] = None  # the last preset's text and state
        _live.add(self)

    # -- the process ------------------------------------------------------------------------
    def _start(self) -> subprocess.Popen[bytes]:
        if self._process is not None:
            if self._process.poll() is None:
                return self._process
            _close_pipes(self._process)  # what is left of it (the tool under a dead launcher) ends
        self._state = None
        self._errors.clear()
        process = subprocess.Popen(self._command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        threading.Thread(target=self._collect_errors, args=(process,), daemon=True).start()
        self._process = process
        return process

    def _collect_errors(self, process: subprocess.Popen[bytes]) -> None:
        assert process.stderr is not None
        for line in process.stderr:
            self._errors.append(from_tool_text(line.decode("utf-8", "replace").rstrip("\r\n")))

    def _lost(self, process: subprocess.Popen[bytes]) -> FilterError:
        try:
            code = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
        self._process = None
        _close_pipes(process)
        said = "; ".join(line for line in self._errors if line)
        what = f"apply-filter serve ended (exit code {code})"
        return FilterError(f"{what}: {said}" if said else what)

    def close(self) -> None:
        """Ends the process (it is started again by the next request)."""
        with self._lock:
            process, self._process = self._process, None
            if process is None:
                return
            try:
                assert process.stdin is not None
                process.stdin.write(b'{"op":"quit"}\n')
                process.stdin.close()
            except OSError:
                pass
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            if process.stdout is not None:
                process.stdout.close()

    def __enter__(self) -> "ToolProcess":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    # -- requests ---------------------------------------------------------------------------
    def _request(self, request: Dict[str, Any], payloads: Tuple[bytes, ...] = ()) -> Tuple[Dict[str, Any], bytes]:
        """Sends one request with its payloads; the answer and its payload. Holds the lock."""
        process = self._start()
        assert process.stdin is not None and process.stdout is not None
        try:
            process.stdin.write(json.dumps(request).encode("utf-8") + b"\n")
            for payload in payloads:
                process.stdin.write(payload)
            process.stdin.flush()
            line = process.stdout.readline()
            if not line:
                raise self._lost(process)
            answer = json.loads(line)
            data = b""
            if answer.get("bytes"):
                data = _read_exactly(process.stdout, int(answer["bytes"]))
                if len(data) != answer["bytes"]:
                    raise self._lost(process)
        except (OSError, ValueError) as error:
            if isinstance(error, json.JSONDecodeError):
                process.kill()
            raise self._lost(process) from error
        if not answer.get("ok"):
            raise FilterError(from_tool_text(str(answer.get("error", "the request failed"))))
        return answer, data

    def catalog(self) -> List[Dict[str, Any]]:
        with self._lock:
            answer, _ = self._request({"op": "list"})
        return list(answer["filters"])

    def state_of_preset(self, text: bytes) -> bytes:
        """The saved state that a preset document stands for, made by the tool (the last one is
        kept: a preset applied to image after image is converted once)."""
        with self._lock:
            if self._preset is not None and self._preset[0] == text:
                return self._preset[1]
            _, data = self._request({"op": "preset", "bytes": len(text)}, (text,))
            self._preset = (text, data)
        return data

    def _use(self, state: bytes) -> None:
        if self._process is not None and self._process.poll() is None and self._state == state:
            return
        self._request({"op": "state", "bytes": len(state)}, (state,))
        self._state = state

    def apply_pixels(self, state: bytes, pixels: bytes, width: int, height: int, layout: str, bits: int,
                     mask: Optional[bytes] = None, name: Optional[str] = None) -> bytes:
        request: Dict[str, Any] = {"op": "apply", "width": width, "height": height, "layout": layout,
                                   "bits": bits, "bytes": len(pixels)}
        payloads: Tuple[bytes, ...] = (pixels,)
        if mask is not None:
            request["mask_bytes"] = len(mask)
            payloads = (pixels, mask)
        if name is not None:
            request["name"] = name
        with self._lock:
            self._use(state)
            _, data = self._request(request, payloads)
        return data

    def run_file(self, state: bytes, input: PathLike, output: PathLike) -> Dict[str, Any]:
        """Filters an image file into an output file (replaced atomically); the tool's answer."""
        with self._lock:
            self._use(state)
            answer, _ = self._request({"op": "run", "input": to_tool_path(input), "output": to_tool_path(output)})
        return answer


def _close_pipes(process: "subprocess.Popen[bytes]") -> None:
    for pipe in (process.stdin, process.stdout):
        try:
            if pipe is not None:
                pipe.close()
        except OSError:
            pass


def _read_exactly(stream: Any, count: int) -> bytes:
    chunks = []
    while count > 0:
        chunk = stream.read(count)
        if not chunk:
            break
        chunks.append(chunk)
        count -= len(chunk)
    return b"".join(chunks)


# Every process still open is ended when the interpreter ends.
_live: "weakref.WeakSet[ToolProcess]" = weakref.WeakSet()


@atexit.register
def _close_all() -> None:
    for process in list(_live):
        process.close()


# One process per thread and per (tool, folder, options): a Dask worker's threads each get their own.
_local = threading.local()


def process_for(plugins: PathLike, tool: Optional[PathLike] = None, recursive: bool = False,
                isolate: bool = False) -> ToolProcess:
    """This thread's tool process over ``plugins``, started on first use and kept."""
    cache: Dict[Tuple[Any, ...], ToolProcess] = _local.__dict__.setdefault("processes", {})
    key = (os.path.abspath(os.fspath(plugins)), None if tool is None else os.fspath(tool), recursive, isolate)
    process = cache.get(key)
    if process is None:
        process = cache[key] = ToolProcess(plugins, tool=tool, recursive=recursive, isolate=isolate)
    return process
