"""Benchmark of the simplest reads: the memo hit and the loopback round trips.

Run from the repository root with the package installed:

    python3 bench/bench_current_user.py

Two figures, each printed next to a baseline measured in the same run:

1. Memo hit: ``api._get_current_user()`` when the memo cache already holds the
   answer, against a pure-Python function doing the same work (JSON document of
   the call sorted by key, MD5 hex digest, cache lookup).  Best of several
   timeit repeats, in microseconds per call.
2. Round trips against the fake platform on 127.0.0.1, with the memo cache
   cleared before each call: ``api.get_current_user()``, and one entity
   resolution ``api.get_entity(id_, workspace_id=...).name`` (the lazy handle
   sends its one read when a property needs data).  Each against a raw
   ``requests.Session().get(...).json()`` of the same URL and query, with the
   same headers.  Each call is timed on its own (the cache clear happens
   before the clock starts); median and best over the calls, in microseconds.

Ratios are value / baseline: above 1 means the client is slower than the
baseline.  Nothing here asserts on timings.
"""

from __future__ import annotations

import gc
import hashlib
import json
import os
import platform as _host
import statistics
import sys
import time
import timeit
from pathlib import Path

import requests

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests"))

from fake_platform import FakePlatform  # noqa: E402

import zervan  # noqa: E402
import zervan.cloudlink  # noqa: E402
from zervan.core import _Context  # noqa: E402

ENTITY = {"id": 7, "name": "Beam 7", "entity_type": 12, "entity_type_name": "Beam"}
ENTITY_PATH = "workspaces/3/entities/7/"
# The query a resolution without parameters sends.
ENTITY_QUERY = {"properties": "false", "param_types": "false", "privileged": "false"}

USER = {
    "id": "5f1c0a6e-bench-user",
    "first_name": "Ada",
    "last_name": "Lovelace",
    "email": "ada@example.com",
    "job_title": "Analyst",
}

# Memo hit: calls per timeit repeat, repeats per round, and rounds (the native
# call and the baseline alternate round by round; the best repeat is reported).
MEMO_NUMBER = 20_000
MEMO_REPEAT = 4
MEMO_ROUNDS = 2
# Round trip: untimed warm-up calls, then timed calls of each kind.
TRIP_WARMUP = 30
TRIP_CALLS = 300


def pure_python_memo_hit(api, cache):
    """What a memo hit of ``api._get_current_user()`` does, in plain Python."""
    document = {"name": "_get_current_user", "api_instance": api.__dict__, "args": (), "kwargs": {}}
    text = json.dumps(document, sort_keys=True)
    key = "api-memoize-" + hashlib.md5(text.encode(), usedforsecurity=False).hexdigest()
    return cache[key]


def best_us_per_call(func, number: int, repeat: int) -> float:
    timer = timeit.Timer(func)  # timeit turns the collector off while timing
    return min(timer.repeat(repeat=repeat, number=number)) / number * 1e6


def bench_memo_hit(api, fake) -> list[tuple[str, float, float]]:
    cache = _Context.api_local_cache
    cache.clear()
    answer = api._get_current_user()  # the one request that fills the cache
    native_key = next(iter(cache))
    requests_before = len(fake.requests)

    baseline = lambda: pure_python_memo_hit(api, cache)  # noqa: E731
    same_answer = baseline() is answer and api._get_current_user() is answer
    key_text = json.dumps(
        {"name": "_get_current_user", "api_instance": api.__dict__, "args": (), "kwargs": {}}, sort_keys=True
    )
    same_key = native_key == "api-memoize-" + hashlib.md5(key_text.encode(), usedforsecurity=False).hexdigest()

    # Alternate the two so that neither gets a systematically warmer machine.
    native_runs, python_runs = [], []
    for _ in range(MEMO_ROUNDS):
        native_runs.append(best_us_per_call(api._get_current_user, MEMO_NUMBER, MEMO_REPEAT))
        python_runs.append(best_us_per_call(baseline, MEMO_NUMBER, MEMO_REPEAT))
    native, python = min(native_runs), min(python_runs)

    print(f"memo hit: {MEMO_NUMBER} calls x {MEMO_ROUNDS * MEMO_REPEAT} repeats each; "
          f"baseline key equals the native cache key: {'yes' if same_key else 'NO'}; "
          f"same cached object returned: {'yes' if same_answer else 'NO'}; "
          f"requests sent while timing: {len(fake.requests) - requests_before}")
    return [("memo hit, best (us/call)", native, python)]


def time_calls(func, before, calls: int) -> list[float]:
    samples = []
    clock = time.perf_counter_ns
    for _ in range(calls):
        before()
        start = clock()
        func()
        samples.append((clock() - start) / 1e3)
    return samples


def bench_round_trip(label, fake, client_call, raw_call) -> list[tuple[str, float, float]]:
    """Times ``client_call`` (memo cache cleared before each) against ``raw_call``."""
    cache = _Context.api_local_cache

    def nothing():
        pass

    # Warm up both keep-alive connections and the code paths.
    time_calls(client_call, cache.clear, TRIP_WARMUP)
    time_calls(raw_call, nothing, TRIP_WARMUP)

    requests_before = len(fake.requests)
    client_samples: list[float] = []
    raw_samples: list[float] = []
    gc.collect()
    gc.disable()
    try:
        # Interleave in blocks so that drift of the machine hits both alike.
        block = 25
        for _ in range(TRIP_CALLS // block):
            client_samples += time_calls(client_call, cache.clear, block)
            raw_samples += time_calls(raw_call, nothing, block)
    finally:
        gc.enable()

    received = fake.requests[requests_before:]
    targets = {request.target for request in received}
    print(f"{label}: {len(client_samples)} client calls + {len(raw_samples)} raw calls "
          f"after {TRIP_WARMUP} warm-up calls each; requests the fake platform received: {len(received)}; "
          f"client and raw requests have the same target: {'yes' if len(targets) == 1 else 'NO'}")
    return [
        (f"{label}, median (us/call)", statistics.median(client_samples), statistics.median(raw_samples)),
        (f"{label}, best (us/call)", min(client_samples), min(raw_samples)),
    ]


def bench_current_user_trip(api, fake, raw_session) -> list[tuple[str, float, float]]:
    url = fake.api_url + "users/current/"
    return bench_round_trip(
        "current user", fake,
        lambda: api.get_current_user(),
        lambda: raw_session.get(url, headers=api._headers, timeout=10).json())


def bench_entity_trip(api, fake, raw_session) -> list[tuple[str, float, float]]:
    url = fake.api_url + ENTITY_PATH
    same_name = api.get_entity(ENTITY["id"], workspace_id=3).name == ENTITY["name"]
    print(f"entity: the resolved name is the served one: {'yes' if same_name else 'NO'}")
    return bench_round_trip(
        "entity", fake,
        lambda: api.get_entity(ENTITY["id"], workspace_id=3).name,
        lambda: raw_session.get(url, params=ENTITY_QUERY, headers=api._headers, timeout=10).json())


def print_table(rows: list[tuple[str, float, float]]) -> None:
    print()
    print(f"{'figure':<34} {'value':>10} {'baseline':>10} {'ratio':>7}")
    print("-" * 64)
    for figure, value, baseline in rows:
        print(f"{figure:<34} {value:>10.2f} {baseline:>10.2f} {value / baseline:>7.2f}")
    print()
    print("memo hit baseline: pure-Python json.dumps(sort_keys) + md5 + dict lookup")
    print("round trip baseline: plain requests.Session().get(url).json(), same URL, query and headers")
    print("ratio = value / baseline (above 1: the client is slower)")


def main() -> None:
    print(f"zervan {zervan.__version__}, Python {_host.python_version()} ({_host.python_implementation()}), "
          f"{_host.machine()} {_host.system()}")
    with FakePlatform() as fake:
        fake.route("GET", "users/current/", json=USER)
        fake.route("GET", ENTITY_PATH, json=ENTITY)
        os.environ["ZERVAN_API_ENDPOINT"] = fake.api_url
        api = zervan.cloudlink.API(token="bench-token")
        # The client keeps using _Context.session_with_retries.
        raw_session = requests.Session()
        try:
            rows = bench_memo_hit(api, fake)
            rows += bench_current_user_trip(api, fake, raw_session)
            rows += bench_entity_trip(api, fake, raw_session)
        finally:
            raw_session.close()
            _Context.api_local_cache.clear()
    print_table(rows)


if __name__ == "__main__":
    main()
