"""The lazy iterator behind generator-style functions."""

import collections.abc
import gc
import re
import weakref

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)


class Feed:
    """A callable returning the given items one per call, then None; counts calls."""

    def __init__(self, *items):
        self.items = list(items)
        self.calls = 0

    def __call__(self):
        self.calls += 1
        return self.items.pop(0) if self.items else None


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
