"""Guards of the runtime that no other test holds in place: each test below fails when
the guard it names is taken away.

Most of them reach freed memory or the end of an array once the guard is gone, so they
run in a fresh interpreter: a crash there fails the test and leaves the suite running.
The sanitizer pass stops the child at the first access of that kind made by the
modules' own code; each docstring says what either pass shows without the guard.
"""

import builtins
import json
import os
import types
import weakref

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)
import zervan.cloudlink as cloudlink

# The sanitizer pass of .ci/run sends every object through malloc and preloads ASan.
SANITIZED = os.environ.get("PYTHONMALLOC") == "malloc" or "asan" in os.environ.get("LD_PRELOAD", "")


def run_json(run_python, code):
    """What the snippet printed last, as JSON; the child must end cleanly (a crash
    after the print shows with what was printed)."""
    result = run_python(code)
    assert result.returncode == 0, f"exit status {result.returncode}\n{result.stdout}{result.stderr}"
    return json.loads(result.stdout.strip().splitlines()[-1])


def test_function_is_held_while_its_body_runs(run_python):
    """run_body holds the function for the call.

    The interpreter calls a descriptor's __get__ with a reference it only borrows from
    the class. Here __get__ is a memoized wrapper (a native function with captures), and
    the key function it calls deletes it from the class: the wrapper is then held by the
    call alone, and so is the method it captured, which it calls after the key. Without
    the hold the wrapper and its captures are freed under the body, and the method is
    called after its finaliser ran, on freed memory: the child crashes in both passes.
    """
    log = run_json(
        run_python,
        """
        import json, weakref
        from zervan import cloudlink

        log = []

        class Method:
            __name__ = "_request_thing"

            def __call__(self, *args):
                log.append("method called")
                return "answer"

        def serialize(fun, args, kwargs):
            log.append("key asked")
            del Descriptor.__get__  # the class held the only other reference
            raise TypeError("no key")  # so the wrapper calls the method itself

        class Descriptor:
            pass

        method = Method()
        weakref.finalize(method, log.append, "method released")
        Descriptor.__get__ = cloudlink._memoize(method)
        del method

        class Owner:
            attr = Descriptor()

        cloudlink._serialize_target = serialize
        log.append(Owner().attr)
        print(json.dumps(log))
        """,
    )
    assert log == ["key asked", "method called", "method released", "answer"]


RECURSION = """
    import json, sys
    import zervan._runtime_probe as probe

    class Native:
        # read() is a native body that calls self.callback() first.
        read = probe.call_then_read

        def __init__(self):
            self.depth = 0

        def callback(self):
            self.depth += 1
            self.read()

    class Python(Native):
        def read(self):
            self.callback()

    outcomes = {}
    for cls in (Native, Python):
        node = cls()
        sys.setrecursionlimit(LIMIT)
        try:
            node.read()
        except Exception as exc:
            outcomes[cls.__name__] = [type(exc).__name__, node.depth]
        finally:
            sys.setrecursionlimit(1000)
    print(json.dumps(outcomes))
"""


@pytest.mark.parametrize("limit", [100, 1000])
def test_recursion_through_a_native_method_stops_at_the_limit(run_python, limit):
    """A native function's call counts against the recursion limit (Py_EnterRecursiveCall).

    A native method and a Python function that call each other end in RecursionError no
    deeper than the same pair written in Python. Without the count each native call is
    free, and the recursion goes about twice as deep before the limit stops it.
    """
    outcomes = run_json(run_python, RECURSION.replace("LIMIT", str(limit)))
    assert outcomes["Native"][0] == outcomes["Python"][0] == "RecursionError"
    assert 0 < outcomes["Native"][1] <= outcomes["Python"][1]


GENERATORS = {
    "probe generator": "probe.generator_calling(step)",
    "cloudlink walk": "cloudlink._iter_paginated_response(lambda *, limit, offset, step=step: (1, [step()]))",
}


@pytest.mark.parametrize("make", GENERATORS.values(), ids=GENERATORS.keys())
def test_generator_is_held_while_its_body_runs(run_python, make):
    """generator_next holds the generator while its body runs.

    itertools.chain calls next on the iterator it holds without a reference of its own,
    and __setstate__ replaces that iterator: code the body runs drops the last reference
    to the generator. With the hold the generator ends when next returns and releases
    its state then. Without it the generator is freed while its body runs, the body's
    state is never released, and next writes into the freed generator (the sanitizer
    pass reports the write).
    """
    log = run_json(
        run_python,
        f"""
        import itertools, json, weakref
        import zervan._runtime_probe as probe
        from zervan import cloudlink

        log = []
        chain = itertools.chain()

        class Step:
            def __call__(self):
                log.append("body runs")
                chain.__setstate__((iter(()),))  # the chain held the only reference
                return "item"

        step = Step()
        weakref.finalize(step, log.append, "state released")
        chain.__setstate__((iter(()), {make}))
        del step
        log.append(next(chain))
        print(json.dumps(log))
        """,
    )
    assert log == ["body runs", "state released", "item"]


def test_with_holds_the_enter_descriptor_across_its_get(run_python):
    """lookup_special holds the descriptor it found across the descriptor's __get__.

    The interpreter looks __get__ up on the descriptor's class before calling it; a key
    of that class's dict that the lookup compares with deletes the descriptor from the
    class it was found in. With the hold the descriptor lives until its __get__ has
    returned. Without it the descriptor is freed before __get__ runs, and __get__ is
    called on freed memory: the child crashes in both passes (the interpreter's own
    code makes the access, so the sanitizer shows the crash, not a use after free).
    """
    log = run_json(
        run_python,
        """
        import json
        import zervan._runtime_probe as probe

        log = []
        armed = []

        class Collides:
            # Compared with "__get__" when the lookup searches the class dict.
            def __hash__(self):
                return hash("__get__")

            def __eq__(self, other):
                if armed:
                    armed.clear()
                    log.append("lookup of __get__")
                    del Owner.__enter__  # the class held the only other reference
                return False

        def get(self, obj, cls):
            log.append("__get__")
            return lambda: log.append("__enter__") or "entered"

        def released(self):
            log.append("descriptor released")

        # The colliding key goes in first, so the lookup meets it before __get__.
        Descriptor = type("Descriptor", (), {Collides(): None, "__get__": get, "__del__": released})

        class Owner:
            __enter__ = Descriptor()

            def __exit__(self, *exc):
                log.append("__exit__")

        Descriptor.touched = True  # a new class version: __get__ is searched for again
        armed.append(True)
        log.append(probe.with_block(Owner(), lambda: log.append("body") or "result"))
        print(json.dumps(log))
        """,
    )
    assert log == ["lookup of __get__", "__get__", "descriptor released", "__enter__", "body", "__exit__", "result"]


class Collides:
    """A builtins key that a lookup of `lookup_target` compares with before it finds
    the name, and whose comparison gives the module that name once armed."""

    armed = False

    def __hash__(self):
        return hash("lookup_target")

    def __eq__(self, other):
        if Collides.armed:
            Collides.armed = False
            vars(probe)["lookup_target"] = "module"
        return False


def _read():
    return lookup_target  # noqa: F821 - a global of whichever namespace the function gets


@pytest.fixture
def readers(monkeypatch):
    """A native and a Python reader of `lookup_target` in the probe's namespace, both
    made with builtins whose lookup of that name adds it to the namespace."""
    # Set first, so that the value the comparison gives the module goes again after.
    monkeypatch.setattr(probe, "lookup_target", None, raising=False)
    monkeypatch.delattr(probe, "lookup_target")
    monkeypatch.delattr(builtins, "lookup_target", raising=False)
    monkeypatch.setitem(vars(probe), "__builtins__", {Collides(): None, "lookup_target": "builtin"})
    return {"native": probe.global_reader(), "python": types.FunctionType(_read.__code__, vars(probe))}


@pytest.mark.parametrize("kind", ["native", "python"])
def test_builtin_read_that_changed_the_namespace_is_not_kept(readers, kind):
    """lookup_global keeps a builtin it read only when the namespace kept its version
    through the builtins lookup.

    The lookup compares the name with a key of the builtins, and that comparison adds the
    name to the module. The first read still gives the builtin, as in the interpreter;
    every later read must find the module's own value. Without the re-check the builtin
    is kept with the namespace's new version and read again and again.
    """
    reader = readers[kind]
    Collides.armed = True
    assert [reader() for _ in range(3)] == ["builtin", "module", "module"]


NINE_PARAMETERS = """
    import json
    import zervan._runtime_probe as probe

    f = probe.function_from_signature("(a, b, c, d, e, f, g, h, i)")
    values = [str(n) * 3 for n in range(9)]
    calls = [
        f(*values),
        f(**dict(zip("abcdefghi", values))),
        f(*values[:4], **dict(zip("efghi", values[4:]))),
    ]
    print(json.dumps({"calls": calls, "values": values}))
"""


def test_nine_parameters_are_bound_past_the_room_for_eight(run_python):
    """A call keeps up to eight arguments in room of its own and takes more from the
    heap: both the positional fast path (`count <= kHeld`) and Slots (`count <=
    std::size(inline_)`) stop at eight.

    A function of nine parameters, called positionally, by keyword and both ways, gets
    the nine values. A fast path that admits nine writes past its array of eight: the
    sanitizer pass stops at the write (index 8 out of bounds), the regular pass crashes
    or not depending on what the compiler put after the array. Slots that keep nine
    inline write the ninth over their own pointer to the room, and the child crashes in
    both passes.
    """
    result = run_json(run_python, NINE_PARAMETERS)
    assert result["calls"] == [result["values"]] * 3


class SubTypeError(TypeError):
    pass


class Client:
    """The client a memoized method is called on."""


# Errors set in raw form, as C code may set them: the class set is a base of the
# instance's class. The memo's `except TypeError` takes the first two and lets the last
# one through.
RAW_ERRORS = {
    "Exception with a TypeError": (Exception, TypeError("no key"), True),
    "BaseException with a TypeError subclass": (BaseException, SubTypeError("no key"), True),
    "Exception with a ValueError": (Exception, ValueError("no key"), False),
}


@pytest.mark.parametrize(("raw_type", "value", "handled"), RAW_ERRORS.values(), ids=RAW_ERRORS.keys())
def test_except_clause_normalises_an_error_set_in_raw_form(monkeypatch, raw_type, value, handled):
    """PythonError::matches normalises the exception before it tests it, as the
    interpreter does when it enters an `except` clause.

    C code may set an error in raw form: the class Exception, say, with a TypeError
    instance as its value. The memo's key fallback is `except TypeError:` around the key
    function, and the method is then called uncached, once per call. Without the
    normalisation the clause tests the class as set, Exception, against TypeError: the
    error escapes, and the memoized call raises the TypeError without calling the
    method.
    """
    calls = []

    def method(client, *args):
        calls.append(args)
        return "answer"

    monkeypatch.setattr(cloudlink, "_serialize_target", lambda fun, args, kwargs: probe.raise_raw(raw_type, value))
    memoized = cloudlink._memoize(method)
    if handled:
        assert [memoized(Client(), 1), memoized(Client(), 2)] == ["answer", "answer"]
        assert calls == [(1,), (2,)]
    else:
        with pytest.raises(ValueError) as info:
            memoized(Client(), 1)
        assert info.value is value
        assert calls == []


def test_cpp_bad_alloc_becomes_memory_error():
    """translate_current_exception reports a std::bad_alloc thrown by a body as
    MemoryError, the interpreter's error for an allocation that failed.

    Without that branch bad_alloc is taken as any other std::exception, and the caller
    gets SystemError("std::bad_alloc").
    """
    with pytest.raises(MemoryError) as info:
        probe.throw_bad_alloc()
    assert type(info.value) is MemoryError


# The head of a snippet that makes allocations fail: attempt(call, start) runs `call`
# with only the allocation numbered `start` failing, and describes what it gave.
ONE_ALLOCATION_FAILS = """
    import gc, json
    import _testcapi
    import zervan._runtime_probe as probe

    def attempt(call, start, describe=lambda error: type(error).__name__):
        # Only the allocation numbered `start` from here on fails, and the hooks are
        # gone before anything else is done.
        _testcapi.set_nomemory(start, start + 1)
        try:
            call()
        except BaseException as error:
            _testcapi.remove_mem_hooks()
            return describe(error)
        _testcapi.remove_mem_hooks()
        return "returned"

    gc.disable()  # no collection runs while allocations fail
"""

LIST_WITHOUT_MEMORY = ONE_ALLOCATION_FAILS + """
    new_list = lambda: probe.new_list(3)
    new_list()
    with_message = lambda error: f"{type(error).__name__}: {error}"
    print(json.dumps(sorted({attempt(new_list, start, with_message) for start in range(4)})))
"""


def test_failed_pybind11_allocation_raises_the_memory_error_it_set(run_python):
    """translate_current_exception keeps the error that is already set when a C++
    exception comes with it: pybind11's constructors (py::list(n) here) throw a
    std::runtime_error after a failed allocation, with the interpreter's MemoryError
    still set.

    Without that, the MemoryError is replaced by SystemError("Could not allocate list
    object!").
    """
    assert run_json(run_python, LIST_WITHOUT_MEMORY) == ["MemoryError: ", "returned"]


class Marker:
    """An object that only a generator's frame holds."""


# How a generator ends after its first item: the second item the body is given (an
# exception is raised), the step that ends it, and what that step raises.
FINISHES = {
    "body returns": (None, next, StopIteration),
    "body raises": (LookupError("second"), next, LookupError),
    "close": ("unused", lambda generator: generator.close(), None),
    "throw": ("unused", lambda generator: generator.throw(KeyError("thrown")), KeyError),
}


@pytest.mark.parametrize(("second", "finish", "raises"), FINISHES.values(), ids=FINISHES.keys())
def test_finished_generator_releases_its_frame(second, finish, raises):
    """finish releases the frame: once a generator has ended, what its frame holds goes,
    though the generator lives on.

    The body reads gi_frame while it runs and stores an object in the frame's locals.
    Without the release the finished generator keeps the frame, and with it the object,
    for as long as the generator lives; gi_frame reads None either way.
    """
    generator = None
    released = []

    def body():
        if released:
            if isinstance(second, BaseException):
                raise second
            return second
        marker = Marker()
        released.append(weakref.ref(marker))
        generator.gi_frame.f_locals["marker"] = marker
        return "item"

    generator = probe.generator_calling(body)
    assert next(generator) == "item"
    assert released[0]() is not None
    if raises is None:
        finish(generator)
    else:
        with pytest.raises(raises):
            finish(generator)
    assert released[0]() is None
    assert generator.gi_frame is None


FINITE_RECURSION = """
    import json, sys, threading
    import zervan._runtime_probe as probe

    class Node:
        # read() is a native body that calls self.callback() first.
        read = probe.call_then_read
        value = None

        def __init__(self):
            self.depth = 0

        def callback(self):
            if self.depth < DEPTH:
                self.depth += 1
                self.read()

    def recurse():
        node = Node()
        try:
            node.read()
        except RecursionError:
            outcomes.append(["RecursionError", node.depth])
        else:
            outcomes.append(["returned", node.depth])

    outcomes = []
    if STACK_SIZE:
        threading.stack_size(STACK_SIZE)
        thread = threading.Thread(target=recurse)
        thread.start()
        thread.join()
    else:
        recurse()
    print(json.dumps([sys.getrecursionlimit(), outcomes]))
"""

# Levels of native recursion, each a native method and the Python method it calls: two
# calls against the limit of 1000. A level takes about 1.4 KiB of C stack on the
# regular build and 4.5 KiB on the sanitizer build. The floor leaves 192 KiB of a
# 256 KiB thread for calls (as measured, 137 levels, or 42 under the sanitizer) and
# 768 KiB of a 1 MiB thread (561 levels, or 174). A floor measured from the top of
# the stack leaves 64 KiB and 256 KiB (43 and 184 levels on the regular build, and 186
# in the main thread).
RECURSION_DEPTHS = {
    "main thread": (0, 300),
    "1 MiB thread": (1024 * 1024, 100 if SANITIZED else 300),
    "256 KiB thread": (256 * 1024, 20 if SANITIZED else 80),
}


@pytest.mark.parametrize(("stack_size", "depth"), RECURSION_DEPTHS.values(), ids=RECURSION_DEPTHS.keys())
def test_stack_floor_lets_finite_native_recursion_through(run_python, stack_size, depth):
    """find_stack_floor puts the floor near the low end of the thread's stack, the end
    the stack grows towards, a quarter of a small stack (at most 256 KiB) above it.

    A finite recursion through a native method, a few hundred levels deep in the main
    thread and as deep as a small thread's stack holds, returns at the default
    recursion limit. A floor measured from the top of the stack leaves a native call
    only the top 256 KiB (a quarter of a small stack): the recursion ends in
    RecursionError at under 190 levels in the main thread and a 1 MiB thread, and at
    about 43 in a 256 KiB thread.
    """
    code = FINITE_RECURSION.replace("STACK_SIZE", str(stack_size)).replace("DEPTH", str(depth))
    assert run_json(run_python, code) == [1000, [["returned", depth]]]


NINE_PARAMETERS_WITHOUT_MEMORY = ONE_ALLOCATION_FAILS + """
    f = probe.function_from_signature("(a, b, c, d, e, f, g, h, i)")
    values = tuple(str(n) * 3 for n in range(9))
    head, keywords, tail = values[:4], dict(zip("abcdefghi", values)), dict(zip("efghi", values[4:]))
    CALLS = {
        "positional": lambda: f(*values),
        "keywords": lambda: f(**keywords),
        "both": lambda: f(*head, **tail),
    }

    outcomes = {}
    for name, call in CALLS.items():
        # The body returns its arguments in a new tuple. A tuple of nine freed by a
        # call before is taken from the interpreter's free list, so the body allocates
        # nothing while allocations fail, and each failure lands in the binding.
        call()
        outcomes[name] = sorted({attempt(call, start) for start in range(12)})
    print(json.dumps({"outcomes": outcomes, "after": f(*values), "values": values}))
"""


def test_failed_heap_room_for_nine_arguments_raises_memory_error(run_python):
    """Slots::allocated refuses the call with MemoryError when the heap room for more
    than eight arguments could not be had.

    A function of nine parameters is called positionally, by keyword and both ways,
    with each of the first allocations made from the call on failing in turn: every
    attempt returns or raises MemoryError, and some raise it. Without the check the
    binder writes the arguments through the null room: the regular pass crashes, the
    sanitizer pass stops at the null reference (UndefinedBehaviorSanitizer).
    """
    result = run_json(run_python, NINE_PARAMETERS_WITHOUT_MEMORY)
    assert result["outcomes"] == dict.fromkeys(["positional", "keywords", "both"], ["MemoryError", "returned"])
    assert result["after"] == result["values"]
