"""Every public road, run again and again, keeps the interpreter's allocated blocks flat.

Each road runs a few rounds of calls after a warm-up; a road leaks when every
round leaves blocks behind. A leak of one block per call leaves a whole
round's worth in each round, while a cache filling up or a freelist growing
shows in the first round only, so the smallest growth of the rounds is held
to half a round's calls.

Under ``PYTHONMALLOC=malloc`` (the sanitizer pass) the interpreter counts no
blocks; tracemalloc counts them there, on fewer calls since it is slow.
"""

import gc
import sys
import tracemalloc

import pytest
from reliability_roads import ROADS, Loopback

PYMALLOC = sys.getallocatedblocks() > 0
WARM_UP = 50
ROUNDS = 3
CALLS = 150 if PYMALLOC else 40


@pytest.fixture(scope="module")
def server():
    with Loopback() as loopback:
        yield loopback


@pytest.fixture
def loop(server):
    with server.pointed():
        yield server


def allocated_blocks() -> int:
    gc.collect()
    if PYMALLOC:
        return sys.getallocatedblocks()
    return len(tracemalloc.take_snapshot().traces)


def growth_per_round(run, calls: int) -> list[int]:
    for _ in range(WARM_UP):
        run()
    growth = []
    for _ in range(ROUNDS):
        before = allocated_blocks()
        for _ in range(calls):
            run()
        growth.append(allocated_blocks() - before)
    return growth


@pytest.fixture
def counted():
    """Blocks counted by tracemalloc where the interpreter does not count them."""
    if PYMALLOC:
        yield
        return
    tracemalloc.start(1)
    try:
        yield
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("name", list(ROADS))
def test_road_keeps_allocated_blocks_flat(loop, counted, name):
    growth = growth_per_round(ROADS[name].make(), CALLS)
    assert min(growth) < CALLS // 2, f"blocks left behind by each round of {CALLS} calls: {growth}"


def test_a_leak_of_one_block_per_call_fails_the_bound(counted):
    kept = []
    growth = growth_per_round(lambda: kept.append(object()), CALLS)
    assert min(growth) >= CALLS // 2
