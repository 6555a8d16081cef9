"""Attribute reads and stores in native bodies, on subclasses that user code changes.

The runtime reads and stores an instance attribute straight in the instance's values
once it has learnt where the class keeps that name. Each case below runs the same
steps on a subclass of the native WordFileTag and on a subclass of its Python twin
(user_change_twins.py),
and compares what every step gave: results, errors and the instances' attributes in
order. A slot learnt on one instance is always checked through a second instance,
by a method call, since that is where a wrongly kept slot shows.
"""

import pytest
import user_change_twins as twins

from zervan.external import word


def outcome(step):
    try:
        return step()
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        return (type(exc), str(exc))


def seen(*tags):
    """What the tags show: each one's tag map entry, read by the native body, and its
    attributes in order (read after, since asking for them makes the instance's dict,
    and the runtime reads an instance's values directly only until then)."""
    return [(outcome(tag._serialize), list(vars(tag).items())) for tag in tags]


# --- the cases: each takes the base class and returns what every step showed ----------


def descriptor_type_gains_set(base):
    class Getter:
        def __get__(self, obj, cls=None):
            return "from the descriptor"

    class Tag(base):
        value = Getter()

    first = Tag("a", 1)
    steps = [seen(first)]
    Getter.__set__ = lambda self, obj, value: vars(obj).__setitem__("stored_by_set", value)
    second = Tag("b", 2)
    steps.append(seen(first, second))
    del Getter.__set__
    steps.append(seen(first, second, Tag("c", 3)))
    return steps


def plain_class_value_becomes_descriptor(base):
    class Marker:
        pass

    class Tag(base):
        value = Marker()

    first = Tag("a", 1)
    steps = [seen(first)]
    Marker.__get__ = lambda self, obj, cls=None: "from the descriptor"
    steps.append(seen(first, Tag("b", 2)))
    Marker.__set__ = lambda self, obj, value: None
    steps.append(seen(first, Tag("c", 3)))
    return steps


def finaliser_adds_an_attribute_during_a_store(base):
    class Tag(base):
        pass

    tag = Tag.__new__(Tag)

    class Old:
        def __del__(self):
            tag.shadow = tag.value

    tag.identifier, tag.value = "i", Old()
    base.__init__(tag, "i", "new")
    return [seen(tag, Tag("a", 5), Tag("b", 6))]


def finaliser_deletes_the_attribute_being_stored(base):
    class Tag(base):
        pass

    tag = Tag("i", None)

    class Old:
        def __del__(self):
            del tag.identifier

    tag.identifier = Old()
    base.__init__(tag, "j", 1)
    return [seen(tag), seen(Tag("a", 5), Tag("b", 6))]


def two_names_hold_one_object(base):
    class Tag(base):
        pass

    shared = object()
    first = Tag.__new__(Tag)
    first.identifier = first.value = shared  # stored by Python: the native reads below learn the slots
    return [outcome(first._serialize) == {shared: {"value": shared}}, seen(Tag("a", 5), Tag("b", None))]


def setattr_of_the_subclass_after_a_read(base):
    class Tag(base):
        log = []

        def __setattr__(self, name, value):
            type(self).log.append((name, value))
            super().__setattr__(name, ("set", value))

    first = Tag("a", 1)
    steps = [seen(first)]  # the reads of _serialize learn both names here
    second = Tag("b", 2)
    steps.append(seen(second))
    return steps + [Tag.log]


def setattr_added_and_removed(base):
    class Tag(base):
        log = []

    steps = [seen(Tag("a", 1))]
    Tag.__setattr__ = lambda self, name, value: (Tag.log.append(name), object.__setattr__(self, name, [value]))
    steps.append(seen(Tag("b", 2)))
    del Tag.__setattr__
    steps.append(seen(Tag("c", 3)))
    return steps + [Tag.log]


def getattribute_added(base):
    class Tag(base):
        pass

    steps = [seen(Tag("a", 1))]
    Tag.__getattribute__ = lambda self, name: object.__getattribute__(self, name) if name != "value" else "hidden"
    return steps + [seen(Tag("b", 2))]


def dict_of_the_instance_made(base):
    class Tag(base):
        pass

    first = Tag("a", 1)
    steps = [seen(first)]
    second = Tag("b", 2)
    vars(second)["value"] = "through the dict"
    return steps + [seen(second, Tag("c", 3))]


CASES = {
    "a descriptor's type gains __set__": descriptor_type_gains_set,
    "a plain class value becomes a descriptor": plain_class_value_becomes_descriptor,
    "a finaliser adds an attribute during a store": finaliser_adds_an_attribute_during_a_store,
    "a finaliser deletes the attribute being stored": finaliser_deletes_the_attribute_being_stored,
    "two names hold one object": two_names_hold_one_object,
    "__setattr__ of the subclass, after a read learnt the names": setattr_of_the_subclass_after_a_read,
    "__setattr__ added and removed": setattr_added_and_removed,
    "__getattribute__ added": getattribute_added,
    "the instance's dict made": dict_of_the_instance_made,
}


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_native_subclass_behaves_as_the_python_twin(case):
    # Run twice: the second run finds whatever the first left learnt.
    for _ in range(2):
        assert case(word.WordFileTag) == case(twins.WordFileTag)
