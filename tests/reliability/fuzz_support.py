"""Values to throw at the modules: odd scalars, hostile objects, containers that
change while they are read, file paths, and the answers a server may give."""

from __future__ import annotations

import io
import os
import pathlib
import resource
import time as _real_time
from collections.abc import Sequence
from typing import Any

from fake_platform import Answer
from hypothesis import strategies as st


class Hostile(Exception):
    """What every hostile dunder raises: any exception is a fine outcome."""


def _raise(*_: Any) -> Any:
    raise Hostile("hostile object")


#: The protocol methods a hostile object may break; each class breaks one.
HOSTILE_DUNDERS = (
    "__str__",
    "__repr__",
    "__format__",
    "__eq__",
    "__hash__",
    "__index__",
    "__len__",
    "__iter__",
    "__bool__",
    "__getattr__",
    "__call__",
    "__lt__",
)

HOSTILE_TYPES = {
    dunder: type(f"Raises{dunder.strip('_').title()}", (), {dunder: _raise}) for dunder in HOSTILE_DUNDERS
}
#: Breaks all of them at once (and is still an object one can hold).
RaisesAll = type("RaisesAll", (), dict.fromkeys(HOSTILE_DUNDERS, _raise))

#: Built-in types whose subclasses pass a type check and then break the protocol
#: the check promised.
_BUILTIN_DUNDERS = ("__eq__", "__hash__", "__str__", "__repr__", "__format__", "__lt__")
HostileStr = type("HostileStr", (str,), dict.fromkeys(_BUILTIN_DUNDERS, _raise))
HostileInt = type("HostileInt", (int,), dict.fromkeys((*_BUILTIN_DUNDERS, "__index__", "__int__", "__float__"), _raise))
HostileFloat = type("HostileFloat", (float,), dict.fromkeys((*_BUILTIN_DUNDERS, "__float__"), _raise))
_CONTAINER_DUNDERS = ("__iter__", "__len__", "__getitem__", "__contains__", "keys", "items", "values", "get", "copy")
HostileDict = type("HostileDict", (dict,), dict.fromkeys((*_CONTAINER_DUNDERS, "__repr__", "__eq__"), _raise))
HostileList = type("HostileList", (list,), dict.fromkeys((*_CONTAINER_DUNDERS[:4], "__repr__", "__eq__"), _raise))


class Mutator:
    """Changes the container holding it whenever it is compared, hashed, shown,
    converted or walked: the first few times only, so a reader that walks the
    container while it grows still ends."""

    LIMIT = 3

    def __init__(self, grow: bool) -> None:
        self.grow = grow
        self.target: Any = None
        self.left = self.LIMIT

    def _mutate(self) -> None:
        if self.target is None or self.left <= 0:
            return
        self.left -= 1
        target = self.target
        if isinstance(target, list):
            if self.grow:
                target.extend([None, "x", self])
            else:
                target.clear()
        elif isinstance(target, dict):
            if self.grow:
                for i in range(3):
                    target[f"grown{len(target)}-{i}"] = self
            else:
                target.clear()

    def __eq__(self, other: object) -> bool:
        self._mutate()
        return False

    def __hash__(self) -> int:
        self._mutate()
        return 0

    def __str__(self) -> str:
        self._mutate()
        return "mutator"

    __repr__ = __str__

    def __format__(self, spec: str) -> str:
        self._mutate()
        return "mutator"

    def __index__(self) -> int:
        self._mutate()
        return 1

    def __len__(self) -> int:
        self._mutate()
        return 1

    def __iter__(self) -> Any:
        self._mutate()
        return iter(())

    def __bool__(self) -> bool:
        self._mutate()
        return True


@st.composite
def mutating_containers(draw: st.DrawFn, items: st.SearchStrategy[Any]) -> Any:
    if draw(st.integers(0, 3)) == 0:
        # One that holds itself.
        cyclic: Any
        if draw(st.booleans()):
            cyclic = []
            cyclic.append(cyclic)
        else:
            cyclic = {}
            cyclic["self"] = cyclic
        return cyclic
    mutator = Mutator(grow=draw(st.booleans()))
    others = draw(st.lists(items, max_size=3))
    if draw(st.booleans()):
        container: Any = [*others, mutator, *others]
    else:
        container = {f"k{i}": v for i, v in enumerate(others)}
        container["m"] = mutator
        container[draw(st.sampled_from(["id", "name", "status", "results"]))] = mutator
    mutator.target = container
    return container


_odd_ints = st.one_of(
    st.sampled_from([0, 1, -1, 2**31, -(2**31) - 1, 2**63, -(2**63) - 1, 2**64, 10**100, -(10**100)]),
    # Too long to be shown as text; built, so that no strategy has to show it.
    st.builds(pow, st.just(10), st.just(5000)),
)
_odd_texts = st.sampled_from(
    ["", ".", "..", "/", "a/b", "%2F", "\x00", "a\x00b", "\ud800", "x\udfffy", "é", "\u202e", " ", "x" * 100_000]
)

scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    _odd_ints,
    st.floats(allow_nan=True, allow_infinity=True),
    st.text(st.characters(codec=None, categories=None), max_size=12),
    _odd_texts,
    st.binary(max_size=16),
    st.builds(io.BytesIO, st.binary(max_size=16)),
    st.sampled_from([object(), object, int, len, ..., NotImplemented, 1j]),
)
hostiles = st.one_of(
    st.sampled_from([*HOSTILE_TYPES.values(), RaisesAll]).map(lambda cls: cls()),
    st.builds(HostileStr, st.sampled_from(["", "id", "Beam", "a/b"])),
    st.builds(HostileInt, st.integers(-2, 2)),
    st.builds(HostileFloat, st.floats()),
    st.builds(HostileDict, st.dictionaries(st.sampled_from(["id", "name", "status"]), st.integers(), max_size=2)),
    st.builds(HostileList, st.lists(st.integers(), max_size=2)),
)


def values(pool: list[Any]) -> st.SearchStrategy[Any]:
    """Anything an argument may be; ``pool`` adds well-formed objects of the modules."""
    leaves = st.one_of(scalars, hostiles, st.sampled_from(pool)) if pool else st.one_of(scalars, hostiles)

    def nest(children: st.SearchStrategy[Any]) -> st.SearchStrategy[Any]:
        keys = st.one_of(st.text(max_size=6), st.integers(), st.sampled_from(["id", "name", "status", "results"]))
        return st.one_of(
            st.lists(children, max_size=4),
            st.lists(children, max_size=3).map(tuple),
            st.dictionaries(keys, children, max_size=4),
            mutating_containers(children),
        )

    return st.recursive(leaves, nest, max_leaves=8)


class FsPath:
    """A path object that is not a ``pathlib`` path: ``__fspath__`` gives back what it
    holds, which may be no str or bytes at all (``open`` then refuses it)."""

    def __init__(self, value: Any) -> None:
        self.value = value

    def __fspath__(self) -> Any:
        return self.value

    def __repr__(self) -> str:
        return f"FsPath({self.value!r})"


RaisesFspath = type("RaisesFspath", (), {"__fspath__": _raise})


def _unused_descriptors() -> st.SearchStrategy[int]:
    """Integers that no open descriptor of this process can be.

    ``open`` takes an int as a descriptor and closes it with the stream, so a small
    int would close whatever the process holds under that number (a socket of the
    test server, a file of pytest's output capture). Descriptors are numbered below
    the process's limit on open files; negative ones and ones past the C int range
    are refused before anything is closed.
    """
    limit = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
    if limit == resource.RLIM_INFINITY or limit >= 2**31:
        limit = 2**31
    return st.one_of(
        st.integers(max_value=-1),
        st.integers(min_value=limit),
        st.sampled_from([-1, limit, 2**31, 2**63, 10**100]),
    )


def paths(existing: Sequence[str]) -> st.SearchStrategy[Any]:
    """Arguments for a path parameter (``Union[str, bytes, os.PathLike]``): values of
    those types only, plus integers that are not open descriptors, since ``open``
    would close any other.

    ``existing`` are files and a directory made for the test; the test runs in their
    directory, so a generated name without "/" names one of them or nothing. Names
    with "/" come from a fixed list.
    """
    texts = st.one_of(
        st.sampled_from(list(existing)),
        _odd_texts,
        # One name, so that it stays in the test's directory.
        st.text(st.characters(codec=None, categories=None), max_size=12).map(lambda t: t.replace("/", "_")),
    )
    raw = st.one_of(
        st.sampled_from([os.fsencode(p) for p in existing]),
        st.binary(max_size=16).map(lambda b: b.replace(b"/", b"_")),
    )
    return st.one_of(
        texts,
        raw,
        st.builds(HostileStr, texts),
        st.builds(pathlib.Path, texts),
        st.builds(FsPath, st.one_of(texts, raw, scalars, hostiles)),
        st.builds(RaisesFspath),
        _unused_descriptors(),
    )


_json = st.recursive(
    st.one_of(st.none(), st.booleans(), st.integers(), st.floats(allow_nan=False), st.text(max_size=8)),
    lambda children: st.one_of(
        st.lists(children, max_size=3), st.dictionaries(st.text(max_size=6), children, max_size=3)
    ),
    max_leaves=8,
)
_statuses = st.sampled_from([200, 201, 202, 204, 400, 401, 403, 404, 409, 422, 500])
_job_states = st.sampled_from(["queued", "running", "success", "failed", "cancelled", "error", None])


@st.composite
def answers(draw: st.DrawFn, finished_record: dict[str, Any]) -> list[Answer]:
    """The first answers of an example's requests; a finished record follows them."""

    def one(status: int) -> Answer:
        kind = draw(st.sampled_from(["record", "json", "text", "empty"]))
        if kind == "record":
            record = dict(finished_record)
            record["status"] = draw(_job_states)
            record.update(draw(st.dictionaries(st.sampled_from(sorted(record)), _json, max_size=2)))
            return Answer(status=status, json=record)
        if kind == "json":
            value = draw(_json)
            return Answer(status=status, json=value) if value is not None else Answer(status=status, body="null")
        if kind == "text":
            return Answer(status=status, body=draw(st.text(max_size=20)))
        return Answer(status=status)

    return [one(draw(_statuses)) for _ in range(draw(st.integers(0, 3)))]


class FakeTime:
    """The `time` module with a clock that moves only when someone sleeps."""

    def __init__(self) -> None:
        self.now = 1_000_000.0

    def time(self) -> float:
        return self.now

    monotonic = time

    def sleep(self, seconds: float) -> None:
        self.now += seconds

    def __getattr__(self, name: str) -> Any:
        return getattr(_real_time, name)
