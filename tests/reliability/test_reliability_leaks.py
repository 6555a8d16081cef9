"""Every public call, made again and again, keeps the interpreter's allocated blocks flat.

Each is made in a few rounds of calls after a warm-up; it leaks when every
round leaves blocks behind. A leak of one block per call leaves a whole
round's worth in each round, while a cache filling up or a freelist growing
shows in the first round only, so the smallest growth of the rounds is held
to half a round's calls.

The same rounds count the references to the long-lived objects a call touches:
the six modules' classes and functions, everything their classes hold (each
``__init__`` among them), their other globals, and the runtime's interned names.
A reference kept by every call shows there even where it leaves no block behind.

Under ``PYTHONMALLOC=malloc`` (the sanitizer pass) the interpreter counts no
blocks; tracemalloc counts them there, on fewer calls since it is slow. Its
count settles more slowly after a warm-up (it also counts blocks above the
small-object size, such as the interpreter's growing freelists), so there the
bound is a few blocks per call: it catches a leak of several objects per call,
and the regular pass catches a single one.
"""

import functools
import gc
import importlib
import re
import sys
import tracemalloc
from pathlib import Path

import pytest
from native_modules import MODULES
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


@functools.cache
def registry_names() -> frozenset[str]:
    """Every name the runtime interns for module code: each `"name"_id` in the sources,
    read once per process."""
    sources = Path(__file__).resolve().parents[2] / "src"
    return frozenset(
        name for path in sources.rglob("*.[ch]pp") for name in re.findall(r'"(\w+)"_id', path.read_text())
    )


def long_lived_objects() -> dict[str, object]:
    """The objects whose reference counts a call must leave as it found them."""
    found: dict[str, object] = {f"name {text!r}": sys.intern(text) for text in registry_names()}
    for module_name in MODULES:
        module = importlib.import_module(module_name)
        for name, value in vars(module).items():
            found[f"{module_name}.{name}"] = value
            if isinstance(value, type) and value.__module__ == module_name:
                for member, held in vars(value).items():
                    found[f"{module_name}.{name}.{member}"] = held
    # Objects every call shares with the whole interpreter count nothing.
    return {key: value for key, value in found.items() if not isinstance(value, (bool, int, type(None)))}


def reference_counts(objects: dict[str, object]) -> dict[str, int]:
    return {key: sys.getrefcount(value) for key, value in objects.items()}


def growth_per_round(run, calls: int, objects: dict[str, object] | None = None):
    """The blocks each round of calls left behind, and for each object in `objects`
    the references each round added to it."""
    objects = objects or {}
    for _ in range(WARM_UP):
        run()
    growth = []
    references: dict[str, list[int]] = {key: [] for key in objects}
    for _ in range(ROUNDS):
        before = allocated_blocks()
        counts = reference_counts(objects)
        for _ in range(calls):
            run()
        growth.append(allocated_blocks() - before)
        for key, count in reference_counts(objects).items():
            references[key].append(count - counts[key])
    return growth, references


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


def kept_references(references: dict[str, list[int]]) -> dict[str, list[int]]:
    """The objects that gained a reference in every round: about one per call or more."""
    return {key: growth for key, growth in references.items() if min(growth) >= CALLS // 2}


@pytest.mark.parametrize("name", list(PUBLIC_CALLS))
def test_call_keeps_allocated_blocks_and_references_flat(loop, counted, name):
    growth, references = growth_per_round(PUBLIC_CALLS[name].make(), CALLS, long_lived_objects())
    assert min(growth) < BOUND, f"blocks left behind by each round of {CALLS} calls: {growth}"
    assert kept_references(references) == {}, f"references kept by each round of {CALLS} calls"


def test_the_smallest_leak_the_bound_is_for_fails_it(counted):
    kept = []
    # One object per call; where the bound is a few blocks per call, a list of four.
    leak = (lambda: kept.append(object())) if PYMALLOC else (lambda: kept.append([object() for _ in range(4)]))
    growth, _ = growth_per_round(leak, CALLS)
    assert min(growth) >= BOUND


def test_one_reference_kept_per_call_fails_the_check(counted):
    from zervan.cloudlink import App

    objects = long_lived_objects()
    kept = []
    _, references = growth_per_round(lambda: kept.append(App.__init__), CALLS, objects)
    assert list(kept_references(references)) == ["zervan.cloudlink.App.__init__"]
    assert {"name 'identifier'", "zervan.external.word.WordFileTag", "zervan.external.quaywall._dseries_exception_map"} <= set(objects)
