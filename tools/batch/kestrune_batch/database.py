"""The results file: an SQLite database laid out by schema.sql (the one place it is defined).

Only the client writes it, one transaction per finished flop, so whatever finished survives a
Ctrl-C, a killed worker or a crashed client, and running the batch again resumes.
"""

import datetime
import json
import os
import sqlite3

from .errors import BatchError

SCHEMA_VERSION = 1
APPLICATION_ID = 1262633300  # 'KBAT'
_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema.sql")
_TABLES = {"batch", "flops", "actions"}


def _connect_read_only(path):
    return sqlite3.connect(f"file:{_uri_path(path)}?mode=ro", uri=True)


def _uri_path(path):
    return os.path.abspath(path).replace("%", "%25").replace("?", "%3F").replace("#", "%23")


def _describe(path, connection):
    """(batch row as dict, or None for an empty database); BatchError for a file not ours."""
    try:
        tables = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        application = connection.execute("PRAGMA application_id").fetchone()[0]
    except sqlite3.DatabaseError as error:
        raise BatchError(f"{path} is not a kestrune-batch results file ({error})") from None
    if not tables and application == 0:
        return None
    if application != APPLICATION_ID or not _TABLES <= tables:
        raise BatchError(f"{path} is not a kestrune-batch results file (it holds other tables: "
                         f"{', '.join(sorted(tables)) or 'none'})")
    try:
        row = connection.execute("SELECT spot, flops, created, version FROM batch").fetchall()
    except sqlite3.DatabaseError as error:
        raise BatchError(f"{path} is not a readable kestrune-batch results file ({error})") from None
    if len(row) != 1:
        raise BatchError(f"{path} is damaged: its batch table has {len(row)} rows instead of one")
    spot, flops, created, version = row[0]
    if version != SCHEMA_VERSION:
        raise BatchError(f"{path} holds results of version {version}; "
                         f"this kestrune-batch reads version {SCHEMA_VERSION}")
    try:
        return {"spot": json.loads(spot), "flops": json.loads(flops), "created": created, "version": version}
    except ValueError:
        raise BatchError(f"{path} is damaged: its batch row is not JSON") from None


def read_batch(path):
    """The batch row of an existing results file ({"spot", "flops", "created", "version"}), or
    None when the file does not exist or is an empty database. Writes nothing. BatchError for a
    file that is not ours, of another version, or unreadable."""
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    if os.path.isdir(path):
        raise BatchError(f"{path} is a directory, not a results file")
    try:
        connection = _connect_read_only(path)
    except sqlite3.Error as error:
        raise BatchError(f"cannot open {path}: {error}") from None
    try:
        return _describe(path, connection)
    finally:
        connection.close()


def _first_difference(a, b, where="spot"):
    """Where two JSON values first differ, e.g. "spot.startingPot: 100 there, 120 here"."""
    if isinstance(a, dict) and isinstance(b, dict):
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b or a[key] != b[key]:
                return _first_difference(a.get(key), b.get(key), f"{where}.{key}")
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                return _first_difference(x, y, f"{where}[{i}]")
    show = lambda v: "absent" if v is None else json.dumps(v) if len(json.dumps(v)) <= 40 else "…"  # noqa: E731
    return f"{where}: {show(a)} there, {show(b)} here"


def check_same_batch(path, stored, spot, flops):
    """BatchError unless the stored batch row is of this spot and flop set."""
    if stored["spot"] != spot:
        raise BatchError(f"{path} holds the results of another spot ({_first_difference(stored['spot'], spot)}): "
                         f"give another --db file, or the batch file that made it")
    theirs = {entry["flop"]: entry["weight"] for entry in stored["flops"]}
    ours = dict(flops)
    if theirs != ours:
        missing = sorted(set(ours) - set(theirs))
        detail = f"{len(theirs)} flops there, {len(ours)} here" if len(theirs) != len(ours) else \
            f"{missing[0]} is not in it" if missing else "the weights differ"
        raise BatchError(f"{path} holds the results of another flop set ({detail}): "
                         f"give another --db file, or the batch file that made it")


def open_results(path, spot, flops):
    """The results file for this batch, created with its batch row when it does not exist
    (or is empty), else checked to be of the same spot and flop set. BatchError otherwise,
    with nothing written."""
    stored = read_batch(path)
    if stored is not None:
        check_same_batch(path, stored, spot, flops)
    try:
        connection = sqlite3.connect(path, isolation_level=None)
        if stored is None:
            _create(connection, spot, flops)
        else:
            _add_missing_tables(connection)
        connection.execute("PRAGMA foreign_keys = ON")
    except sqlite3.Error as error:
        raise BatchError(f"cannot write {path}: {error}") from None
    connection.isolation_level = "DEFERRED"
    return connection


def _schema_statements():
    with open(_SCHEMA) as schema:
        # Statements end with ";"; comments (which may hold one) run from "--" to the line's end.
        text = "\n".join(line.split("--")[0] for line in schema.read().splitlines())
    return [statement for statement in text.split(";") if statement.strip()]


def _add_missing_tables(connection):
    """Tables added to the layout after files of its version were first written ("CREATE TABLE
    IF NOT EXISTS" in schema.sql), so that resuming such a file can fill them."""
    for statement in _schema_statements():
        if "IF NOT EXISTS" in statement.upper():
            connection.execute(statement)


def _create(connection, spot, flops):
    created = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    flop_json = json.dumps([{"flop": text, "weight": weight} for text, weight in flops])
    connection.execute("BEGIN")
    try:
        for statement in _schema_statements():
            connection.execute(statement)
        connection.execute(f"PRAGMA application_id = {APPLICATION_ID}")
        connection.execute("INSERT INTO batch (spot, flops, created, version) VALUES (?, ?, ?, ?)",
                           (json.dumps(spot), flop_json, created, SCHEMA_VERSION))
        connection.execute("COMMIT")
    except BaseException:
        connection.execute("ROLLBACK")
        raise


def finished_flops(connection, status="done"):
    """The flops recorded with status."""
    return {row[0] for row in connection.execute("SELECT flop FROM flops WHERE status = ?", (status,))}


def done_in(path):
    """The flops recorded done in the results file at path (one of ours), read-only."""
    connection = _connect_read_only(path)
    try:
        return finished_flops(connection)
    finally:
        connection.close()


def _results_folder(connection):
    return os.path.dirname(os.path.abspath(connection.execute("PRAGMA database_list").fetchone()[2]))


def stored_solution_path(path, results_folder):
    """How a saved solution's path is recorded: relative to the results file's folder when it lies
    inside it, so that the two can be moved together; otherwise as given (the workers' path)."""
    if os.path.isabs(path):
        relative = os.path.relpath(path, results_folder)
        if not relative.startswith(os.pardir + os.sep) and relative != os.pardir:
            return relative
    return path


def record_done(connection, weight, record):
    """Stores one solved flop (record from solve_task.solve_flop) in one transaction, with the
    path and kind of its solution file when it was saved."""
    with connection:
        connection.execute("DELETE FROM solutions WHERE flop = ?", (record["flop"],))
        connection.execute("DELETE FROM actions WHERE flop = ?", (record["flop"],))
        connection.execute(
            "INSERT OR REPLACE INTO flops (flop, weight, status, iterations, exploitability, seconds, peak_rss,"
            " oop_ev, ip_ev, oop_equity, error) VALUES (?, ?, 'done', ?, ?, ?, ?, ?, ?, ?, NULL)",
            (record["flop"], weight, record["iterations"], record["exploitability"], record["seconds"],
             record["peak_rss"], record["oop_ev"], record["ip_ev"], record["oop_equity"]))
        connection.executemany(
            "INSERT INTO actions (flop, node, action_index, label, frequency) VALUES (?, ?, ?, ?, ?)",
            [(record["flop"], node, index, label, frequency) for node, index, label, frequency in record["actions"]])
        solution = record.get("solution")
        if solution:
            connection.execute("INSERT INTO solutions (flop, path, kind) VALUES (?, ?, ?)",
                               (record["flop"], stored_solution_path(solution["path"], _results_folder(connection)),
                                solution["kind"]))


def record_failed(connection, flop, weight, error):
    """Stores one flop that failed, with its error, in one transaction."""
    with connection:
        connection.execute("DELETE FROM solutions WHERE flop = ?", (flop,))
        connection.execute("DELETE FROM actions WHERE flop = ?", (flop,))
        connection.execute(
            "INSERT OR REPLACE INTO flops (flop, weight, status, error) VALUES (?, ?, 'failed', ?)",
            (flop, weight, error))


def load_results(path):
    """Everything a report needs, read-only: {"batch": batch row, "flops": [row dicts in the
    flop set's order], "actions": {(flop, node): [(action_index, label, frequency)]}}.
    BatchError for a missing file or one that is not ours."""
    if not os.path.exists(path):
        raise BatchError(f"{path} does not exist")
    stored = read_batch(path)
    if stored is None:
        raise BatchError(f"{path} is not a kestrune-batch results file (an empty database)")
    connection = _connect_read_only(path)
    try:
        connection.row_factory = sqlite3.Row
        rows = {row["flop"]: dict(row) for row in connection.execute("SELECT * FROM flops")}
        actions = {}
        for row in connection.execute("SELECT flop, node, action_index, label, frequency FROM actions "
                                      "ORDER BY flop, node, action_index"):
            actions.setdefault((row["flop"], row["node"]), []).append(
                (row["action_index"], row["label"], row["frequency"]))
    except sqlite3.DatabaseError as error:
        raise BatchError(f"{path} is damaged ({error})") from None
    finally:
        connection.close()
    order = [entry["flop"] for entry in stored["flops"]]
    flops = [rows[f] for f in order if f in rows] + [rows[f] for f in rows if f not in set(order)]
    return {"batch": stored, "flops": flops, "actions": actions}
