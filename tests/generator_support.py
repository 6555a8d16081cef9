"""Outcomes of generator steps, comparable between a native generator and its Python twin."""

from __future__ import annotations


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
