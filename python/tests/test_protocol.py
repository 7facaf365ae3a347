"""'apply-filter serve' spoken to directly, through the launcher as the package starts it; and the
progress bar's default."""
from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import filterhost
from conftest import run_tool


def serve(samples: Path, stream: bytes) -> subprocess.CompletedProcess:
    return subprocess.run([os.environ["FILTERHOST_APPLY_FILTER"], "serve", "--plugins", str(samples)], input=stream,
                          capture_output=True, timeout=300)


def request(line: dict, payload: bytes = b"") -> bytes:
    return json.dumps(line).encode() + b"\n" + payload


def test_serve_answers_in_order_and_its_binary_output_passes_the_launcher_unchanged(tmp_path: Path,
                                                                                    samples: Path) -> None:
    picture = tmp_path / "in.png"
    from PIL import Image
    Image.fromarray(np.zeros((2, 2, 3), np.uint8)).save(picture)
    run_tool(["run", "-q", "--plugins", samples, "--filter", "Invert", "--save-state", tmp_path / "invert.state",
              picture, "--out", tmp_path / "out.png"])
    state = (tmp_path / "invert.state").read_bytes()
    # Inverted, these are a Windows path, a comma, an arrow and a CRLF: what the launcher turns
    # into Linux paths and lines in the tool's text output.
    wanted = b"Z:\\in\\a.png, -> \r\n"
    pixels = bytes(255 - b for b in wanted)
    stream = (request({"op": "list"}) + b"this is not json\n" + request({"op": "rotate"})
              + request({"op": "apply", "width": len(pixels), "height": 1, "layout": "grey", "bits": 8,
                         "bytes": len(pixels)}, pixels)
              + request({"op": "state", "bytes": len(state)}, state)
              + request({"op": "apply", "width": len(pixels), "height": 1, "layout": "grey", "bits": 8,
                         "bytes": len(pixels)}, pixels)
              + request({"op": "quit"}) + request({"op": "list"}))
    done = serve(samples, stream)
    assert done.returncode == 0, done.stderr
    out = done.stdout
    answers = []
    while out:
        line, _, out = out.partition(b"\n")
        answer = json.loads(line)
        answers.append(answer)
        if answer.get("bytes"):
            payload, out = out[:answer["bytes"]], out[answer["bytes"]:]
            answer["payload"] = payload
    assert [a["ok"] for a in answers] == [True, False, False, False, True, True, True], answers
    assert "Invert" in [f["name"] for f in answers[0]["filters"]]
    assert "not JSON" in answers[1]["error"]
    assert "unknown op 'rotate'" in answers[2]["error"]
    assert "send a \"state\" request first" in answers[3]["error"]
    assert answers[4]["filter"] == "Invert"
    assert answers[5]["payload"] == wanted
    assert len(answers) == 7, "a request after quit was answered"


def test_a_payload_shorter_than_announced_ends_serve_with_exit_code_1(samples: Path) -> None:
    done = serve(samples, request({"op": "state", "bytes": 100}, b"x" * 10))
    assert done.returncode == 1
    assert b"broke off" in done.stderr


def test_a_process_that_ended_is_started_again_by_the_next_call(samples: Path, sepia_state: Path) -> None:
    with filterhost.ToolProcess(samples) as process:
        state = sepia_state.read_bytes()
        once = process.apply_pixels(state, b"\x10\x80\xf0" * 2, width=2, height=1, layout="rgb", bits=8)
        first = process._process
        assert first is not None
        first.kill()
        first.wait()
        # The new process gets the state again: the same result.
        assert process.apply_pixels(state, b"\x10\x80\xf0" * 2, width=2, height=1, layout="rgb", bits=8) == once
        assert process._process is not first and first.stdin.closed


def test_the_progress_bar_is_off_when_stderr_is_no_terminal_unless_asked(tmp_path: Path, samples: Path,
                                                                           sepia_state: Path, capfd) -> None:
    from conftest import patterned_pictures
    inputs = patterned_pictures(tmp_path / "in", 3, 8, 8)
    filterhost.apply_files(inputs, sepia_state, tmp_path / "quiet", plugins=samples)
    assert "image" not in capfd.readouterr().err
    filterhost.apply_files(inputs, sepia_state, tmp_path / "shown", plugins=samples, progress=True)
    assert "3/3" in capfd.readouterr().err
