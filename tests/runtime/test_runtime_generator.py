"""The lazy iterator behind generator-style functions."""

import collections.abc
import gc
import inspect
import re
import types
import weakref

import pytest
from generator_support import STEPS, SubStop, outcome, state, steps_and_states

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)


class Feed:
    """A callable returning the given items one per call, then None; counts calls.
    An item that is an exception is raised instead."""

    def __init__(self, *items):
        self.items = list(items)
        self.calls = 0

    def __call__(self):
        self.calls += 1
        item = self.items.pop(0) if self.items else None
        if isinstance(item, BaseException):
            raise item
        return item


def python_calling(f):
    """The body of probe.generator_calling written as a Python generator function."""
    while True:
        item = f()
        if item is None:
            return
        yield item


# Both generator functions, each returning a fresh generator over `f`.
KINDS = {"native": probe.generator_calling, "python": python_calling}


def exhausted(generator, tries=3):
    for _ in range(tries):
        with pytest.raises(StopIteration):
            next(generator)
    return True


def test_nothing_runs_before_the_first_next():
    feed = Feed(1)
    generator = probe.generator_calling(feed)
    assert feed.calls == 0
    assert next(generator) == 1
    assert feed.calls == 1


def test_yields_until_none_then_stops_for_good():
    feed = Feed(1, "two", 0, False)  # falsy items are items; only None ends it
    generator = probe.generator_calling(feed)
    assert list(generator) == [1, "two", 0, False]
    assert exhausted(generator)
    assert feed.calls == 5


def test_an_exception_propagates_and_finishes_it():
    calls = []

    def f():
        calls.append(1)
        if len(calls) == 2:
            raise LookupError("boom")
        return len(calls)

    generator = probe.generator_calling(f)
    assert next(generator) == 1
    with pytest.raises(LookupError, match="boom"):
        next(generator)
    assert exhausted(generator)
    assert len(calls) == 2


def test_stop_iteration_from_the_body_becomes_runtime_error():
    def f():
        raise StopIteration

    generator = probe.generator_calling(f)
    with pytest.raises(RuntimeError, match=r"^generator raised StopIteration$"):
        next(generator)


@pytest.mark.parametrize("started", [False, True])
def test_close_finishes_it(started):
    feed = Feed(1, 2, 3)
    generator = probe.generator_calling(feed)
    if started:
        next(generator)
    assert generator.close() is None
    assert generator.close() is None
    assert exhausted(generator)
    assert feed.calls == int(started)


def test_finishing_releases_the_state():
    feed = Feed()
    ref = weakref.ref(feed)
    generator = probe.generator_calling(feed)
    del feed
    assert exhausted(generator, tries=1)
    assert ref() is None


def test_is_its_own_iterator():
    generator = probe.generator_calling(Feed())
    assert iter(generator) is generator
    assert isinstance(generator, collections.abc.Iterator)


def test_repr():
    generator = probe.generator_calling(Feed())
    assert re.fullmatch(r"<generator object generator_calling at 0x[0-9a-f]+>", repr(generator))


@pytest.mark.parametrize("reenter", [next, lambda generator: generator.close()])
def test_reentrance_is_refused(reenter):
    generator = None

    def f():
        return reenter(generator)

    generator = probe.generator_calling(f)
    with pytest.raises(ValueError, match=r"^generator already executing$"):
        next(generator)
    assert exhausted(generator)


def test_cycle_through_the_state_is_collected():
    class Holder:
        def __call__(self):
            return self

    holder = Holder()
    holder.generator = probe.generator_calling(holder)
    assert next(holder.generator) is holder
    ref = weakref.ref(holder.generator)
    del holder
    gc.collect()
    assert ref() is None


def test_is_a_generator_with_send_and_throw():
    feed = Feed(1, 2, 3)
    generator = probe.generator_calling(feed)
    assert isinstance(generator, collections.abc.Generator)
    with pytest.raises(TypeError, match="can't send non-None value to a just-started generator"):
        generator.send(5)
    assert generator.send(None) == 1
    assert generator.send("ignored") == 2
    error = KeyError("thrown")
    with pytest.raises(KeyError) as info:
        generator.throw(error)
    assert info.value is error
    assert exhausted(generator)
    assert feed.calls == 2


@pytest.mark.parametrize(
    ("args", "expected", "message", "ends"),
    [
        ((ValueError,), ValueError, "", True),
        ((ValueError, "text"), ValueError, "text", True),
        ((ValueError("made"),), ValueError, "made", True),
        ((ValueError("made"), "again"), TypeError, "instance exception may not have a separate value", False),
        ((42,), TypeError, "exceptions must be classes or instances deriving from BaseException, not int", False),
    ],
)
def test_throw_raises_as_a_python_generator_does(args, expected, message, ends):
    def python_generator():
        yield 1

    for generator in (probe.generator_calling(Feed(1)), python_generator()):
        with pytest.raises(expected) as info:
            generator.throw(*args)
        assert str(info.value) == message
        if ends:
            assert exhausted(generator)
        else:
            assert next(generator) == 1


def test_send_after_the_end_raises_stop_iteration():
    generator = probe.generator_calling(Feed())
    assert exhausted(generator)
    with pytest.raises(StopIteration):
        generator.send(None)


# --- the native generator against a Python generator, step by step -------------------


def run_steps(kind, items, steps):
    """Every step's outcome and the generator's state after it."""
    feed = Feed(*items)
    return steps_and_states(KINDS[kind](feed), steps), feed.calls


@pytest.mark.parametrize(
    ("items", "steps"),
    [
        # PEP 479 on throw: into a new, a suspended and a finished generator
        ((1, 2), ["throw StopIteration", "next"]),
        ((1, 2), ["next", "throw StopIteration", "next", "close"]),
        ((1, 2), ["next", "throw StopIteration()"]),
        ((1, 2), ["next", "throw StopIteration, value"]),
        ((1, 2), ["next", "throw SubStop"]),
        ((1, 2), ["list", "throw StopIteration", "throw SubStop"]),
        ((1, 2), ["close", "throw StopIteration()"]),
        ((1, 2), ["next", "next", "next", "throw StopIteration"]),
        # other exceptions thrown in
        ((1, 2), ["throw GeneratorExit", "next"]),
        ((1, 2), ["next", "throw GeneratorExit", "close"]),
        ((1, 2), ["list", "throw GeneratorExit"]),
        ((1, 2), ["next", "throw KeyError()", "next", "throw KeyError()"]),
        # close, next and send through every state
        ((1, 2), ["close", "close", "next", "send"]),
        ((1, 2), ["next", "close", "next"]),
        ((1, 2), ["send", "next", "next", "close", "send"]),
        # errors of the body end it; a StopIteration from it becomes RuntimeError
        ((1, LookupError("boom"), 3), ["next", "next", "next"]),
        ((StopIteration("from f"), 2), ["next", "next", "throw StopIteration"]),
        ((1, SubStop(), 3), ["next", "next", "close"]),
    ],
)
def test_steps_and_states_as_a_python_generator(items, steps):
    assert run_steps("native", items, steps) == run_steps("python", items, steps)


@pytest.mark.parametrize("kind", KINDS)
def test_thrown_stop_iteration_is_the_cause_of_the_runtime_error(kind):
    generator = KINDS[kind](Feed(1, 2))
    next(generator)
    thrown = StopIteration("made")
    with pytest.raises(RuntimeError, match=r"^generator raised StopIteration$") as info:
        generator.throw(thrown)
    assert info.value.__cause__ is thrown
    assert info.value.__context__ is thrown


@pytest.mark.parametrize("kind", KINDS)
def test_a_map_callback_throwing_stop_iteration_does_not_shorten_the_list(kind):
    generator = KINDS[kind](Feed(1, 2))
    with pytest.raises(RuntimeError, match="generator raised StopIteration"):
        list(map(lambda item: generator.throw(StopIteration), [1, 2, 3]))


@pytest.mark.parametrize("thrown", [KeyError, StopIteration])
def test_throw_inside_a_handler_chains_as_a_python_generator(thrown):
    def run(kind):
        generator = KINDS[kind](Feed(1, 2))
        next(generator)
        try:
            raise ValueError("handled")
        except ValueError:
            return outcome(lambda g: g.throw(thrown("thrown")), generator)

    assert run("native") == run("python")


def step_of_the_body(kind, step):
    """What `step` gives when the body runs it on its own generator, and the states seen."""
    seen = []
    generator = None

    def f():
        seen.append(state(generator))
        seen.append(outcome(STEPS[step], generator))
        seen.append(state(generator))
        return "item"

    generator = KINDS[kind](f)
    seen.append(outcome(next, generator))
    seen.append(state(generator))
    return seen


@pytest.mark.parametrize("step", ["next", "send", "close", "throw StopIteration", "throw KeyError()"])
def test_running_generator_as_seen_by_its_body(step):
    seen = step_of_the_body("native", step)
    assert seen[0][0] == inspect.GEN_RUNNING
    assert seen == step_of_the_body("python", step)


@pytest.mark.parametrize("action", ["next", "close", "raise KeyError", "raise StopIteration"])
def test_throw_makes_the_exception_before_looking_at_the_generator(action):
    """throw(cls) instantiates cls first, running its __init__, which may use the generator."""

    def run(kind):
        generator = KINDS[kind](Feed(1, 2, 3))
        next(generator)

        class Thrown(StopIteration):
            def __init__(self):
                if action == "next":
                    next(generator)
                elif action == "close":
                    generator.close()
                elif action == "raise KeyError":
                    raise KeyError("from __init__")
                else:
                    raise StopIteration("from __init__")

        return outcome(lambda g: g.throw(Thrown), generator), state(generator), list(generator)

    assert run("native") == run("python")


# --- names, code and frame ---------------------------------------------------------


@pytest.mark.parametrize("kind", KINDS)
def test_names_come_from_the_function_as_it_is_when_called(kind, monkeypatch):
    function = KINDS[kind]
    names = (function.__name__, function.__qualname__)
    before = function(Feed())
    monkeypatch.setattr(function, "__name__", "renamed")
    monkeypatch.setattr(function, "__qualname__", "Outer.renamed")
    after = function(Feed())
    assert (before.__name__, before.__qualname__) == names
    assert (after.__name__, after.__qualname__) == ("renamed", "Outer.renamed")
    assert re.fullmatch(r"<generator object Outer\.renamed at 0x[0-9a-f]+>", repr(after))
    assert after.gi_code is before.gi_code
    assert after.gi_code.co_name == names[0]


@pytest.mark.parametrize("kind", KINDS)
def test_names_are_writable_strings(kind):
    generator = KINDS[kind](Feed())
    code_name = generator.gi_code.co_name
    generator.__name__ = "n"
    generator.__qualname__ = "q"
    assert (generator.__name__, generator.__qualname__) == ("n", "q")
    assert re.fullmatch(r"<generator object q at 0x[0-9a-f]+>", repr(generator))
    assert generator.gi_code.co_name == code_name
    for name in ("__name__", "__qualname__"):
        for value in (1, None, b"n"):
            with pytest.raises(TypeError, match=rf"^{name} must be set to a string object$"):
                setattr(generator, name, value)
        with pytest.raises(TypeError, match=rf"^{name} must be set to a string object$"):
            delattr(generator, name)
        assert type(generator).__dict__[name].__doc__ == types.GeneratorType.__dict__[name].__doc__
    assert (generator.__name__, generator.__qualname__) == ("n", "q")


@pytest.mark.parametrize("name", ["gi_running", "gi_suspended", "gi_frame", "gi_code", "gi_yieldfrom"])
def test_generator_attributes_are_read_only_as_in_python(name):
    def refusal(generator):
        with pytest.raises(AttributeError) as info:
            setattr(generator, name, None)
        return str(info.value)

    assert refusal(probe.generator_calling(Feed())) == refusal(python_calling(Feed()))
    native_type, python_type = type(probe.generator_calling(Feed())), types.GeneratorType
    assert native_type.__dict__[name].__doc__ == python_type.__dict__[name].__doc__


def test_code_is_named_after_the_function_and_made_once():
    first, second = probe.generator_calling(Feed()), probe.generator_calling(Feed())
    code = first.gi_code
    assert isinstance(code, types.CodeType)
    assert (code.co_name, code.co_qualname) == ("generator_calling", "generator_calling")
    assert code.co_filename == probe.__file__
    assert code.co_flags & inspect.CO_GENERATOR
    assert second.gi_code is code
    first.close()
    assert first.gi_code is code


@pytest.mark.parametrize("kind", KINDS)
def test_frame_until_the_generator_finishes(kind):
    generator = KINDS[kind](Feed(1, 2))
    frame = generator.gi_frame
    assert frame is generator.gi_frame
    assert frame.f_code is generator.gi_code
    assert frame.f_globals is vars(inspect.getmodule(KINDS[kind]))
    assert isinstance(frame.f_lineno, int)
    assert inspect.getframeinfo(frame).function == generator.gi_code.co_name
    assert next(generator) == 1
    assert generator.gi_frame is frame
    assert list(generator) == [2]
    assert generator.gi_frame is None


def test_frame_first_read_while_running_is_kept():
    frames = []
    generator = None

    def f():
        frames.append(generator.gi_frame)
        return "item"

    generator = probe.generator_calling(f)
    next(generator)
    assert generator.gi_frame is frames[0] is not None
    generator.close()
    assert generator.gi_frame is None


def test_cycle_through_the_frame_is_collected():
    generator = probe.generator_calling(Feed(1))
    generator.gi_frame.f_locals["generator"] = generator
    ref = weakref.ref(generator)
    del generator
    gc.collect()
    assert ref() is None


def test_reading_code_and_frame_is_audited_as_in_python(run_python):
    result = run_python(
        """
        import sys
        import zervan._runtime_probe as probe

        def python_calling(f):
            yield f()

        seen = []
        sys.addaudithook(lambda event, args: event == "object.__getattr__" and seen.append(args[1]))
        for generator in (probe.generator_calling(list), python_calling(list)):
            generator.gi_code, generator.gi_frame, generator.gi_running, generator.__name__
            print(seen)
            seen.clear()
        """
    )
    assert result.returncode == 0, result.stderr
    native, python = result.stdout.splitlines()
    assert native == python == "['gi_code', 'gi_frame']"
