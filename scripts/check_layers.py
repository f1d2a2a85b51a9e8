#!/usr/bin/env python3
"""Checks that every source file includes only the folders its layer may depend on.

The layers depend one way: engine modules on the modules below them, the host's protocol on
plain engine vocabulary (cards, made-hand categories, the chip limit), the session layer on the engine's flat entry
points, the reports layer on the protocol and card codes, the dispatch layer on the session, reports and
protocol layers, and the front ends on dispatch only.
A folder missing from the table, or an include outside what its folder allows, is reported with
file and line, and the script exits 1.
"""
import pathlib
import re
import sys

ENGINE_BELOW = {
    "base": [],
    "cards": ["base"],
    "spot": ["cards", "base"],
    "evaluation": ["spot", "cards", "base"],
    "isomorphism": ["spot", "cards", "base"],
    "tree": ["spot", "evaluation", "isomorphism", "cards", "base"],
    "solving": ["tree", "spot", "evaluation", "isomorphism", "cards", "base"],
    "results": ["solving", "tree", "spot", "evaluation", "isomorphism", "cards", "base"],
    "storage": ["solving", "tree", "spot", "evaluation", "isomorphism", "cards", "base"],
    "api": ["storage", "results", "solving", "tree", "spot", "evaluation", "isomorphism", "cards", "base"],
}

# Folder -> include prefixes it may use (besides its own folder).
ALLOWED = {f"engine/{m}": [f"engine/{d}/" for d in deps] for m, deps in ENGINE_BELOW.items()}
ALLOWED.update({
    # Plain engine vocabulary: card codes, made-hand categories, and the chip limit the engine and
    # the validation share.
    "host/protocol": ["engine/cards/", "engine/evaluation/made_hand_categories.h",
                      "engine/spot/post_flop_starting_game_state.h"],
    "host/session": ["host/protocol/", "engine/api/", "engine/cards/", "engine/results/all_hands_result.h"],
    # Reading batch results files: card codes and the payload's reader, no engine objects.
    "host/reports": ["host/protocol/", "engine/cards/"],
    "host/dispatch": ["host/session/", "host/protocol/", "host/reports/"],
    "shell/cli": ["host/dispatch/"],
    "shell/common": ["host/dispatch/"],
    "shell/http": ["host/dispatch/", "shell/common/"],
    "shell/desktop": ["host/dispatch/", "shell/common/"],
    "shell/app": ["host/dispatch/", "shell/common/", "shell/http/", "shell/desktop/"],
})

# Tests and test fixtures may reach below their layer to set up what they check.
TEST_FILE = re.compile(r"(_test\.cpp|_benchmark\.cpp|/test_[a-z_]+\.h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    problems = []
    for path in sorted(root.glob("*/**/*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        top = rel.split("/")[0]
        if top not in ("engine", "host", "shell"):
            continue
        folder = "/".join(rel.split("/")[:2])
        if folder not in ALLOWED:
            problems.append(f"{rel}: folder {folder} has no entry in the layer table")
            continue
        allowed = [folder + "/"] + ALLOWED[folder]
        test = TEST_FILE.search(rel) is not None
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if not target.startswith(("engine/", "host/", "shell/")):
                continue
            # A test of the host or a front end may set up what it checks from any layer below.
            if test and top != "engine" and target.startswith(("engine/", "host/")):
                continue
            if not any(target.startswith(prefix) for prefix in allowed):
                problems.append(f"{rel}:{number}: {folder} may not include {target}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
