"""Every way into native code is checked before it runs anything that can run Python.

`probe.below_stack_floor(f)` runs `f()` with the thread's C stack used down to just
below the point where native entries are refused. The Python code of `f` runs there as
anywhere; each native entry it reaches must be refused with RecursionError before it
has run any code, leaving what it was called on as it was, and without counting
against the recursion limit. Each case runs in a fresh interpreter: it changes the
probe's classes, loads a module for the first time, and without its check it may
not come back from below the floor.
"""

import textwrap

import pytest

from subprocess_support import DEPTH, run_json

import zervan._runtime_probe  # noqa: F401  built with ZERVAN_RUNTIME_PROBE=ON (see README)

HEAD = """
    import importlib.util, inspect, json, sys
    import zervan._runtime_probe as probe
    import zervan.cloudlink as cloudlink

    ran = []  # code of the test's own that ran below the floor

    def page(*, limit, offset):
        return 3, [1, 2, 3][offset:offset + limit]
"""

# What the case sets up, the step run below the floor, and what is read afterwards at
# the top level, with what the read must give; the step must raise RecursionError
# unless `below` says what it gives.
CASES = {
    "function call": dict(
        # A keyword name of a str subclass is compared by its own __eq__ when the
        # arguments are bound: after the check.
        setup="""
            class Name(str):
                def __eq__(self, other):
                    ran.append("Name.__eq__")
                    return str.__eq__(self, other)
                __hash__ = str.__hash__
            keywords = {Name("b"): 2}
        """,
        step="probe.Base.add(1, **keywords)",
        after="probe.Base.add(1, **keywords)",
        then=3,
    ),
    "class call": dict(
        setup="""
            def init(self, value):
                ran.append("__init__")
                self.value = value
            probe.Base.__init__ = init
        """,
        step="probe.Base(1)",
        after="probe.Base(2).value",
        then=2,
    ),
    "class call through type.__call__": dict(
        # A __new__ assigned since the class was made: the interpreter's own call.
        setup="""
            def new(cls, *args):
                ran.append("__new__")
                return object.__new__(cls)
            probe.Base.__new__ = new
        """,
        step="probe.Base(1)",
        after="probe.Base(2).value",
        then=2,
    ),
    "__signature__": dict(
        setup="function = probe.Base.add",
        step="function.__signature__",
        after="str(inspect.signature(function))",
        then="(a: 'int', b: 'int' = 1) -> 'int'",
    ),
    "walk's first step": dict(
        # Refused before it starts: the walk is still just started, and refuses a
        # value sent to it as such.
        setup="""
            walk = cloudlink._iter_paginated_response(page)
            def sent_one(walk):
                try:
                    return repr(walk.send(1))
                except TypeError as error:
                    return f"TypeError: {error}"
        """,
        step="next(walk)",
        after="[inspect.getgeneratorstate(walk), sent_one(walk), list(walk)]",
        then=["GEN_CREATED", "TypeError: can't send non-None value to a just-started generator", [1, 2, 3]],
    ),
    "walk's throw": dict(
        # The thrown exception is made after the check: its class runs no code.
        setup="""
            walk = cloudlink._iter_paginated_response(page)
            next(walk)
            class Thrown(Exception):
                def __init__(self):
                    ran.append("Thrown.__init__")
                    super().__init__()
        """,
        step="walk.throw(Thrown)",
        after="[inspect.getgeneratorstate(walk), list(walk)]",
        then=["GEN_SUSPENDED", [2, 3]],
    ),
    "walk's close": dict(
        setup="""
            walk = cloudlink._iter_paginated_response(page)
            next(walk)
        """,
        step="walk.close()",
        after="[inspect.getgeneratorstate(walk), list(walk)]",
        then=["GEN_SUSPENDED", [2, 3]],
    ),
    "walk's frame": dict(
        # Not a call, so not counted; but the audit event runs the hooks.
        setup="""
            walk = cloudlink._iter_paginated_response(page)
            def hook(event, args):
                if event == "object.__getattr__" and args[1] == "gi_frame":
                    ran.append("audit hook")
            sys.addaudithook(hook)
        """,
        step="walk.gi_frame",
        after="walk.gi_frame.f_code is walk.gi_code",
        then=True,
    ),
    "module top level": dict(
        # Loaded by hand: made at the top, run below the floor. Refused before it
        # counts as loaded, it leaves nothing behind, and a later import runs it.
        setup="""
            spec = importlib.util.find_spec("zervan.external.quaywall")
            module = importlib.util.module_from_spec(spec)
        """,
        step="spec.loader.exec_module(module)",
        after="""[
            spec.name in sys.modules,
            vars(importlib.import_module(spec.name)).get("QuaywallAnalysis") is not None,
            importlib.import_module(spec.name) is module,
        ]""",
        then=[False, True, False],
    ),
    "refused entries": dict(
        # A refused entry was never counted, so it is not left either: the recursion
        # limit is where it was.
        setup="""
            before = depth()
            def refuse_all():
                refused = 0
                for _ in range(300):
                    try:
                        probe.Base.add(1)
                    except RecursionError:
                        refused += 1
                return refused
        """,
        step="refuse_all()",
        below="returned 300",
        after="depth() - before",
        then=0,
    ),
}

RUN = textwrap.dedent("""
    def step():
        return {step}

    try:
        below = f"returned {{probe.below_stack_floor(step)!r}}"
    except RecursionError:
        below = "RecursionError"
    except BaseException as error:
        below = f"{{type(error).__name__}}: {{error}}"
    ran_below = list(ran)
    print(json.dumps({{"below": below, "ran": ran_below, "after": {after}}}))
""")


@pytest.mark.parametrize("case", CASES)
def test_each_native_entry_is_refused_below_the_stack_floor_before_it_runs_anything(run_python, case):
    row = CASES[case]
    run = RUN.format(step=row["step"], after=textwrap.dedent(row["after"]).strip())
    code = "\n".join(textwrap.dedent(part) for part in (HEAD, DEPTH, row["setup"], run))
    seen = run_json(run_python, code)
    assert seen == {"below": row.get("below", "RecursionError"), "ran": [], "after": row["then"]}
