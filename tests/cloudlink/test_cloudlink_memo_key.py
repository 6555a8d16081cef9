"""Memo keys of values the native encoder leaves to json.dumps, and stand-ins for json and hashlib."""

import hashlib
import json

import pytest
from cloudlink_support import FakeClient, memo_key


class Text(str):
    pass


class Number(int):
    pass


class Real(float):
    pass


class Mapping(dict):
    pass


class Method:
    __name__ = "_request_thing"


@pytest.mark.parametrize(
    "kwargs",
    [
        pytest.param({"t": Text("é")}, id="str-subclass"),
        pytest.param({"n": Number(7)}, id="int-subclass"),
        pytest.param({"r": Real(0.25)}, id="float-subclass"),
        pytest.param({"m": Mapping(b=1, a=2)}, id="dict-subclass"),
        pytest.param({"big": 10**40, "small": 5e-324, "neg": -0.0}, id="numbers-at-the-edges"),
        pytest.param({"deep": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}, id="deep"),
    ],
)
def test_declined_values_keep_the_json_dumps_key(cl, kwargs):
    client = FakeClient()
    assert cl._serialize_target(Method(), (client,), kwargs) == memo_key(Method().__name__, client, (), kwargs)


def outcome(call):
    try:
        return "key", call()
    except Exception as error:  # noqa: BLE001 - the error is the outcome compared
        return type(error), error.args


@pytest.mark.parametrize(
    ("text", "gives"),
    [
        pytest.param("caf\u00e9", "key", id="non-ascii"),
        pytest.param("x\ud800", UnicodeEncodeError, id="lone-surrogate"),
    ],
)
def test_json_text_beyond_ascii_is_hashed_as_its_encode_gives(cl, monkeypatch, text, gives):
    # json.dumps and hashlib.md5 stay the stock ones, but json's string encoder writes
    # text as it is, so a str subclass (which the native encoder leaves to json.dumps)
    # comes out beyond ASCII: the key is the digest of text.encode(), or its
    # UnicodeEncodeError for a lone surrogate.
    monkeypatch.setattr(json.encoder, "encode_basestring_ascii", json.encoder.py_encode_basestring)
    client, kwargs = FakeClient(), {"t": Text(text)}
    native = outcome(lambda: cl._serialize_target(Method(), (client,), kwargs))
    assert native == outcome(lambda: memo_key(Method().__name__, client, (), kwargs))
    assert native[0] == gives


def test_int_too_long_for_text_raises_the_interpreters_error(cl):
    with pytest.raises(ValueError, match="integer string conversion"):
        cl._serialize_target(Method(), (FakeClient(), 10**5000), {})


def test_stand_ins_for_json_and_hashlib_are_called(cl, monkeypatch):
    calls = []

    class FakeJson:
        @staticmethod
        def dumps(document, **kwargs):
            calls.append(("dumps", sorted(document), kwargs))
            return "text"

    class FakeHashlib:
        @staticmethod
        def md5(data, **kwargs):
            calls.append(("md5", data, kwargs))
            return hashlib.md5(data)

    monkeypatch.setattr(cl, "json", FakeJson)
    assert cl._serialize_target(Method(), (FakeClient(),), {}) == "api-memoize-" + hashlib.md5(b"text").hexdigest()
    monkeypatch.setattr(cl, "json", json)
    monkeypatch.setattr(cl, "hashlib", FakeHashlib)
    key = cl._serialize_target(Method(), (FakeClient(),), {})
    assert key == memo_key(Method().__name__, FakeClient())
    assert calls == [
        ("dumps", ["api_instance", "args", "kwargs", "name"], {"sort_keys": True}),
        ("md5", json.dumps({"api_instance": vars(FakeClient()), "args": [], "kwargs": {}, "name": Method().__name__},
                           sort_keys=True).encode(), {"usedforsecurity": False}),
    ]


def set_header(client, value):
    client._headers["Authorization"] = value


CLIENT_CHANGES = {
    "attribute replaced": lambda client: setattr(client, "host", "https://y.example/api/"),
    "attribute added": lambda client: setattr(client, "extra", 1),
    "attribute removed": lambda client: delattr(client, "_token"),
    "attribute set to the same value": lambda client: setattr(client, "host", client.host),
    "header changed in place": lambda client: set_header(client, "Bearer other"),
    "header added in place": lambda client: client._headers.update(Accept="*/*"),
    "headers replaced by an equal dict": lambda client: setattr(client, "_headers", dict(client._headers)),
    "list attribute changed in place": lambda client: (setattr(client, "scopes", ["a"]), client.scopes.append("b")),
    "dict two levels down changed in place": lambda client: client.nested["inner"].update(a=2),
    "value no longer encodable": lambda client: setattr(client, "host", Text("h")),
}


@pytest.mark.parametrize("change", CLIENT_CHANGES.values(), ids=CLIENT_CHANGES.keys())
def test_key_follows_every_change_of_the_client_between_calls(cl, change):
    # The first calls may let the native key keep what it wrote for the client;
    # each later key must still be that of the client as it is then.
    client = FakeClient()
    client.nested = {"inner": {"a": 1}}
    for _ in range(2):
        assert cl._serialize_target(Method(), (client,), {"a": 1}) == memo_key(Method().__name__, client, (), {"a": 1})
    change(client)
    for _ in range(2):
        assert cl._serialize_target(Method(), (client,), {"a": 1}) == memo_key(Method().__name__, client, (), {"a": 1})
    other = FakeClient(token="other")
    assert cl._serialize_target(Method(), (other,), {}) == memo_key(Method().__name__, other)
