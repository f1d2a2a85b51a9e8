#!/usr/bin/env python3
"""Builds and solves benchmark spots with kestrune-cli and reports, per spot, thread count and
kernel form: tree bytes, build seconds, seconds per iteration, seconds and iterations to 1 %,
0.5 % and 0.3 % of the pot, and peak RSS. With --kernels vector,scalar it also prints, per spot and
thread count, how many times slower the scalar kernels are (seconds per iteration and time to
0.5 %).

usage: bench/solve_benchmark.py [--threads 1,2] [--kernels vector[,scalar]] [--target 0.3]
                                [--cli build/bin/kestrune-cli] [SPOT.json ...]
(no spot: every file of bench/spots). Each run is its own process, so peak RSS is per run.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys

LINE = re.compile(r"^iteration (\d+)  exploitability ([0-9.]+)% of pot  remaining \S+  elapsed (\S+)$")
MILESTONES = (1.0, 0.5, 0.3)


def seconds(text):
    """'12.3s', '4m05s' or '1h02m' as seconds."""
    m = re.fullmatch(r"(?:(\d+)h)?(?:(\d+)m)?(?:([0-9.]+)s)?", text)
    h, mi, s = (float(g) if g else 0.0 for g in m.groups())
    return h * 3600 + mi * 60 + s


def run(cli, spot, threads, target, kernels):
    command = [cli, "solve", spot, "--target", str(target), "--threads", str(threads)]
    if kernels == "scalar":
        command.append("--scalar")
    proc = subprocess.run(command, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"{spot} ({threads} threads, {kernels}) failed:\n{proc.stderr[-2000:]}")
    result = json.loads(proc.stdout)
    reached = {}
    for line in proc.stderr.splitlines():
        m = LINE.match(line.strip())
        if not m:
            continue
        # The report before iteration n carries the measurement made in iteration n - 1.
        iteration, exploitability, elapsed = int(m.group(1)), float(m.group(2)), seconds(m.group(3))
        for goal in MILESTONES:
            if goal not in reached and exploitability <= goal:
                reached[goal] = (elapsed, iteration)
    return result, reached


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--threads", default="1,2")
    parser.add_argument("--kernels", default="vector")
    parser.add_argument("--target", type=float, default=0.3)
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "kestrune-cli"))
    parser.add_argument("spots", nargs="*")
    args = parser.parse_args()
    spots = args.spots or sorted(glob.glob(os.path.join(here, "spots", "*.json")))
    kernel_forms = args.kernels.split(",")
    for form in kernel_forms:
        if form not in ("vector", "scalar"):
            sys.exit(f"--kernels takes vector and/or scalar, got '{form}'")
    print("| spot | threads | kernels | tree MB | build s | s/iteration | to 1 % (s / it) | to 0.5 % (s / it) | to 0.3 % (s / it) | peak RSS MB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    figures = {}
    for spot in spots:
        name = os.path.basename(spot)[:-5]
        for threads in (int(t) for t in args.threads.split(",")):
            for form in kernel_forms:
                result, reached = run(args.cli, spot, threads, args.target, form)
                per_iteration = result["solveSeconds"] / max(result["iterations"], 1)
                figures[(name, threads, form)] = (per_iteration, reached.get(0.5, (None,))[0])
                cells = [f"{reached[g][0]:.1f} / {reached[g][1]}" if g in reached else "-" for g in MILESTONES]
                print(f"| {name} | {threads} | {form} | {result['treeBytes'] / 1e6:.0f} | "
                      f"{result['buildSeconds']:.2f} | {per_iteration:.4f} | {' | '.join(cells)} | "
                      f"{result['peakRssBytes'] / 1e6:.0f} |", flush=True)
    if len(kernel_forms) == 2:
        print()
        print("| spot | threads | scalar / vector, s per iteration | scalar / vector, time to 0.5 % |")
        print("|---|---|---|---|")
        for (name, threads, form), (vector_it, vector_half) in figures.items():
            if form != "vector":
                continue
            scalar_it, scalar_half = figures[(name, threads, "scalar")]
            # Milestone times come from progress lines a second apart: below a few seconds they say little.
            half = f"{scalar_half / vector_half:.2f}" if scalar_half and vector_half and vector_half >= 5 else "-"
            print(f"| {name} | {threads} | {scalar_it / vector_it:.2f} | {half} |")

if __name__ == "__main__":
    main()
