"""Running a batch on a Dask cluster: one task per flop, results written as they arrive."""

import os
import time
import uuid
from dataclasses import dataclass

import cloudpickle
from distributed import as_completed

from . import database, solve_task
from .cards import parse_flop

# Workers need only kestrune-cli and Python with Dask: the task travels with its code.
cloudpickle.register_pickle_by_value(solve_task)

# Each task asks for one unit of this worker resource, so a worker runs one solve at a time
# however many threads it has.
SOLVE_RESOURCE = "solve"
RETRIES = 2


@dataclass
class RunOptions:
    cli: str  # kestrune-cli's path on every worker
    threads: int = None  # threads per solve; None: every core of the worker's machine
    save_dir: str = None  # where each flop's solution file goes (on the worker's machine)
    browse: bool = False  # save browse files instead of full ones


@dataclass
class Summary:
    total: int  # flops in the batch
    skipped: int  # done before this run
    solved: int = 0
    failed: int = 0
    seconds: float = 0.0
    interrupted: bool = False
    lost: bool = False  # the cluster dropped tasks (its scheduler went away): the rest were not run

    @property
    def left(self):
        """Flops neither done nor failed: not reached yet."""
        return self.total - self.skipped - self.solved - self.failed


class Interrupted(Exception):
    """Ctrl-C during a batch: what was recorded stays; summary says how far it got."""

    def __init__(self, summary):
        super().__init__("interrupted")
        self.summary = summary


def solution_path(save_dir, flop):
    """Where the solution of flop is saved: "Qs Jh 2h" -> DIR/QsJh2h.kestrune."""
    return os.path.join(save_dir, flop.replace(" ", "") + ".kestrune")


def _solve_slots(client):
    workers = client.scheduler_info().get("workers", {}).values()
    return int(sum(w.get("resources", {}).get(SOLVE_RESOURCE, 0) for w in workers))


def _error_text(error):
    text = str(error).strip().splitlines()
    name = type(error).__name__
    if name == "SolveError" and text:
        return text[0]
    return f"{name}: {text[0]}" if text else name


def run_batch(client, connection, batch, options, progress=None, on_recorded=None):
    """Solves the flops of batch not yet done in connection's results file on client's
    cluster and records each as it finishes (one transaction per flop; a failed flop after
    its retries, with its error; a flop recorded failed before is tried again).

    Keeps about two tasks per solve slot submitted, so memory stays flat and an interrupted
    batch leaves little to cancel. progress: an object with update(n) and set_postfix_str(s,
    refresh) (a tqdm bar) or None. on_recorded(flop, status) is called after each write.
    Answers a Summary. A task the cluster drops (its scheduler went away) stops the batch:
    nothing more is submitted and the summary is marked lost, its flops left for the next run.
    A KeyboardInterrupt becomes Interrupted with the summary so far; it and any other exception
    cancel the tasks still out (everything recorded stays recorded).
    """
    started = time.monotonic()
    weights = dict(batch.flops)
    done = database.finished_flops(connection)
    todo = iter([flop for flop, _ in batch.flops if flop not in done])
    summary = Summary(total=len(batch.flops), skipped=len(done & set(weights)))
    out = {}
    tasks = as_completed()

    def submit_next():
        flop = next(todo, None)
        if flop is None:
            return False
        job = {
            "cli": options.cli,
            "flop": flop,
            "board": parse_flop(flop),
            "threads": options.threads,
            "target": None,
            "max_iterations": batch.max_iterations,
            "save": solution_path(options.save_dir, flop) if options.save_dir else None,
            "browse": options.browse,
        }
        future = client.submit(solve_task.solve_flop, job, batch.spot, key=f"solve-{flop.replace(' ', '')}-"
                               f"{uuid.uuid4().hex[:8]}", retries=RETRIES, pure=False,
                               resources={SOLVE_RESOURCE: 1})
        out[future.key] = (future, flop)
        tasks.add(future)
        return True

    def fill():
        while len(out) < max(2, 2 * _solve_slots(client)) and submit_next():
            pass

    try:
        fill()
        for future in tasks:
            _, flop = out.pop(future.key)
            if future.status == "finished":
                database.record_done(connection, weights[flop], future.result())
                summary.solved += 1
                status = "done"
            elif future.status == "error":
                database.record_failed(connection, flop, weights[flop], _error_text(future.exception()))
                summary.failed += 1
                status = "failed"
            else:
                # Cancelled by the cluster, not by us: its scheduler is gone, and so is every
                # task still out. Those flops stay to do.
                summary.lost = True
                continue
            future.release()
            if progress is not None:
                # The count first: the line the update draws includes this flop's failure.
                if summary.failed:
                    progress.set_postfix_str(f"{summary.failed} failed", refresh=False)
                progress.update(1)
            if on_recorded is not None:
                on_recorded(flop, status)
            if not summary.lost:
                fill()
    except KeyboardInterrupt:
        summary.interrupted = True
        summary.seconds = time.monotonic() - started
        client.cancel([future for future, _ in out.values()])
        raise Interrupted(summary) from None
    except BaseException:
        client.cancel([future for future, _ in out.values()])
        raise
    summary.seconds = time.monotonic() - started
    return summary
