"""Bad input to kestrune-batch: one line on standard error, exit status 2, nothing written."""

import sqlite3

import pytest

from kestrune_batch import database
from kestrune_batch.batchfile import parse_batch
from conftest import cheap_spot, run_tool, write_json


def _batch(**changes):
    batch = {"spot": cheap_spot(), "flops": ["Qs Jh 2h", "7c 7d 2h"], "maxIterations": 5}
    batch.update(changes)
    return batch


def _bad_spot():
    spot = cheap_spot()
    spot["startingPot"] = 0
    return spot


def _spot_with_typo():
    spot = cheap_spot()
    spot["effectivStack"] = spot.pop("effectiveStack")
    return spot


@pytest.mark.parametrize("batch, message", [
    (_batch(flops=["Qs Jh Xh"]), "flops[0]: 'Qs Jh Xh': 'Xh' is not a card"),
    (_batch(flops=["Qs Jh 2h", "Qs Qs 2h"]), "flops[1]: 'Qs Qs 2h' has Qs twice"),
    (_batch(flops=0), "flops: the number of flops must be a whole number from 1 to 1755, got 0"),
    (_batch(flops=1756), "flops: the number of flops must be a whole number from 1 to 1755, got 1756"),
    (_batch(spot=_bad_spot()), "spot: startingPot"),
    (_batch(spot=_spot_with_typo()), "spot: "),
    (_batch(maxIterations=0), "maxIterations: must be a whole number >= 1"),
    (_batch(targetExploitability=-1), "targetExploitability: must be a percentage of the pot >= 0"),
    (dict(_batch(), flop="Qs Jh 2h"), "flop: unknown member"),
    ({"flops": "all"}, "spot: missing"),
    ([1, 2], "must be a JSON object"),
])
def test_a_bad_batch_file_is_refused_before_anything_is_written(tmp_path, batch_tool, cli, batch, message):
    db = tmp_path / "results.sqlite"
    done = run_tool(batch_tool, "run", write_json(tmp_path / "batch.json", batch), "--db", str(db), "--cli", cli)
    assert done.returncode == 2, done.stderr
    assert done.stderr.startswith("kestrune-batch: ") and done.stderr.count("\n") == 1, done.stderr
    assert message in done.stderr, done.stderr
    assert not db.exists()


def _not_sqlite(path, cli):
    path.write_text("flop,weight\nQs Jh 2h,12\n")


def _other_database(path, cli):
    with sqlite3.connect(path) as connection:
        connection.execute("CREATE TABLE scores (name TEXT, points INTEGER)")
        connection.execute("INSERT INTO scores VALUES ('x', 1)")


def _made_by(path, cli, batch, flops=None):
    """A results file as the tool makes it for batch (its spot normalised), with flops if given."""
    made = parse_batch(batch, cli)
    database.open_results(str(path), made.spot, flops or made.flops).close()


def _other_spot(path, cli):
    _made_by(path, cli, _batch(spot=cheap_spot(pot=30)))


def _other_flops(path, cli):
    _made_by(path, cli, _batch(), flops=[("Qs Jh 2h", 1)])


def _newer_version(path, cli):
    _made_by(path, cli, _batch())
    with sqlite3.connect(path) as connection:
        connection.execute("UPDATE batch SET version = 2")


@pytest.mark.parametrize("make, message", [
    (_not_sqlite, "is not a kestrune-batch results file"),
    (_other_database, "is not a kestrune-batch results file (it holds other tables: scores)"),
    (_other_spot, "holds the results of another spot (spot.startingPot: 30 there, 20 here)"),
    (_other_flops, "holds the results of another flop set (1 flops there, 2 here)"),
    (_newer_version, "holds results of version 2; this kestrune-batch reads version 1"),
])
def test_a_results_file_of_something_else_is_refused_and_left_alone(tmp_path, batch_tool, cli, make, message):
    db = tmp_path / "results.sqlite"
    make(db, cli)
    before = db.read_bytes()
    done = run_tool(batch_tool, "run", write_json(tmp_path / "batch.json", _batch()), "--db", str(db), "--cli", cli)
    assert done.returncode == 2, done.stderr
    assert done.stderr.startswith("kestrune-batch: ") and done.stderr.count("\n") == 1, done.stderr
    assert message in done.stderr, done.stderr
    assert db.read_bytes() == before


@pytest.mark.parametrize("args, message", [
    (["flops", "--subset", "0"], "--subset: the number of flops must be a whole number from 1 to 1755, got 0"),
    (["flops", "--subset", "1756"], "--subset: the number of flops must be a whole number from 1 to 1755"),
    (["run", "missing.json", "--db", "r.sqlite"], "cannot read missing.json"),
    (["run", "batch.json", "--db", "r.sqlite", "--browse"], "--browse only goes with --save-solutions DIR"),
    (["run", "batch.json", "--db", "r.sqlite", "--scheduler", "tcp://127.0.0.1:1", "--workers", "2"],
     "--workers only applies to the local cluster"),
    (["run", "batch.json", "--db", "r.sqlite", "--cli", "/nonexistent/kestrune-cli"],
     "kestrune-cli not found at /nonexistent/kestrune-cli"),
    (["run", "broken.json", "--db", "r.sqlite"], "broken.json is not JSON"),
    (["run", "batch.json", "--db", "no-such-folder/r.sqlite"], "cannot write no-such-folder/r.sqlite"),
    (["run", "batch.json", "--db", "r.sqlite", "--save-solutions", "broken.json/solutions"],
     "--save-solutions: cannot create"),
])
def test_bad_arguments_are_refused_in_one_line(tmp_path, batch_tool, args, message):
    write_json(tmp_path / "batch.json", _batch())
    (tmp_path / "broken.json").write_text('{"spot": ')
    done = run_tool(batch_tool, *args, cwd=tmp_path)
    assert done.returncode == 2, done.stderr
    assert done.stderr.strip().splitlines()[-1].startswith("kestrune-batch: "), done.stderr
    assert message in done.stderr, done.stderr
    assert "Traceback" not in done.stderr
    assert not (tmp_path / "r.sqlite").exists()
