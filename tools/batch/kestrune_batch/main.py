"""kestrune-batch: many flops of one spot solved on a Dask cluster, results in SQLite, reports.

Exit status: 0 done; 1 some flops failed or were left unsolved (the cluster stopped answering); 2 bad
input (one line on standard error, nothing written); 130 interrupted (what finished is kept; run the
same command again to resume).
"""

import argparse
import os
import signal
import sys
import time

from .errors import BatchError

EXIT_FAILED = 1
EXIT_INVALID = 2
EXIT_INTERRUPTED = 130

_EPILOG_FLOPS = """example:
  kestrune-batch flops --subset 49 > flops.csv"""

_EPILOG_RUN = """example:
  kestrune-batch run srp_btn_bb.json --db srp.sqlite --threads-per-solve 2
  kestrune-batch run srp_btn_bb.json --db srp.sqlite --scheduler tcp://10.0.0.5:8786

BATCH.json: {"spot": <spot payload; its board is ignored>, "flops": "all" | N | ["Qs Jh 2h",
{"flop": "7c 7d 2h", "weight": 3}, ...], "targetExploitability": % of the pot (optional),
"maxIterations": N (optional)}. Running the same command again resumes: finished flops are
skipped, failed ones are tried again."""

_EPILOG_REPORT = """example:
  kestrune-batch report srp.sqlite --html srp.html --csv srp.csv"""


def _count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"must be a whole number, got '{text}'") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, got {value}")
    return value


def _parser(default_cli):
    parser = argparse.ArgumentParser(prog="kestrune-batch", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    flops = commands.add_parser("flops", help="print the flop set as CSV (flop,weight)", epilog=_EPILOG_FLOPS,
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                description="Prints the 1,755 strategically distinct flops, each weighted by how "
                                            "many of the 22,100 flops it stands for, or a texture-balanced subset.")
    flops.add_argument("--subset", type=int, metavar="N",
                       help="a deterministic subset of N flops (1-1755), weights still summing to 22,100")

    run = commands.add_parser("run", help="solve every flop of a batch file into a results file",
                              epilog=_EPILOG_RUN, formatter_class=argparse.RawDescriptionHelpFormatter,
                              description="Solves the batch's spot on each of its flops, one kestrune-cli solve "
                                          "per flop on a Dask cluster, and records each flop in the results file "
                                          "as it finishes.")
    run.add_argument("batch", metavar="BATCH.json")
    run.add_argument("--db", required=True, metavar="RESULTS.sqlite", help="the results file (created or resumed)")
    run.add_argument("--scheduler", metavar="ADDRESS",
                     help="an existing Dask cluster's scheduler, e.g. tcp://10.0.0.5:8786 (default: a local cluster)")
    run.add_argument("--workers", type=_count, metavar="N",
                     help="local cluster: solves at once (default: cores / threads per solve)")
    run.add_argument("--threads-per-solve", type=_count, metavar="T",
                     help="threads of each solve (default: cores / workers locally; all of a worker's cores "
                          "on an existing cluster)")
    run.add_argument("--save-solutions", metavar="DIR",
                     help="save each flop's solution as DIR/QsJh2h.kestrune (a folder every worker can write)")
    run.add_argument("--browse", action="store_true", help="with --save-solutions: browse files (a tenth the size)")
    run.add_argument("--cli", default=default_cli, metavar="PATH",
                     help=f"kestrune-cli on every worker (default: {default_cli})")

    report = commands.add_parser("report", help="write the HTML and CSV reports of a results file",
                                 epilog=_EPILOG_REPORT, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 description="Summarises a results file: without options, the weighted action "
                                             "frequencies on standard output.")
    report.add_argument("results", metavar="RESULTS.sqlite")
    report.add_argument("--html", metavar="FILE", help="one self-contained HTML file with charts and the flop table")
    report.add_argument("--csv", metavar="FILE", help="one row per flop, with a column per action")
    return parser


def _print_flops(args):
    from . import flops
    if args.subset is not None:
        try:
            chosen = flops.subset(args.subset)
        except ValueError as error:
            raise BatchError(f"--subset: {error}") from None
    else:
        chosen = flops.all_flops()
    out = ["flop,weight"] + [f"{text},{weight}" for text, weight in chosen]
    sys.stdout.write("\n".join(out) + "\n")
    return 0


def _duration(seconds):
    seconds = int(round(seconds))
    if seconds >= 3600:
        return f"{seconds // 3600}h{seconds % 3600 // 60:02d}m"
    if seconds >= 60:
        return f"{seconds // 60}m{seconds % 60:02d}s"
    return f"{seconds}s"


def summary_line(summary, db):
    if summary.skipped == summary.total and not summary.interrupted:
        return f"nothing to do: all {summary.total} flops were done before; results in {db}"
    parts = [f"{summary.solved} flop{'s' if summary.solved != 1 else ''} solved"]
    if summary.failed:
        parts.append(f"{summary.failed} failed")
    if summary.skipped:
        parts.append(f"{summary.skipped} done before")
    if summary.left:
        parts.append(f"{summary.left} left")
    line = ", ".join(parts) + f" in {_duration(summary.seconds)}; results in {db}"
    if summary.interrupted:
        line = "interrupted: " + line + " (run the same command again to resume)"
    elif summary.lost:
        line = "the cluster stopped answering: " + line + " (run the same command again to resume)"
    return line


class _LineProgress:
    """Progress for a log rather than a terminal: a line per finished flop."""

    def __init__(self, total, done):
        self.total, self.done, self.postfix = total, done, ""

    def update(self, count):
        self.done += count
        print(f"kestrune-batch: {self.done}/{self.total} flops{self.postfix}", file=sys.stderr, flush=True)

    def set_postfix_str(self, text, refresh=True):
        self.postfix = f", {text}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def _progress(total, done):
    if not sys.stderr.isatty():
        return _LineProgress(total, done)
    from tqdm import tqdm
    return tqdm(total=total, initial=done, unit="flop", dynamic_ncols=True, file=sys.stderr,
                bar_format="{l_bar}{bar}| {n_fmt}/{total_fmt} flops [{elapsed}<{remaining}{postfix}]")


def _local_cli(args, default_cli):
    """The kestrune-cli this machine validates the spot with: --cli when it is here (workers of
    an existing cluster may have it at a path this machine lacks), else the one built beside
    kestrune-batch."""
    if os.path.isfile(args.cli) and os.access(args.cli, os.X_OK):
        return os.path.abspath(args.cli)
    if args.scheduler and os.path.isfile(default_cli) and os.access(default_cli, os.X_OK):
        return default_cli
    raise BatchError(f"kestrune-cli not found at {args.cli} (build it, or give its path with --cli)")


def _check_writable(path):
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise BatchError(f"cannot write {path}: no folder {folder}")
    if not os.access(folder, os.W_OK) or (os.path.exists(path) and not os.access(path, os.W_OK)):
        raise BatchError(f"cannot write {path}: permission denied")


def _run(args, default_cli):
    from . import batchfile, database

    if args.browse and not args.save_solutions:
        raise BatchError("--browse only goes with --save-solutions DIR")
    if args.scheduler and args.workers:
        raise BatchError("--workers only applies to the local cluster (without --scheduler)")
    local_cli = _local_cli(args, default_cli)
    batch = batchfile.read_batch_file(args.batch, local_cli)
    stored = database.read_batch(args.db)
    if stored is not None:
        database.check_same_batch(args.db, stored, batch.spot, batch.flops)
    _check_writable(args.db)
    # Dask is imported only for a batch that will run: a refusal stays quick.
    from . import cluster, runner

    # The workers of a local cluster are this machine, so its paths are theirs; on an existing
    # cluster the paths are the workers' own.
    threads, workers = args.threads_per_solve, args.workers
    if args.scheduler:
        options = runner.RunOptions(cli=args.cli, threads=threads, save_dir=args.save_solutions, browse=args.browse)
        where = args.scheduler
    else:
        cores = len(os.sched_getaffinity(0))
        threads = threads or max(1, cores // (workers or 1))
        workers = workers or max(1, cores // threads)
        save_dir = os.path.abspath(args.save_solutions) if args.save_solutions else None
        if save_dir:
            try:
                os.makedirs(save_dir, exist_ok=True)
            except OSError as error:
                raise BatchError(f"--save-solutions: cannot create {save_dir}: {error.strerror}") from None
            if not os.access(save_dir, os.W_OK):
                raise BatchError(f"--save-solutions: cannot write in {save_dir}")
        options = runner.RunOptions(cli=local_cli, threads=threads, save_dir=save_dir, browse=args.browse)
        where = f"{workers} local worker{'s' if workers != 1 else ''} x {threads} thread{'s' if threads != 1 else ''}"

    if stored is not None:
        done = len(database.done_in(args.db) & {f for f, _ in batch.flops})
        if done == len(batch.flops):
            summary = runner.Summary(total=done, skipped=done)
            print(summary_line(summary, args.db), file=sys.stderr)
            return 0

    started = time.monotonic()
    connection = None
    try:
        make_client = cluster.remote_client(args.scheduler) if args.scheduler else cluster.local_client(workers)
        with make_client as client:
            # Only now that the cluster answers: a batch that cannot run writes nothing.
            connection = database.open_results(args.db, batch.spot, batch.flops)
            done_before = len(database.finished_flops(connection) & {f for f, _ in batch.flops})
            print(f"kestrune-batch: {len(batch.flops)} flops on {where}", file=sys.stderr)
            with _progress(len(batch.flops), done_before) as bar:
                summary = runner.run_batch(client, connection, batch, options, progress=bar)
    except runner.Interrupted as interrupted:
        summary = interrupted.summary
    except KeyboardInterrupt:
        summary = runner.Summary(total=len(batch.flops), skipped=0, interrupted=True,
                                 seconds=time.monotonic() - started)
        if connection is not None:
            summary.skipped = len(database.finished_flops(connection) & {f for f, _ in batch.flops})
    finally:
        if connection is not None:
            connection.close()
    print(summary_line(summary, args.db), file=sys.stderr)
    if summary.interrupted:
        return EXIT_INTERRUPTED
    return EXIT_FAILED if summary.failed or summary.left else 0


def _report(args):
    from . import report
    results = report.load(args.results)
    wrote = []
    if args.csv:
        report.write_csv(results, args.csv)
        wrote.append(args.csv)
    if args.html:
        report.write_html(results, args.html)
        wrote.append(args.html)
    if wrote:
        print(f"kestrune-batch: wrote {' and '.join(wrote)}", file=sys.stderr)
    else:
        sys.stdout.write(report.text_summary(results))
    return 0


def main(argv=None, default_cli="kestrune-cli"):
    # Ctrl-C stops a batch cleanly, also when started as a background job, whose SIGINT the
    # shell sets to be ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    args = _parser(default_cli).parse_args(argv)
    try:
        if args.command == "flops":
            return _print_flops(args)
        if args.command == "run":
            return _run(args, default_cli)
        return _report(args)
    except BatchError as error:
        print(f"kestrune-batch: {error}", file=sys.stderr)
        return EXIT_INVALID
    except BrokenPipeError:
        return 0
