"""The results file's record of saved solutions: where each flop's file is, so that a reader can
open it, also after the results file and its solutions folder have moved together."""

import sqlite3

import pytest

from kestrune_batch import database

SPOT = {"startingPot": 10, "effectiveStack": 50, "targetExploitability": 0.5}
FLOPS = [("Qs Jh 2h", 12), ("7s 7h 2d", 12), ("Ks 9h 3d", 24)]


def _record(flop, solution=None):
    record = {"flop": flop, "iterations": 40, "exploitability": 0.25, "seconds": 3.5, "peak_rss": 1,
              "oop_ev": 5.0, "ip_ev": 5.0, "oop_equity": 0.5, "actions": [("oop_root", 0, "Check", 1.0)]}
    if solution:
        record["solution"] = solution
    return record


def _solutions(path):
    with sqlite3.connect(path) as connection:
        return dict((flop, (where, kind)) for flop, where, kind in
                    connection.execute("SELECT flop, path, kind FROM solutions ORDER BY flop"))


@pytest.mark.parametrize("saved_at, recorded", [
    ("{folder}/solutions/QsJh2h.kestrune", "solutions/QsJh2h.kestrune"),  # moves with the results file
    ("{folder}/QsJh2h.kestrune", "QsJh2h.kestrune"),
    ("/elsewhere/QsJh2h.kestrune", "/elsewhere/QsJh2h.kestrune"),  # another folder, or a worker's path
    ("{folder}/../QsJh2h.kestrune", "{folder}/../QsJh2h.kestrune"),
    ("relative/QsJh2h.kestrune", "relative/QsJh2h.kestrune"),  # a worker's own relative path, as given
])
def test_a_saved_solution_is_recorded_relative_to_the_results_folder_when_inside_it(tmp_path, saved_at, recorded):
    folder = str(tmp_path)
    path = str(tmp_path / "results.sqlite")
    connection = database.open_results(path, SPOT, FLOPS)
    database.record_done(connection, 12, _record("Qs Jh 2h", {"path": saved_at.format(folder=folder), "kind": "full"}))
    database.record_done(connection, 12, _record("7s 7h 2d"))
    connection.close()
    assert _solutions(path) == {"Qs Jh 2h": (recorded.format(folder=folder), "full")}


def test_a_flop_recorded_again_keeps_only_its_latest_solution(tmp_path):
    path = str(tmp_path / "results.sqlite")
    connection = database.open_results(path, SPOT, FLOPS)
    database.record_done(connection, 24, _record("Ks 9h 3d", {"path": str(tmp_path / "a.kestrune"), "kind": "full"}))
    database.record_done(connection, 24, _record("Ks 9h 3d", {"path": str(tmp_path / "b.kestrune"), "kind": "browse"}))
    database.record_done(connection, 12, _record("Qs Jh 2h", {"path": str(tmp_path / "c.kestrune"), "kind": "full"}))
    database.record_failed(connection, "Qs Jh 2h", 12, "killed")
    connection.close()
    assert _solutions(path) == {"Ks 9h 3d": ("b.kestrune", "browse")}


def test_a_file_written_before_the_solutions_table_gains_it_when_its_batch_resumes(tmp_path):
    path = str(tmp_path / "results.sqlite")
    database.open_results(path, SPOT, FLOPS).close()
    with sqlite3.connect(path) as old:
        old.execute("DROP TABLE solutions")
    connection = database.open_results(path, SPOT, FLOPS)
    database.record_done(connection, 12, _record("Qs Jh 2h", {"path": str(tmp_path / "s" / "x.kestrune"),
                                                              "kind": "browse"}))
    connection.close()
    assert _solutions(path) == {"Qs Jh 2h": ("s/x.kestrune", "browse")}
    assert database.read_batch(path)["version"] == database.SCHEMA_VERSION
