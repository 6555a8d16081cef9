"""User code that recurses through a native entry point ends in RecursionError, and
the process lives on.

Each kind of entry (a method, `__eq__` and `__repr__` reached through a type slot, a
property, a class call, a walk's `next`, `send` and `throw`, a memoized read) is driven
into unbounded recursion by the kind of bug user code has: a field's `__eq__` that
compares the records it sits in, a `__format__` that shows its owner, a setter that
builds another record, an exception whose class throws into another walk or steps one.
Every case runs in a fresh interpreter, so that the first error of a process is the one
met at the limit, at several consecutive recursion limits: the point where the limit is
met moves through every step of a level's C frames. The same user code on the Python
twins of the classes (`tests/runtime/user_change_twins.py`), or on a Python function
doing what the native one does, raises RecursionError at each limit too; the native
modules must not do worse. At a limit the thread's C stack cannot hold (100,000 here),
native calls stop with RecursionError before the stack runs out, where Python code of
the same depth would crash the interpreter; and so they do in threads whose stacks are
far smaller than the main thread's.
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


# Walks stepped while an exception is made: its class is called from inside a generator's
# throw, and while it runs, the interpreter lets calls go past the recursion limit. Each
# chain defines `chain(count)` over `count` walks. A walk of Python code steps on here
# until the process aborts ("Cannot recover from stack overflow") or its stack runs out.
WHILE_MADE = """
    def while_made(start):
        \"\"\"Runs start() from the __init__ of the exception class that a throw makes.\"\"\"
        class Made(Exception):
            def __init__(self):
                start()

        def idle():
            yield

        idle().throw(Made)
"""

CHAINS_WHILE_MADE = {
    # The exception's class throws into the next walk, whose throw makes the next one.
    "throw": """
        def chain(count):
            walks = [M._iter_paginated_response(lambda *, limit, offset: (1, [0])) for _ in range(count)]
            level = [0]

            class Thrown(Exception):
                def __init__(self):
                    level[0] += 1
                    walks[level[0]].throw(Thrown)

            walks[0].throw(Thrown)
    """,
    # Each page asks the next walk for its first item.
    "next": """
        def chain(count):
            def page(*, limit, offset, i):
                return 1, [next(walks[i + 1])]

            walks = [M._iter_paginated_response(page, i=i) for i in range(count)]
            while_made(lambda: next(walks[0]))
    """,
    "send": """
        def chain(count):
            def page(*, limit, offset, i):
                return 1, [walks[i + 1].send(None)]

            walks = [M._iter_paginated_response(page, i=i) for i in range(count)]
            while_made(lambda: walks[0].send(None))
    """,
}

RECURSE_THROUGH_CHAIN = """
    def recurse():
        chain(100_010)
"""


@pytest.mark.parametrize(
    "stack, limit",
    [(0, limit) for limit in LIMITS]
    + [(stack, limit) for stack in (256 * 1024, 1024 * 1024) for limit in (1000, 10_000)],
)
@pytest.mark.parametrize("chain", CHAINS_WHILE_MADE)
def test_recursion_through_walks_while_an_exception_is_made_raises_recursion_error(run_python, chain, stack, limit):
    """A walk's step is a native entry refused past the limit even while an exception
    is being made; a walk's throw is checked before it makes the exception."""
    case = "\n".join(textwrap.dedent(part) for part in (WHILE_MADE, CHAINS_WHILE_MADE[chain], RECURSE_THROUGH_CHAIN))
    assert outcome(run_python, NATIVE, case, limit, stack) == "RecursionError"


# Run after NATIVE and the throw chain: plain recursion measured before and after throw
# chains, each refused past the limit while the exception of its last throw is being made.
REFUSED_WHILE_MADE = """
    import json, sys

    before = depth()
    ended = set()
    for _ in range(50):
        try:
            chain(sys.getrecursionlimit() + 100)
        except RecursionError:
            ended.add("RecursionError")
        else:
            ended.add("returned")
    print(json.dumps({"ended": sorted(ended), "levels lost": before - depth()}))
"""


def test_entries_refused_while_an_exception_is_made_leave_the_recursion_depth_as_it_was(run_python):
    """An entry refused past the limit while an exception is being made was never
    counted: fifty such refusals leave plain recursion as deep as before."""
    code = "\n".join(textwrap.dedent(part) for part in (NATIVE, CHAINS_WHILE_MADE["throw"], DEPTH, REFUSED_WHILE_MADE))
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


# Run after TWIN, with `make` the walk to step: ours or the Python generator of TWIN.
# The step is taken in the frame that met the limit, with no Python call in between, by
# a call the interpreter has already specialised, as it has in a loop that runs often:
# there `next(walk)` and `walk.throw(thrown)` reach the step without the interpreter's
# own check, while `walk.send(None)` and `walk.close()` keep it.
AT_THE_LIMIT = """
    import json

    def page(*, limit, offset):
        return 3, [1, 2, 3][offset:offset + limit]

    thrown = ValueError("thrown")

    def at_the_limit(walk, step, warm_up=False):
        \"\"\"Takes `step` of `walk` where a Python call meets the recursion limit, or at
        once on a warm-up, and gives what it returned or raised.\"\"\"
        if not warm_up:
            try:
                return at_the_limit(walk, step)
            except RecursionError:
                pass
        try:
            if step == "next":
                return next(walk)
            if step == "send":
                return walk.send(None)
            if step == "throw":
                return walk.throw(thrown)
            return walk.close()
        except BaseException as error:
            return error

    seen = {}
    for step in ["next", "send", "throw", "close"]:
        for _ in range(10):
            spare = make(page)
            next(spare)
            at_the_limit(spare, step, warm_up=True)
        walk = make(page)
        next(walk)
        result = at_the_limit(walk, step)
        seen[step] = [type(result).__name__ if isinstance(result, BaseException) else result, list(walk)]
    print(json.dumps(seen))
"""

# What each step at the limit gives, and the items left in the walk. A Python
# generator's frame fails as it starts, which ends the generator; our walk refuses the
# step before it runs anything and keeps its place.
STEPS_AT_THE_LIMIT = {
    "native": {step: ["RecursionError", [2, 3]] for step in ["next", "send", "throw", "close"]},
    "python": {
        "next": ["RecursionError", []],
        "send": ["RecursionError", [2, 3]],
        "throw": ["RecursionError", []],
        "close": ["RecursionError", [2, 3]],
    },
}


@pytest.mark.parametrize("kind", STEPS_AT_THE_LIMIT)
def test_each_step_of_a_walk_is_refused_at_the_limit_and_the_walk_keeps_its_place(run_python, kind):
    """At the recursion limit, each step of a walk (next, send, throw, close) taken
    right there is refused with RecursionError, and the walk is left as it was. A
    Python generator's next and throw are not refused at the call: its frame fails as
    it starts, which ends the generator and loses the rest."""
    make = "cloudlink._iter_paginated_response" if kind == "native" else "M._iter_paginated_response"
    setup = textwrap.dedent(TWIN) + f"import zervan.cloudlink as cloudlink\nmake = {make}\n"
    assert run_json(run_python, setup + textwrap.dedent(AT_THE_LIMIT)) == STEPS_AT_THE_LIMIT[kind]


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
