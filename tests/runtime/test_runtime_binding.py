"""Argument binding of native functions, checked against the interpreter itself.

Every case builds the same signature twice: once as a Python function (exec'd
here) and once as a native function, then makes the same call on both. The
bound values, or the exception type and message, must be identical.
"""

import inspect

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)

MODULE = "zervan._runtime_probe"


def reference_function(signature, qualname="f"):
    """A Python function with `signature` returning its arguments in order."""
    scratch = {}
    exec(f"def f{signature}: pass", scratch)
    names = list(inspect.signature(scratch["f"]).parameters)
    namespace = {}
    exec(f"def f{signature}:\n    return ({''.join(n + ', ' for n in names)})", namespace)
    function = namespace["f"]
    function.__qualname__ = qualname
    function.__module__ = MODULE
    return function


def native_function(signature, qualname="f"):
    return probe.function_from_signature(signature, "f", qualname)


def outcome(function, args, kwargs):
    try:
        return ("returned", function(*args, **kwargs))
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        return (type(exc), str(exc))


SIGNATURES = [
    "()",
    "(a)",
    "(a, b)",
    "(a, b, c)",
    "(a, b=2)",
    "(a=1, b=2)",
    "(a, b=2, c='three')",
    "(*args)",
    "(a, *args)",
    "(a, b=2, *args)",
    "(*, a)",
    "(*, a, b)",
    "(*, a, b, c)",
    "(*, a=1, b)",
    "(a, *, b)",
    "(a, *, b, c)",
    "(a, b=2, *, c, d=4)",
    "(a, *args, b, c=3)",
    "(**kwargs)",
    "(a, **kwargs)",
    "(a, b=2, **kwargs)",
    "(*args, **kwargs)",
    "(a, *args, b, **kwargs)",
    "(a, b=2, *args, c, d=4, e, **kw)",
    # More parameters than the binder keeps on the stack.
    "(a, b, c, d, e, g, h, i, j, k=10, *args, m, n=12, **kw)",
]

CALLS = [
    ((), {}),
    ((1,), {}),
    ((1, 2), {}),
    ((1, 2, 3), {}),
    ((1, 2, 3, 4, 5), {}),
    (tuple(range(20)), {}),
    ((), {"a": 1}),
    ((), {"b": 2}),
    ((), {"a": 1, "b": 2}),
    ((1,), {"a": 1}),
    ((1, 2), {"b": 2}),
    ((1,), {"c": 3}),
    ((), {"c": 3, "d": 4}),
    ((1,), {"b": 2, "c": 3, "e": 5}),
    ((1,), {"b": 2, "c": 3, "e": 5, "m": 0}),
    ((1, 2, 3), {"c": 3}),
    ((1, 2, 3), {"b": 2}),
    ((1, 2, 3), {"c": 3, "e": 5}),
    ((1, 2, 3), {"b": 3, "c": 4}),
    ((1, 2, 3, 4, 5, 6, 7, 8, 9), {"m": 0}),
    ((), {"zz": 0}),
    ((1,), {"zz": 0, "a": 1}),
    ((1,), {"args": 1}),
    ((1,), {"kwargs": 1}),
    ((1,), {"kw": 1}),
    # Keyword names that are equal to, but not the same object as, a parameter name.
    ((), {"".join(["a"]): 1, "".join(["b", ""]): 2}),
    ((), {1: 2}),
]


@pytest.mark.parametrize("signature", SIGNATURES)
def test_binding_matches_python(signature):
    reference = reference_function(signature, "K.f")
    native = native_function(signature, "K.f")
    mismatches = []
    for args, kwargs in CALLS:
        expected = outcome(reference, args, kwargs)
        actual = outcome(native, args, kwargs)
        if actual != expected:
            mismatches.append((args, kwargs, expected, actual))
    assert not mismatches


# The interpreter's wording, pinned: the differential test above only proves
# sameness, these rows prove the interesting messages are produced at all.
WORDING = [
    ("(a)", (), {}, "K.f() missing 1 required positional argument: 'a'"),
    ("(a, b, c)", (), {"b": 1}, "K.f() missing 2 required positional arguments: 'a' and 'c'"),
    ("(a, b, c, d=4)", (), {}, "K.f() missing 3 required positional arguments: 'a', 'b', and 'c'"),
    ("(*, a)", (), {}, "K.f() missing 1 required keyword-only argument: 'a'"),
    ("(*, a, b)", (), {}, "K.f() missing 2 required keyword-only arguments: 'a' and 'b'"),
    ("(*, a, b, c)", (), {}, "K.f() missing 3 required keyword-only arguments: 'a', 'b', and 'c'"),
    ("(*, a, b=2, c)", (), {"c": 1}, "K.f() missing 1 required keyword-only argument: 'a'"),
    ("()", (1,), {}, "K.f() takes 0 positional arguments but 1 was given"),
    ("(a)", (1, 2), {}, "K.f() takes 1 positional argument but 2 were given"),
    ("(a, b)", (1, 2, 3), {}, "K.f() takes 2 positional arguments but 3 were given"),
    ("(a, b=2)", (1, 2, 3), {}, "K.f() takes from 1 to 2 positional arguments but 3 were given"),
    (
        "(a, *, b)",
        (1, 2),
        {"b": 3},
        "K.f() takes 1 positional argument but 2 positional arguments (and 1 keyword-only argument) were given",
    ),
    (
        "(*, a, b)",
        (1,),
        {"a": 1, "b": 2},
        "K.f() takes 0 positional arguments but 1 positional argument (and 2 keyword-only arguments) were given",
    ),
    ("(a)", (), {"b": 1}, "K.f() got an unexpected keyword argument 'b'"),
    ("(*args)", (), {"args": 1}, "K.f() got an unexpected keyword argument 'args'"),
    ("(a)", (1,), {"a": 2}, "K.f() got multiple values for argument 'a'"),
    ("(a, **kw)", (1,), {"a": 2}, "K.f() got multiple values for argument 'a'"),
    # Keyword errors are found before the count of positional arguments is checked.
    ("(a)", (1, 2), {"b": 1}, "K.f() got an unexpected keyword argument 'b'"),
    ("(a)", (1, 2), {"a": 1}, "K.f() got multiple values for argument 'a'"),
]


@pytest.mark.parametrize(("signature", "args", "kwargs", "message"), WORDING)
def test_binding_error_wording(signature, args, kwargs, message):
    expected = (TypeError, message)
    assert outcome(reference_function(signature, "K.f"), args, kwargs) == expected
    assert outcome(native_function(signature, "K.f"), args, kwargs) == expected


def test_messages_use_the_current_qualname():
    native = native_function("(a)", "K.f")
    native.__name__ = "renamed"
    native.__qualname__ = "Other.g"
    with pytest.raises(TypeError, match=r"^Other\.g\(\) takes 1 positional argument but 2 were given$"):
        native(1, 2)


def test_qualname_defaults_to_name():
    native = probe.function_from_signature("(a)", "g")
    assert native.__qualname__ == "g"
    with pytest.raises(TypeError, match=r"^g\(\) missing 1 required"):
        native()


def test_bound_values_are_the_objects_passed():
    first, second, extra = object(), object(), object()
    native = native_function("(a, *args, b, **kw)")
    a, args, b, kw = native(first, extra, b=second, z=extra)
    assert a is first and b is second
    assert args == (extra,) and args[0] is extra
    assert kw == {"z": extra}


def test_kwargs_dict_is_fresh_for_every_call():
    native = native_function("(**kw)")
    (first,) = native(x=1)
    first["y"] = 2
    assert native() == ({},)


# --- defaults are read from the function at call time --------------------------------


def _set(function, attribute, value):
    if value == "unchanged":
        return
    setattr(function, attribute, value)


DEFAULTS = [
    # signature, __defaults__, __kwdefaults__, args, kwargs
    ("(a, b=2)", (5,), "unchanged", (1,), {}),
    ("(a, b=2)", (7, 8), "unchanged", (), {}),
    ("(a, b)", (7, 8), "unchanged", (), {}),
    ("(a, b=2)", None, "unchanged", (1,), {}),
    ("(a, b=2)", None, "unchanged", (1, 2, 3), {}),
    ("(a, b=2)", (), "unchanged", (1, 2, 3), {}),
    ("(a, b=2, c=3)", (30,), "unchanged", (1,), {}),
    ("(a, b=2, c=3)", (30,), "unchanged", (1, 2, 3, 4), {}),
    # A tuple longer than the parameters: the last values apply, as in Python.
    ("(a)", (1, 2), "unchanged", (), {}),
    ("(*, c, d=4)", "unchanged", {"c": 3}, (), {}),
    ("(*, c, d=4)", "unchanged", {"c": 3, "d": 40}, (), {}),
    ("(*, c=3, d=4)", "unchanged", None, (), {}),
    ("(*, c=3, d=4)", "unchanged", {}, (), {"d": 1}),
    ("(a=1, *, c=3)", None, None, (), {}),
    ("(*, c)", "unchanged", {"c": 3, "zz": 1}, (), {}),
]


@pytest.mark.parametrize(("signature", "defaults", "kwdefaults", "args", "kwargs"), DEFAULTS)
def test_defaults_changed_after_creation(signature, defaults, kwdefaults, args, kwargs):
    reference = reference_function(signature, "K.f")
    native = native_function(signature, "K.f")
    for function in (reference, native):
        _set(function, "__defaults__", defaults)
        _set(function, "__kwdefaults__", kwdefaults)
    assert native.__defaults__ == reference.__defaults__
    assert native.__kwdefaults__ == reference.__kwdefaults__
    assert outcome(native, args, kwargs) == outcome(reference, args, kwargs)
    if defaults != (1, 2):  # inspect refuses more defaults than parameters
        assert str(inspect.signature(native)) == str(inspect.signature(reference))


def test_kwdefaults_mutated_in_place_apply_to_the_next_call():
    native = native_function("(*, c=3)")
    native.__kwdefaults__["c"] = 30
    assert native() == (30,)
    assert str(inspect.signature(native)) == "(*, c=30)"


def test_deleting_defaults_removes_them():
    native = native_function("(a=1, *, b=2)")
    del native.__defaults__
    del native.__kwdefaults__
    assert native.__defaults__ is None and native.__kwdefaults__ is None
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'a'"):
        native()


# --- signature text ---------------------------------------------------------------------


DEFAULT_LITERALS = [
    "None",
    "True",
    "False",
    "0",
    "42",
    "-3",
    "1.5",
    "-0.25",
    "1e3",
    "'text'",
    '"text"',
    "''",
    r"'it\'s'",
    r"'a\nb\tc'",
    r"'back\\slash'",
    "'with, comma'",
    "'with = sign'",
    "'(paren)'",
]


@pytest.mark.parametrize("literal", DEFAULT_LITERALS)
def test_default_literal_has_the_python_value(literal):
    signature = f"(a={literal}, *, b={literal})"
    reference = reference_function(signature)
    native = native_function(signature)
    assert native.__defaults__ == reference.__defaults__
    assert type(native.__defaults__[0]) is type(reference.__defaults__[0])
    assert native.__kwdefaults__ == reference.__kwdefaults__


def test_annotations_are_the_source_text():
    signature = "(a: int, b: 'Base' = 1, *args: str, c: dict[str, int], **kw: 'int | None') -> 'Base'"
    namespace = {}
    exec(f"from __future__ import annotations\ndef f{signature}: pass", namespace)
    reference = namespace["f"]
    native = native_function(signature)
    assert native.__annotations__ == reference.__annotations__
    assert str(inspect.signature(native)) == str(inspect.signature(reference))


BAD_SIGNATURES = [
    ("a, b", "missing '('"),
    ("(a, b", "missing ')'"),
    ("(a) junk", "unexpected text after ')'"),
    ("(1a)", "bad parameter name"),
    ("(a-b)", "bad parameter name"),
    ("(a=1, b)", "non-default parameter after default parameter"),
    ("(*args=1)", "a default on a variadic parameter"),
    ("(**kw, a)", "a parameter after **"),
    ("(a=[1])", "unsupported default literal"),
    ("(a=1 + 1)", "unsupported default literal"),
]


@pytest.mark.parametrize(("signature", "fault"), BAD_SIGNATURES)
def test_bad_signature_text_is_refused(signature, fault):
    with pytest.raises(SystemError) as info:
        native_function(signature)
    assert fault in str(info.value)


# --- random signatures and calls ------------------------------------------------------


@st.composite
def signatures(draw):
    positional = draw(st.integers(0, 3))
    with_default = draw(st.integers(0, positional))
    params = [f"p{i}" for i in range(positional - with_default)]
    params += [f"p{i}={i}" for i in range(positional - with_default, positional)]
    varargs = draw(st.booleans())
    kwonly = draw(st.lists(st.booleans(), max_size=3))
    if varargs:
        params.append("*args")
    elif kwonly:
        params.append("*")
    params += [f"k{i}={i}" if has_default else f"k{i}" for i, has_default in enumerate(kwonly)]
    if draw(st.booleans()):
        params.append("**kwargs")
    return "(" + ", ".join(params) + ")"


KEYWORDS = ["p0", "p1", "p2", "k0", "k1", "k2", "args", "kwargs", "other"]

calls = st.tuples(
    st.lists(st.integers(0, 9), max_size=5).map(tuple),
    st.dictionaries(st.sampled_from(KEYWORDS), st.integers(0, 9), max_size=4),
)


@settings(max_examples=300, deadline=None, database=None)
@given(signature=signatures(), call=calls)
def test_random_binding_matches_python(signature, call):
    args, kwargs = call
    expected = outcome(reference_function(signature, "R.f"), args, kwargs)
    assert outcome(native_function(signature, "R.f"), args, kwargs) == expected
