"""Subclasses of public native classes, changed the way user code changes classes, behave
as the same subclasses of Python twins of those classes (user_change_twins.py).

Each Hypothesis state machine below works on one native class and its twin. It makes a
subclass `Sub` and a subclass `Leaf` of `Sub` on either side and applies each step to
both sides: changes to the subclasses (descriptors, functions, properties and plain
values added and removed, `__setattr__` and the other attribute hooks added and removed,
descriptor types that gain or lose `__set__` or `__delete__` after first use, finalisers
that change the instance while a store replaces them, containers cleared from inside
`__format__`, `__eq__` or `__hash__` of an argument), and between them the operations of
app code: making instances, `Base.__init__` on an instance, method calls, reads, stores
and deletes, on several instances. Results and errors (type, message, cause) must agree,
as must what each instance holds under each name, which names hold the same object, and
the log of descriptor, hook and finaliser calls. A step that runs native bodies on an
instance then makes a new instance of the same class and compares what it holds and
gives, so that what the runtime learnt on one instance is checked through another.
`vars()` is compared on those new instances and by a step of its own: in this
interpreter it turns an instance's values into a dict for good, which takes the
instance off the runtime's direct paths.

No rule has a precondition, so that Hypothesis can drop steps when it shrinks: a step
that needs an instance, an added class attribute or a descriptor type fails alike on
both sides when there is none. CI runs fixed examples (derandomize), fewer under the
sanitizers; ZERVAN_USER_CHANGES_EXAMPLES sets their number."""

from __future__ import annotations

import copy
import dataclasses
import functools
import io
import os
import re
import types
import weakref
from collections.abc import Callable

import pytest
from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, invariant, rule

import user_change_twins as twins
import zervan.cloudlink as cloudlink
from zervan.external import drafta, word

# The sanitizer pass of .ci/run sends every object through malloc and preloads ASan.
SANITIZED = os.environ.get("PYTHONMALLOC") == "malloc" or "asan" in os.environ.get("LD_PRELOAD", "")
EXAMPLES = int(os.environ.get("ZERVAN_USER_CHANGES_EXAMPLES", "40" if SANITIZED else "200"))

ADDRESS = re.compile(r"0x[0-9a-fA-F]+")
KEPT = 4  # instances each side keeps; a new one past that replaces one


# --- values the two sides make alike ----------------------------------------------------


class Thing:
    """A value that shows the same on both sides."""

    def __init__(self, label):
        self.label = label

    def __repr__(self):
        return f"{type(self).__name__}({self.label})"


class Clearing(Thing):
    """An argument that empties a container of its side when it is formatted, compared
    or hashed."""

    def __init__(self, label, box):
        super().__init__(label)
        self.box = box

    def __format__(self, spec):
        self.box.clear()
        return self.label

    def __eq__(self, other):
        self.box.clear()
        return True

    def __hash__(self):
        self.box.clear()
        return hash(self.label)


class Finaliser(Thing):
    """A value whose finaliser changes the instance that holds it: it copies an
    attribute to another name, sets another name or deletes one, or sets a name on the
    instance's class. It holds the instance weakly, so it fires only when a store, a
    delete or a new `__init__` replaces it."""

    def __init__(self, label, side, target, action, name, source):
        super().__init__(label)
        self.side, self.target, self.action, self.name, self.source = side, weakref.ref(target), action, name, source

    def __del__(self):
        target = self.target()
        if target is None:
            return
        self.side.log.append(("finaliser", self.label))
        try:
            if self.action == "copy":
                setattr(target, self.name, getattr(target, self.source))
            elif self.action == "set":
                setattr(target, self.name, Thing(self.label + "'"))
            elif self.action == "delete":
                delattr(target, self.name)
            else:
                setattr(type(target), self.name, Thing(self.label + "'"))
        except Exception as exc:  # noqa: BLE001 - what the finaliser met is part of the log
            self.side.log.append(("finaliser failed", self.side.error(exc)))


class Described:
    """Instances of the descriptor types that the steps make; each type starts with the
    methods its kind has and can gain or lose them later."""

    def __init__(self, side, name, label):
        self.side, self.name, self.label = side, name, label

    def __repr__(self):
        return f"D({self.label})"


def descriptor_get(self, obj, owner=None):
    if obj is None:
        return self
    try:
        kept = object.__getattribute__(obj, "_" + self.name)
    except AttributeError:
        kept = "unset"
    return ("got", self.label, kept)


def descriptor_set(self, obj, value):
    self.side.log.append(("set", self.label, self.side.norm(value)))
    object.__setattr__(obj, "_" + self.name, value)


def descriptor_delete(self, obj):
    self.side.log.append(("delete", self.label))
    object.__delattr__(obj, "_" + self.name)


DESCRIPTOR_METHODS = {"__get__": descriptor_get, "__set__": descriptor_set, "__delete__": descriptor_delete}
DESCRIPTOR_KINDS = {
    "non-data": ("__get__",),
    "data": ("__get__", "__set__", "__delete__"),
    "set only": ("__set__",),
}

DATA = {
    "empty": {},
    "urn": {"id": "urn:v1", "attributes": {"size": 3}},
    "stored": {"id": "urn:v2",
               "relationships": {"storage": {"meta": {"link": {"href": "https://s/buckets/b/objects/o"}}}}},
}

# A value as the steps name it; each side makes its own object from it.
VALUES = st.one_of(
    st.sampled_from([("int", 0), ("int", 1), ("text", "a"), ("text", "b"), ("none",)]),
    st.tuples(st.just("new"), st.sampled_from(["p", "q"])),
    st.tuples(st.just("shared"), st.sampled_from(["s", "t"])),
    st.tuples(st.just("data"), st.sampled_from(sorted(DATA))),
    st.tuples(st.just("stream"), st.sampled_from([b"", b"abc"])),
)
VALUE_LISTS = st.lists(VALUES, min_size=5, max_size=5)
INDEX = st.integers(0, KEPT - 1)


# --- one side: a base class, its two subclasses and what the steps made -----------------


def subclass(name, base):
    return types.new_class(name, (base,), exec_body=lambda ns: ns.update(__module__=__name__, __qualname__=name))


class Side:
    def __init__(self, base):
        self.base = base
        sub = subclass("Sub", base)
        self.classes = {"Base": base, "Sub": sub, "Leaf": subclass("Leaf", sub)}
        self.made_with = {name: set(vars(cls)) for name, cls in self.classes.items()}
        self.api = Thing("api")
        self.instances = []
        self.log = []
        self.shared = {}
        self.descriptor_types = []
        self.box = []

    def value(self, spec):
        tag = spec[0]
        if tag in ("int", "text"):
            return spec[1]
        if tag == "new":
            return Thing(spec[1])
        if tag == "shared":
            return self.shared.setdefault(spec[1], Thing(spec[1]))
        if tag == "data":
            return copy.deepcopy(DATA[spec[1]])
        if tag == "stream":
            return io.BytesIO(spec[1])
        if tag == "clearing":
            return Clearing(spec[1], self.box)
        return None

    def added(self):
        """The class attributes the steps added that are still there, as (class, name)."""
        return [(cls, name) for cls in ("Sub", "Leaf") for name in vars(self.classes[cls])
                if name not in self.made_with[cls]]

    def keep(self, instance, slot):
        if len(self.instances) < KEPT:
            self.instances.append(instance)
        else:
            self.instances[slot] = instance  # the one replaced goes, with its finalisers

    def subclassed(self):
        return [it for it in self.instances if type(it) is not self.base]

    def pick(self, index):
        return self.instances[index % len(self.instances)]

    def norm(self, value):
        """`value` as something both sides can compare: side objects by their labels,
        instances by where they are kept, addresses left out."""
        kind = type(value)
        if value is None or kind in (int, bool, float, bytes):
            return (kind.__name__, value)
        if kind is str:
            return ADDRESS.sub("0x?", value)
        if value is NotImplemented:
            return "NotImplemented"
        for index, instance in enumerate(self.instances):
            if value is instance:
                return ("instance", index)
        if issubclass(kind, Thing):
            return (kind.__name__, value.label)
        if kind in (tuple, list):
            return (kind.__name__, *(self.norm(item) for item in value))
        if kind is dict:
            return ("dict", *((self.norm(k), self.norm(v)) for k, v in value.items()))
        if kind is io.BytesIO:
            return ("stream", value.getvalue(), value.tell())
        if kind is types.MethodType:
            return ("bound", value.__func__.__name__, self.norm(value.__self__))
        if kind.__name__ == "function":  # the interpreter's or the runtime's
            return ("function", value.__qualname__)
        if issubclass(kind, Described):
            return ("descriptor", value.label)
        if issubclass(kind, self.base):
            return ("instance", kind.__name__, "not kept")
        return ("other", kind.__name__)

    def error(self, exc):
        cause = exc.__cause__
        return ("raised", type(exc).__name__, ADDRESS.sub("0x?", str(exc)),
                None if cause is None else (type(cause).__name__, str(cause)))

    def outcome(self, action):
        logged = len(self.log)
        try:
            return ("returned", self.norm(action(self)))
        except RecursionError:
            # A representation that contains itself (a function of the class in a field
            # that __repr__ formats): C and Python run out of depth at different points,
            # so what the hooks logged on the way down is left out.
            del self.log[logged:]
            return ("raised", "RecursionError")
        except Exception as exc:  # noqa: BLE001 - the error is the outcome
            return self.error(exc)

    def holdings(self, instance, names):
        """What each name gives on the instance, and for each the first name that gives
        the same object."""
        found = []
        for name in names:
            try:
                found.append((True, getattr(instance, name)))
            except Exception as exc:  # noqa: BLE001
                found.append((False, self.error(exc)))
        same = [next(i for i, (ok, other) in enumerate(found) if ok and other is value) if ok else None
                for ok, value in found]
        return [self.norm(value) if ok else value for ok, value in found], same

    def state(self, kind):
        """What each name gives on every instance kept; what each method gives on every
        instance kept that is not a `Sub` (`==` with itself); what a new `Leaf` holds and
        gives; the log."""
        held = [self.holdings(it, kind.names) for it in self.instances]
        results = [[self.outcome(lambda s: METHODS[method](s, it, it)) for method in kind.methods]
                   for it in self.instances if type(it) is not self.classes["Sub"]]
        return held, results, self.new(kind, self.classes["Leaf"]), list(self.log)

    def new(self, kind, cls):
        """What a new ordinary instance of `cls` gives from each method and holds: where
        what the runtime learnt on other instances shows."""
        try:
            made = kind.construct(cls, self, kind.plain)
        except Exception as exc:  # noqa: BLE001
            return self.error(exc)
        return [self.outcome(lambda s: METHODS[method](s, made, made)) for method in kind.methods], self.contents(made)

    def contents(self, instance):
        """`vars()` in order, with the first name holding the same object for each."""
        items = list(vars(instance).items())
        same = [next(i for i, (_, other) in enumerate(items) if other is value) for _, value in items]
        return [(name, self.norm(value)) for name, value in items], same


# --- the classes under test and their twins -----------------------------------------------


@dataclasses.dataclass(frozen=True)
class Kind:
    native: type
    twin: type
    names: tuple  # attribute names the steps read, store, delete and hang descriptors on
    construct: Callable  # (callable, side, value specs) -> what calling it with them gives
    arity: int  # how many value specs `construct` uses
    stored: int  # how many of `names`, from the first, `__init__` stores
    methods: tuple  # names in METHODS
    boxed: tuple  # names in BOXED
    plain: tuple = (("text", "a"), ("text", "b"), ("int", 0), ("int", 1), ("none",))  # an ordinary instance

    @property
    def name(self):
        return self.native.__name__


def positional(count):
    def construct(make, side, specs):
        return make(side.api, *(side.value(spec) for spec in specs[:count]))

    return construct


def user(make, side, specs):
    fields = ("id_", "first_name", "last_name", "email", "job_title")
    return make(side.api, **{field: side.value(spec) for field, spec in zip(fields, specs)})


def tag(make, side, specs):
    return make(side.value(specs[0]), side.value(specs[1]))


def image(make, side, specs):
    # The stream first; width and height left out when the last specs say "none".
    arguments = [side.value(spec) for spec in specs[:4]]
    while len(arguments) > 2 and arguments[-1] is None:
        arguments.pop()
    return make(*arguments)


def version(make, side, specs):
    if specs[2][0] == "none":
        return make(side.value(specs[0]), side.value(specs[1]))
    return make(_access_token=side.value(specs[0]), _data=side.value(specs[1]))


METHODS = {
    "repr": lambda side, it, other: repr(it),
    "f-string": lambda side, it, other: f"{it}",
    "==": lambda side, it, other: it == other,
    "!=": lambda side, it, other: it != other,
    "== api": lambda side, it, other: it == side.api,
    "_serialize": lambda side, it, other: it._serialize(),
    "full_name": lambda side, it, other: it.full_name,
    "urn": lambda side, it, other: it.urn,
    "attributes": lambda side, it, other: it.attributes,
    "storage_url": lambda side, it, other: it.storage_url,
    "Base.__repr__": lambda side, it, other: side.base.__repr__(it),
    "Base.__eq__": lambda side, it, other: side.base.__eq__(it, other),
}

# Operations on a list that holds the only reference to an instance, one of whose
# fields is a Clearing: the list is emptied in the middle of the instance's own method.
BOXED = {
    "repr(list)": lambda side, box, other: repr(box),
    "f-string of list": lambda side, box, other: f"{box}",
    "list[0] == other": lambda side, box, other: box[0] == other,
    "other in list": lambda side, box, other: other in box,
    "list[0]._serialize()": lambda side, box, other: box[0]._serialize(),
    "list[0].full_name": lambda side, box, other: box[0].full_name,
}

RECORD_METHODS = ("repr", "f-string", "==", "!=", "== api", "Base.__repr__", "Base.__eq__")
KINDS = [
    Kind(cloudlink.App, twins.App, names=("_api", "id", "name", "x"), stored=3, construct=positional(2), arity=2,
         methods=RECORD_METHODS, boxed=("repr(list)", "f-string of list", "list[0] == other", "other in list")),
    Kind(cloudlink.EntityType, twins.EntityType, names=("_api", "id", "name", "x"), stored=3,
         construct=positional(2), arity=2, methods=RECORD_METHODS, boxed=("repr(list)", "list[0] == other")),
    Kind(cloudlink.User, twins.User, names=("id", "first_name", "last_name", "email", "x"), stored=4, construct=user,
         arity=5, methods=("full_name", "==", "!=", "== api", "Base.__eq__"),
         boxed=("list[0].full_name", "list[0] == other")),
    Kind(word.WordFileTag, twins.WordFileTag, names=("identifier", "value", "x", "y"), stored=2, construct=tag,
         arity=2, methods=("_serialize",), boxed=("list[0]._serialize()",)),
    Kind(word.WordFileImage, twins.WordFileImage,
         names=("identifier", "file_content", "width", "_get_file_content", "x"), stored=3, construct=image, arity=4,
         methods=("_serialize",), boxed=("list[0]._serialize()",),
         plain=(("stream", b"abc"), ("text", "a"), ("int", 0), ("int", 1))),
    Kind(drafta.DraftaFileVersion, twins.DraftaFileVersion, names=("_access_token", "_data", "urn", "x"), stored=2,
         construct=version, arity=2, methods=("urn", "attributes", "storage_url", "repr", "=="),
         boxed=("list[0] == other",), plain=(("text", "a"), ("data", "urn"), ("none",))),
]


# --- the steps ---------------------------------------------------------------------------


def changes_of(kind: Kind) -> type[RuleBasedStateMachine]:
    names = st.sampled_from(kind.names)
    subclasses = st.sampled_from(["Sub", "Leaf"])
    any_class = st.sampled_from(["Base", "Sub", "Leaf"])
    component = issubclass(kind.native, word.WordFileComponent)

    class Changes(RuleBasedStateMachine):
        def __init__(self):
            super().__init__()
            self.native = Side(kind.native)
            self.twin = Side(kind.twin)
            self.labels = 0

        def both(self, action):
            native, twin = self.native.outcome(action), self.twin.outcome(action)
            assert native == twin
            return native

        def label(self, prefix):
            self.labels += 1
            return f"{prefix}{self.labels}"

        # -- operations of app code ---------------------------------------------------

        @rule(cls=any_class, specs=VALUE_LISTS, slot=INDEX, bare=st.booleans())
        def make(self, cls, specs, slot, bare):
            """`cls(...)`, or `cls.__new__(cls)` without `__init__`."""

            def act(side):
                made = side.classes[cls]
                instance = made.__new__(made) if bare else kind.construct(made, side, specs)
                side.keep(instance, slot)
                return None if bare else side.new(kind, made)

            self.both(act)

        @rule(i=INDEX, specs=VALUE_LISTS, component=st.booleans() if component else st.just(False))
        def init_again(self, i, specs, component):
            """`Base.__init__(it, ...)`, or for a Word component `WordFileComponent.__init__(it, identifier)`."""

            def act(side):
                it = side.pick(i)
                if component:
                    side.base.__mro__[1].__init__(it, side.value(specs[0]))
                else:
                    kind.construct(functools.partial(side.base.__init__, it), side, specs)
                return side.new(kind, type(it))

            self.both(act)

        @rule(method=st.sampled_from(kind.methods), i=INDEX, j=INDEX)
        def call(self, method, i, j):
            def act(side):
                it = side.pick(i)
                return METHODS[method](side, it, side.pick(j)), side.new(kind, type(it))

            self.both(act)

        @rule(i=INDEX, name=names)
        def read(self, i, name):
            self.both(lambda side: getattr(side.pick(i), name))

        @rule(i=INDEX, name=names, spec=VALUES)
        def store(self, i, name, spec):
            self.both(lambda side: setattr(side.pick(i), name, side.value(spec)))

        @rule(i=INDEX, first=names, second=names, spec=VALUES)
        def store_one_object_twice(self, i, first, second, spec):
            """`it.first = it.second = value`"""

            def act(side):
                it, value = side.pick(i), side.value(spec)
                setattr(it, first, value)
                setattr(it, second, value)

            self.both(act)

        @rule(i=INDEX, name=names)
        def delete(self, i, name):
            self.both(lambda side: delattr(side.pick(i), name))

        @rule(i=INDEX)
        def compare_vars(self, i):
            self.both(lambda side: side.contents(side.pick(i)))

        # -- changes to the subclasses ------------------------------------------------

        @rule(cls=subclasses, name=names, what=st.sampled_from([*DESCRIPTOR_KINDS, "function", "property", "value"]))
        def class_add(self, cls, name, what):
            """A descriptor (its type made here), a function, a property or a plain value
            set on the class under `name`."""
            label = self.label("c")

            def act(side):
                if what in DESCRIPTOR_KINDS:
                    methods = {method: DESCRIPTOR_METHODS[method] for method in DESCRIPTOR_KINDS[what]}
                    descriptor_type = type("D", (Described,), methods)
                    side.descriptor_types.append(descriptor_type)
                    added = descriptor_type(side, name, label)
                elif what == "function":
                    def added(self):
                        return ("called", label)

                    added.__name__ = added.__qualname__ = name
                elif what == "property":
                    added = property(lambda self: ("property", label))
                else:
                    added = Thing(label)
                setattr(side.classes[cls], name, added)

            self.both(act)

        @rule(k=st.integers(0, 7))
        def class_remove(self, k):
            """Deletes one of the class attributes the steps added."""

            def act(side):
                cls, name = side.added()[k % len(side.added())]
                delattr(side.classes[cls], name)

            self.both(act)

        @rule(cls=subclasses, hook=st.sampled_from(["__setattr__ logging", "__setattr__ wrapping", "__delattr__",
                                                     "__getattr__", "__getattribute__"]))
        def class_hook(self, cls, hook):
            """An attribute hook set on the class; each calls on to the class after it."""
            label = self.label("h")

            def act(side):
                owner = side.classes[cls]
                log = side.log
                if hook == "__setattr__ logging":
                    def added(self, name, value):
                        log.append(("setattr", label, name, side.norm(value)))
                        super(owner, self).__setattr__(name, value)
                elif hook == "__setattr__ wrapping":
                    def added(self, name, value):
                        super(owner, self).__setattr__(name, (label, value))
                elif hook == "__delattr__":
                    def added(self, name):
                        log.append(("delattr", label, name))
                        super(owner, self).__delattr__(name)
                elif hook == "__getattr__":
                    def added(self, name):
                        return ("missing", label, name)
                else:
                    def added(self, name):
                        log.append(("getattribute", label, name))
                        return super(owner, self).__getattribute__(name)
                name = hook.split()[0]
                added.__name__, added.__qualname__ = name, f"{cls}.{name}"
                setattr(owner, name, added)

            self.both(act)

        @rule(k=st.integers(0, 1), method=st.sampled_from(sorted(DESCRIPTOR_METHODS)))
        def change_descriptor_type(self, k, method):
            """One of the last two descriptor types made gains `method`, or loses it."""

            def act(side):
                descriptor_type = side.descriptor_types[-1 - k % len(side.descriptor_types)]
                if method in vars(descriptor_type):
                    delattr(descriptor_type, method)
                else:
                    setattr(descriptor_type, method, DESCRIPTOR_METHODS[method])

            self.both(act)

        # -- user code that runs in the middle of a native body -------------------------

        @rule(i=INDEX, name=st.sampled_from(kind.names[:kind.stored]), other=names,
              action=st.sampled_from(["copy", "set", "delete", "set on the class"]),
              then=st.sampled_from(["class change, Base.__init__", "Base.__init__", "store", "keep it"]))
        def finaliser(self, i, name, action, other, then):
            """`it.name = value` on an instance of Sub or Leaf, whose finaliser copies `name`
            to `other`, sets or deletes `other`, or sets `other` on the instance's class,
            when the value is replaced; then maybe a store or `Base.__init__` that replaces
            it. A class change first (a new class attribute) makes that `__init__` the first
            to store into the class as it is now. (Not on Base: what a fault taught the
            runtime about Base would outlive the example.)"""
            label = self.label("f")

            def act(side):
                it = side.subclassed()[i % len(side.subclassed())]
                setattr(it, name, Finaliser(label, side, it, action, other, name))
                if then == "store":
                    setattr(it, name, Thing(label + "+"))
                elif then != "keep it":
                    if then.startswith("class change"):
                        setattr(type(it), label, Thing(label))
                    kind.construct(functools.partial(side.base.__init__, it), side, kind.plain)
                    return side.new(kind, type(it))

            self.both(act)

        @rule(cls=any_class, how=st.sampled_from(kind.boxed), specs=VALUE_LISTS, position=st.integers(0, 4))
        def clear_from_inside(self, cls, how, specs, position):
            """An instance held only by a list; one of its fields empties the list when the
            instance's method formats, compares or hashes it."""
            specs = [*specs]
            specs[position % kind.arity] = ("clearing", self.label("k"))

            def act(side):
                side.box.clear()
                side.box.append(kind.construct(side.classes[cls], side, specs))
                other = kind.construct(side.classes[cls], side, kind.plain)
                return BOXED[how](side, side.box, other), len(side.box)

            self.both(act)

        # -- after every step -------------------------------------------------------------

        @invariant()
        def sides_agree(self):
            """What every name gives on every instance, and the log. Native bodies run here
            only on instances of Base and Leaf, and on a new Leaf each time, so that what
            was learnt is checked at once; `Sub` is left to the steps, so that the first
            read or store of a name after a change can be any step's."""
            assert self.native.state(kind) == self.twin.state(kind)

        def teardown(self):
            for side in (self.native, self.twin):
                side.instances.clear()

    Changes.__name__ = Changes.__qualname__ = f"Changes{kind.name}"
    return Changes


SETTINGS = settings(max_examples=EXAMPLES, stateful_step_count=30, deadline=None, derandomize=True, database=None,
                    suppress_health_check=[HealthCheck.too_slow])


@pytest.mark.parametrize("kind", KINDS, ids=[kind.name for kind in KINDS])
def test_user_changes_agree_with_the_twin(kind):
    machine = changes_of(kind)
    machine.TestCase.settings = SETTINGS
    machine.TestCase("runTest").runTest()


# --- the twins themselves -------------------------------------------------------------------


@pytest.mark.parametrize("kind", KINDS, ids=[kind.name for kind in KINDS])
def test_twin_does_what_the_native_class_does(kind):
    """Without any change, the twin's instances hold, give and raise what the native
    class's do, so a wrong twin shows here and not as a fault of the runtime."""
    sides = (Side(kind.native), Side(kind.twin))
    cases = [
        [("int", 3), ("text", "a"), ("stream", b"abc"), ("int", 300), ("none",)],
        [("text", "a"), ("new", "p"), ("data", "stored"), ("text", "b"), ("int", 0)],
        [("data", "urn"), ("shared", "s"), ("shared", "s"), ("none",), ("stream", b"")],
        [("none",), ("data", "empty"), ("text", "b"), ("none",), ("int", 1)],
    ]
    seen = []
    for side in sides:
        steps = []
        for cls in ("Base", "Sub"):
            for specs in cases:
                steps.append(side.outcome(lambda s: s.keep(kind.construct(s.classes[cls], s, specs), 0)))
        for it in side.instances:
            steps.append(side.contents(it))
            steps.append(side.holdings(it, kind.names))
            for method in kind.methods:
                steps.extend(side.outcome(lambda s: METHODS[method](s, it, other)) for other in side.instances)
        seen.append(steps)
    assert seen[0] == seen[1]
