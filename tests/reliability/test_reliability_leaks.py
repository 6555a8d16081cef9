"""Every public call, made again and again, keeps the interpreter's allocated blocks flat.

Each is made in a few rounds of calls after a warm-up; it leaks when every
round leaves blocks behind. A leak of one block per call leaves a whole
round's worth in each round, while a cache filling up or a freelist growing
shows in the first round only, so the smallest growth of the rounds is held
to half a round's calls.

Under ``PYTHONMALLOC=malloc`` (the sanitizer pass) the interpreter counts no
blocks; tracemalloc counts them there, on fewer calls since it is slow. Its
count settles more slowly after a warm-up (it also counts blocks above the
small-object size, such as the interpreter's growing freelists), so there the
bound is a few blocks per call: it catches a leak of several objects per call,
and the regular pass catches a single one.
"""

import gc
import sys
import tracemalloc

import pytest
from public_calls import PUBLIC_CALLS

PYMALLOC = sys.getallocatedblocks() > 0
WARM_UP = 50
ROUNDS = 3
CALLS = 150 if PYMALLOC else 40
BOUND = CALLS // 2 if PYMALLOC else CALLS * 4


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


@pytest.mark.parametrize("name", list(PUBLIC_CALLS))
def test_call_keeps_allocated_blocks_flat(loop, counted, name):
    growth = growth_per_round(PUBLIC_CALLS[name].make(), CALLS)
    assert min(growth) < BOUND, f"blocks left behind by each round of {CALLS} calls: {growth}"


def test_the_smallest_leak_the_bound_is_for_fails_it(counted):
    kept = []
    # One object per call; where the bound is a few blocks per call, a list of four.
    leak = (lambda: kept.append(object())) if PYMALLOC else (lambda: kept.append([object() for _ in range(4)]))
    growth = growth_per_round(leak, CALLS)
    assert min(growth) >= BOUND
