#!/usr/bin/python3
"""Browser mode under load: 100 clients on the loopback for about 30 s while a small solve runs.

The clients: 30 send authenticated commands over kept-alive connections, 20 hold event streams,
40 trickle request heads a byte a second without a token (each reconnecting when the server cuts
it), and 10 send what the server must refuse unread (a gzip body inflating to 256 MiB, PUT to the
upload path, large bodies without a token). The bounds, each failing the test loudly:

- every authenticated command answers 200 within COMMAND_BOUND seconds;
- every event stream opens and receives the solve's progress events;
- the server's resident memory stays within MEMORY_BOUND bytes of what it was when the load
  began;
- the solve run under load ends with the same exploitability and root strategies, to the last
  digit, as the same solve run before without load.

  load_test.py KESTRUNE_BINARY [--sanitized]

--sanitized (a binary built with AddressSanitizer): the bounds are SANITIZED_COMMAND_BOUND and
SANITIZED_MEMORY_BOUND.
"""
import http.client
import json
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

COMMAND_CLIENTS = 30
STREAM_CLIENTS = 20
SLOW_CLIENTS = 40
REFUSED_CLIENTS = 10
LOAD_SECONDS = 30
ITERATIONS = 1000
COMMAND_BOUND = 5.0
MEMORY_BOUND = 150 << 20
# Under AddressSanitizer every allocation carries redzones and each thread a cache of its own, and
# a node query at the root takes several times as long (they run two at a time, so a burst of
# thirty queues behind each other).
SANITIZED_COMMAND_BOUND = 10.0
SANITIZED_MEMORY_BOUND = 400 << 20

failures = []

# 256 MiB of zeros in a 256 KiB gzip stream.
_deflate = zlib.compressobj(9, zlib.DEFLATED, 31)
GZIP_BOMB = b"".join(_deflate.compress(bytes(1 << 20)) for _ in range(256)) + _deflate.flush()


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


class Server:
    def __init__(self, binary, work):
        env = dict(os.environ, TMPDIR=work)
        # Under AddressSanitizer freed memory waits in a quarantine (256 MiB by default) before it
        # is reused, which the memory bound would count as growth: keep it small.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=16"]))
        self.out = open(os.path.join(work, "out"), "w+")
        self.err = open(os.path.join(work, "err"), "w+")
        self.process = subprocess.Popen([binary, "--serve", "--port", "0"], stdout=self.out, stderr=self.err,
                                        env=env, start_new_session=True)
        deadline = time.time() + 30
        url = None
        while time.time() < deadline and url is None:
            self.out.seek(0)
            match = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=([A-Za-z0-9_-]+)", self.out.read())
            if match:
                url = match
            else:
                time.sleep(0.1)
        if url is None:
            raise SystemExit("FAIL: the server printed no URL")
        self.port = int(url.group(1))
        self.token = url.group(2)

    def rss(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        return 0

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return "no exit within 15 s"


class Commands:
    """Authenticated commands over one kept-alive connection, retried once on a connection the
    server closed while idle (as browsers do)."""

    def __init__(self, server):
        self.server = server
        self.connection = None

    def call(self, name, arguments=None):
        body = json.dumps(arguments or {})
        headers = {"X-Kestrune-Token": self.server.token, "Content-Type": "application/json"}
        for attempt in (0, 1):
            try:
                if self.connection is None:
                    self.connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
                self.connection.request("POST", "/api/command/" + name, body, headers)
                response = self.connection.getresponse()
                text = response.read()
                return response.status, json.loads(text)
            except (ConnectionError, http.client.HTTPException, OSError):
                self.connection.close()
                self.connection = None
                if attempt == 1:
                    raise
        raise AssertionError("unreachable")


def wait_for(condition, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.2)
    raise SystemExit("FAIL: " + what)


def solve_once(commands, spot):
    """Builds spot and starts a solve of ITERATIONS iterations; answers once it has started."""
    status, built = commands.call("build_post_flop_tree", {"payload": spot})
    if status != 200 or not built.get("value"):
        raise SystemExit(f"FAIL: build answered {status} {built}")
    status, started = commands.call("solve_post_flop", {"maxIterations": ITERATIONS})
    if status != 200 or "error" in started:
        raise SystemExit(f"FAIL: solve_post_flop answered {status} {started}")


def solve_result(commands):
    wait_for(lambda: commands.call("get_solver_exited")[1]["value"] is True, 600, "the solve did not end")
    wait_for(lambda: commands.call("get_solver_iterations")[1]["value"] == ITERATIONS, 60,
             "the solve did not run its iterations")
    exploitability = commands.call("get_exploitability")[1]["value"]
    root = commands.call("get_hands_from_node", {"actions": []})[1]["value"]
    return exploitability, json.dumps(root, sort_keys=True)


class Load:
    def __init__(self, server):
        self.server = server
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.latencies = []
        self.command_errors = []
        self.stream_events = []
        self.stream_errors = []
        self.cut_slow = 0
        self.refused = {}

    def command_client(self, seed):
        rng = random.Random(seed)
        commands = Commands(self.server)
        names = ["get_exploitability", "get_solver_exited", "get_solver_iterations", "get_starting_params",
                 "get_total_system_memory", "get_hands_from_node"]
        while not self.stop.is_set():
            name = rng.choice(names)
            arguments = {"actions": []} if name == "get_hands_from_node" else {}
            began = time.monotonic()
            try:
                status, answer = commands.call(name, arguments)
                took = time.monotonic() - began
                with self.lock:
                    self.latencies.append((took, name))
                    if status != 200 or "value" not in answer:
                        self.command_errors.append(f"{name}: {status} {str(answer)[:200]}")
            except Exception as error:  # noqa: BLE001 - any failure of a command counts
                with self.lock:
                    self.command_errors.append(f"{name}: {error!r} after {time.monotonic() - began:.1f} s")
            self.stop.wait(rng.uniform(0.05, 0.3))

    def stream_client(self, index):
        events = 0
        try:
            connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
            connection.request("GET", "/api/events?token=" + self.server.token)
            response = connection.getresponse()
            if response.status != 200:
                raise RuntimeError(f"status {response.status}")
            while not self.stop.is_set():
                line = response.fp.readline()
                if not line:
                    break
                if line.startswith(b"event: solver_iteration_complete"):
                    events += 1
            connection.close()
        except Exception as error:  # noqa: BLE001
            with self.lock:
                self.stream_errors.append(f"stream {index}: {error!r}")
        with self.lock:
            self.stream_events.append(events)

    def slow_client(self, index):
        head = f"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:{self.server.port}\r\nUser-Agent: slow-{index}\r\n"
        while not self.stop.is_set():
            with socket.create_connection(("127.0.0.1", self.server.port)) as s:
                for byte in head.encode() + b"X" * 10000:
                    if self.stop.wait(1.0):
                        return
                    try:
                        s.sendall(bytes([byte]))
                    except OSError:
                        with self.lock:
                            self.cut_slow += 1
                        break

    def refused_client(self, index):
        host = f"Host: 127.0.0.1:{self.server.port}\r\n"
        token = f"X-Kestrune-Token: {self.server.token}\r\n"
        kinds = [
            ("gzip", "POST /api/command/get_starting_params HTTP/1.1\r\n" + host + token +
             "Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: 4000000\r\n\r\n"),
            ("put", "PUT /api/solution/upload HTTP/1.1\r\n" + host + token +
             "Content-Type: application/octet-stream\r\nContent-Length: 600000000\r\n\r\n"),
            ("no token", "POST /api/command/get_starting_params HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: 4000000\r\n\r\n"),
        ]
        name, head = kinds[index % len(kinds)]
        body = GZIP_BOMB if name == "gzip" else b"\0" * (4 << 20)
        head = head.replace("Content-Length: 4000000", f"Content-Length: {len(body)}")
        while not self.stop.is_set():
            try:
                with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
                    # The answer comes from the head alone; a server that waits for the body gets
                    # it (and shows what reading it costs).
                    s.sendall(head.encode())
                    s.settimeout(1)
                    try:
                        answer = s.recv(64)
                    except socket.timeout:
                        s.settimeout(10)
                        try:
                            s.sendall(body)
                        except OSError:
                            pass
                        answer = b"no answer from the head: " + s.recv(64)
                with self.lock:
                    status = answer[9:12].decode(errors="replace")
                    self.refused.setdefault(name, set()).add(status)
            except OSError as error:
                with self.lock:
                    self.refused.setdefault(name, set()).add(repr(error))
            self.stop.wait(0.5)


def main():
    global COMMAND_BOUND, MEMORY_BOUND
    binary = sys.argv[1]
    if "--sanitized" in sys.argv[2:]:
        COMMAND_BOUND = SANITIZED_COMMAND_BOUND
        MEMORY_BOUND = SANITIZED_MEMORY_BOUND
    with tempfile.TemporaryDirectory() as work:
        server = Server(binary, work)
        try:
            run(server)
        finally:
            status = server.stop()
            if status != 0:
                fail(f"the server did not end cleanly after SIGTERM: {status}")
            server.err.seek(0)
            errors = server.err.read()
            if "error" in errors.lower() and not failures:
                print("server standard error:\n" + errors[-2000:])
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("browser mode under load: all checks passed")
    return 0


def run(server):
    commands = Commands(server)
    commands.call("generate_hand_look_up_table")
    wait_for(lambda: commands.call("look_up_table_generated")[1]["value"] is True, 300,
             "the hand table was not generated")
    spot = commands.call("get_starting_params")[1]["value"]
    spot["board"] = spot["board"][:4]  # a turn spot: a solve of a few seconds
    spot["targetExploitability"] = 0

    solve_once(commands, spot)
    reference = solve_result(commands)

    solve_once(commands, spot)
    load = Load(server)
    threads = [threading.Thread(target=load.stream_client, args=(i,)) for i in range(STREAM_CLIENTS)]
    threads += [threading.Thread(target=load.command_client, args=(i,)) for i in range(COMMAND_CLIENTS)]
    threads += [threading.Thread(target=load.slow_client, args=(i,)) for i in range(SLOW_CLIENTS)]
    threads += [threading.Thread(target=load.refused_client, args=(i,)) for i in range(REFUSED_CLIENTS)]
    baseline = server.rss()
    peak = baseline
    began = time.monotonic()
    for thread in threads:
        thread.start()
    solve_ended = None
    while time.monotonic() - began < LOAD_SECONDS:
        peak = max(peak, server.rss())
        if solve_ended is None and commands.call("get_solver_exited")[1]["value"] is True:
            solve_ended = time.monotonic() - began
        time.sleep(0.25)
    load.stop.set()
    for thread in threads:
        thread.join(timeout=60)
        if thread.is_alive():
            fail("a client thread did not end")
    under_load = solve_result(commands)

    latencies = sorted(took for took, _ in load.latencies)
    slowest = max(load.latencies, default=(0, ""))
    p99 = latencies[int(0.99 * (len(latencies) - 1))] if latencies else 0
    print(f"commands: {len(latencies)} answered, p99 {p99:.3f} s, slowest {slowest[0]:.3f} s ({slowest[1]}); "
          f"event streams: {sorted(load.stream_events)[0] if load.stream_events else 0}-"
          f"{max(load.stream_events, default=0)} progress events each; slow connections cut: {load.cut_slow}; "
          f"refused: { {k: sorted(v) for k, v in load.refused.items()} }; "
          f"memory: {baseline >> 20} MiB when the load began, peak {peak >> 20} MiB; "
          f"the solve ran under load for {LOAD_SECONDS if solve_ended is None else solve_ended:.0f} s of "
          f"{LOAD_SECONDS} s", flush=True)

    if len(latencies) < 1000:
        fail(f"only {len(latencies)} commands answered in {LOAD_SECONDS} s")
    for error in load.command_errors[:10]:
        fail("command: " + error)
    if slowest[0] > COMMAND_BOUND:
        fail(f"a command took {slowest[0]:.2f} s ({slowest[1]}), above the bound of {COMMAND_BOUND} s")
    for error in load.stream_errors[:10]:
        fail(error)
    if len(load.stream_events) != STREAM_CLIENTS or min(load.stream_events, default=0) == 0:
        fail(f"event streams without progress events: {sorted(load.stream_events)}")
    if load.cut_slow < SLOW_CLIENTS:
        fail(f"only {load.cut_slow} slow connections were cut at their head deadline")
    for name, statuses in load.refused.items():
        expected = {"gzip": "415", "put": "405", "no token": "401"}[name]
        if statuses != {expected}:
            fail(f"refused ({name}): answered {sorted(statuses)}, expected {expected} only")
    if peak - baseline > MEMORY_BOUND:
        fail(f"the server grew by {(peak - baseline) >> 20} MiB under load, above the bound of {MEMORY_BOUND >> 20} MiB")
    if under_load != reference:
        fail(f"the solve under load differs from the one without: exploitability {under_load[0]} vs {reference[0]}"
             f"{'' if under_load[1] == reference[1] else ', and the root records differ'}")


if __name__ == "__main__":
    sys.exit(main())
