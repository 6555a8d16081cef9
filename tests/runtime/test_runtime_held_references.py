"""A native body holds its arguments for the whole call, as a Python frame does.

Some callers pass an object they hold only borrowed: list.__repr__ hands each item
to repr() while the list alone keeps it. User code that runs inside the body (an
argument's __format__, a finaliser, another thread) may then empty the list. Each
case makes a list that alone holds the object, empties it from inside the body, and
compares what repr() of the list shows with what the same class written in Python
shows. Under the sanitizer pass a body that uses a released argument is reported
there and then.
"""

import threading

import pytest
import user_change_twins as twins

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)
from zervan import cloudlink


def clear_now(box):
    box.clear()


def clear_through_a_finaliser(box):
    class Releases:
        def __del__(self):
            box.clear()

    Releases()


def clear_from_another_thread(box):
    thread = threading.Thread(target=box.clear)
    thread.start()
    thread.join()


def clear_from_eq(box):
    class ComparesAndClears:
        def __eq__(self, other):
            box.clear()
            return False

        __hash__ = object.__hash__

    ComparesAndClears() in [object()]


CLEARS = {
    "cleared by the body's own call": clear_now,
    "cleared by a finaliser": clear_through_a_finaliser,
    "cleared from another thread": clear_from_another_thread,
    "cleared from __eq__": clear_from_eq,
}


class Formats:
    """A value whose formatting runs `action` first."""

    def __init__(self, action, text):
        self.action = action
        self.text = text

    def __format__(self, spec):
        self.action()
        return self.text


def app(cls, value):
    return cls(object(), value, "Bridge")


def label(cls, value):
    return cls(object(), value, "Steel", "grade", "1A2B3C")


RECORDS = {
    "App": (app, cloudlink.App, twins.App),
    "Label": (label, cloudlink.Label, twins.Label),
}


def shown(make, cls, clear):
    box = []
    box.append(make(cls, Formats(lambda: clear(box), "7")))
    return repr(box), box


@pytest.mark.parametrize("clear", CLEARS.values(), ids=CLEARS.keys())
@pytest.mark.parametrize("make, native, python", RECORDS.values(), ids=RECORDS.keys())
def test_record_repr_while_its_list_is_emptied(make, native, python, clear):
    assert shown(make, native, clear) == shown(make, python, clear)


class Reads:
    """A class whose __repr__ is a native body: it calls self.callback(), then reads
    self.value and a module global."""

    __repr__ = probe.call_then_read

    def __init__(self, callback):
        self.callback = callback
        self.value = "kept"


class PythonReads(Reads):
    def __repr__(self):
        import sys

        self.callback()
        return (self.value, sys)


@pytest.mark.parametrize("clear", CLEARS.values(), ids=CLEARS.keys())
def test_native_method_holds_self_while_user_code_runs(clear):
    def run(cls):
        box = []
        box.append(cls(lambda: clear(box)))
        try:
            return box[0].__repr__(), list.__repr__(box)
        except TypeError as exc:  # __repr__ returned a tuple, as it does here
            return str(exc)

    assert run(Reads) == run(PythonReads)
    # Called as list.__repr__ calls it, with the item held by the list alone.
    box = []
    box.append(Reads(lambda: clear(box)))
    with pytest.raises(TypeError, match="__repr__ returned non-string"):
        repr(box)
    assert box == []
