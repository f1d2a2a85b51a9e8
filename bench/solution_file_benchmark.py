#!/usr/bin/env python3
"""Save and open of solution files, against the yardstick of the body's bytes once through Brotli
at its fastest setting.

usage: bench/solution_file_benchmark.py [--spot bench/spots/3betpotFAST.json] [--target 0.5]
                                        [--repetitions 3] [--threads N] [--work DIR]
                                        [--cli build/bin/kestrune-cli]
                                        [--reference build/bin/solution_file_benchmark] [--reuse]

The spot is solved once to the target and saved as a full file (`kestrune-cli solve --save`);
that process gives the tree's bytes and the solve's peak RSS. Then, each repetition a process of
its own (`kestrune-cli open`): the full file opened alone (seconds, peak RSS), opened and saved
again full, opened and saved as a browse file, and the browse file opened. Seconds are what the
tool reports for the open and save commands, wall and processor (openSeconds, openCpuSeconds,
saved.seconds, saved.cpuSeconds); on a shared machine the processor figures are the steadier
ones. --reuse takes the full file and the solve's answer of an earlier run in --work. The
yardstick runs
solution_file_benchmark on the full file's decompressed body (regrets, strategy sums and values
of every node: about the node memory), in memory, with as many repetitions. Every figure printed
is the median over the repetitions; the ratios are those of medians (wall, and processor):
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
            medians[b["run_name"].split("/")[0]] = {"wall": b["real_time"] * scale, "cpu": b["cpu_time"] * scale,
                                                    "raw": b.get("raw_bytes"), "compressed": b.get("compressed_bytes")}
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
    parser.add_argument("--reuse", action="store_true",
                        help="take the solve (full file and its answer) of an earlier run in --work")
    args = parser.parse_args()
    if args.repetitions < 3:
        sys.exit("--repetitions: at least 3, for a median")
    os.makedirs(args.work, exist_ok=True)
    full = os.path.join(args.work, "full.kestrune")
    resaved = os.path.join(args.work, "resaved.kestrune")
    browse = os.path.join(args.work, "browse.kestrune")
    threads = ["--threads", str(args.threads)] if args.threads else []
    print(f"load average before: {os.getloadavg()}", flush=True)

    solve_record = os.path.join(args.work, "solve.json")
    if args.reuse and os.path.exists(solve_record) and os.path.exists(full):
        solved = json.load(open(solve_record))
        print("reusing the solve of an earlier run")
    else:
        solved = cli_json([args.cli, "solve", args.spot, "--target", str(args.target), "--quiet", "--save", full] +
                          threads)
        json.dump(solved, open(solve_record, "w"))
    print(f"solved {os.path.basename(args.spot)} to {solved['exploitability']:.3f} % in {solved['iterations']} "
          f"iterations, {solved['solveSeconds']:.1f} s", flush=True)

    runs = {}

    def keep(name, value):
        runs.setdefault(name, []).append(value)

    for r in range(args.repetitions):
        opened = cli_json([args.cli, "open", full, "--quiet"])
        keep("full open", opened["openSeconds"])
        keep("full open cpu", opened["openCpuSeconds"])
        keep("open peak", opened["peakRssBytes"])
        again = cli_json([args.cli, "open", full, "--quiet", "--save", resaved])
        keep("full save", again["saved"]["seconds"])
        keep("full save cpu", again["saved"]["cpuSeconds"])
        keep("full bytes", again["saved"]["bytes"])
        converted = cli_json([args.cli, "open", full, "--quiet", "--save", browse, "--browse"])
        keep("browse save", converted["saved"]["seconds"])
        keep("browse save cpu", converted["saved"]["cpuSeconds"])
        keep("browse bytes", converted["saved"]["bytes"])
        light = cli_json([args.cli, "open", browse, "--quiet"])
        keep("browse open", light["openSeconds"])
        keep("browse open cpu", light["openCpuSeconds"])
        print(f"repetition {r + 1}: " + ", ".join(f"{k} {v[-1]:.3f}" if isinstance(v[-1], float) else f"{k} {v[-1]}"
                                                  for k, v in runs.items()), flush=True)

    ref = reference(args.reference, full, args.repetitions)
    write, read = ref["BM_BrotliFastestWrite"], ref["BM_BrotliFastestRead"]
    median = {k: statistics.median(v) for k, v in runs.items()}
    tree = solved["treeBytes"]
    solve_peak = solved["peakRssBytes"]

    print(f"\nmedians over {args.repetitions} repetitions (seconds: wall / processor)")
    print(f"  tree memory (treeBytes)          {tree:>14,} bytes")
    print(f"  raw full body                    {int(write['raw']):>14,} bytes")
    print(f"  full file                        {int(median['full bytes']):>14,} bytes")
    print(f"  browse file                      {int(median['browse bytes']):>14,} bytes")
    print(f"  body through Brotli fastest      {int(write['compressed']):>14,} bytes")
    for name in ("full save", "full open", "browse save", "browse open"):
        print(f"  {name:<32} {median[name]:>8.3f} / {median[name + ' cpu']:.3f} s")
    print(f"  Brotli fastest write (memory)    {write['wall']:>8.3f} / {write['cpu']:.3f} s")
    print(f"  Brotli fastest read (memory)     {read['wall']:>8.3f} / {read['cpu']:.3f} s")
    for name in ("SolutionFileWrite", "SolutionFileRead"):
        print(f"  file layer {name[12:].lower():<21} {ref['BM_' + name]['wall']:>8.3f} / {ref['BM_' + name]['cpu']:.3f} s")
    print(f"  solve peak RSS                   {solve_peak:>14,} bytes")
    print(f"  open peak RSS                    {int(median['open peak']):>14,} bytes")
    checks = [
        ("full save / (2 x Brotli write)", median["full save"] / (2 * write["wall"]),
         median["full save cpu"] / (2 * write["cpu"]), 1.0),
        ("full open / (2 x Brotli read)", median["full open"] / (2 * read["wall"]),
         median["full open cpu"] / (2 * read["cpu"]), 1.0),
        ("browse bytes / tree memory", median["browse bytes"] / tree, None, 0.25),
        ("open peak / solve peak", median["open peak"] / solve_peak, None, 1.0),
    ]
    print("\nratios (target)                    wall  processor")
    for name, value, cpu, limit in checks:
        both = [v for v in (value, cpu) if v is not None]
        cpu_text = f"{cpu:>7.3f}" if cpu is not None else "       "
        print(f"  {name:<32} {value:>7.3f} {cpu_text}  (<= {limit})  "
              f"{'met' if all(v <= limit for v in both) else 'MISSED'}")
    print(f"\nload average after: {os.getloadavg()}")


if __name__ == "__main__":
    main()
