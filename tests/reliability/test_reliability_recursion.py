"""User code that recurses through a native entry point ends in RecursionError, and
the process lives on.

Each kind of entry (a method, `__eq__` and `__repr__` reached through a type slot, a
property, a class call, a walk's `next`, `send` and `throw`, a memoized read) is driven
into unbounded recursion by the kind of bug user code has: a field's `__eq__` that
compares the records it sits in, a `__format__` that shows its owner, a setter that
builds another record, an exception whose class throws into another walk. Every case
runs in a fresh interpreter, so that the first error of a process is the one met at the
limit, at several consecutive recursion limits: the point where the limit is met moves
through every step of a level's C frames. The same user code on the Python twins of the
classes (`tests/runtime/user_change_twins.py`), or on a Python function doing what the
native one does, raises RecursionError at each limit too; the native modules must not do
worse. At a limit the thread's C stack cannot hold (100,000 here), native calls stop
with RecursionError before the stack runs out, where Python code of the same depth would
crash the interpreter; and so they do in threads whose stacks are far smaller than the
main thread's.
"""

from __future__ import annotations

import json
import textwrap
from pathlib import Path

import pytest
from subprocess_support import DEPTH, run_json

TWINS = Path(__file__).resolve().parents[1] / "runtime"

LIMITS = [999, 1000, 1001, 1002, 2999, 3000, 3001, 10_000, 100_000]

# Each case defines `recurse()` from `M`, a namespace with the classes and functions
# it needs: the native modules' or their Python twins'.
CASES = {
    "method": """
        class Tag(M.WordFileTag):
            # Reading the identifier serializes the tag again.
            @property
            def identifier(self):
                return self._serialize()

            @identifier.setter
            def identifier(self, value):
                pass

        tag = Tag("x", 1)

        def recurse():
            tag._serialize()
    """,
    "__eq__ slot": """
        class Field:
            def __eq__(self, other):
                return a == b

            __hash__ = object.__hash__

        a, b = M.App(None, Field(), "x"), M.App(None, Field(), "x")

        def recurse():
            a == b
    """,
    "__repr__ slot": """
        class Field:
            def __format__(self, spec):
                return repr(a)

        a = M.App(None, Field(), "x")

        def recurse():
            repr(a)
    """,
    "property": """
        class Name:
            def __format__(self, spec):
                return user.full_name

        user = M.User(None, id_=1, first_name=Name(), last_name="y", email="e", job_title="j")

        def recurse():
            user.full_name
    """,
    "class call": """
        class Record(M.App):
            # Every stored field builds another record.
            def __setattr__(self, name, value):
                Record(None, 1, "x")

        def recurse():
            Record(None, 1, "x")
    """,
    "walk next": """
        def page(*, limit, offset):
            next(M._iter_paginated_response(page))
            return 0, []

        def recurse():
            next(M._iter_paginated_response(page))
    """,
    "walk step": """
        # Walks made beforehand, so that only their steps recurse: each page asks the
        # next walk for its first item.
        def page(*, limit, offset, i):
            return 1, [next(walks[i + 1])]

        walks = [M._iter_paginated_response(page, i=i) for i in range(100_010)]

        def recurse():
            next(walks[0])
    """,
    "walk send": """
        def page(*, limit, offset, i):
            return 1, [walks[i + 1].send(None)]

        walks = [M._iter_paginated_response(page, i=i) for i in range(100_010)]

        def recurse():
            walks[0].send(None)
    """,
    "memoized read": """
        class Client:
            pass

        def read(client, level):
            return memoized(client, level + 1)

        memoized = M._memoize(read)

        def recurse():
            memoized(Client(), 0)
    """,
}

NATIVE = """
    import types
    import zervan.cloudlink as cloudlink
    import zervan.external.word as word

    M = types.SimpleNamespace(
        App=cloudlink.App, User=cloudlink.User, WordFileTag=word.WordFileTag,
        _iter_paginated_response=cloudlink._iter_paginated_response, _memoize=cloudlink._memoize,
    )
"""

TWIN = f"""
    import json, sys, types
    sys.path.insert(0, {str(TWINS)!r})
    import user_change_twins as twins

    def _iter_paginated_response(f, **kwargs):
        offset = 0
        while True:
            total, items = f(**kwargs, limit=100, offset=offset)
            yield from items
            offset += 100
            if offset >= total or not items:
                return

    def _memoize(fun):
        cache = {{}}
        def wrapped_fun(*args, **kwargs):
            key = json.dumps([vars(args[0]), args[1:], kwargs], sort_keys=True)
            if key not in cache:
                cache[key] = fun(*args, **kwargs)
            return cache[key]
        return wrapped_fun

    M = types.SimpleNamespace(
        App=twins.App, User=twins.User, WordFileTag=twins.WordFileTag,
        _iter_paginated_response=_iter_paginated_response, _memoize=_memoize,
    )
"""

# Runs `recurse()` in the main thread (`stack` 0) or in a thread of that stack size,
# and prints how it ended.
RUN = """
    import json, sys, threading
    sys.setrecursionlimit({limit})
    outcomes = []

    def run():
        try:
            recurse()
        except RecursionError:
            outcomes.append("RecursionError")
        except BaseException as error:
            outcomes.append(f"{{type(error).__name__}}: {{error}}")
        else:
            outcomes.append("returned")

    if {stack}:
        threading.stack_size({stack})
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    else:
        run()
    print(json.dumps(outcomes[0]))
"""


def outcome(run_python, setup, case, limit, stack=0):
    """How `recurse()` of the code `case` (a value of CASES, or a case of its own) ended."""
    code = "\n".join(textwrap.dedent(part) for part in (setup, case, RUN.format(limit=limit, stack=stack)))
    result = run_python(code, timeout=120)
    assert result.returncode == 0, f"exit status {result.returncode}\n{result.stderr[-3000:]}"
    return json.loads(result.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("limit", LIMITS)
@pytest.mark.parametrize("case", CASES)
def test_recursion_through_a_native_entry_raises_recursion_error(run_python, case, limit):
    assert outcome(run_python, NATIVE, CASES[case], limit) == "RecursionError"


@pytest.mark.parametrize("limit", [1000, 10_000])
@pytest.mark.parametrize("case", CASES)
def test_the_same_user_code_on_the_python_twins_raises_recursion_error(run_python, case, limit):
    assert outcome(run_python, TWIN, CASES[case], limit) == "RecursionError"


@pytest.mark.parametrize("limit", [1000, 10_000])
@pytest.mark.parametrize("stack", [256 * 1024, 1024 * 1024], ids=["256KiB", "1MiB"])
@pytest.mark.parametrize("case", CASES)
def test_recursion_through_a_native_entry_in_a_small_thread_raises_recursion_error(run_python, case, stack, limit):
    """A thread's own stack bounds the native entries, however small it is."""
    assert outcome(run_python, NATIVE, CASES[case], limit, stack) == "RecursionError"


# The exception's class throws into the next of `count` walks when the exception is made.
# While an exception is made the interpreter lets calls run past the recursion limit, and a
# Python generator's throw recurses here until the process aborts or its stack runs out.
THROWN_WHILE_MADE = """
    def throw_chain(count):
        walks = [M._iter_paginated_response(lambda *, limit, offset: (1, [0])) for _ in range(count)]
        level = [0]

        class Thrown(Exception):
            def __init__(self):
                level[0] += 1
                walks[level[0]].throw(Thrown)

        walks[0].throw(Thrown)

    def recurse():
        throw_chain(100_010)
"""


@pytest.mark.parametrize(
    "stack, limit",
    [(0, limit) for limit in LIMITS]
    + [(stack, limit) for stack in (256 * 1024, 1024 * 1024) for limit in (1000, 10_000)],
)
def test_recursion_through_a_thrown_exceptions_class_raises_recursion_error(run_python, stack, limit):
    """A walk's throw is checked before it makes the exception, and a native entry is
    refused past the limit even while an exception is being made."""
    assert outcome(run_python, NATIVE, THROWN_WHILE_MADE, limit, stack) == "RecursionError"


# Run after NATIVE and THROWN_WHILE_MADE: plain recursion measured before and after throw
# chains, each refused past the limit while the exception of its last throw is being made.
REFUSED_WHILE_MADE = """
    import json, sys

    before = depth()
    ended = set()
    for _ in range(50):
        try:
            throw_chain(sys.getrecursionlimit() + 100)
        except RecursionError:
            ended.add("RecursionError")
        else:
            ended.add("returned")
    print(json.dumps({"ended": sorted(ended), "levels lost": before - depth()}))
"""


def test_entries_refused_while_an_exception_is_made_leave_the_recursion_depth_as_it_was(run_python):
    """An entry refused past the limit while an exception is being made was never
    counted: fifty such refusals leave plain recursion as deep as before."""
    code = "\n".join(textwrap.dedent(part) for part in (NATIVE, THROWN_WHILE_MADE, DEPTH, REFUSED_WHILE_MADE))
    seen = run_json(run_python, code)
    assert seen == {"ended": ["RecursionError"], "levels lost": 0}


SHALLOW_CALLS = """
    import json, threading
    import zervan.cloudlink as cloudlink
    import zervan.external.word as word

    threading.stack_size(64 * 1024)
    seen = {}

    class Client:
        pass

    def run():
        try:
            first, second = cloudlink.App(None, 1, "x"), cloudlink.App(None, 1, "x")
            seen["eq"] = first == second
            seen["repr"] = repr(first)
            page = lambda *, limit, offset: (3, [1, 2, 3][offset:offset + limit])
            seen["walk"] = list(cloudlink._iter_paginated_response(page))
            seen["serialize"] = word.WordFileTag("a", 1)._serialize()
            seen["memo"] = cloudlink._memoize(lambda client, x: x * 2)(Client(), 3)
        except BaseException as error:
            seen["error"] = repr(error)

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    print(json.dumps(seen))
"""


def test_shallow_native_calls_work_in_a_64_kib_thread(run_python):
    """The stack check refuses only what the stack cannot hold."""
    result = run_python(textwrap.dedent(SHALLOW_CALLS))
    assert result.returncode == 0, result.stderr[-3000:]
    assert json.loads(result.stdout.strip().splitlines()[-1]) == {
        "eq": True, "repr": "App(id=1, name=x)", "walk": [1, 2, 3], "serialize": {"a": {"value": 1}}, "memo": 6,
    }


# Run after TWIN, whose M._iter_paginated_response is the walk as a Python generator.
AT_THE_LIMIT = """
    import json
    import zervan.cloudlink as cloudlink

    def page(*, limit, offset):
        return 3, [1, 2, 3][offset:offset + limit]

    def at_the_limit(step):
        def recurse():
            try:
                return recurse()
            except RecursionError:
                try:
                    return repr(step())
                except BaseException as error:
                    return type(error).__name__
        return recurse()

    steps = {
        "next": lambda walk: next(walk),
        "send": lambda walk: walk.send(None),
        "throw": lambda walk: walk.throw(ValueError("thrown")),
        "close": lambda walk: walk.close(),
    }
    seen = {}
    for kind, make in [("native", cloudlink._iter_paginated_response), ("python", M._iter_paginated_response)]:
        for name, step in steps.items():
            walk = make(page)
            next(walk)
            seen[f"{kind} {name}"] = [at_the_limit(lambda: step(walk)), list(walk)]
    print(json.dumps(seen))
"""


def test_each_step_of_a_walk_is_refused_at_the_limit_as_a_python_generator_step_is(run_python):
    """At the recursion limit, a call that would take a step of a walk (next, send,
    throw or close) is refused with RecursionError, and the walk is left as it was,
    as a Python generator is. The step is reached through a Python call, which the
    limit refuses before the step itself runs."""
    result = run_python(textwrap.dedent(TWIN) + textwrap.dedent(AT_THE_LIMIT))
    assert result.returncode == 0, result.stderr[-3000:]
    seen = json.loads(result.stdout.strip().splitlines()[-1])
    for name in ["next", "send", "throw", "close"]:
        assert seen[f"native {name}"] == seen[f"python {name}"] == ["RecursionError", [2, 3]], name


# Run after TWIN. At the limit a call fails, but reading an attribute is not a call.
FRAME_AT_THE_LIMIT = """
    import json
    import zervan.cloudlink as cloudlink

    def page(*, limit, offset):
        return 3, [1, 2, 3][offset:offset + limit]

    def frame_at_the_limit(walk):
        def recurse():
            try:
                return recurse()
            except RecursionError:
                try:
                    return walk.gi_frame
                except RecursionError:
                    return "RecursionError"
        return recurse()

    seen = {}
    for kind, make in [("native", cloudlink._iter_paginated_response), ("python", M._iter_paginated_response)]:
        walk = make(page)
        next(walk)
        frame = frame_at_the_limit(walk)
        seen[kind] = [type(frame).__name__, getattr(frame, "f_code", None) is walk.gi_code, list(walk)]
    print(json.dumps(seen))
"""


def test_a_walks_frame_is_read_at_the_limit_as_a_python_generators_is(run_python):
    """gi_frame is an attribute, not a call: at the recursion limit it gives the frame,
    as a Python generator's does."""
    seen = run_json(run_python, textwrap.dedent(TWIN) + textwrap.dedent(FRAME_AT_THE_LIMIT))
    assert seen["native"] == seen["python"] == ["frame", True, [2, 3]]
