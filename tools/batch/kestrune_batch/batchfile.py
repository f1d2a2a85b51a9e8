"""The batch file: {"spot": <spot payload>, "flops": "all" | N | [...], "targetExploitability": %,
"maxIterations": N}, checked down to the spot (by kestrune-cli validate) before anything runs."""

import json
import math
import os
import subprocess
from dataclasses import dataclass

from .cards import parse_flop
from .errors import BatchError
from .flops import flop_set

_MEMBERS = {"spot", "flops", "targetExploitability", "maxIterations"}


@dataclass
class Batch:
    spot: dict  # the normalised payload without "board"; targetExploitability is the batch's target
    flops: list  # [(text, weight)]
    max_iterations: int = None  # None: no cap but the target


def read_batch_file(path, cli):
    """The batch in path, its spot validated by the kestrune-cli at cli. BatchError naming the
    file and the bad member otherwise."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except OSError as error:
        raise BatchError(f"cannot read {path}: {error.strerror}") from None
    except ValueError as error:
        raise BatchError(f"{path} is not JSON: {error}") from None
    return parse_batch(data, cli, path)


def parse_batch(data, cli, name="the batch file"):
    if not isinstance(data, dict):
        raise BatchError(f"{name}: must be a JSON object with \"spot\" and \"flops\"")
    unknown = sorted(set(data) - _MEMBERS)
    if unknown:
        raise BatchError(f"{name}: {unknown[0]}: unknown member")
    for member in ("spot", "flops"):
        if member not in data:
            raise BatchError(f"{name}: {member}: missing")
    if not isinstance(data["spot"], dict):
        raise BatchError(f"{name}: spot: must be a spot payload (a JSON object)")
    try:
        flops = flop_set(data["flops"])
    except ValueError as error:
        raise BatchError(f"{name}: {error}") from None

    spot = dict(data["spot"])
    target = data.get("targetExploitability")
    if target is not None:
        if isinstance(target, bool) or not isinstance(target, (int, float)) or not math.isfinite(target) or target < 0:
            raise BatchError(f"{name}: targetExploitability: must be a percentage of the pot >= 0, got {target!r}")
        spot["targetExploitability"] = target
    max_iterations = data.get("maxIterations")
    if max_iterations is not None and (isinstance(max_iterations, bool) or not isinstance(max_iterations, int)
                                       or max_iterations < 1):
        raise BatchError(f"{name}: maxIterations: must be a whole number >= 1, got {max_iterations!r}")

    # The board is the flop's: validate with the first one in its place.
    spot["board"] = parse_flop(flops[0][0])
    spot = validate_spot(spot, cli, name)
    del spot["board"]
    return Batch(spot=spot, flops=flops, max_iterations=max_iterations)


def check_cli(cli):
    if not (os.path.isfile(cli) and os.access(cli, os.X_OK)):
        raise BatchError(f"kestrune-cli not found at {cli} (build it, or give its path with --cli)")


def validate_spot(spot, cli, name):
    """The spot as kestrune-cli validate normalises it; BatchError with its first complaint."""
    check_cli(cli)
    done = subprocess.run([cli, "validate", "-"], input=json.dumps(spot), capture_output=True, text=True)
    if done.returncode != 0:
        problems = [line.strip() for line in done.stderr.splitlines() if line.strip()]
        more = f" (and {len(problems) - 1} more)" if len(problems) > 1 else ""
        raise BatchError(f"{name}: spot: {problems[0] if problems else 'refused by kestrune-cli validate'}{more}")
    return json.loads(done.stdout)
