"""Batches of a cheap spot on local clusters of two workers, against single kestrune-cli solves:
the rows, a failing flop, an interruption and its resumption, a killed worker."""

import json
import os
import signal
import sqlite3
import subprocess
import time

import pytest

from kestrune_batch import cluster, database, main, runner
from kestrune_batch.batchfile import parse_batch
from kestrune_batch.cards import parse_flop
from conftest import cheap_spot, write_json

FLOPS = ["Qs Jh 2h", "Ac 7d 2h", "9h 8h 7h", "Ks Kd 4c"]
MAX_ITERATIONS = 12


@pytest.fixture(scope="module")
def client():
    with cluster.local_client(2) as c:
        yield c


def _batch(cli, flops=FLOPS, spot=None):
    return parse_batch({"spot": spot or cheap_spot(), "flops": flops, "maxIterations": MAX_ITERATIONS}, cli)


def _options(cli):
    return runner.RunOptions(cli=cli, threads=1)


def _rows(db):
    with sqlite3.connect(db) as connection:
        connection.row_factory = sqlite3.Row
        flops = {r["flop"]: dict(r) for r in connection.execute("SELECT * FROM flops")}
        actions = {}
        for r in connection.execute("SELECT * FROM actions ORDER BY action_index"):
            actions.setdefault((r["flop"], r["node"]), []).append((r["label"], r["frequency"]))
    return flops, actions


def _single_solve(cli, spot, flop):
    """kestrune-cli solve of the spot on flop, as a user would run it, with each node's action
    frequencies worked out from the per-hand strategies (reach weight x frequency)."""
    payload = dict(spot, board=parse_flop(flop))
    done = subprocess.run([cli, "solve", "-", "--quiet", "--threads", "1", "--max-iterations", str(MAX_ITERATIONS),
                           "--node", "0"], input=json.dumps(payload), capture_output=True, text=True, check=True)
    answer = json.loads(done.stdout)
    root, after = (r["playerAction"] for r in answer["nodes"][0]["records"])

    def frequencies(node):
        hands = [h for h in node["canonicalRange"] if h["strategies"]]
        total = sum(h["weight"] for h in hands)
        return [sum(h["weight"] * h["strategies"][a]["weight"] for h in hands) / total
                for a in range(len(node["actions"]))]

    return answer, root, frequencies(root), frequencies(after)


def _run(client, cli, tmp_path, batch, **more):
    db = str(tmp_path / "results.sqlite")
    connection = database.open_results(db, batch.spot, batch.flops)
    summary = runner.run_batch(client, connection, batch, _options(cli), **more)
    connection.close()
    return db, summary


def test_each_row_equals_a_single_solve_of_its_flop(tmp_path, client, cli):
    # Partial range weights: a frequency weighted by reach differs from a plain mean over hands.
    spot = cheap_spot(oop="AA:0.3,QQ,JJ:0.6,AK:0.5,T9s:0.8", ip="KK:0.4,TT,AQs:0.7,KQs,98s:0.5")
    batch = _batch(cli, flops=["Qs Jh 2h", "9h 8h 7h"], spot=spot)
    db, summary = _run(client, cli, tmp_path, batch)
    assert (summary.solved, summary.failed) == (2, 0)
    rows, actions = _rows(db)
    for flop in ("Qs Jh 2h", "9h 8h 7h"):
        answer, root, oop, ip = _single_solve(cli, batch.spot, flop)
        row = rows[flop]
        assert row["status"] == "done" and row["error"] is None
        assert row["iterations"] == answer["iterations"]
        assert row["exploitability"] == pytest.approx(answer["exploitability"], abs=1e-9)
        assert row["oop_ev"] == pytest.approx(root["equities"]["ev"], rel=1e-9)
        assert row["ip_ev"] == pytest.approx(root["opponent"]["equities"]["ev"], rel=1e-9)
        assert row["oop_equity"] == pytest.approx(root["equities"]["eq"], rel=1e-9)
        assert [f for _, f in actions[(flop, "oop_root")]] == pytest.approx(oop, abs=1e-6)
        assert [f for _, f in actions[(flop, "ip_after_check")]] == pytest.approx(ip, abs=1e-6)
        assert [label for label, _ in actions[(flop, "oop_root")]] == ["Check", "Bet 50"]


def test_a_failing_flop_is_recorded_with_its_error_and_the_batch_goes_on(tmp_path, client, cli, capsys):
    # OOP holds only kings: three kings on the board leave OOP nothing, and that flop fails.
    batch = _batch(cli, flops=["Qs Jh 2h", "Ks Kh Kd", "9h 8h 7h"], spot=cheap_spot(oop="KK"))
    statuses = []
    db, summary = _run(client, cli, tmp_path, batch, progress=main._LineProgress(3, 0),
                       on_recorded=lambda flop, status: statuses.append(status))
    assert (summary.solved, summary.failed, summary.skipped) == (2, 1, 0)
    # Each progress line counts the failures up to and including its own flop.
    lines = [line for line in capsys.readouterr().err.splitlines() if " flops" in line]
    assert len(lines) == len(statuses) == 3
    for i, line in enumerate(lines):
        failed = statuses[:i + 1].count("failed")
        assert line == f"kestrune-batch: {i + 1}/3 flops" + (f", {failed} failed" if failed else ""), lines
    rows, actions = _rows(db)
    assert rows["Ks Kh Kd"]["status"] == "failed"
    assert "oopRange: the board blocks the whole range" in rows["Ks Kh Kd"]["error"]
    assert ("Ks Kh Kd", "oop_root") not in actions
    assert rows["Qs Jh 2h"]["status"] == rows["9h 8h 7h"]["status"] == "done"


def test_an_interrupted_batch_resumes_with_the_flops_not_yet_done(tmp_path, client, cli):
    batch = _batch(cli)
    db = str(tmp_path / "results.sqlite")
    connection = database.open_results(db, batch.spot, batch.flops)

    def interrupt(flop, status):
        raise KeyboardInterrupt

    with pytest.raises(runner.Interrupted) as stopped:
        runner.run_batch(client, connection, batch, _options(cli), on_recorded=interrupt)
    assert stopped.value.summary.solved == 1
    first, _ = _rows(db)
    assert len(first) == 1
    (flop, row), = first.items()

    recorded = []
    summary = runner.run_batch(client, connection, batch, _options(cli),
                               on_recorded=lambda f, status: recorded.append(f))
    connection.close()
    assert (summary.skipped, summary.solved, summary.failed) == (1, len(FLOPS) - 1, 0)
    assert sorted(recorded) == sorted(set(FLOPS) - {flop})
    rows, actions = _rows(db)
    assert set(rows) == set(FLOPS) and all(r["status"] == "done" for r in rows.values())
    assert rows[flop] == row  # kept, not solved again
    assert all((f, "oop_root") in actions for f in FLOPS)


def test_a_killed_worker_loses_no_flop_and_solves_none_twice(tmp_path, cli):
    flops = ["Qs Jh 2h", "Ac 7d 2h", "9h 8h 7h", "Ks Kd 4c", "Th 9d 2s", "6s 5h 2h"]
    batch = _batch(cli, flops=flops)
    db = str(tmp_path / "results.sqlite")
    connection = database.open_results(db, batch.spot, batch.flops)
    recorded, killed = [], []
    with cluster.local_client(2) as client:
        pids = client.run(os.getpid)

        def kill_a_busy_worker(flop, status):
            recorded.append(flop)
            if killed:
                return
            # A worker in the middle of a solve, found within a few seconds.
            for _ in range(100):
                busy = [w for w, keys in client.processing().items() if keys]
                if busy:
                    os.kill(pids[busy[0]], signal.SIGKILL)
                    killed.append(busy[0])
                    return
                time.sleep(0.05)

        summary = runner.run_batch(client, connection, batch, _options(cli), on_recorded=kill_a_busy_worker)
    connection.close()
    assert killed, "no worker was busy to be killed"
    assert summary.solved == len(flops) and summary.failed == 0
    assert sorted(recorded) == sorted(flops)  # each recorded once
    rows, _ = _rows(db)
    assert set(rows) == set(flops) and all(r["status"] == "done" for r in rows.values())


def test_ctrl_c_keeps_what_finished_and_the_same_command_resumes(tmp_path, batch_tool, cli):
    batch_file = write_json(tmp_path / "batch.json",
                            {"spot": cheap_spot(), "flops": FLOPS, "maxIterations": MAX_ITERATIONS})
    db = tmp_path / "results.sqlite"
    command = [batch_tool, "run", batch_file, "--db", str(db), "--workers", "2", "--threads-per-solve", "1",
               "--cli", cli]
    first = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline and first.poll() is None:
        if db.exists() and _done_count(db) >= 1:
            break
        time.sleep(0.2)
    first.send_signal(signal.SIGINT)
    _, err = first.communicate(timeout=120)
    assert "Traceback" not in err, err
    done_first = _done_count(db)
    if first.returncode == 130:
        assert "interrupted: " in err and "run the same command again to resume" in err, err
        assert 1 <= done_first < len(FLOPS)
    else:  # the batch finished before the signal arrived
        assert first.returncode == 0, err

    second = subprocess.run(command, capture_output=True, text=True, timeout=600)
    assert second.returncode == 0, second.stderr
    assert "Traceback" not in second.stderr
    assert f"{done_first} done before" in second.stderr or done_first == len(FLOPS)
    assert _done_count(db) == len(FLOPS)


def _done_count(db):
    try:
        with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as connection:
            return connection.execute("SELECT count(*) FROM flops WHERE status = 'done'").fetchone()[0]
    except sqlite3.Error:
        return 0


def _free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class _ExistingCluster:
    """A scheduler and workers started with Dask's own commands, as the README says, from
    elsewhere and without this package on their path (the tasks carry their code)."""

    def __init__(self):
        port = _free_port()
        self.address = f"tcp://127.0.0.1:{port}"
        self.env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        self.started = []
        self.scheduler = self._start(["dask-scheduler", "--port", str(port), "--no-dashboard"])

    def _start(self, command):
        process = subprocess.Popen(command, cwd="/", env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def add_worker(self, solves=True):
        self._start(["dask-worker", self.address, "--nworkers", "1", "--nthreads", "1", "--no-dashboard"]
                    + (["--resources", "solve=1"] if solves else []))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
        for process in self.started:
            process.wait(timeout=60)
        return False


def test_an_existing_cluster_started_as_the_readme_says_runs_the_batch(tmp_path, batch_tool, cli):
    batch_file = write_json(tmp_path / "batch.json", {"spot": cheap_spot(), "flops": FLOPS[:2],
                                                      "maxIterations": MAX_ITERATIONS})
    with _ExistingCluster() as dask:
        # A worker that offers no solve slot is not enough, and the refusal names the command.
        dask.add_worker(solves=False)
        refused = subprocess.run([batch_tool, "run", batch_file, "--db", str(tmp_path / "r.sqlite"), "--scheduler",
                                  dask.address, "--cli", cli], capture_output=True, text=True, timeout=300)
        assert refused.returncode == 2, refused.stderr
        assert f'start the workers with: dask-worker {dask.address} --nworkers 1 --nthreads 1 ' \
               f'--resources "solve=1"' in refused.stderr
        assert not (tmp_path / "r.sqlite").exists()

        dask.add_worker()
        done = subprocess.run([batch_tool, "run", batch_file, "--db", str(tmp_path / "r.sqlite"), "--scheduler",
                               dask.address, "--threads-per-solve", "1", "--cli", cli],
                              capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
        assert _done_count(tmp_path / "r.sqlite") == 2


def test_a_scheduler_that_stops_mid_batch_is_not_taken_for_a_finished_batch(tmp_path, batch_tool, cli):
    flops = ["Qs Jh 2h", "Ac 7d 2h", "9h 8h 7h", "Ks Kd 4c", "Th 9d 2s", "6s 5h 2h", "Kh 8d 3c", "Js Jd 5h"]
    batch_file = write_json(tmp_path / "batch.json", {"spot": cheap_spot(), "flops": flops,
                                                      "maxIterations": MAX_ITERATIONS})
    db = tmp_path / "r.sqlite"
    with _ExistingCluster() as dask:
        dask.add_worker()
        run = subprocess.Popen([batch_tool, "run", batch_file, "--db", str(db), "--scheduler", dask.address,
                                "--threads-per-solve", "1", "--cli", cli],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline and run.poll() is None and _done_count(db) < 1:
            time.sleep(0.2)
        dask.scheduler.kill()
        _, err = run.communicate(timeout=300)
    done = _done_count(db)
    assert 1 <= done < len(flops), err
    # Not every flop was solved: not a success, and one line says so and how to go on.
    assert run.returncode == 1, err
    assert "Traceback" not in err, err
    last = err.strip().splitlines()[-1]
    assert f"{done} flop{'s' if done != 1 else ''} solved" in last and f"{len(flops) - done} left" in last, last
    assert "run the same command again to resume" in last, last
    rows, _ = _rows(str(db))
    assert all(r["status"] == "done" for r in rows.values()), "a flop the cluster lost is not a failed flop"
