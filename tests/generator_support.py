"""Outcomes of generator steps, comparable between a native generator and its Python twin."""

from __future__ import annotations

import inspect


class SubStop(StopIteration):
    pass


def chain(error):
    """An exception with what is chained to it, comparable across two runs."""
    if error is None:
        return None
    return (
        type(error).__name__,
        error.args,
        chain(error.__cause__),
        chain(error.__context__),
        error.__suppress_context__,
    )


def outcome(step, generator):
    try:
        return ("returns", step(generator))
    except BaseException as error:  # noqa: BLE001 - every outcome is compared
        return ("raises", chain(error))


def state(generator):
    """What inspect and the gi_* attributes tell of a generator."""
    return (
        inspect.getgeneratorstate(generator),
        generator.gi_running,
        generator.gi_suspended,
        generator.gi_frame is None,
        generator.gi_yieldfrom,
    )


STEPS = {
    "next": next,
    "send": lambda g: g.send(None),
    "list": list,
    "close": lambda g: g.close(),
    "throw StopIteration": lambda g: g.throw(StopIteration),
    "throw StopIteration()": lambda g: g.throw(StopIteration("made")),
    "throw StopIteration, value": lambda g: g.throw(StopIteration, "value"),
    "throw SubStop": lambda g: g.throw(SubStop),
    "throw GeneratorExit": lambda g: g.throw(GeneratorExit),
    "throw KeyError()": lambda g: g.throw(KeyError("thrown")),
}


def steps_and_states(generator, steps):
    """The generator's state, then each named step of STEPS with its outcome and the state after it."""
    seen = [state(generator)]
    for step in steps:
        seen.append((step, outcome(STEPS[step], generator), state(generator)))
    return seen
