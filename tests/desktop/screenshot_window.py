#!/usr/bin/python3
"""Photographs the desktop window for people to look at, driving it with xdotool.

Run it through take_screenshots.sh, which gives it a private X server and session bus:

    tests/desktop/take_screenshots.sh build/bin/kestrune OUTPUT_DIR shot:setup click:1004,974 shot:built

Steps, in order: shot:NAME saves OUTPUT_DIR/NAME.png of the window once it has stopped
changing; click:X,Y clicks at X,Y inside the window; key:KEYS sends keys (xdotool names,
e.g. Escape, Tab, ctrl+a); until:X,Y,RRGGBB waits (up to five minutes) until the window's
pixel at X,Y has that colour, e.g. until a build has finished and the set-up menu has closed. Needs xdotool and Python's GObject bindings for Gdk (Debian
packages xdotool and gir1.2-gtk-3.0 with python3-gi).
"""
import subprocess
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def run(*args: str) -> str:
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


def find_window(timeout: float = 60.0) -> str:
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kestrune"], capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    raise SystemExit("screenshot_window: no window titled Kestrune appeared")


def geometry(window: str) -> tuple[int, int, int, int]:
    values = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def capture(window: str):
    x, y, w, h = geometry(window)
    Gdk.flush()
    return Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)


def painted(picture) -> bool:
    """Whether the page has painted: the window is one colour until it has."""
    data, stride, n = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    samples = {
        bytes(data[y * stride + x * n:y * stride + x * n + 3])
        for y in range(0, picture.get_height(), 50)
        for x in range(0, picture.get_width(), 50)
    }
    # A few colours (a border line) are there before the page paints.
    return len(samples) > 5


def settled(window: str, timeout: float = 60.0):
    """The window's picture once it has painted and two captures 0.4 s apart are the same (or the last one at the timeout)."""
    end = time.monotonic() + timeout
    last = capture(window)
    while not painted(last) and time.monotonic() < end:
        time.sleep(0.2)
        last = capture(window)
    while time.monotonic() < end:
        time.sleep(0.4)
        now = capture(window)
        if now.get_pixels() == last.get_pixels():
            return now
        last = now
    return last


def wait_for_pixel(window: str, x: int, y: int, colour: str, timeout: float = 300.0) -> None:
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        picture = capture(window)
        at = y * picture.get_rowstride() + x * picture.get_n_channels()
        if bytes(picture.get_pixels()[at:at + 3]).hex() == colour:
            return
        time.sleep(0.5)
    raise SystemExit(f"screenshot_window: the pixel at {x},{y} did not turn {colour}")


def main() -> None:
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    app, out, steps = sys.argv[1], sys.argv[2], sys.argv[3:]
    process = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=open(f"{out}/screenshot-app.log", "w"))
    try:
        window = find_window()
        for step in steps:
            kind, _, value = step.partition(":")
            if kind == "shot":
                settled(window).savev(f"{out}/{value}.png", "png", [], [])
                print(f"{out}/{value}.png")
            elif kind == "click":
                x, y = (int(v) for v in value.split(","))
                # A press and release apart, as a hand makes them: the web view drops an instant click.
                run("xdotool", "mousemove", "--window", window, str(x), str(y), "sleep", "0.2", "mousedown", "1", "sleep", "0.1", "mouseup", "1")
            elif kind == "until":
                x, y, colour = value.split(",")
                wait_for_pixel(window, int(x), int(y), colour.lower())
            elif kind == "key":
                run("xdotool", "key", "--window", window, *value.split())
            else:
                raise SystemExit(f"screenshot_window: unknown step {step!r}")
    finally:
        process.terminate()
        process.wait(timeout=20)


if __name__ == "__main__":
    main()
