"""Benchmark of a paged walk: 10,000 child entities served in pages of 100.

Run from the repository root with the package installed:

    python3 bench/bench_paged_walk.py

The client iterates the public list view ``api.get_entity_children(42,
workspace_id=3, include_params=...)`` (an ``EntityList``: its pager, the memoized
page read, one ``EntityType``, one ``_ResolvedEntity`` and one ``Entity`` handle per
child), with parameters and without, against the fake platform on 127.0.0.1.  The
floor fetches the same 100 pages with a raw keep-alive ``requests.Session``, the
same headers and query, ``.json()`` on each, and keeps the last 10 decoded pages
alive, as the client's memo cache of 10 results keeps the last 10 pages.  The memo
cache is cleared before every client walk, so each walk sends its 100 requests.
Both sides alternate round by round; the figures are the median and the best walk,
in milliseconds, and the ratio value / floor (above 1: the client is slower).
Nothing here asserts on timings.
"""

from __future__ import annotations

import collections
import gc
import os
import platform as _host
import statistics
import sys
import time
from pathlib import Path

import requests

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests"))

from fake_platform import FakePlatform  # noqa: E402

import zervan  # noqa: E402
import zervan.cloudlink as cl  # noqa: E402
from zervan.core import _Context  # noqa: E402

TOTAL = 10_000
PAGE = 100
ROUNDS = 15
PATH = "workspaces/3/entities/42/entities/"


def pages() -> list[dict]:
    records = [{"id": i, "name": f"e{i}", "entity_type": 1, "entity_type_name": "Beam"} for i in range(TOTAL)]
    return [{"json": {"count": TOTAL, "results": records[o:o + PAGE]}} for o in range(0, TOTAL, PAGE)]


def query(include_params: bool, offset: int) -> dict:
    word = "true" if include_params else "false"
    return {"properties": word, "param_types": word, "limit": PAGE, "offset": offset, "privileged": "false"}


# The three objects the interface requires per child, as plain Python classes: what
# the floor plus only the required objects costs, with none of the client's layers
# (list view, pager, memo).
class TwinEntityType:
    def __init__(self, api, id_, name):
        self._api = api
        self.id = id_
        self.name = name


class TwinResolved:
    def __init__(self, api, name, id_, entity_type, params=None, summary=None):
        self._api = api
        self.name = name
        self.id = id_
        self.entity_type = entity_type
        self._last_saved_params = params
        self._last_saved_summary = summary

    @classmethod
    def from_json(cls, record, *, api, workspace_id):
        entity_type = TwinEntityType(api, record["entity_type"], record["entity_type_name"])
        return cls(api, record["name"], record["id"], entity_type, None, record.get("summary"))


class TwinEntity:
    def __init__(self, api, workspace_id, origin_id, operations, resolved=None):
        self._api = api
        self._workspace_id = workspace_id
        self._origin_id = origin_id
        self._operations = operations
        self._resolved = resolved

    @classmethod
    def _from_resolved(cls, resolved, *, workspace_id):
        return cls(resolved._api, workspace_id, resolved.id, [("origin", False)], resolved=resolved)


def main() -> None:
    print(f"zervan {zervan.__version__}, Python {_host.python_version()} ({_host.python_implementation()}), "
          f"{_host.machine()} {_host.system()}")

    answers = pages()
    with FakePlatform() as fake:
        os.environ["ZERVAN_API_ENDPOINT"] = fake.api_url
        api = cl.API(token="bench-token")
        url = fake.api_url + PATH
        raw_session = requests.Session()
        last_seen = []

        def client_walk(children) -> int:
            _Context.api_local_cache.clear()
            count = 0
            for child in children:
                count += 1
            last_seen[:] = [child]
            return count

        def raw_walk(include_params: bool) -> int:
            kept = collections.deque(maxlen=10)  # the last 10 decoded pages stay alive
            count = 0
            for offset in range(0, TOTAL, PAGE):
                answer = raw_session.get(url, params=query(include_params, offset), headers=api._headers,
                                         timeout=10).json()
                kept.append(answer)
                count += len(answer["results"])
            return count

        def twin_walk(include_params: bool) -> int:
            kept = collections.deque(maxlen=10)
            count = 0
            for offset in range(0, TOTAL, PAGE):
                answer = raw_session.get(url, params=query(include_params, offset), headers=api._headers,
                                         timeout=10).json()
                handles = [TwinEntity._from_resolved(TwinResolved.from_json(record, api=api, workspace_id=3),
                                                     workspace_id=3) for record in answer["results"]]
                kept.append((answer["count"], handles))
                count += len(handles)
            return count

        def timed(walk, *args) -> float:
            fake.route_sequence("GET", PATH, answers)  # serve the pages from the first again
            sent = len(fake.requests)
            start = time.perf_counter()
            items = walk(*args)
            elapsed = (time.perf_counter() - start) * 1e3
            assert items == TOTAL and len(fake.requests) - sent == TOTAL // PAGE
            return elapsed

        rows, same_targets = [], []
        for include_params in (True, False):
            children = api.get_entity_children(42, workspace_id=3, include_params=include_params)
            before = len(fake.requests)
            timed(client_walk, children)  # warm both connections and code paths
            timed(raw_walk, include_params)
            targets = {request.target for request in fake.requests[before:]}
            same_targets.append(len(targets) == TOTAL // PAGE)  # each page's target sent by both sides
            timed(twin_walk, include_params)
            client_ms, raw_ms, twin_ms = [], [], []
            gc.collect()
            for _ in range(ROUNDS):
                client_ms.append(timed(client_walk, children))
                raw_ms.append(timed(raw_walk, include_params))
                twin_ms.append(timed(twin_walk, include_params))
            label = f"include_params={include_params}"
            rows.append((f"{label}, median", statistics.median(client_ms), statistics.median(raw_ms)))
            rows.append((f"{label}, best", min(client_ms), min(raw_ms)))
            rows.append((f"{label}, objects twin, median", statistics.median(twin_ms), statistics.median(raw_ms)))
            rows.append((f"{label}, objects twin, best", min(twin_ms), min(raw_ms)))
        raw_session.close()
        _Context.api_local_cache.clear()
    last = last_seen[0]
    print(f"the walk yields {type(last).__name__} handles; the last: {last!r}, type {last.entity_type.name}")
    print(f"{ROUNDS} walks of each kind after one warm-up walk; each walk: {TOTAL} entities in "
          f"{TOTAL // PAGE} requests of {PAGE}; client and floor send the same targets: "
          f"{'yes' if all(same_targets) else 'NO'}")
    print()
    print(f"{'figure (ms per walk)':<44} {'value':>10} {'floor':>10} {'ratio':>7}")
    print("-" * 74)
    for figure, value, baseline in rows:
        print(f"{figure:<44} {value:>10.1f} {baseline:>10.1f} {value / baseline:>7.2f}")
    print()
    print("floor: raw requests.Session().get(url, params, headers).json() over the same pages, "
          "keeping the last 10 decoded pages")
    print("objects twin: the floor plus the three required objects per child made by plain Python classes")
    print("ratio = value / floor (above 1: the client is slower)")


if __name__ == "__main__":
    main()
