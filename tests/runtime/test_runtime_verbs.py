"""Small Python verbs: imports, global lookup, keyword merge, unpacking, URL segments,
the version warning."""

import builtins
import collections
import sys
import types
import warnings

import pytest

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)


def outcome(function, *args):
    try:
        return ("returned", function(*args))
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        return (type(exc), str(exc))


# --- from X import name ----------------------------------------------------------------


def test_absolute_import():
    assert probe.import_from("collections", 0, "OrderedDict") is collections.OrderedDict
    assert probe.import_from("os.path", 0, "join") is sys.modules["os.path"].join


def test_missing_name():
    with pytest.raises(ImportError) as info:
        probe.import_from("collections", 0, "nope")
    assert type(info.value) is ImportError
    assert str(info.value) == "cannot import name nope"


def test_missing_module():
    with pytest.raises(ModuleNotFoundError, match=r"^No module named 'zervan_no_such_module'$"):
        probe.import_from("zervan_no_such_module", 0, "x")


@pytest.fixture
def throwaway_package():
    """A package without a `sub` attribute, and its submodule `sub` in sys.modules."""
    name = "zervan_runtime_throwaway"
    package = types.ModuleType(name)
    submodule = types.ModuleType(f"{name}.sub")
    sys.modules[name] = package
    sys.modules[f"{name}.sub"] = submodule
    yield name, package, submodule
    sys.modules.pop(name, None)
    sys.modules.pop(f"{name}.sub", None)


def test_falls_back_to_a_submodule_in_sys_modules(throwaway_package):
    name, package, submodule = throwaway_package
    assert not hasattr(package, "sub")
    assert probe.import_from(name, 0, "sub") is submodule


def test_attribute_wins_over_the_submodule(throwaway_package):
    name, package, _ = throwaway_package
    package.sub = "attribute"
    assert probe.import_from(name, 0, "sub") == "attribute"


def test_neither_attribute_nor_submodule(throwaway_package):
    name, _, _ = throwaway_package
    with pytest.raises(ImportError, match=r"^cannot import name other$"):
        probe.import_from(name, 0, "other")


def test_attribute_error_other_than_missing_propagates(throwaway_package):
    name, package, _ = throwaway_package

    class Broken(types.ModuleType):
        def __getattr__(self, attribute):
            raise ZeroDivisionError(attribute)

    package.__class__ = Broken
    with pytest.raises(ZeroDivisionError):
        probe.import_from(name, 0, "sub")


def test_relative_import_from_the_probes_package():
    from zervan import core

    assert probe.import_from("core", 1, "_Context") is core._Context
    assert probe.import_from("", 1, "core") is core


def test_relative_import_beyond_the_top_level():
    with pytest.raises(ImportError, match=r"^attempted relative import beyond top-level package$"):
        probe.import_from("", 2, "core")


# --- module globals read at call time -------------------------------------------------


def test_global_read_at_call_time(monkeypatch):
    monkeypatch.setattr(probe, "lookup_target", "first", raising=False)
    assert probe.lookup_global() == "first"
    monkeypatch.setattr(probe, "lookup_target", "second")
    assert probe.lookup_global() == "second"


def test_missing_global(monkeypatch):
    monkeypatch.delattr(probe, "lookup_target", raising=False)
    monkeypatch.delattr(builtins, "lookup_target", raising=False)
    with pytest.raises(NameError, match=r"^name 'lookup_target' is not defined$"):
        probe.lookup_global()


def test_builtins_are_searched_after_the_module(monkeypatch):
    monkeypatch.delattr(probe, "lookup_target", raising=False)
    monkeypatch.setattr(builtins, "lookup_target", "builtin", raising=False)
    assert probe.lookup_global() == "builtin"
    monkeypatch.setattr(probe, "lookup_target", "module", raising=False)
    assert probe.lookup_global() == "module"


def test_builtins_are_the_modules_not_the_callers(monkeypatch):
    monkeypatch.delattr(probe, "lookup_target", raising=False)
    monkeypatch.delattr(builtins, "lookup_target", raising=False)
    namespace = {"__builtins__": {"lookup_target": "caller's builtins"}, "lookup_global": probe.lookup_global}
    with pytest.raises(NameError):
        exec("lookup_global()", namespace)


def test_a_module_whose_builtins_are_replaced_keeps_working(monkeypatch):
    # Python functions keep the builtins they were made with; so do the module's.
    from zervan.external import word

    class Tag(word.WordFileTag):
        pass

    monkeypatch.setitem(vars(word), "__builtins__", {})
    assert Tag("b", 2)._serialize() == {"b": {"value": 2}}


# --- func(name=value, ...) --------------------------------------------------------------


def test_keyword_names_of_calls_whose_names_share_a_prefix():
    # The tuple of keyword names is made once per list of names and kept in a small
    # table; lists that share a prefix must never be served one another's tuple. With
    # some 1,300 prefix pairs over the table's 64 entries, many pairs share an entry.
    names = [f"k{i}" for i in range(24)]
    orders = [names[i:] + names[:i] for i in range(24)] + [names[i::-1] + names[:i:-1] for i in range(24)]

    def keywords(**given):
        return given

    for order in orders:
        for short in range(1, 8):
            for long in range(short + 1, 9):
                for n in (short, long, short):
                    assert probe.call_with_keywords(keywords, order[:n]) == dict(zip(order[:n], range(n)))


# --- func(**base, **extra) --------------------------------------------------------------


def _python_function(qualname):
    def function(**kwargs):
        return kwargs

    function.__module__ = probe.__name__
    function.__qualname__ = qualname
    return function


FUNCTIONS = {
    "native": lambda: probe.function_from_signature("(**kw)", "g", "K.g"),
    "python": lambda: _python_function("K.g"),
    "builtin": lambda: print,
    "class": lambda: probe.Base,
    "method": lambda: probe.Base(1).tagged,
}


def test_merged_keywords():
    base = {"a": 1}
    extra = {"b": 2, "c": 3}
    merged = probe.merge_keywords(print, base, extra)
    assert merged == {"a": 1, "b": 2, "c": 3}
    assert list(merged) == ["a", "b", "c"]
    assert base == {"a": 1}
    assert merged is not base


@pytest.mark.parametrize(
    "extra",
    [
        types.MappingProxyType({"b": 2}),
        collections.UserDict(b=2),
        collections.OrderedDict(b=2),
    ],
    ids=lambda mapping: type(mapping).__name__,
)
def test_any_mapping_merges(extra):
    assert probe.merge_keywords(print, {"a": 1}, extra) == {"a": 1, "b": 2}


@pytest.mark.parametrize("kind", FUNCTIONS)
@pytest.mark.parametrize(
    ("base", "extra"),
    [
        ({"k": 1}, {"k": 2}),
        ({"a": 1, "k": 1}, collections.UserDict(k=2)),
        ({}, 1),
        ({"a": 1}, [("a", 2)]),
        ({}, None),
    ],
)
def test_merge_errors_are_worded_as_the_interpreter_words_them(kind, base, extra):
    function = FUNCTIONS[kind]()
    with pytest.raises(TypeError) as expected:
        function(**base, **extra)
    with pytest.raises(TypeError) as actual:
        probe.merge_keywords(function, base, extra)
    assert str(actual.value) == str(expected.value)


@pytest.mark.parametrize(
    ("extra", "message"),
    [
        ({"k": 2}, "zervan._runtime_probe.K.g() got multiple values for keyword argument 'k'"),
        (1, "zervan._runtime_probe.K.g() argument after ** must be a mapping, not int"),
    ],
)
def test_merge_error_wording(extra, message):
    function = FUNCTIONS["native"]()
    with pytest.raises(TypeError) as info:
        probe.merge_keywords(function, {"k": 1}, extra)
    assert str(info.value) == message


class LyingMapping:
    """Lists a key it cannot produce: its own KeyError must come through."""

    def keys(self):
        return ["x"]

    def __getitem__(self, key):
        raise KeyError(key)


def test_key_error_from_the_mapping_itself_propagates():
    function = _python_function("K.g")
    with pytest.raises(KeyError) as expected:
        function(**{}, **LyingMapping())
    with pytest.raises(KeyError) as actual:
        probe.merge_keywords(function, {}, LyingMapping())
    assert actual.value.args == expected.value.args


# Each case makes a fresh `base` and `extra` that record what the merge calls in
# `calls`: the interpreter's `f(**base, **extra)` and the native merge each get their
# own, as some cases change `extra` while it is merged.


def _live_dict(calls, items, change):
    """`extra` holds `items` behind a first key "a", whose `__eq__` (run when the merge
    meets the "a" of `base`) records the call and then changes `extra` by `change`."""

    class Key(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            calls.append(("__eq__", str(other)))
            change(extra)
            return False

    extra = {Key("a"): 1, **items}
    return {"a": 0}, extra


def _live_dict_grown_by_a_key(calls):
    return _live_dict(calls, {"b": 2}, lambda extra: extra.__setitem__("grown", 0))


def _live_dict_losing_a_later_key(calls):
    return _live_dict(calls, {"b": 2, "c": 3}, lambda extra: extra.pop("b", None))


def _live_dict_changing_a_later_value(calls):
    return _live_dict(calls, {"b": 2}, lambda extra: extra.__setitem__("b", 99))


def _dict_key_with_its_own_hash(calls):
    class Key(str):
        def __hash__(self):
            calls.append(("__hash__", str(self)))
            return str.__hash__(self)

    extra = {Key("b"): 1}
    calls.clear()  # only the merge's calls count
    return {"a": 0}, extra


def _dict_key_raising_attribute_error(calls):
    class Key(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            raise AttributeError("in __eq__")

    return {"a": 0}, {Key("a"): 1}


class _RecordingDict(dict):
    """A dict subclass whose keys() and __getitem__ record their calls."""

    calls = None

    def keys(self):
        self.calls.append(("keys",))
        return ["a", "b"]

    def __getitem__(self, key):
        self.calls.append(("__getitem__", key))
        return key.upper()


def _dict_subclass_overriding_iter(calls):
    class Mapping(_RecordingDict):
        def __iter__(self):
            calls.append(("__iter__",))
            return iter(["a", "b"])

    Mapping.calls = calls
    return {}, Mapping(x=1)


def _dict_subclass_keeping_iter(calls):
    class Mapping(_RecordingDict):
        pass

    Mapping.calls = calls
    return {}, Mapping(x=1)


def _recording_mapping(calls, keys, get=None):
    """A mapping, not a dict, whose keys() gives `keys` one at a time."""

    class Mapping:
        def keys(self):
            calls.append(("keys",))
            for key in keys:
                calls.append(("next key", key))
                yield key

        def __getitem__(self, key):
            calls.append(("__getitem__", key))
            return get(key) if get else key.upper()

    return Mapping()


def _mapping_giving_a_key_twice(calls):
    return {}, _recording_mapping(calls, ["a", "b", "a"])


def _mapping_giving_a_key_of_base(calls):
    return {"b": 0}, _recording_mapping(calls, ["a", "b"])


def _mapping_whose_keys_are_not_iterable(calls):
    class Mapping:
        def keys(self):
            return 1

    return {}, Mapping()


def _keys_raising(error_type):
    def make(calls):
        class Mapping:
            def keys(self):
                raise error_type("in keys")

        return {}, Mapping()

    return make


def _getitem_raising_attribute_error(calls):
    def get(key):
        raise AttributeError(key)

    return {}, _recording_mapping(calls, ["a"], get)


def _getitem_raising_key_error_in_c(calls):
    # The KeyError of a C lookup is still the tuple (key,) when the merge fails: the
    # interpreter words it as a duplicate key.
    return {}, _recording_mapping(calls, ["a"], {}.__getitem__)


MERGE_CASES = {
    "live dict grown by a key's __eq__": _live_dict_grown_by_a_key,
    "live dict losing a later key": _live_dict_losing_a_later_key,
    "live dict changing a later value": _live_dict_changing_a_later_value,
    "dict keys keep their stored hash": _dict_key_with_its_own_hash,
    "AttributeError from a dict key's __eq__": _dict_key_raising_attribute_error,
    "dict subclass overriding __iter__": _dict_subclass_overriding_iter,
    "dict subclass keeping dict's __iter__": _dict_subclass_keeping_iter,
    "mapping giving a key twice": _mapping_giving_a_key_twice,
    "mapping giving a key of base": _mapping_giving_a_key_of_base,
    "keys() not iterable": _mapping_whose_keys_are_not_iterable,
    "keys() raising AttributeError": _keys_raising(AttributeError),
    "keys() raising ValueError": _keys_raising(ValueError),
    "keys() raising KeyError": _keys_raising(KeyError),
    "__getitem__ raising AttributeError": _getitem_raising_attribute_error,
    "__getitem__ raising a C KeyError": _getitem_raising_key_error_in_c,
}


def _merge_outcome(merge, make):
    calls = []
    base, extra = make(calls)
    try:
        merged = merge(base, extra)
    except Exception as exc:  # noqa: BLE001 - the exception is the result
        result = (type(exc), str(exc))
    else:
        result = [(type(key).__name__, str(key), value) for key, value in merged.items()]
    return result, calls


@pytest.mark.parametrize("make", MERGE_CASES.values(), ids=MERGE_CASES.keys())
def test_merge_runs_the_mapping_as_the_interpreter_does(make):
    function = _python_function("K.g")
    expected, _ = _merge_outcome(lambda base, extra: function(**base, **extra), make)
    # The call binds the merged keywords to its **kwargs, which hashes and compares
    # them again; calling an object that is not callable stops right after the merge.
    not_callable = object()
    _, expected_calls = _merge_outcome(lambda base, extra: not_callable(**base, **extra), make)
    actual = _merge_outcome(lambda base, extra: probe.merge_keywords(function, base, extra), make)
    assert actual == (expected, expected_calls)


@pytest.mark.parametrize("extra", [{"k": 2}, collections.UserDict(k=2)], ids=["dict", "mapping"])
def test_duplicate_merged_while_an_exception_is_handled_is_still_refused_as_a_duplicate(extra):
    # Inside an except block the merge's KeyError for the duplicate takes the handled
    # exception as its context, which makes it an exception object at once; the
    # interpreter of 3.11 then no longer recognises it and lets the KeyError through
    # (outside the block it gives the TypeError). The native merge refuses a duplicate
    # with the TypeError wherever it runs, with the handled exception as its context.
    function = _python_function("K.g")

    def merge_while_handling(merge):
        try:
            raise LookupError("handled")
        except LookupError as handled:
            try:
                merge({"k": 1}, extra)
            except Exception as exc:  # noqa: BLE001 - the exception is the result
                return type(exc), str(exc), exc.__context__ is handled
        return "returned"

    assert merge_while_handling(lambda base, extra: function(**base, **extra)) == (KeyError, "'k'", True)
    refused, _ = _merge_outcome(lambda base, extra: function(**base, **extra), lambda calls: ({"k": 1}, extra))
    assert refused[0] is TypeError and refused[1].endswith("K.g() got multiple values for keyword argument 'k'")
    assert merge_while_handling(lambda base, extra: probe.merge_keywords(function, base, extra)) == (*refused, True)


# --- a, b = value -----------------------------------------------------------------------


def _python_unpack(count):
    names = [f"v{i}" for i in range(count)]
    namespace = {}
    exec(f"def unpack(value):\n    {', '.join(names)}, = value\n    return ({', '.join(names)},)", namespace)
    return namespace["unpack"]


def _failing_iterator():
    yield 1
    raise LookupError("mid-way")


class OldSequence:
    """Iterable only through __getitem__."""

    def __getitem__(self, index):
        if index < 2:
            return index
        raise IndexError


UNPACK_VALUES = {
    "int": lambda: 5,
    "none": lambda: None,
    "object": lambda: object(),
    "empty-list": lambda: [],
    "one": lambda: [1],
    "two": lambda: [1, 2],
    "three": lambda: (1, 2, 3),
    "str": lambda: "ab",
    "dict": lambda: {"x": 1, "y": 2},
    "iterator": lambda: iter(range(5)),
    "generator-fails": _failing_iterator,
    "old-sequence": OldSequence,
}


@pytest.mark.parametrize("count", [1, 2, 3])
@pytest.mark.parametrize("value", UNPACK_VALUES)
def test_unpack_matches_python(value, count):
    make = UNPACK_VALUES[value]
    assert outcome(probe.unpack, make(), count) == outcome(_python_unpack(count), make())


def test_unpack_stops_after_one_extra_item():
    python_iterator, native_iterator = iter(range(10)), iter(range(10))
    outcome(_python_unpack(2), python_iterator)
    outcome(probe.unpack, native_iterator, 2)
    assert next(native_iterator) == next(python_iterator) == 3


def test_unpack_messages():
    assert outcome(probe.unpack, 5, 2) == (TypeError, "cannot unpack non-iterable int object")
    assert outcome(probe.unpack, [1], 2) == (ValueError, "not enough values to unpack (expected 2, got 1)")
    assert outcome(probe.unpack, [1, 2, 3], 2) == (ValueError, "too many values to unpack (expected 2)")


# --- one URL path segment ---------------------------------------------------------------


class Formatted:
    def __format__(self, format_text):
        return f"fmt[{format_text}]"


@pytest.mark.parametrize(
    ("value", "path"),
    [
        (42, "items/42/"),
        ("42", "items/42/"),
        (-7, "items/-7/"),
        (1.5, "items/1.5/"),
        ("Beam_1-x.y~z", "items/Beam_1-x.y~z/"),
        ("a b", "items/a%20b/"),
        ("a/b", "items/a%2Fb/"),
        ("../x", "items/..%2Fx/"),
        ("?#@:", "items/%3F%23%40%3A/"),
        ("%41", "items/%2541/"),
        ("a+b&c=d;e", "items/a%2Bb%26c%3Dd%3Be/"),
        ("é", "items/%C3%A9/"),
        ("\u4e2d", "items/%E4%B8%AD/"),
        ("\n", "items/%0A/"),
        ("...", "items/.../"),
        (True, "items/True/"),
        (None, "items/None/"),
        (Formatted(), "items/fmt%5B%5D/"),
    ],
)
def test_url_segment(value, path):
    assert probe.url_segment(value) == path


@pytest.mark.parametrize("value", ["", ".", ".."])
def test_url_segment_refuses_names_of_other_resources(value):
    with pytest.raises(ValueError) as info:
        probe.url_segment(value)
    assert repr(value) in str(info.value)


def test_url_segment_value_whose_format_fails():
    class Broken:
        def __format__(self, format_text):
            raise ZeroDivisionError

    with pytest.raises(ZeroDivisionError):
        probe.url_segment(Broken())


# --- version check ----------------------------------------------------------------------


def test_version_mismatch_warns_once():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        probe.warn_version(3, 12)
    assert [(w.category, str(w.message)) for w in caught] == [
        (
            RuntimeWarning,
            "compile time Python version 3.11 of module 'zervan._runtime_probe' "
            "does not match runtime version 3.12",
        )
    ]
    assert caught[0].filename == __file__


def test_version_mismatch_as_error():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match=r"does not match runtime version 4\.0$"):
            probe.warn_version(4, 0)


def test_matching_version_is_silent():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert probe.warn_version(3, 11) is None
