"""The runtime's attribute and global reads remember where they found a name; each
case makes the same reads through the interpreter and through the runtime, around
changes made after the first reads, and compares what they gave."""

import builtins
import types

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)

def result(function):
    try:
        return function()
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        return (type(exc), str(exc))


# --- obj.name --------------------------------------------------------------------------


def outcome(read, obj, name):
    try:
        return ("read", read(obj, name))
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        return (type(exc), str(exc))


class NonData:
    def __get__(self, obj, cls=None):
        return "from the descriptor"


class Data(NonData):
    def __set__(self, obj, value):
        raise AttributeError("read only")


def plain():
    class Plain:
        pass

    return Plain


def with_getattr():
    class WithGetattr:
        def __getattr__(self, name):
            return ("missing", name)

    return WithGetattr


def with_getattribute():
    class WithGetattribute:
        def __getattribute__(self, name):
            return ("always", name)

    return WithGetattribute


def with_property():
    class WithProperty:
        @property
        def a(self):
            return "property"

    return WithProperty


def with_descriptors():
    class WithDescriptors:
        a = Data()
        b = NonData()
        c = "class value"

    return WithDescriptors


def with_slots():
    class Slotted:
        __slots__ = ("a", "b")

    return Slotted


def inheriting(factory):
    return lambda: type("Child", (factory(),), {})


def store_all(obj, values):
    for name, value in values.items():
        try:
            object.__setattr__(obj, name, value)
        except AttributeError:
            obj.__dict__[name] = value


SHARED = object()
# Values that are the same object under two names, and a name set on the instance only.
VALUES = {"a": SHARED, "b": SHARED, "c": None, "d": None, "e": 5}
NAMES = ["a", "b", "c", "d", "e", "missing"]

CLASSES = {
    "plain class": plain,
    "__getattr__": with_getattr,
    "__getattribute__": with_getattribute,
    "property": with_property,
    "data, non-data descriptor, class value": with_descriptors,
    "descriptors of a base": inheriting(with_descriptors),
    "__slots__": with_slots,
    "__getattr__ of a base": inheriting(with_getattr),
}


def reads(read, factory, before=None):
    cls = factory()
    results = []
    for _ in range(2):  # the second instance takes what the first taught
        obj = cls.__new__(cls)
        if hasattr(obj, "__dict__") or hasattr(cls, "__slots__"):
            store_all(obj, {k: v for k, v in VALUES.items() if not hasattr(cls, "__slots__") or k in cls.__slots__})
        if before is not None:
            before(obj)
        results.append([outcome(read, obj, name) for name in NAMES for _ in range(3)])
    return results


@pytest.mark.parametrize("factory", CLASSES.values(), ids=CLASSES.keys())
def test_same_as_getattr(factory):
    assert reads(probe.get_attr, factory) == reads(getattr, factory)


BEFORE = {
    "dict made": lambda obj: obj.__dict__,
    "attribute deleted": lambda obj: delattr(obj, "e"),
    "attribute replaced": lambda obj: setattr(obj, "e", "other"),
}


@pytest.mark.parametrize("before", BEFORE.values(), ids=BEFORE.keys())
def test_instance_changed(before):
    assert reads(probe.get_attr, plain, before) == reads(getattr, plain, before)


CHANGES = {
    "property added": lambda cls: setattr(cls, "e", property(lambda self: "property")),
    "data descriptor added to the base": lambda cls: setattr(cls.__mro__[1], "e", Data()),
    "non-data descriptor added": lambda cls: setattr(cls, "e", NonData()),
    "class value added": lambda cls: setattr(cls, "e", "class value"),
    "__getattribute__ added": lambda cls: setattr(cls, "__getattribute__", lambda self, name: ("via", name)),
    "__getattr__ added": lambda cls: setattr(cls, "__getattr__", lambda self, name: ("missing", name)),
}


@pytest.mark.parametrize("change", CHANGES.values(), ids=CHANGES.keys())
def test_class_changed_after_first_use(change):
    def scenario(read, store):
        class Child(plain()):
            pass

        warm = Child.__new__(Child)
        store(warm, "e", 1)
        before = [outcome(read, warm, name) for name in ("e", "e", "f")]
        change(Child)
        later = Child.__new__(Child)
        stored = result(lambda: store(later, "e", 2))
        return before, stored, [outcome(read, obj, name) for obj in (warm, later) for name in ("e", "f")]

    assert scenario(probe.get_attr, probe.set_attr) == scenario(getattr, setattr)


def test_class_of_the_instance_changed():
    def scenario(read):
        first, second = plain(), with_getattr()
        obj = first.__new__(first)
        obj.e = 1
        results = [outcome(read, obj, "e") for _ in range(2)]
        del obj.e
        obj.__class__ = second
        return results, outcome(read, obj, "e")

    assert scenario(probe.get_attr) == scenario(getattr)


@pytest.mark.parametrize("obj", [object(), 1, "text", len, probe], ids=["object", "int", "str", "builtin", "module"])
def test_objects_without_instance_values(obj):
    for name in ("__class__", "missing", "__name__"):
        assert outcome(probe.get_attr, obj, name) == outcome(getattr, obj, name)


# --- globals -----------------------------------------------------------------------------


@pytest.fixture
def clean_target(monkeypatch):
    """No `lookup_target` anywhere, and the module's own builtins put back after."""
    monkeypatch.delattr(probe, "lookup_target", raising=False)
    monkeypatch.delattr(builtins, "lookup_target", raising=False)
    monkeypatch.setitem(vars(probe), "__builtins__", vars(probe)["__builtins__"])
    return monkeypatch


def read_global():
    return result(probe.lookup_global)


def test_global_read_again_after_each_change(clean_target):
    steps = [
        (lambda: None, (NameError, "name 'lookup_target' is not defined")),
        (lambda: clean_target.setattr(builtins, "lookup_target", "builtin", raising=False), "builtin"),
        (lambda: clean_target.setattr(builtins, "lookup_target", "builtin again"), "builtin again"),
        (lambda: clean_target.setattr(probe, "lookup_target", "module", raising=False), "module"),
        (lambda: clean_target.setattr(probe, "lookup_target", "module again"), "module again"),
        (lambda: clean_target.delattr(probe, "lookup_target"), "builtin again"),
        (lambda: clean_target.delattr(builtins, "lookup_target"), (NameError, "name 'lookup_target' is not defined")),
    ]
    for change, expected in steps:
        change()
        assert [read_global() for _ in range(3)] == [expected] * 3


REPLACED_BUILTINS = {
    "a dict": lambda: {"lookup_target": "own dict"},
    "not a mapping": lambda: types.SimpleNamespace(lookup_target="not a mapping"),
    "a module": lambda: type(builtins)("own", None),
}


def _read():
    return lookup_target  # noqa: F821 - a global of whichever namespace the function gets


def python_reader():
    """A Python function of the probe's namespace that reads `lookup_target`, made now:
    it keeps the builtins the namespace names at this moment."""
    return types.FunctionType(_read.__code__, vars(probe))


@pytest.mark.parametrize("make", REPLACED_BUILTINS.values(), ids=REPLACED_BUILTINS.keys())
def test_each_function_keeps_the_builtins_it_was_made_with(clean_target, make):
    clean_target.setattr(builtins, "lookup_target", "builtin", raising=False)
    made_before = {"native": probe.global_reader(), "python": python_reader()}
    assert [result(made_before["native"]) for _ in range(2)] == ["builtin"] * 2
    replacement = make()
    vars(probe)["__builtins__"] = replacement
    made_after = {"native": probe.global_reader(), "python": python_reader()}

    def check(before):
        for _ in range(2):
            assert {kind: result(f) for kind, f in made_before.items()} == {"native": before, "python": before}
            python_after = result(made_after["python"])
            assert result(made_after["native"]) == python_after

    check("builtin")
    assert result(made_after["python"]) != "builtin"
    clean_target.setattr(builtins, "lookup_target", "builtin again")
    check("builtin again")
    if isinstance(replacement, dict):
        replacement["lookup_target"] = "changed"
        check("builtin again")
        assert result(made_after["native"]) == "changed"
