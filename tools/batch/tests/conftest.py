"""Shared helpers: the tools under test come from the build (KESTRUNE_CLI, KESTRUNE_BATCH), the
package from the source tree."""

import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "bench"))

ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))


def _tool(variable, default):
    path = os.environ.get(variable) or os.path.join(ROOT, "build", "bin", default)
    if not os.access(path, os.X_OK):
        pytest.skip(f"{default} is not built ({path}); set {variable}")
    return path


@pytest.fixture(scope="session")
def cli():
    return _tool("KESTRUNE_CLI", "kestrune-cli")


@pytest.fixture(scope="session")
def batch_tool():
    return _tool("KESTRUNE_BATCH", "kestrune-batch")


def cheap_spot(oop="AA,KK,QQ,AK,T9s", ip="JJ,TT,AQs,KQs,98s", pot=20, stack=20):
    """A spot that solves in a few seconds: narrow ranges, one bet size, no raise worth a tree,
    stacks that leave one bet. Without its board."""
    import make_spots
    sizes = {p: {street: (0.5, 1.0) for street in ("Flop", "Turn", "River")} for p in ("oop", "ip")}
    all_in = {p: {street: False for street in ("Flop", "Turn", "River")} for p in ("oop", "ip")}
    spot = make_spots.payload("Qs Jh 2h", pot, stack, oop, ip, sizes, all_in, target=1.0)
    del spot["board"]
    return spot


def run_tool(tool, *args, cwd=None, timeout=600):
    return subprocess.run([tool, *args], capture_output=True, text=True, cwd=cwd, timeout=timeout)


def write_json(path, value):
    with open(path, "w") as f:
        json.dump(value, f)
    return str(path)
