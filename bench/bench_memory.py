"""Benchmark of memory over many calls: allocated blocks and RSS stay flat on every kind of call.

Run from the repository root with the package installed:

    python3 bench/bench_memory.py [--calls N] [--memo-calls N] [NAME-SUBSTRING ...]

For each public call of the six modules (tests/reliability/public_calls.py)
against the loopback fakes, which run in a process of their own: a warm-up,
then N calls (10,000 by default; 100,000 memo hits), and the growth over those
calls of ``sys.getallocatedblocks()`` (per call) and of this process's
resident set (KiB, from /proc/self/statm). Two baselines run the same way in
the same process: a raw ``requests.Session().get(...).json()`` round trip to
the same server, and a dict lookup standing for the memo hit. A kind of call is flat
when its blocks per call are near 0 and its RSS growth is that of its baseline.
Nothing here asserts.
"""

from __future__ import annotations

import argparse
import gc
import os
import sys
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "reliability"))

import requests  # noqa: E402
from public_calls import API_TOKEN, PUBLIC_CALLS, Loopback  # noqa: E402

MEMO_HIT = "cloudlink: current user, memo hit"
WARM_UP = 200
PAGE = os.sysconf("SC_PAGE_SIZE")


def rss_kib() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE // 1024


def growth(run: Callable[[], Any], calls: int) -> tuple[float, int, float]:
    """Blocks per call, RSS growth in KiB and microseconds per call over `calls` calls."""
    for _ in range(min(WARM_UP, calls)):
        run()
    gc.collect()
    blocks, rss = sys.getallocatedblocks(), rss_kib()
    start = time.perf_counter()
    for _ in range(calls):
        run()
    elapsed = time.perf_counter() - start
    gc.collect()
    return (sys.getallocatedblocks() - blocks) / calls, rss_kib() - rss, elapsed / calls * 1e6


def raw_round_trip(loop: Loopback) -> Callable[[], Any]:
    session = requests.Session()
    url = loop.root + "/api/users/current/"
    headers = {"Authorization": "Bearer " + API_TOKEN}
    return lambda: session.get(url, headers=headers, timeout=10).json()


def dict_lookup() -> Callable[[], Any]:
    cache = {"api-memoize-" + "0" * 32: object()}
    return lambda: cache["api-memoize-" + "0" * 32]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=10_000, help="calls of each kind (default 10,000)")
    parser.add_argument("--memo-calls", type=int, default=100_000, help="memo hits (default 100,000)")
    parser.add_argument("names", nargs="*", help="run only the kinds of call whose name holds one of these")
    options = parser.parse_args()
    chosen = [name for name in PUBLIC_CALLS if not options.names or any(part in name for part in options.names)]

    print(f"python {sys.version.split()[0]}, warm-up {WARM_UP} calls, then "
          f"{options.calls} calls of each kind ({options.memo_calls} memo hits)")
    print(f"{'call':50} {'calls':>8} {'blocks/call':>12} {'RSS KiB':>9} {'us/call':>9}")

    def line(name: str, run: Callable[[], Any], calls: int) -> None:
        per_call, rss, micros = growth(run, calls)
        print(f"{name:50} {calls:>8} {per_call:>12.4f} {rss:>9} {micros:>9.1f}", flush=True)

    with Loopback() as loop:
        line("baseline: dict lookup", dict_lookup(), options.memo_calls)
        line("baseline: raw requests GET + json()", raw_round_trip(loop), options.calls)
        for name in chosen:
            line(name, PUBLIC_CALLS[name].make(), options.memo_calls if name == MEMO_HIT else options.calls)


if __name__ == "__main__":
    main()
