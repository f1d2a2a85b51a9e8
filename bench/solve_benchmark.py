#!/usr/bin/env python3
"""Builds and solves benchmark spots with kestrune-cli and reports, per spot, thread count and
kernel form: tree bytes, build seconds, seconds per iteration, seconds and iterations to 1 %,
0.5 % and 0.3 % of the pot, and peak RSS. With --kernels vector,scalar it also prints, per spot and
thread count, how many times slower the scalar kernels are (seconds per iteration and time to
0.5 %).

usage: bench/solve_benchmark.py [--threads 1,2] [--kernels vector[,scalar]] [--target 0.3]
                                [--level v4|v3] [--cli build/bin/kestrune-cli] [SPOT.json ...]
       bench/solve_benchmark.py --reference ../shared/leader/leader-bench [--pairs 3]
                                [--storage default[,compressed]] [--level v4[,v3]] [--threads 2]
                                [SPOT.json ...]
(no spot: every file of bench/spots). Each run is its own process, so peak RSS is per run.

--level forces the processor level of both sides, so that like is compared with like: v4 runs our
vector kernels in their AVX-512 form (KESTRUNE_TARGET=avx512) and the reference's x86-64-v4 build
(LEADER_LEVEL=v4), v3 their AVX2 form and its x86-64-v3 build. Without it each side picks the best
its processor runs. A comma-separated list measures each level in turn, per spot and storage mode.

With --reference, the reference solver runs beside ours on the two flop benchmark spots
(3betpotFAST and deep_QsJh2h, the spots it knows), alternating ours and its runs, at least three
pairs, each to 0.5 % of the pot under /usr/bin/time; it prints every pair and, per spot and
storage mode, the median time and peak memory of both and the median and spread of the pair by
pair time ratios (ours / reference). "compressed" runs ours with --compressed against the
reference's 16-bit mode.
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


# --level: what each side is told, and the kernel target our solve then reports ("Kernels: ...").
LEVELS = {
    "v4": {"KESTRUNE_TARGET": "avx512", "LEADER_LEVEL": "v4", "reported": "AVX3"},
    "v3": {"KESTRUNE_TARGET": "avx2", "LEADER_LEVEL": "v3", "reported": "AVX2"},
}
KERNELS_LINE = re.compile(r"^Kernels: (\S+)", re.MULTILINE)


def environment(level, variable):
    """The process environment with the level's setting for one side (as it is without a level)."""
    env = dict(os.environ)
    if level is not None:
        env[variable] = LEVELS[level][variable]
    return env


def check_kernels(stderr, level, what):
    """Stops the benchmark when our solve ran other kernels than the level asks for."""
    if level is None:
        return
    m = KERNELS_LINE.search(stderr)
    if not m or m.group(1) != LEVELS[level]["reported"]:
        sys.exit(f"{what}: asked for level {level}, but the solve reports kernels "
                 f"{m.group(1) if m else 'nowhere'}")


def run(cli, spot, threads, target, kernels, level=None):
    command = [cli, "solve", spot, "--target", str(target), "--threads", str(threads)]
    if kernels == "scalar":
        command.append("--scalar")
    proc = subprocess.run(command, capture_output=True, text=True, env=environment(level, "KESTRUNE_TARGET"))
    if proc.returncode != 0:
        sys.exit(f"{spot} ({threads} threads, {kernels}) failed:\n{proc.stderr[-2000:]}")
    if kernels == "vector":
        check_kernels(proc.stderr, level, f"{spot} ({threads} threads)")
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


REFERENCE_SPOTS = {"3betpotFAST": "3bet", "deep_QsJh2h": "deep"}
REFERENCE_TARGET = re.compile(r"target 0\.5%: iter (\d+) wall ([0-9.]+)s")


def timed(command, env=None):
    """Runs command under /usr/bin/time; (completed process, peak RSS in bytes)."""
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, text=True, env=env)
    peak = int(proc.stderr.strip().splitlines()[-1]) * 1024 if proc.stderr.strip() else 0
    return proc, peak


def ours_to_half(cli, spot, threads, storage, level=None):
    # Not --quiet: the engine's lines name the kernels that ran. Progress lines are plain text on
    # a pipe and cost nothing measurable.
    command = [cli, "solve", spot, "--target", "0.5", "--threads", str(threads)]
    if storage == "compressed":
        command.append("--compressed")
    proc, peak = timed(command, environment(level, "KESTRUNE_TARGET"))
    if proc.returncode != 0:
        sys.exit(f"ours on {spot} ({storage}) failed:\n{proc.stderr[-2000:]}")
    check_kernels(proc.stderr, level, f"ours on {spot} ({storage})")
    result = json.loads(proc.stdout)
    return result["solveSeconds"], result["iterations"], peak


def reference_to_half(reference, name, threads, storage, level=None):
    command = [reference, name, str(threads), "1000", "10", "0.5"]
    if storage == "compressed":
        command.append("--compress")
    proc, peak = timed(command, environment(level, "LEADER_LEVEL"))
    m = REFERENCE_TARGET.search(proc.stdout)
    if proc.returncode != 0 or not m:
        sys.exit(f"the reference on {name} ({storage}) failed:\n{proc.stdout[-1000:]}{proc.stderr[-1000:]}")
    return float(m.group(2)), int(m.group(1)), peak


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def compare_with_reference(args, spots):
    storages = args.storage.split(",")
    for form in storages:
        if form not in ("default", "compressed"):
            sys.exit(f"--storage takes default and/or compressed, got '{form}'")
    threads = max(int(t) for t in args.threads.split(","))
    pairs = max(args.pairs, 3)
    chosen = [s for s in spots if os.path.basename(s)[:-5] in REFERENCE_SPOTS]
    if not chosen:
        sys.exit("--reference needs 3betpotFAST.json and/or deep_QsJh2h.json")
    levels = parse_levels(args.level)
    print(f"| spot | storage | level | pair | ours s / it / peak MiB | reference s / it / peak MiB | time ratio |")
    print("|---|---|---|---|---|---|---|")
    summary = []
    for spot in chosen:
        name = os.path.basename(spot)[:-5]
        for form in storages:
            for level in levels:
                ours, theirs = [], []
                for pair in range(1, pairs + 1):
                    ours.append(ours_to_half(args.cli, spot, threads, form, level))
                    theirs.append(reference_to_half(args.reference, REFERENCE_SPOTS[name], threads, form, level))
                    o, r = ours[-1], theirs[-1]
                    print(f"| {name} | {form} | {level or 'best'} | {pair} | {o[0]:.1f} / {o[1]} / "
                          f"{o[2] / 2**20:.0f} | {r[0]:.1f} / {r[1]} / {r[2] / 2**20:.0f} | {o[0] / r[0]:.3f} |",
                          flush=True)
                ratios = [o[0] / r[0] for o, r in zip(ours, theirs)]
                summary.append((name, form, level, ours, theirs, ratios))
    print()
    print("| spot | storage | level | ours median s (it) | reference median s (it) | time ratio median [min, max] | "
          "ours peak MiB | reference peak MiB | peak ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, form, level, ours, theirs, ratios in summary:
        ours_peak, their_peak = median([o[2] for o in ours]), median([r[2] for r in theirs])
        print(f"| {name} | {form} | {level or 'best'} | {median([o[0] for o in ours]):.1f} "
              f"({median([o[1] for o in ours]):.0f}) | "
              f"{median([r[0] for r in theirs]):.1f} ({median([r[1] for r in theirs]):.0f}) | "
              f"{median(ratios):.3f} [{min(ratios):.3f}, {max(ratios):.3f}] | "
              f"{ours_peak / 2**20:.0f} | {their_peak / 2**20:.0f} | {ours_peak / their_peak:.3f} |")


def parse_levels(text):
    """--level's list; [None] (each side's own choice) without one."""
    if not text:
        return [None]
    levels = text.split(",")
    for level in levels:
        if level not in LEVELS:
            sys.exit(f"--level takes v4 and/or v3, got '{level}'")
    return levels


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--threads", default="1,2")
    parser.add_argument("--kernels", default="vector")
    parser.add_argument("--target", type=float, default=0.3)
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "kestrune-cli"))
    parser.add_argument("--reference", help="the reference solver's benchmark program")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--storage", default="default")
    parser.add_argument("--level", help="v4 and/or v3: the processor level both sides are forced to")
    parser.add_argument("spots", nargs="*")
    args = parser.parse_args()
    spots = args.spots or sorted(glob.glob(os.path.join(here, "spots", "*.json")))
    if args.reference:
        compare_with_reference(args, spots)
        return
    kernel_forms = args.kernels.split(",")
    for form in kernel_forms:
        if form not in ("vector", "scalar"):
            sys.exit(f"--kernels takes vector and/or scalar, got '{form}'")
    levels = parse_levels(args.level)
    if len(levels) > 1:
        sys.exit("without --reference, --level takes one level")
    print("| spot | threads | kernels | tree MB | build s | s/iteration | to 1 % (s / it) | to 0.5 % (s / it) | to 0.3 % (s / it) | peak RSS MB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    figures = {}
    for spot in spots:
        name = os.path.basename(spot)[:-5]
        for threads in (int(t) for t in args.threads.split(",")):
            for form in kernel_forms:
                result, reached = run(args.cli, spot, threads, args.target, form, levels[0])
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
