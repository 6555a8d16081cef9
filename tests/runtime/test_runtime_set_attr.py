"""The runtime's one way to set an attribute behaves as setattr on every kind of class:
each case runs the same stores once through setattr and once through the runtime,
on fresh classes, and compares what happened."""

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)


def outcome(store, obj, name, value):
    try:
        store(obj, name, value)
        return "stored"
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        return (type(exc), str(exc))


def state(obj):
    """What a store can change: the instance's attributes in order, and its log."""
    attributes = list(vars(obj).items()) if hasattr(obj, "__dict__") else None
    slots = {name: getattr(obj, name, "<unset>") for name in getattr(type(obj), "__slots__", ())}
    return attributes, slots, list(getattr(type(obj), "log", []))


class Logged:
    """A data descriptor that records its calls."""

    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, obj, cls=None):
        return self if obj is None else obj.__dict__.get("_" + self.name)

    def __set__(self, obj, value):
        type(obj).log.append(("set", self.name, value))
        obj.__dict__["_" + self.name] = value


class NonData:
    """A descriptor with __get__ only: an instance attribute hides it."""

    def __get__(self, obj, cls=None):
        return "from the class"


def plain():
    class Plain:
        log = []

        def __init__(self):
            self.a = 1

    return Plain


def with_setattr():
    class WithSetattr:
        log = []

        def __setattr__(self, name, value):
            type(self).log.append((name, value))
            super().__setattr__(name, value * 2)

    return WithSetattr


def inheriting_setattr():
    class Child(with_setattr()):
        pass

    return Child


def with_slots():
    class Slotted:
        __slots__ = ("a", "b")

    return Slotted


def with_property():
    class WithProperty:
        log = []

        @property
        def a(self):
            return "read"

        @a.setter
        def a(self, value):
            type(self).log.append(("a", value))

        @property
        def b(self):
            return "read only"

    return WithProperty


def with_descriptors():
    class WithDescriptors:
        log = []
        a = Logged()
        b = NonData()
        c = "class value"

    return WithDescriptors


def inheriting_descriptors():
    class Child(with_descriptors()):
        pass

    return Child


def frozen():
    class Frozen:
        def __setattr__(self, name, value):
            raise AttributeError(f"cannot set {name!r}")

    return Frozen


# Each case: a class factory, and the (name, value) stores made on one fresh instance.
STORES = [
    ("b", 2), ("a", 3), ("c", 4), ("b", 5), ("a", None),
]
MANY = [(f"x{i}", i) for i in range(40)]  # past what the instances can share

CASES = {
    "plain class": (plain, STORES),
    "plain class, many names": (plain, MANY),
    "__setattr__": (with_setattr, STORES),
    "__setattr__ of a base": (inheriting_setattr, STORES),
    "__setattr__ that refuses": (frozen, STORES),
    "__slots__": (with_slots, STORES),
    "property with and without a setter": (with_property, STORES),
    "data, non-data descriptor, class value": (with_descriptors, STORES),
    "descriptors of a base": (inheriting_descriptors, STORES),
}


def run(store, factory, stores, before=None):
    cls = factory()
    obj = cls.__new__(cls)
    if before is not None:
        before(obj)
    results = [outcome(store, obj, name, value) for name, value in stores]
    return results, state(obj)


@pytest.mark.parametrize("factory, stores", CASES.values(), ids=CASES.keys())
def test_same_as_setattr(factory, stores):
    expected = run(setattr, factory, stores)
    assert run(probe.set_attr, factory, stores) == expected
    # The second instance of a class takes the route learnt from the first.
    cls = factory()
    first, second = cls.__new__(cls), cls.__new__(cls)
    for obj in (first, second):
        assert [outcome(probe.set_attr, obj, n, v) for n, v in stores] == expected[0]
    assert state(second)[:2] == expected[1][:2]


@pytest.mark.parametrize("before", [lambda obj: obj.__dict__, lambda obj: setattr(obj, "z", 0)],
                         ids=["dict made", "other attribute first"])
def test_instance_with_its_dict_made_or_other_attributes(before):
    assert run(probe.set_attr, plain, STORES, before) == run(setattr, plain, STORES, before)


CHANGES = {
    "__setattr__ added": lambda cls: setattr(cls, "__setattr__",
                                             lambda self, n, v: object.__setattr__(self, n, ("via", v))),
    "property added": lambda cls: setattr(cls, "b", property(lambda self: "p", lambda self, v: cls.log.append(v))),
    "read-only property added": lambda cls: setattr(cls, "b", property(lambda self: "p")),
    "data descriptor added to the base": lambda cls: setattr(cls.__mro__[1], "b", Logged()),
    "class value added": lambda cls: setattr(cls, "b", "class value"),
}


@pytest.mark.parametrize("change", CHANGES.values(), ids=CHANGES.keys())
def test_class_changed_after_first_use(change):
    def scenario(store):
        base = plain()

        class Child(base):
            pass

        warm = Child.__new__(Child)
        for _ in range(3):
            store(warm, "b", 1)  # the route is learnt here
        change(Child)
        later = Child.__new__(Child)
        results = [outcome(store, obj, "b", 2) for obj in (warm, later)]
        return results, state(warm), state(later), list(Child.log)

    assert scenario(probe.set_attr) == scenario(setattr)


def test_class_of_the_instance_changed():
    def scenario(store):
        first, second = plain(), with_setattr()
        obj = first.__new__(first)
        store(obj, "b", 1)
        obj.__class__ = second
        return outcome(store, obj, "b", 2), vars(obj), list(second.log)

    assert scenario(probe.set_attr) == scenario(setattr)


@pytest.mark.parametrize("obj", [object(), 1, "text", len], ids=["object", "int", "str", "builtin"])
def test_objects_without_instance_attributes(obj):
    assert outcome(probe.set_attr, obj, "b", 1) == outcome(setattr, obj, "b", 1)


def test_replaced_value_is_released():
    class Watched:
        pass

    released = []

    class Value:
        def __del__(self):
            released.append(True)

    obj = Watched()
    for _ in range(3):
        probe.set_attr(obj, "b", Value())
    assert released == [True, True]
    del obj
    assert released == [True, True, True]
