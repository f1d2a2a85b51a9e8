"""Reports of a results file, from a small fixture whose weighted totals are worked out by hand."""

import csv
import re

import pytest

from kestrune_batch import database, report
from conftest import run_tool

SPOT = {"startingPot": 10, "effectiveStack": 50, "targetExploitability": 0.5}
FLOPS = [("Qs Jh 2h", 12), ("7s 7h 2d", 12), ("Ks 9h 3d", 24), ("9h 8h 7h", 4), ("As Kh 2d", 24)]


def _record(flop, oop, ip, oop_ev, ip_ev, equity):
    actions = [("oop_root", i, label, f) for i, (label, f) in enumerate(oop)]
    actions += [("ip_after_check", i, label, f) for i, (label, f) in enumerate(ip)]
    return {"flop": flop, "iterations": 40, "exploitability": 0.25, "seconds": 3.5, "peak_rss": 150 << 20,
            "oop_ev": oop_ev, "ip_ev": ip_ev, "oop_equity": equity, "actions": actions}


@pytest.fixture
def results_file(tmp_path):
    """Three flops done (one without the all-in), one failed, one not reached yet."""
    path = str(tmp_path / "fixture.sqlite")
    connection = database.open_results(path, SPOT, FLOPS)
    database.record_done(connection, 12, _record("Qs Jh 2h", [("Check", .6), ("Bet 33", .3), ("All-In", .1)],
                                                 [("Check", .5), ("Bet 33", .5)], 4.0, 6.0, .45))
    database.record_done(connection, 12, _record("7s 7h 2d", [("Check", .2), ("Bet 33", .8)],
                                                 [("Check", 1.0), ("Bet 33", 0.0)], 6.0, 4.0, .55))
    database.record_done(connection, 24, _record("Ks 9h 3d", [("Check", 1.0), ("Bet 33", 0.0), ("All-In", 0.0)],
                                                 [("Check", .25), ("Bet 33", .75)], 5.0, 5.0, .5))
    database.record_failed(connection, "9h 8h 7h", 4, "the game tree needs 30.0 GiB but this machine has 8.0 GiB")
    connection.close()
    return path


def test_weighted_totals_equal_the_hand_computation(results_file):
    results = report.load(results_file)
    done = report.done_rows(results)
    assert [r["flop"] for r in done] == ["Qs Jh 2h", "7s 7h 2d", "Ks 9h 3d"]
    assert results.labels == {"oop_root": ["Check", "Bet 33", "All-In"], "ip_after_check": ["Check", "Bet 33"]}
    # Weights 12, 12, 24 (the failed flop counts nowhere; a flop without the all-in counts it as 0).
    oop = report.weighted_frequencies(done, "oop_root", results.labels["oop_root"])
    assert oop == pytest.approx({"Check": 33.6 / 48, "Bet 33": 13.2 / 48, "All-In": 1.2 / 48})
    ip = report.weighted_frequencies(done, "ip_after_check", results.labels["ip_after_check"])
    assert ip == pytest.approx({"Check": 24 / 48, "Bet 33": 24 / 48})
    assert report.weighted_mean(done, "oop_ev") == pytest.approx(240 / 48)
    assert report.weighted_mean(done, "oop_equity") == pytest.approx(24 / 48)
    # By suit pattern: the rainbow boards are 7s 7h 2d (12) and Ks 9h 3d (24).
    groups = dict(report.by_texture(done, "suit_pattern"))
    assert set(groups) == {"two-tone", "rainbow"}
    rainbow = report.weighted_frequencies(groups["rainbow"], "oop_root", results.labels["oop_root"])
    assert rainbow["Check"] == pytest.approx((12 * .2 + 24 * 1.0) / 36)


def test_the_csv_has_a_row_per_recorded_flop_and_a_column_per_action(results_file, tmp_path):
    out = tmp_path / "report.csv"
    report.write_csv(report.load(results_file), str(out))
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["flop"] for r in rows] == ["Qs Jh 2h", "7s 7h 2d", "Ks 9h 3d", "9h 8h 7h"]
    for column in database_columns() + ["oop_root:Check", "oop_root:Bet 33", "oop_root:All-In",
                                        "ip_after_check:Check", "ip_after_check:Bet 33", "suit_pattern"]:
        assert column in rows[0], column
    assert float(rows[0]["oop_root:All-In"]) == pytest.approx(.1)
    assert rows[1]["oop_root:All-In"] == ""  # not an action on that flop
    assert rows[3]["status"] == "failed" and rows[3]["error"].startswith("the game tree needs")
    assert rows[3]["oop_root:Check"] == "" and rows[3]["oop_ev"] == ""
    assert rows[2]["suit_pattern"] == "rainbow" and rows[1]["pairing"] == "paired"


def database_columns():
    return ["flop", "weight", "status", "iterations", "exploitability", "seconds", "peak_rss", "oop_ev", "ip_ev",
            "oop_equity", "error"]


def test_the_html_report_is_one_file_with_the_totals_charts_and_every_flop(results_file, tmp_path):
    out = tmp_path / "report.html"
    report.write_html(report.load(results_file), str(out))
    page = out.read_text()
    assert "70.0%" in page and "27.5%" in page and "2.5%" in page  # OOP's overall Check, Bet 33, All-In
    assert page.count("<svg") == 4 * 3  # each texture: OOP and IP frequencies, EV
    assert "failed: the game tree needs 30.0 GiB" in page
    for flop in ("Qs Jh 2h", "7s 7h 2d", "Ks 9h 3d", "9h 8h 7h"):
        assert f'data-sort="{flop}"' in page
    assert "As Kh 2d" not in page  # not reached yet: no row
    # Self-contained: nothing is fetched from elsewhere.
    assert not re.search(r'(src|href)\s*=\s*"(?!#)', page)
    assert not re.search(r"url\((?!#)", page) and "@import" not in page


def test_the_report_command_writes_both_files_or_prints_the_totals(results_file, tmp_path, batch_tool):
    html_path, csv_path = tmp_path / "r.html", tmp_path / "r.csv"
    done = run_tool(batch_tool, "report", results_file, "--html", str(html_path), "--csv", str(csv_path))
    assert done.returncode == 0, done.stderr
    assert html_path.stat().st_size > 0 and csv_path.stat().st_size > 0
    printed = run_tool(batch_tool, "report", results_file)
    assert printed.returncode == 0, printed.stderr
    assert "OOP first decision: Check 70.0%, Bet 33 27.5%, All-In 2.5%" in printed.stdout
    assert "5 flops, 3 done, 1 failed" in printed.stdout


def test_the_report_of_a_file_that_is_not_a_results_file_is_refused(tmp_path, batch_tool):
    other = tmp_path / "notes.txt"
    other.write_text("hello")
    for path in (str(other), str(tmp_path / "missing.sqlite")):
        done = run_tool(batch_tool, "report", path, "--html", str(tmp_path / "out.html"))
        assert done.returncode == 2
        assert done.stderr.count("\n") == 1 and done.stderr.startswith("kestrune-batch: "), done.stderr
        assert not (tmp_path / "out.html").exists()
