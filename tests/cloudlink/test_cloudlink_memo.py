"""The memo wrapper and its keys, applied to small stand-in methods."""

import collections
import re

import pytest
from cloudlink_support import FakeClient, memo_key


class Method:
    """A method stand-in that counts its calls and returns a fresh object each time."""

    __name__ = "_request_thing"

    def __init__(self, result=None, error=None):
        self.calls = []
        self.result = result
        self.error = error

    def __call__(self, client, *args, **kwargs):
        self.calls.append(kwargs if not args else (args, kwargs))
        if self.error is not None:
            raise self.error
        return object() if self.result is None else self.result


@pytest.fixture
def cache(ctx):
    return ctx.api_local_cache


@pytest.fixture
def method():
    return Method()


@pytest.fixture
def memoized(cl, method):
    return cl._memoize(method)


@pytest.fixture
def client():
    return FakeClient()


# -- keys ----------------------------------------------------------------------


@pytest.mark.parametrize(
    ("args", "kwargs"),
    [
        pytest.param((), {}, id="no-arguments"),
        pytest.param((), {"workspace_id": 3, "entity_id": 42}, id="keywords"),
        pytest.param((1, "two", None), {}, id="positional"),
        pytest.param((), {"names": ["Beam", "Column"], "nested": {"b": 1, "a": [True, None]}}, id="nested"),
        pytest.param((), {"name": "Brücke ✓"}, id="non-ascii"),
        pytest.param((), {"ratio": 0.1, "nan": float("nan"), "inf": float("inf")}, id="floats"),
        pytest.param(((1, 2),), {"pair": (3, 4)}, id="tuples-as-arrays"),
        pytest.param((), {"map": {2: "b", 1: "a"}, "flags": {True: 1}, "none": {None: 0}}, id="non-text-keys"),
    ],
)
def test_key_is_md5_of_the_sorted_key_document(cl, client, args, kwargs):
    def _request_entity(*a, **k):
        pass

    key = cl._serialize_target(_request_entity, (client, *args), kwargs)
    assert key == memo_key("_request_entity", client, args, kwargs)
    assert re.fullmatch(r"api-memoize-[0-9a-f]{32}", key)


@pytest.mark.parametrize(
    ("first", "second", "same"),
    [
        pytest.param(((), {"a": 1, "b": 2}), ((), {"b": 2, "a": 1}), True, id="keyword-order"),
        pytest.param(((), {"a": 1}), ((), {"a": True}), False, id="1-vs-True"),
        pytest.param(((), {"a": 1}), ((), {"a": "1"}), False, id="1-vs-text"),
        pytest.param(((), {"a": 1}), ((), {"a": 1.0}), False, id="1-vs-1.0"),
        pytest.param(((1,), {}), ((), {"a": 1}), False, id="positional-vs-keyword"),
        pytest.param(((), {"a": None}), ((), {}), False, id="none-vs-absent"),
    ],
)
def test_which_calls_share_a_key(cl, client, first, second, same):
    key_one = cl._serialize_target(Method(), (client, *first[0]), first[1])
    key_two = cl._serialize_target(Method(), (client, *second[0]), second[1])
    assert (key_one == key_two) is same


@pytest.mark.parametrize(
    ("other", "same"),
    [
        pytest.param(lambda: FakeClient(), True, id="equal-client"),
        pytest.param(lambda: FakeClient(token="other"), False, id="other-token"),
        pytest.param(lambda: FakeClient(host="https://y.example/api/"), False, id="other-host"),
    ],
)
def test_clients_share_keys_by_attributes(cl, client, other, same):
    key = cl._serialize_target(Method(), (client,), {})
    assert (cl._serialize_target(Method(), (other(),), {}) == key) is same
    client.extra = 1
    assert cl._serialize_target(Method(), (client,), {}) != key


def test_key_uses_the_method_name(cl, client):
    class Other(Method):
        __name__ = "_request_other"

    assert cl._serialize_target(Method(), (client,), {}) != cl._serialize_target(Other(), (client,), {})


@pytest.mark.parametrize(
    ("fun", "args", "kwargs", "error"),
    [
        pytest.param(Method(), (), {}, IndexError, id="no-client"),
        pytest.param(object(), (FakeClient(),), {}, AttributeError, id="no-name"),
        pytest.param(Method(), (FakeClient(),), {"s": {1, 2}}, TypeError, id="set"),
        pytest.param(Method(), (FakeClient(),), {"o": object()}, TypeError, id="object"),
        pytest.param(Method(), (FakeClient(),), {"m": {1: "a", "b": 2}}, TypeError, id="mixed-keys"),
        pytest.param(Method(), (FakeClient(), b"raw"), {}, TypeError, id="bytes"),
    ],
)
def test_key_errors(cl, fun, args, kwargs, error):
    with pytest.raises(error):
        cl._serialize_target(fun, args, kwargs)


def test_circular_argument_is_a_value_error(cl, client):
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError, match="Circular reference"):
        cl._serialize_target(Method(), (client, loop), {})


# -- the wrapper ---------------------------------------------------------------


def test_wrapper_identity(cl, method):
    wrapper = cl._memoize(method)
    assert wrapper.__name__ == "wrapped_fun"
    assert wrapper.__qualname__ == "_memoize.<locals>.wrapped_fun"
    assert wrapper.__doc__ is None
    assert cl._memoize(method) is not wrapper


def test_hit_returns_the_stored_object(memoized, method, client, cache):
    first = memoized(client, workspace_id=1)
    assert memoized(client, workspace_id=1) is first
    assert memoized(FakeClient(), workspace_id=1) is first
    assert len(method.calls) == 1
    assert list(cache) == [memo_key(method.__name__, client, (), {"workspace_id": 1})]
    assert cache[memo_key(method.__name__, client, (), {"workspace_id": 1})] is first


def test_calls_differing_in_token_or_arguments_miss(memoized, method, client, cache):
    memoized(client, workspace_id=1)
    memoized(FakeClient(token="other"), workspace_id=1)
    memoized(client, workspace_id=2)
    memoized(client, 1)
    assert len(method.calls) == 4
    assert len(cache) == 4


CHANGED_IN_PLACE = {
    "list of the client": lambda client, names: client.scopes.append("write"),
    "list in a tuple of the client": lambda client, names: client.pair[1].append("write"),
    "dict in a tuple of the client": lambda client, names: client.pair[0].update(mode="write"),
    "list argument": lambda client, names: names.append("Column"),
}


@pytest.mark.parametrize("change", CHANGED_IN_PLACE.values(), ids=CHANGED_IN_PLACE.keys())
def test_value_changed_in_place_misses(memoized, method, cache, change):
    """The key's digest reuses what it wrote for the client's attributes only while no
    dict version shows a change: lists and tuples, which have no version, are never kept
    by identity (collect_dicts in the runtime's json_key.cpp).

    The same call after a list or a tuple's content changed in place must miss, with
    the key json.dumps gives for the values as they are then; a key that kept the
    client's list would answer it from the memo with the stale result.
    """
    client = FakeClient()
    client.scopes = ["read"]
    client.pair = ({"mode": "read"}, ["read"])
    names = ["Beam"]
    first = memoized(client, names)
    assert memoized(client, names) is first
    key_before = memo_key(method.__name__, client, (names,))
    change(client, names)
    assert memoized(client, names) is not first
    assert len(method.calls) == 2
    assert list(cache) == [key_before, memo_key(method.__name__, client, (names,))]


def test_wrapper_binds_as_a_method(cl, method, cache):
    class Client(FakeClient):
        read = cl._memoize(method)

    client = Client()
    first = client.read(entity_id=5)
    assert Client.read(client, entity_id=5) is first
    assert list(cache) == [memo_key(method.__name__, client, (), {"entity_id": 5})]


def test_none_result_is_stored_and_answered(cl, client, cache):
    calls = []

    def _request_nothing(api, **kwargs):
        calls.append(kwargs)

    memoized = cl._memoize(_request_nothing)
    assert memoized(client, x=1) is None
    assert memoized(client, x=1) is None
    assert len(calls) == 1
    assert len(cache) == 1


def test_eleventh_store_evicts_the_first(memoized, method, client, cache):
    results = [memoized(client, n=n) for n in range(11)]
    assert len(cache) == 10
    assert list(cache) == [memo_key(method.__name__, client, (), {"n": n}) for n in range(1, 11)]
    assert memoized(client, n=10) is results[10]

    again = memoized(client, n=0)
    assert again is not results[0]
    assert len(method.calls) == 12
    assert list(cache)[-1] == memo_key(method.__name__, client, (), {"n": 0})
    assert memo_key(method.__name__, client, (), {"n": 1}) not in cache


def test_hits_do_not_reorder_or_save_the_oldest(memoized, method, client, cache):
    for n in range(10):
        memoized(client, n=n)
    order = list(cache)
    memoized(client, n=0)  # a hit on the oldest entry
    assert list(cache) == order
    memoized(client, n=10)
    assert memo_key(method.__name__, client, (), {"n": 0}) not in cache
    assert len(cache) == 10


# include_params: a stored answer with parameters serves the same call without.


def test_answer_with_params_serves_the_call_without(memoized, method, client, cache):
    with_params = memoized(client, entity_id=4, include_params=True)
    assert memoized(client, entity_id=4, include_params=False) is with_params
    assert memoized(client, entity_id=4, include_params=False) is with_params
    assert len(method.calls) == 1
    assert list(cache) == [memo_key(method.__name__, client, (), {"entity_id": 4, "include_params": True})]


def test_answer_without_params_does_not_serve_the_call_with(memoized, method, client, cache):
    without = memoized(client, entity_id=4, include_params=False)
    with_params = memoized(client, entity_id=4, include_params=True)
    assert with_params is not without
    assert method.calls == [
        {"entity_id": 4, "include_params": False},
        {"entity_id": 4, "include_params": True},
    ]
    assert len(cache) == 2


@pytest.mark.parametrize("value", [0, None, "", [], 0.0])
def test_only_false_itself_looks_for_the_answer_with_params(memoized, method, client, cache, value):
    memoized(client, entity_id=4, include_params=True)
    memoized(client, entity_id=4, include_params=value)
    assert len(method.calls) == 2
    assert method.calls[1] == {"entity_id": 4, "include_params": value}


def test_miss_without_params_calls_with_the_callers_keywords(memoized, method, client, cache):
    memoized(client, entity_id=4, include_params=False)
    assert method.calls == [{"entity_id": 4, "include_params": False}]
    assert list(cache) == [memo_key(method.__name__, client, (), {"entity_id": 4, "include_params": False})]


def test_answer_with_params_for_other_arguments_does_not_serve(memoized, method, client):
    memoized(client, entity_id=4, include_params=True)
    memoized(client, entity_id=5, include_params=False)
    assert len(method.calls) == 2


# Calls that cannot be keyed go straight through.


@pytest.mark.parametrize(
    ("args", "kwargs"),
    [
        pytest.param((), {"names": {"Beam"}}, id="set"),
        pytest.param((), {"handle": object()}, id="object"),
        pytest.param((), {"map": {1: "a", "b": 2}}, id="unsortable-keys"),
        pytest.param(({"Beam"},), {}, id="positional-set"),
    ],
)
def test_uncachable_arguments_call_through_every_time(memoized, method, client, cache, args, kwargs):
    first = memoized(client, *args, **kwargs)
    second = memoized(client, *args, **kwargs)
    assert first is not second
    assert len(method.calls) == 2
    assert len(cache) == 0


def test_type_error_of_the_method_is_not_a_key_problem(cl, client, cache):
    method = Method(error=TypeError("bad argument"))
    memoized = cl._memoize(method)
    with pytest.raises(TypeError, match="bad argument"):
        memoized(client, entity_id=1)
    assert len(method.calls) == 1
    assert len(cache) == 0


@pytest.mark.parametrize(
    ("args", "error"),
    [
        pytest.param((), IndexError, id="no-arguments"),
        pytest.param(("cyclic",), ValueError, id="circular"),
    ],
)
def test_other_key_errors_propagate_without_calling(memoized, method, client, cache, args, error):
    if args == ("cyclic",):
        loop = {}
        loop["self"] = loop
        args = (client, loop)
    with pytest.raises(error):
        memoized(*args)
    assert method.calls == []
    assert len(cache) == 0


def test_method_without_name_fails_at_call_not_at_decoration(cl, client):
    memoized = cl._memoize(lambda *a, **k: 1)
    memoized_nameless = cl._memoize(type("Nameless", (), {"__call__": lambda self, *a, **k: 1})())
    assert memoized(client) == 1
    with pytest.raises(AttributeError):
        memoized_nameless(client)


@pytest.mark.parametrize("include_params", [None, False], ids=["plain", "include-params-false"])
def test_method_errors_propagate_with_the_miss_as_context(cl, client, cache, include_params):
    error = LookupError("gone")
    method = Method(error=error)
    memoized = cl._memoize(method)
    kwargs = {} if include_params is None else {"include_params": include_params}
    with pytest.raises(LookupError) as info:
        memoized(client, **kwargs)
    assert info.value is error
    assert isinstance(error.__context__, KeyError)
    assert error.__context__.args[0].startswith("api-memoize-")
    assert len(cache) == 0
    with pytest.raises(LookupError):
        memoized(client, **kwargs)
    assert len(method.calls) == 2


# -- the cache object ----------------------------------------------------------


def test_wrapper_keeps_the_cache_of_its_decoration(cl, ctx, cache, method, client, monkeypatch):
    early = cl._memoize(method)
    later_cache = collections.OrderedDict()
    monkeypatch.setattr(ctx, "api_local_cache", later_cache)
    late = cl._memoize(Method())

    early(client, n=1)
    late(client, n=1)
    assert list(cache) == [memo_key(method.__name__, client, (), {"n": 1})]
    assert list(later_cache) == [memo_key(method.__name__, client, (), {"n": 1})]


class MinimalCache:
    """Offers only what a runtime cache must: items, len, popitem and clear."""

    __contains__ = None
    __iter__ = None

    def __init__(self):
        self.data = collections.OrderedDict()
        self.popped = []

    def __getitem__(self, key):
        return self.data[key]

    def __setitem__(self, key, value):
        self.data[key] = value

    def __len__(self):
        return len(self.data)

    def popitem(self, last=True):
        self.popped.append(last)
        return self.data.popitem(last=last)

    def clear(self):
        self.data.clear()


def test_wrapper_needs_only_the_cache_contract(cl, ctx, method, client, monkeypatch):
    minimal = MinimalCache()
    monkeypatch.setattr(ctx, "api_local_cache", minimal)
    memoized = cl._memoize(method)
    results = [memoized(client, n=n) for n in range(11)]
    assert memoized(client, n=10) is results[10]
    assert memoized(client, n=3, include_params=False) is not None
    assert len(minimal.data) == 10
    assert minimal.popped == [False, False]
    assert len(method.calls) == 12


def test_cache_errors_propagate(cl, ctx, method, client, monkeypatch):
    class BrokenCache(MinimalCache):
        def __setitem__(self, key, value):
            raise RuntimeError("cache is read-only")

    monkeypatch.setattr(ctx, "api_local_cache", BrokenCache())
    memoized = cl._memoize(method)
    with pytest.raises(RuntimeError, match="read-only"):
        memoized(client, n=1)
    assert len(method.calls) == 1
