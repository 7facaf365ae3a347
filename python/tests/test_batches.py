"""Batches of files: filterhost.apply_files on one machine, and filterhost.dask.apply_files on a
LocalCluster of worker processes, against the files of 'apply-filter run --jobs 1'."""
from __future__ import annotations

import os
import signal
import threading
import time
from pathlib import Path
from typing import Dict, List

import pytest

import filterhost
from conftest import patterned_pictures, run_tool

distributed = pytest.importorskip("distributed")
import filterhost.dask  # noqa: E402


@pytest.fixture(scope="module")
def pictures(tmp_path_factory: pytest.TempPathFactory) -> List[Path]:
    return patterned_pictures(tmp_path_factory.mktemp("pictures"), 300)


@pytest.fixture(scope="module")
def expected(tmp_path_factory: pytest.TempPathFactory, pictures: List[Path], samples: Path,
             sepia_state: Path) -> Dict[str, bytes]:
    """Each output's bytes as the tool writes them, one image after the other."""
    out = tmp_path_factory.mktemp("jobs1")
    listing = out / "inputs.txt"
    listing.write_text("".join(f"{p}\n" for p in pictures), encoding="utf-8")
    run_tool(["run", "-q", "--jobs", "1", "--plugins", samples, "--state", sepia_state, f"@{listing}",
              "--out", f"{out / 'png'}/"])
    return {path.name: path.read_bytes() for path in (out / "png").iterdir()}


@pytest.fixture(scope="module")
def broken(tmp_path_factory: pytest.TempPathFactory) -> Path:
    path = tmp_path_factory.mktemp("broken") / "broken.png"
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)
    return path


def assert_outputs(folder: Path, expected: Dict[str, bytes], names: List[str]) -> None:
    """The folder holds exactly the outputs named, each with the tool's bytes."""
    assert sorted(os.listdir(folder)) == sorted(names)
    for name in names:
        assert (folder / name).read_bytes() == expected[name], name


def test_apply_files_writes_the_tools_files_and_reports_a_failed_image(tmp_path: Path, pictures: List[Path],
                                                                       expected: Dict[str, bytes], broken: Path,
                                                                       samples: Path, sepia_state: Path) -> None:
    inputs = pictures[:10] + [broken] + pictures[10:20]
    results = filterhost.apply_files(inputs, filterhost.State.load(sepia_state), tmp_path / "out", plugins=samples)
    assert [row.input for row in results] == [str(p) for p in inputs]
    assert [row.input for row in results.failed] == [str(broken)]
    assert str(broken) in results.failed[0].error
    assert_outputs(tmp_path / "out", expected, [p.stem + ".png" for p in pictures[:20]])


def test_apply_files_stops_at_the_first_failure_when_asked(tmp_path: Path, pictures: List[Path], broken: Path,
                                                           samples: Path, sepia_state: Path) -> None:
    with pytest.raises(filterhost.BatchStopped) as stopped:
        filterhost.apply_files(pictures[:3] + [broken] + pictures[3:6], sepia_state, tmp_path / "out",
                               plugins=samples, stop_on_error=True)
    assert len(stopped.value.results) == 4 and str(broken) in str(stopped.value)
    assert sorted(os.listdir(tmp_path / "out")) == sorted(p.stem + ".png" for p in pictures[:3])


def test_apply_files_refuses_two_inputs_of_one_name_before_anything_runs(tmp_path: Path, pictures: List[Path],
                                                                        samples: Path, sepia_state: Path) -> None:
    twin = tmp_path / "twin"
    twin.mkdir()
    (twin / pictures[0].name).write_bytes(pictures[0].read_bytes())
    with pytest.raises(ValueError, match="same name"):
        filterhost.apply_files([pictures[0], twin / pictures[0].name], sepia_state, tmp_path / "out", plugins=samples)
    assert not (tmp_path / "out").exists()


def local_cluster() -> "distributed.LocalCluster":
    return distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=":0")


@pytest.fixture(scope="module")
def client():
    with local_cluster() as cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.mark.parametrize("transfer", ["shared", "bytes"])
def test_three_dask_workers_write_the_files_of_jobs_1(tmp_path: Path, client, pictures: List[Path],
                                                      expected: Dict[str, bytes], samples: Path, sepia_state: Path,
                                                      transfer: str) -> None:
    results = filterhost.dask.apply_files(client, pictures, filterhost.State.load(sepia_state), tmp_path / "out",
                                          plugins=samples, transfer=transfer)
    assert results.failed == []
    assert [row.input for row in results] == [str(p) for p in pictures]
    assert [row.output for row in results] == [str(tmp_path / "out" / (p.stem + ".png")) for p in pictures]
    assert_outputs(tmp_path / "out", expected, sorted(expected))


def test_a_dask_batch_reports_a_failed_image_or_stops_as_asked(tmp_path: Path, client, pictures: List[Path],
                                                               expected: Dict[str, bytes], broken: Path,
                                                               samples: Path, sepia_state: Path) -> None:
    inputs = pictures[:20] + [broken] + pictures[20:40]
    results = filterhost.dask.apply_files(client, inputs, sepia_state, tmp_path / "on", plugins=samples)
    assert [row.input for row in results.failed] == [str(broken)]
    assert str(broken) in results.failed[0].error and "Z:\\" not in results.failed[0].error
    assert_outputs(tmp_path / "on", expected, [p.stem + ".png" for p in pictures[:40]])

    with pytest.raises(filterhost.BatchStopped) as stopped:
        filterhost.dask.apply_files(client, [broken] + pictures[:200], sepia_state, tmp_path / "stop",
                                    plugins=samples, stop_on_error=True)
    assert str(broken) in str(stopped.value)
    written = os.listdir(tmp_path / "stop")
    assert len(written) < 200, "the batch did not stop"
    for name in written:  # what was written before the stop is whole
        assert (tmp_path / "stop" / name).read_bytes() == expected[name]


def test_a_batch_survives_a_killed_worker_with_every_output_whole_and_written_once(
        tmp_path: Path, pictures: List[Path], expected: Dict[str, bytes], samples: Path, sepia_state: Path) -> None:
    out = tmp_path / "out"
    killed: Dict[str, int] = {}
    with local_cluster() as cluster, distributed.Client(cluster) as connected:
        workers = connected.run(os.getpid)
        victim = sorted(workers.values())[0]
        finished = threading.Event()

        def kill_in_the_middle() -> None:
            # Once a fifth of the outputs are in place, one worker process dies at once.
            while not finished.is_set():
                if out.is_dir() and len([n for n in os.listdir(out) if n.endswith(".png")]) >= 60:
                    killed["done before"] = len([n for n in os.listdir(out) if n.endswith(".png")])
                    os.kill(victim, signal.SIGKILL)
                    return
                time.sleep(0.005)

        killer = threading.Thread(target=kill_in_the_middle)
        killer.start()
        try:
            results = filterhost.dask.apply_files(connected, pictures, sepia_state, out, plugins=samples)
        finally:
            finished.set()
            killer.join()
        assert "done before" in killed, "the batch ended before the worker could be killed"
        assert killed["done before"] < len(pictures), "the worker was killed after the batch"
        assert victim not in connected.run(os.getpid).values(), "the killed worker still answers"
    assert results.failed == []
    assert len(results) == len(pictures) and len({row.output for row in results}) == len(pictures)
    # Exactly the outputs, each whole: no staging folder, no partial file, no second copy.
    assert_outputs(out, expected, sorted(expected))


def test_a_dask_batch_takes_a_preset_made_a_state_on_a_worker(tmp_path: Path, client, pictures: List[Path],
                                                               expected: Dict[str, bytes], samples: Path,
                                                               sepia_state: Path) -> None:
    (tmp_path / "sepia.json").write_text(run_tool(["state", sepia_state, "--json"]).stdout, encoding="utf-8")
    preset = filterhost.Preset.load(tmp_path / "sepia.json")
    results = filterhost.dask.apply_files(client, pictures[:30], preset, tmp_path / "out", plugins=samples)
    assert results.failed == []
    assert_outputs(tmp_path / "out", expected, [p.stem + ".png" for p in pictures[:30]])
