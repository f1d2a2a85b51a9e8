"""The Dask cluster a batch runs on: a local one started for it, or an existing one."""

import contextlib
import logging
import signal
import time

from .errors import BatchError
from .runner import SOLVE_RESOURCE

# How long a run waits for a worker that takes solves to join an existing cluster.
WORKER_WAIT_SECONDS = 30


def worker_command(scheduler):
    return f'dask-worker {scheduler} --nworkers 1 --nthreads 1 --resources "{SOLVE_RESOURCE}=1"'


@contextlib.contextmanager
def local_client(workers):
    """A client of a local cluster of `workers` worker processes, one solve slot each, closed
    on leaving. The workers ignore Ctrl-C, which is the client's to handle: it stops the batch
    and closes the cluster, and no worker prints a traceback of its own meanwhile."""
    from distributed import Client, LocalCluster

    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                               resources={SOLVE_RESOURCE: 1}, silence_logs=logging.CRITICAL)
    finally:
        signal.signal(signal.SIGINT, previous)
    try:
        with Client(cluster) as client:
            yield client
    finally:
        cluster.close()


@contextlib.contextmanager
def remote_client(address):
    """A client of the cluster whose scheduler listens at address (tcp://HOST:8786), once a
    worker with a solve slot has joined. BatchError when it cannot be reached or none joins
    within WORKER_WAIT_SECONDS. Dask's own log lines are silenced, as for a local cluster: a
    scheduler that goes away mid-batch is the batch's to report, in one line, not the client's
    in tracebacks."""
    from distributed import Client
    from distributed.utils import silence_logging

    silence_logging(logging.CRITICAL)
    # The client's event loop reports the lost connection there too.
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    try:
        client = Client(address, timeout="15s")
    except (OSError, TimeoutError, ValueError) as error:
        raise BatchError(f"cannot reach the Dask scheduler at {address}: {error}") from None
    try:
        # Workers may still be joining: wait for one that takes solves.
        deadline = time.monotonic() + WORKER_WAIT_SECONDS
        while True:
            workers = list(client.scheduler_info().get("workers", {}).values())
            if any(w.get("resources", {}).get(SOLVE_RESOURCE, 0) >= 1 for w in workers):
                break
            if time.monotonic() > deadline:
                if workers:
                    raise BatchError(f"no worker of {address} offers the \"{SOLVE_RESOURCE}\" resource: "
                                     f"start the workers with: {worker_command(address)}")
                raise BatchError(f"no worker joined the scheduler at {address} within {WORKER_WAIT_SECONDS} s: "
                                 f"start one on each machine with: {worker_command(address)}")
            time.sleep(0.5)
        yield client
    finally:
        client.close()
