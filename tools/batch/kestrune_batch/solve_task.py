"""One flop's solve: the task a Dask worker runs.

The task runs kestrune-cli as a process of its own, so a crash or an out-of-memory kill of one
solve fails that task only. It sends this module to the workers by value, so a worker needs
kestrune-cli and Debian's Python with python3-distributed, not this package: keep it to the
standard library.
"""

import ctypes
import functools
import json
import os
import signal
import subprocess
import time

# Action kinds of the node records' "actions" entries.
FOLD, CHECK, CALL, BET, SHORT_ALL_IN, RAISE, ALL_IN = range(7)

OOP_ROOT = "oop_root"
IP_AFTER_CHECK = "ip_after_check"

# What a solve process needs besides its tree: the seven-card table while the tree is built,
# the node records and the process itself.
PROCESS_RESERVE_BYTES = 384 << 20


class SolveError(Exception):
    """A flop that could not be solved; the message says why in one line."""


def action_labels(actions, pot):
    """Labels for a node's "actions" entries ({"action", "bet"}), the same on every flop of a
    spot: "Check", "Call", "Fold", "All-In", and bets and raises by their size in percent of
    the pot at the node, rounded to a whole number ("Bet 33", "Raise 250"). Sizes that would
    round to one label at a node keep one decimal ("Bet 33.3", "Bet 33.4")."""

    def label(entry, decimals):
        kind = entry["action"]
        if kind in (BET, RAISE):
            share = 100.0 * entry["bet"] / pot if pot > 0 else 0.0
            size = f"{share:.{decimals}f}"
            return ("Bet " if kind == BET else "Raise ") + size
        return {FOLD: "Fold", CHECK: "Check", CALL: "Call", SHORT_ALL_IN: "All-In", ALL_IN: "All-In"}.get(
            kind, f"Action {kind}")

    labels = [label(a, 0) for a in actions]
    if len(set(labels)) < len(labels):
        labels = [label(a, 1) if labels.count(label(a, 0)) > 1 else label(a, 0) for a in actions]
    return labels


def node_frequencies(record, pot):
    """[(label, frequency)] of a decision node record: each action's share of the acting
    player's range, weighted by reach ("actions"[a]."combos" over their sum)."""
    actions = record["actions"]
    total = sum(a["combos"] for a in actions)
    labels = action_labels(actions, pot)
    return [(label, a["combos"] / total if total > 0 else 0.0) for label, a in zip(labels, actions)]


def record_from_answer(flop, answer, starting_pot):
    """The flop's record from kestrune-cli solve's answer with "nodes" for the path [0]:
    iterations, exploitability, peak_rss, oop_ev, ip_ev, oop_equity and the actions at OOP's
    root and at IP's decision after a check. SolveError when the answer lacks them."""
    try:
        nodes = answer["nodes"]
        line = next(n for n in nodes if n.get("path") == [0])
        if "records" not in line:
            raise SolveError(f"no node after OOP's first action: {line.get('error', 'no records')}")
        records = [r.get("playerAction") for r in line["records"]]
        root, after = records[0], records[1] if len(records) > 1 else None
        if root is None or root.get("player") != 0:
            raise SolveError("the root is not OOP's decision")
        root_pot = root.get("pot", starting_pot)
        actions = [(OOP_ROOT, i, label, f) for i, (label, f) in enumerate(node_frequencies(root, root_pot))]
        # Action 0 at the root is the check whenever OOP may check, and it leads to IP's decision.
        if root["actions"] and root["actions"][0]["action"] == CHECK and after is not None and after.get("player") == 1:
            after_pot = after.get("pot", starting_pot)
            actions += [(IP_AFTER_CHECK, i, label, f)
                        for i, (label, f) in enumerate(node_frequencies(after, after_pot))]
        opponent = root.get("opponent") or {}
        return {
            "flop": flop,
            "iterations": answer["iterations"],
            "exploitability": answer["exploitability"],
            "peak_rss": answer["peakRssBytes"],
            "oop_ev": root["equities"]["ev"],
            # IP's value at the root, from the host's aggregate of the player not acting there
            # when it gives one.
            "ip_ev": (opponent.get("equities") or {}).get("ev"),
            "oop_equity": root["equities"]["eq"],
            "actions": actions,
        }
    except (KeyError, IndexError, TypeError, StopIteration) as error:
        raise SolveError(f"kestrune-cli's answer lacks the node records ({type(error).__name__}: {error})") from None


def available_memory():
    """Bytes the machine can still give a new process (MemAvailable), or None if unknown."""
    try:
        with open("/proc/meminfo") as meminfo:
            for line in meminfo:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def _gib(count):
    return f"{count / (1 << 30):.1f} GiB"


def _child_setup(prctl):
    """In the solve process before it starts: the kernel's out-of-memory killer takes it
    before anything else, and it dies with the worker that started it."""
    try:
        with open("/proc/self/oom_score_adj", "w") as adjust:
            adjust.write("1000")
    except OSError:
        pass
    if prctl is not None:
        prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _prctl():
    """libc's prctl, looked up on the worker (a ctypes function does not travel), or None."""
    try:
        return ctypes.CDLL(None, use_errno=True).prctl
    except (OSError, AttributeError):
        return None


def _run(command, stdin_text):
    """(exit status, standard output, standard error) of one kestrune-cli run, in a session of
    its own so that a Ctrl-C meant for the batch does not stop it half-way with a result."""
    setup = functools.partial(_child_setup, _prctl())
    try:
        done = subprocess.run(command, input=stdin_text, capture_output=True, text=True,
                              start_new_session=True, preexec_fn=setup)
    except OSError as error:
        raise SolveError(f"cannot run {command[0]}: {error.strerror}") from None
    return done.returncode, done.stdout, done.stderr


def _failure(what, status, stderr):
    if status < 0:
        name = signal.Signals(-status).name if -status in signal.Signals._value2member_map_ else str(-status)
        hint = " (out of memory?)" if -status == signal.SIGKILL else ""
        return SolveError(f"{what} was killed by {name}{hint}")
    lines = [line.strip() for line in stderr.splitlines() if line.strip().startswith("kestrune-cli:")]
    if not lines:
        lines = [line.strip() for line in stderr.splitlines() if line.strip()][-1:]
    reason = lines[-1] if lines else "no message"
    return SolveError(f"{what} failed with status {status}: {reason}")


def solve_flop(job, spot):
    """Solves spot on job["flop"] with kestrune-cli and answers the flop's record (see
    record_from_answer) with "seconds", the wall time of the whole task, and "solution"
    ({"path", "kind"}) when the solution was saved.

    job: {"cli": path, "flop": "Qs Jh 2h", "board": [codes], "threads": T or None (all cores of
    this machine), "target": % of the pot or None (the spot's), "max_iterations": N or None,
    "save": path or None, "browse": bool}. spot: the payload without its board.
    SolveError when the tree does not fit in this machine's available memory (measured before
    anything is built), or the solve fails or is killed.
    """
    started = time.monotonic()
    payload = dict(spot, board=job["board"])
    text = json.dumps(payload)
    cli = job["cli"]

    status, out, err = _run([cli, "estimate", "-"], text)
    if status != 0:
        raise _failure("kestrune-cli estimate", status, err)
    tree_bytes = json.loads(out)["treeBytes"]
    free = available_memory()
    if free is not None and tree_bytes + PROCESS_RESERVE_BYTES > free:
        raise SolveError(f"the game tree needs {_gib(tree_bytes)} but this machine has {_gib(free)} available")

    threads = job.get("threads") or len(os.sched_getaffinity(0))
    command = [cli, "solve", "-", "--quiet", "--threads", str(threads), "--node", "0"]
    if job.get("target") is not None:
        command += ["--target", repr(float(job["target"]))]
    if job.get("max_iterations"):
        command += ["--max-iterations", str(int(job["max_iterations"]))]
    if job.get("save"):
        os.makedirs(os.path.dirname(job["save"]) or ".", exist_ok=True)
        command += ["--save", job["save"]] + (["--browse"] if job.get("browse") else [])
    status, out, err = _run(command, text)
    if status != 0:
        raise _failure("kestrune-cli solve", status, err)
    try:
        answer = json.loads(out)
    except ValueError:
        raise SolveError("kestrune-cli solve answered something that is not JSON") from None
    record = record_from_answer(job["flop"], answer, spot["startingPot"])
    record["seconds"] = time.monotonic() - started
    if job.get("save") and "saved" in answer:
        record["solution"] = {"path": job["save"], "kind": "browse" if job.get("browse") else "full"}
    return record
