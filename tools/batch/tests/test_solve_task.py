"""One flop's task outside any cluster: what it reads from kestrune-cli's answer, and how a solve
that cannot or does not finish is reported."""

import os
import stat

import pytest

from kestrune_batch import solve_task
from kestrune_batch.cards import parse_flop
from conftest import cheap_spot


@pytest.mark.parametrize("actions, pot, labels", [
    ([{"action": 1, "bet": 0}, {"action": 3, "bet": 33}, {"action": 6, "bet": 100}], 100,
     ["Check", "Bet 33", "All-In"]),
    ([{"action": 0, "bet": 0}, {"action": 2, "bet": 5}, {"action": 5, "bet": 25}], 10, ["Fold", "Call", "Raise 250"]),
    ([{"action": 1, "bet": 0}, {"action": 3, "bet": 7}], 20, ["Check", "Bet 35"]),  # 35 % of the pot, not chips
    ([{"action": 3, "bet": 333}, {"action": 3, "bet": 334}], 1000, ["Bet 33.3", "Bet 33.4"]),  # would both be 33
    ([{"action": 4, "bet": 80}], 100, ["All-In"]),
])
def test_actions_are_labelled_by_their_size_in_percent_of_the_pot(actions, pot, labels):
    assert solve_task.action_labels(actions, pot) == labels


def _node(player, actions, ev, eq, **more):
    return {"playerAction": dict({"player": player, "actions": actions, "equities": {"ev": ev, "eq": eq}}, **more)}


def test_the_record_takes_each_node_s_reach_weighted_frequencies_and_the_host_s_aggregates():
    root = _node(0, [{"action": 1, "bet": 0, "combos": 30}, {"action": 3, "bet": 5, "combos": 10}], 7.5, 0.6,
                 pot=10, opponent={"equities": {"ev": 2.5, "eq": 0.4}})
    after = _node(1, [{"action": 1, "bet": 0, "combos": 4}, {"action": 3, "bet": 5, "combos": 12}], 3.0, 0.42)
    answer = {"iterations": 40, "exploitability": 0.3, "peakRssBytes": 123,
              "nodes": [{"path": [0], "records": [root, after]}]}
    record = solve_task.record_from_answer("Qs Jh 2h", answer, starting_pot=10)
    assert record["actions"] == [("oop_root", 0, "Check", 0.75), ("oop_root", 1, "Bet 50", 0.25),
                                 ("ip_after_check", 0, "Check", 0.25), ("ip_after_check", 1, "Bet 50", 0.75)]
    assert (record["oop_ev"], record["ip_ev"], record["oop_equity"]) == (7.5, 2.5, 0.6)
    # Without the opponent aggregate IP's root EV is unknown, not guessed.
    del root["playerAction"]["opponent"]
    assert solve_task.record_from_answer("Qs Jh 2h", answer, starting_pot=10)["ip_ev"] is None
    # An answer without the node records is a failed solve, not a crash.
    with pytest.raises(solve_task.SolveError, match="lacks the node records"):
        solve_task.record_from_answer("Qs Jh 2h", {"iterations": 1, "exploitability": 1, "peakRssBytes": 1},
                                      starting_pot=10)


def _wrapped_cli(tmp_path, cli, kill_solve=False):
    """A kestrune-cli stand-in that logs each command and runs the real one (or dies on solve)."""
    log = tmp_path / "commands.log"
    script = tmp_path / "kestrune-cli"
    kill = 'if [ "$1" = solve ]; then kill -9 $$; fi\n' if kill_solve else ""
    script.write_text(f'#!/bin/sh\necho "$1" >> "{log}"\n{kill}exec "{cli}" "$@"\n')
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    return str(script), log


def _job(cli_path, flop="Qs Jh 2h"):
    return {"cli": cli_path, "flop": flop, "board": parse_flop(flop), "threads": 1, "target": None,
            "max_iterations": 3, "save": None, "browse": False}


def test_a_tree_larger_than_the_free_memory_fails_before_any_solve_starts(tmp_path, cli, monkeypatch):
    wrapper, log = _wrapped_cli(tmp_path, cli)
    monkeypatch.setattr(solve_task, "available_memory", lambda: 16 << 20)
    with pytest.raises(solve_task.SolveError, match=r"the game tree needs .* GiB but this machine has 0.0 GiB"):
        solve_task.solve_flop(_job(wrapper), cheap_spot())
    assert log.read_text().split() == ["estimate"]


def test_a_killed_solve_is_reported_as_such(tmp_path, cli):
    wrapper, _ = _wrapped_cli(tmp_path, cli, kill_solve=True)
    with pytest.raises(solve_task.SolveError, match=r"kestrune-cli solve was killed by SIGKILL \(out of memory\?\)"):
        solve_task.solve_flop(_job(wrapper), cheap_spot())


def test_a_flop_whose_board_blocks_a_range_fails_with_kestrune_cli_s_reason(cli):
    with pytest.raises(solve_task.SolveError, match="oopRange: the board blocks the whole range"):
        solve_task.solve_flop(_job(cli, "Ks Kh Kd"), cheap_spot(oop="KK"))


def test_a_solved_flop_is_saved_where_asked(tmp_path, cli):
    job = dict(_job(cli), save=str(tmp_path / "solutions" / "QsJh2h.kestrune"), browse=True)
    record = solve_task.solve_flop(job, cheap_spot())
    assert os.path.getsize(job["save"]) > 0
    assert record["solution"] == {"path": job["save"], "kind": "browse"}
    assert "solution" not in solve_task.solve_flop(_job(cli), cheap_spot())
    assert record["iterations"] == 3 and record["seconds"] > 0
    assert [a[:3] for a in record["actions"]] == [("oop_root", 0, "Check"), ("oop_root", 1, "Bet 50"),
                                                  ("ip_after_check", 0, "Check"), ("ip_after_check", 1, "Bet 50")]
