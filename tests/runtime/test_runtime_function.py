"""Native function objects look and behave like Python functions."""

import gc
import inspect
import pydoc
import re
import typing
import weakref

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)


@pytest.fixture
def f():
    return probe.function_from_signature("(a, b=2, *args, c, d=4, **kw)", "f", "K.f")


def test_identity_attributes(f):
    assert f.__name__ == "f"
    assert f.__qualname__ == "K.f"
    assert f.__module__ == "zervan._runtime_probe"
    assert f.__doc__ is None
    assert f.__globals__ is vars(probe)
    assert re.fullmatch(r"<function K\.f at 0x[0-9a-f]+>", repr(f))


def test_module_level_functions_are_named_after_the_module():
    assert probe.closure.__module__ == probe.__name__
    assert probe.closure.__qualname__ == "closure"
    assert probe.closure.__globals__ is vars(probe)


@pytest.mark.parametrize("attribute", ["__name__", "__qualname__", "__doc__", "__module__"])
def test_text_attributes_are_writable(f, attribute):
    setattr(f, attribute, "changed")
    assert getattr(f, attribute) == "changed"


def test_repr_follows_the_qualname(f):
    f.__qualname__ = "Other.g"
    assert repr(f).startswith("<function Other.g at 0x")


@pytest.mark.parametrize(
    ("attribute", "value", "message"),
    [
        ("__name__", 1, "__name__ must be set to a string object"),
        ("__name__", None, "__name__ must be set to a string object"),
        ("__name__", b"f", "__name__ must be set to a string object"),
        ("__qualname__", 1, "__qualname__ must be set to a string object"),
        ("__qualname__", None, "__qualname__ must be set to a string object"),
        ("__defaults__", [1], "__defaults__ must be set to a tuple object"),
        ("__defaults__", 1, "__defaults__ must be set to a tuple object"),
        ("__kwdefaults__", [("d", 1)], "__kwdefaults__ must be set to a dict object"),
        ("__annotations__", [], "__annotations__ must be set to a dict object"),
    ],
)
def test_bad_attribute_values_are_refused_as_python_does(f, attribute, value, message):
    def python_function():
        pass

    for function in (python_function, f):
        before = getattr(function, attribute)
        with pytest.raises(TypeError) as info:
            setattr(function, attribute, value)
        assert str(info.value) == message
        assert getattr(function, attribute) == before


@pytest.mark.parametrize("attribute", ["__name__", "__qualname__"])
def test_names_cannot_be_deleted(f, attribute):
    with pytest.raises(TypeError, match=f"{attribute} must be set to a string object"):
        delattr(f, attribute)


def test_doc_can_be_deleted_and_reads_none():
    function = probe.function_from_signature("()")
    function.__doc__ = "text"
    del function.__doc__
    assert function.__doc__ is None


def test_defaults_and_kwdefaults(f):
    assert f.__defaults__ == (2,)
    assert f.__kwdefaults__ == {"d": 4}
    assert probe.function_from_signature("(a, *, b)").__defaults__ is None
    assert probe.function_from_signature("(a, *, b)").__kwdefaults__ is None


def test_annotations_dict():
    function = probe.function_from_signature("(a: int, *, b: 'Base' = None) -> 'Base'")
    assert function.__annotations__ == {"a": "int", "b": "'Base'", "return": "'Base'"}
    assert probe.function_from_signature("(a)").__annotations__ == {}
    function.__annotations__ = {"a": "str"}
    assert function.__annotations__ == {"a": "str"}
    function.__annotations__ = None
    assert function.__annotations__ == {}


def test_annotations_none_is_a_fresh_dict_kept_afterwards():
    function = probe.function_from_signature("(a)")
    function.__annotations__ = None
    function.__annotations__["a"] = "int"
    assert function.__annotations__ == {"a": "int"}
    assert str(inspect.signature(function)) == "(a: 'int')"


def test_arbitrary_attributes_live_in_dict(f):
    f.tag = "x"
    assert f.__dict__ == {"tag": "x"}
    f.__dict__ = {"other": 1}
    assert f.other == 1
    assert not hasattr(f, "tag")
    with pytest.raises(TypeError):
        f.__dict__ = 1


def test_signature_shows_the_parameters(f):
    assert str(inspect.signature(f)) == "(a, b=2, *args, c, d=4, **kw)"


def test_signature_follows_changed_defaults(f):
    f.__defaults__ = (20,)
    f.__kwdefaults__ = {"c": 30}
    assert str(inspect.signature(f)) == "(a, b=20, *args, c=30, d, **kw)"
    f.__defaults__ = None
    f.__kwdefaults__ = None
    assert str(inspect.signature(f)) == "(a, b, *args, c, d, **kw)"


def test_signature_of_bound_methods_drops_self():
    instance = probe.Base(1)
    assert str(inspect.signature(instance.tagged)) == "() -> 'int'"
    assert str(inspect.signature(probe.Base.make)) == "(value: 'int') -> \"'Base'\""
    assert str(inspect.signature(probe.Base.add)) == "(a: 'int', b: 'int' = 1) -> 'int'"
    assert str(inspect.signature(probe.Base)) == "(value: 'int') -> 'None'"


def test_help_shows_the_signature_and_doc():
    text = pydoc.render_doc(probe.Base.__init__, renderer=pydoc.plaintext)
    assert "__init__(self, value: 'int') -> 'None'" in text
    assert "Store the value." in text
    text = pydoc.render_doc(probe.Base, renderer=pydoc.plaintext)
    assert "add(a: 'int', b: 'int' = 1) -> 'int'" in text
    assert "Head.[description]Tail." in text


@pytest.mark.parametrize(
    ("target", "expected"),
    [
        (lambda: probe.Base.make, {"value": int, "return": probe.Base}),
        (lambda: probe.Base.__init__, {"value": int, "return": type(None)}),
        (lambda: probe.Base.add, {"a": int, "b": int, "return": int}),
        (lambda: probe.Derived(1).tagged, {"return": int}),
        (
            lambda: probe.function_from_signature("(a: 'Derived', b: 'list[Base]') -> 'Base | None'"),
            {"a": probe.Derived, "b": list[probe.Base], "return": typing.Optional[probe.Base]},
        ),
    ],
)
def test_type_hints_resolve_against_the_module(target, expected):
    assert typing.get_type_hints(target()) == expected


def test_binds_as_a_method():
    init = vars(probe.Base)["__init__"]
    instance = probe.Base(1)
    bound = instance.__init__
    assert bound.__self__ is instance
    assert bound.__func__ is init
    bound(5)
    assert instance.value == 5
    assert init.__get__(None, probe.Base) is init
    assert probe.Base.__init__ is init


def test_weak_references():
    function = probe.function_from_signature("(a)")
    ref = weakref.ref(function)
    assert ref() is function
    del function
    gc.collect()
    assert ref() is None


def test_cycle_through_dict_is_collected():
    function = probe.function_from_signature("(a)")
    assert gc.is_tracked(function)
    function.myself = function
    ref = weakref.ref(function)
    del function
    gc.collect()
    assert ref() is None


def test_cycle_through_defaults_is_collected():
    function = probe.function_from_signature("(a=None)")
    holder = []
    function.__defaults__ = (holder,)
    holder.append(function)
    ref = weakref.ref(function)
    del function, holder
    gc.collect()
    assert ref() is None


def test_function_type_cannot_be_instantiated(f):
    with pytest.raises(TypeError):
        type(f)()


def test_a_cpp_failure_in_a_body_becomes_system_error():
    for _ in range(3):
        with pytest.raises(SystemError, match=r"^a C\+\+ failure$"):
            probe.throw_cpp()


# --- closures ---------------------------------------------------------------------------


def test_closure_returns_captured_values():
    first, second = object(), object()
    inner = probe.closure(first, second)
    result = inner(3)
    assert result == (first, second, 3)
    assert result[0] is first and result[1] is second
    assert inner(x=4) == (first, second, 4)


def test_closure_names():
    inner = probe.closure(1, 2)
    assert inner.__name__ == "inner"
    assert inner.__qualname__ == "closure.<locals>.inner"
    assert str(inspect.signature(inner)) == "(x)"
    with pytest.raises(TypeError, match=r"^closure\.<locals>\.inner\(\) missing 1 required positional"):
        inner()


def test_closures_are_independent():
    one, two = probe.closure(1, 2), probe.closure("a", "b")
    assert one(0) == (1, 2, 0)
    assert two(0) == ("a", "b", 0)


def test_cycle_through_captures_is_collected():
    class Box:
        pass

    box = Box()
    box.inner = probe.closure(box, None)
    ref = weakref.ref(box.inner)
    del box
    gc.collect()
    assert ref() is None
