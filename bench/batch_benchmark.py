#!/usr/bin/python3
"""Batch throughput and per-flop overhead of kestrune-batch on this machine.

1. Throughput: the same flops solved by a local cluster of 1 worker x 2 threads and of 2 workers
   x 1 thread (the order alternating between repetitions), each solve to a fixed number of
   iterations so every flop costs the same work in both. Reports the median flops per hour and
   the ratio of the two configurations within each repetition.
2. Overhead per flop, outside the solve itself, from single tasks run one after another:
   the estimate process, the solve process's start, lookup table, tree build and node records,
   with the table read from the cache and with it generated; and the time of the one-worker
   batches spent outside their tasks (scheduling, results, the database), per flop.

Example: /usr/bin/python3 bench/batch_benchmark.py --flops 6 --repeat 3 --max-iterations 40
Needs a built build/bin/kestrune-cli (or --cli). The machine should be otherwise idle: the figures
are medians, but two cores shared with other work still move them.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "batch"))
sys.path.insert(0, HERE)

import make_spots  # noqa: E402
from kestrune_batch import cluster, database, flops, runner, solve_task  # noqa: E402
from kestrune_batch.batchfile import parse_batch  # noqa: E402
from kestrune_batch.cards import parse_flop  # noqa: E402


def benchmark_spot():
    """A single-raised-pot-like spot of about 350 MB whose solve takes seconds, not minutes."""
    sizes = {p: {"Flop": (0.33, 1.0), "Turn": (0.66, 1.0), "River": (0.75, 1.0)} for p in ("oop", "ip")}
    all_in = {p: {s: True for s in ("Flop", "Turn", "River")} for p in ("oop", "ip")}
    spot = make_spots.payload(
        "Qs Jh 2h", 10, 40,
        "TT+,AJs+,KQs,AQo+,99:0.5,A5s-A2s:0.5,KJs,QJs,JTs,T9s,98s,87s,76s,65s",
        "99-22,ATs-A2s,KTs+,QTs+,JTs,T9s,98s,87s,76s,65s,54s,AJo-ATo,KJo+,QJo",
        sizes, all_in, target=0.0)
    del spot["board"]
    return spot


def run_configuration(cli, batch, workers, threads):
    """(cluster start seconds, batch seconds, [task seconds]) of one batch on a fresh cluster."""
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "results.sqlite")
        started = time.monotonic()
        with cluster.local_client(workers) as client:
            client.wait_for_workers(workers)
            start_seconds = time.monotonic() - started
            connection = database.open_results(db, batch.spot, batch.flops)
            summary = runner.run_batch(client, connection, batch, runner.RunOptions(cli=cli, threads=threads))
            tasks = [row[0] for row in connection.execute("SELECT seconds FROM flops WHERE status = 'done'")]
            connection.close()
    if summary.failed:
        sys.exit(f"{summary.failed} flops failed in the {workers} x {threads} run")
    return start_seconds, summary.seconds, tasks


def timed(command, stdin_text, env=None):
    started = time.monotonic()
    done = subprocess.run(command, input=stdin_text, capture_output=True, text=True, env=env, check=True)
    return time.monotonic() - started, done.stdout


def single_task(cli, spot, flop, max_iterations, threads, table_cache):
    """Seconds of one flop's task, split: estimate process, solve process, and within it the
    tree build and the solve."""
    env = dict(os.environ, KESTRUNE_TABLE_CACHE=table_cache)
    text = json.dumps(dict(spot, board=parse_flop(flop)))
    estimate, _ = timed([cli, "estimate", "-"], text, env)
    wall, out = timed([cli, "solve", "-", "--quiet", "--threads", str(threads), "--node", "0",
                       "--max-iterations", str(max_iterations)], text, env)
    answer = json.loads(out)
    solve_task.record_from_answer(flop, answer, spot["startingPot"])  # what the task reads from it
    return {"estimate": estimate, "process": wall, "build": answer["buildSeconds"], "solve": answer["solveSeconds"]}


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--flops", type=int, default=6, help="flops per batch (a texture-balanced subset)")
    parser.add_argument("--repeat", type=int, default=3, help="repetitions of each configuration")
    parser.add_argument("--max-iterations", type=int, default=40, help="iterations of every solve")
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "kestrune-cli"))
    args = parser.parse_args()

    spot = benchmark_spot()
    chosen = [text for text, _ in flops.subset(args.flops)]
    batch = parse_batch({"spot": spot, "flops": chosen, "maxIterations": args.max_iterations}, args.cli)
    cache = os.path.join(tempfile.mkdtemp(prefix="kestrune-bench-"), "hand-table.bin")
    os.environ["KESTRUNE_TABLE_CACHE"] = cache
    # Fill the table cache once, as the first solve on a machine does.
    single_task(args.cli, batch.spot, chosen[0], 1, 2, cache)

    print(f"{len(chosen)} flops, {args.max_iterations} iterations each, {args.repeat} repetitions")
    configurations = [(1, 2), (2, 1)]
    rates = {c: [] for c in configurations}
    starts, ratios, gaps = [], [], []
    for repetition in range(args.repeat):
        order = configurations if repetition % 2 == 0 else configurations[::-1]
        seconds = {}
        for workers, threads in order:
            start, elapsed, tasks = run_configuration(args.cli, batch, workers, threads)
            seconds[(workers, threads)] = elapsed
            rates[(workers, threads)].append(3600 * len(chosen) / elapsed)
            starts.append(start)
            if workers == 1:
                # Batch time not spent inside a task, per flop: scheduling, results, the database.
                # (With two workers it would also count one waiting for the other's last flop.)
                gaps.append((elapsed - sum(tasks)) / len(chosen))
            print(f"  run {repetition + 1}: {workers} worker(s) x {threads} thread(s): {elapsed:.1f} s "
                  f"({3600 * len(chosen) / elapsed:.0f} flops/hour), cluster start {start:.1f} s", flush=True)
        ratios.append(seconds[(1, 2)] / seconds[(2, 1)])

    print("\nthroughput (median over repetitions)")
    for (workers, threads), values in rates.items():
        print(f"  {workers} worker(s) x {threads} thread(s): {median(values):7.0f} flops/hour")
    print(f"  2 x 1 against 1 x 2, same repetition: {median(ratios):.2f} x the flops per hour")
    print(f"  local cluster start: {median(starts):.1f} s per batch")

    samples = {"cached": [], "generated": []}
    for flop in chosen[:3]:
        samples["cached"].append(single_task(args.cli, batch.spot, flop, args.max_iterations, 2, cache))
        samples["generated"].append(single_task(args.cli, batch.spot, flop, args.max_iterations, 2, ""))
    print("\nper-flop cost outside the solve (median over flops, 2 threads)")
    for kind, runs in samples.items():
        solve = median([r["solve"] for r in runs])
        build = median([r["build"] for r in runs])
        estimate = median([r["estimate"] for r in runs])
        rest = median([r["process"] - r["solve"] - r["build"] for r in runs])
        overhead = estimate + build + rest
        print(f"  table {kind:9}: solve {solve:6.2f} s; estimate {estimate:.2f} s, tree build {build:.2f} s, "
              f"process start + table + records {rest:.2f} s: {overhead:.2f} s ({100 * overhead / solve:.0f} % "
              f"of the solve)")
    print(f"  Dask scheduling, results and database (1 worker): {median(gaps):.3f} s per flop")


if __name__ == "__main__":
    main()
