#!/usr/bin/env python3
"""Save and open of solution files, against the yardstick of the body's bytes once through Brotli
at its fastest setting.

usage: bench/solution_file_benchmark.py [--spot bench/spots/3betpotFAST.json] [--target 0.5]
                                        [--repetitions 3] [--threads N] [--work DIR]
                                        [--cli build/bin/kestrune-cli]
                                        [--reference build/bin/solution_file_benchmark]

The spot is solved once to the target and saved as a full file (`kestrune-cli solve --save`);
that process gives the tree's bytes and the solve's peak RSS. Then, each repetition a process of
its own (`kestrune-cli open`): the full file opened alone (seconds, peak RSS), opened and saved
again full, opened and saved as a browse file, and the browse file opened. Seconds are what the
tool reports for the open and save commands (openSeconds, saved.seconds). The yardstick runs
solution_file_benchmark on the full file's decompressed body (regrets, strategy sums and values
of every node: about the node memory), in memory, with as many repetitions. Every figure printed
is the median over the repetitions; the ratios are those of medians:
  full save / (2 x Brotli write) <= 1, full open / (2 x Brotli read) <= 1,
  browse bytes / tree bytes <= 0.25, open peak RSS / solve peak RSS <= 1.
Other solves on the machine slow every figure; the load average is printed before and after.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cli_json(command):
    proc = subprocess.run(command, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({proc.returncode}):\n{proc.stderr[-2000:]}")
    return json.loads(proc.stdout)


def reference(binary, body, repetitions):
    """Median real seconds of the Brotli write and read of body, and of the file layer's."""
    proc = subprocess.run([binary, "--body", body, f"--benchmark_repetitions={repetitions}",
                           "--benchmark_format=json", "--benchmark_min_time=0.01"],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"{binary} failed:\n{proc.stderr[-2000:]}")
    medians = {}
    for b in json.loads(proc.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            medians[b["run_name"]] = (b["real_time"] * scale, b.get("raw_bytes"), b.get("compressed_bytes"))
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--spot", default=os.path.join(ROOT, "bench/spots/3betpotFAST.json"))
    parser.add_argument("--target", type=float, default=0.5)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--threads", type=int, default=0, help="solve threads (0: all)")
    parser.add_argument("--work", default="/tmp/solution_file_benchmark")
    parser.add_argument("--cli", default=os.path.join(ROOT, "build/bin/kestrune-cli"))
    parser.add_argument("--reference", default=os.path.join(ROOT, "build/bin/solution_file_benchmark"))
    args = parser.parse_args()
    if args.repetitions < 3:
        sys.exit("--repetitions: at least 3, for a median")
    os.makedirs(args.work, exist_ok=True)
    full = os.path.join(args.work, "full.kestrune")
    resaved = os.path.join(args.work, "resaved.kestrune")
    browse = os.path.join(args.work, "browse.kestrune")
    threads = ["--threads", str(args.threads)] if args.threads else []
    print(f"load average before: {os.getloadavg()}", flush=True)

    solved = cli_json([args.cli, "solve", args.spot, "--target", str(args.target), "--quiet", "--save", full] + threads)
    print(f"solved {os.path.basename(args.spot)} to {solved['exploitability']:.3f} % in {solved['iterations']} "
          f"iterations, {solved['solveSeconds']:.1f} s", flush=True)

    runs = {k: [] for k in ("full open", "full save", "browse save", "browse open", "open peak", "full bytes",
                            "browse bytes")}
    for r in range(args.repetitions):
        opened = cli_json([args.cli, "open", full, "--quiet"])
        runs["full open"].append(opened["openSeconds"])
        runs["open peak"].append(opened["peakRssBytes"])
        again = cli_json([args.cli, "open", full, "--quiet", "--save", resaved])
        runs["full save"].append(again["saved"]["seconds"])
        runs["full bytes"].append(again["saved"]["bytes"])
        converted = cli_json([args.cli, "open", full, "--quiet", "--save", browse, "--browse"])
        runs["browse save"].append(converted["saved"]["seconds"])
        runs["browse bytes"].append(converted["saved"]["bytes"])
        light = cli_json([args.cli, "open", browse, "--quiet"])
        runs["browse open"].append(light["openSeconds"])
        print(f"repetition {r + 1}: " + ", ".join(f"{k} {v[-1]:.3f}" if isinstance(v[-1], float) else f"{k} {v[-1]}"
                                                  for k, v in runs.items()), flush=True)

    ref = reference(args.reference, full, args.repetitions)
    write, raw_bytes, fastest_bytes = ref["BM_BrotliFastestWrite"]
    read = ref["BM_BrotliFastestRead"][0]
    median = {k: statistics.median(v) for k, v in runs.items()}
    tree = solved["treeBytes"]
    solve_peak = solved["peakRssBytes"]

    print(f"\nmedians over {args.repetitions} repetitions")
    print(f"  tree memory (treeBytes)          {tree:>14,} bytes")
    print(f"  raw full body                    {int(raw_bytes):>14,} bytes")
    print(f"  full file                        {int(median['full bytes']):>14,} bytes")
    print(f"  browse file                      {int(median['browse bytes']):>14,} bytes")
    print(f"  Brotli fastest stream            {int(fastest_bytes):>14,} bytes")
    print(f"  full save                        {median['full save']:>10.3f} s")
    print(f"  full open                        {median['full open']:>10.3f} s")
    print(f"  browse save                      {median['browse save']:>10.3f} s")
    print(f"  browse open                      {median['browse open']:>10.3f} s")
    print(f"  Brotli fastest write (memory)    {write:>10.3f} s")
    print(f"  Brotli fastest read (memory)     {read:>10.3f} s")
    print(f"  file layer write / read          {ref['BM_SolutionFileWrite'][0]:>10.3f} s / "
          f"{ref['BM_SolutionFileRead'][0]:.3f} s")
    print(f"  solve peak RSS                   {solve_peak:>14,} bytes")
    print(f"  open peak RSS                    {int(median['open peak']):>14,} bytes")
    checks = [
        ("full save / (2 x Brotli write)", median["full save"] / (2 * write), 1.0),
        ("full open / (2 x Brotli read)", median["full open"] / (2 * read), 1.0),
        ("browse bytes / tree memory", median["browse bytes"] / tree, 0.25),
        ("open peak / solve peak", median["open peak"] / solve_peak, 1.0),
    ]
    print("\nratios (target)")
    for name, value, limit in checks:
        print(f"  {name:<32} {value:>7.3f}  (<= {limit})  {'met' if value <= limit else 'MISSED'}")
    print(f"\nload average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
