"""The native key text and MD5 against json.dumps(sort_keys=True) and hashlib."""

import hashlib
import json
import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import zervan._runtime_probe as probe  # built with ZERVAN_RUNTIME_PROBE=ON (see README)

EDGE_FLOATS = [-0.0, 0.0, 1e16, 1e-7, 5e-324, 1.7976931348623157e308, math.nan, math.inf, -math.inf, 0.1]

texts = st.text(st.characters(min_codepoint=0, max_codepoint=0x10FFFF, exclude_categories=()))
scalars = (
    st.none()
    | st.booleans()
    | st.integers()
    | st.integers(min_value=-(10**80), max_value=10**80)
    | st.floats(allow_nan=True, allow_infinity=True)
    | st.sampled_from(EDGE_FLOATS)
    | texts
)


def same_kind_keys(strategy):
    return st.dictionaries(strategy, st.deferred(lambda: documents), max_size=5)


documents = st.recursive(
    scalars,
    lambda inner: st.lists(inner, max_size=5)
    | st.lists(inner, max_size=5).map(tuple)
    | st.dictionaries(texts, inner, max_size=5)
    | st.dictionaries(st.integers() | st.booleans() | st.floats(allow_nan=False), inner, max_size=5)
    | st.dictionaries(st.none() | st.sampled_from(EDGE_FLOATS), inner, max_size=1),
    max_leaves=30,
)


@settings(max_examples=400, deadline=None)
@given(documents)
def test_native_text_equals_json_dumps(document):
    assert probe.sorted_json(document) == json.dumps(document, sort_keys=True)



@pytest.mark.parametrize("position", range(17), ids=lambda p: f"at{p}")
def test_every_one_byte_character_at_every_place_of_a_word(position):
    # Plain text is scanned eight bytes at a time; each character that needs an
    # escape (or is the last plain one on either side) must be seen wherever it sits.
    for code in range(256):
        text = "a" * position + chr(code) + "b" * (16 - position)
        assert probe.sorted_json(text) == json.dumps(text), hex(code)

@settings(max_examples=200, deadline=None)
@given(st.binary(max_size=300))
def test_md5_equals_hashlib(data):
    assert probe.md5_hex(data) == hashlib.md5(data).hexdigest()


@pytest.mark.parametrize("size", [0, 55, 56, 63, 64, 119, 120, 128, 1000])
def test_md5_at_block_boundaries(size):
    data = bytes(range(256)) * 4
    assert probe.md5_hex(data[:size]) == hashlib.md5(data[:size]).hexdigest()


class Text(str):
    pass


class Number(int):
    pass


class Real(float):
    def __repr__(self):
        return "custom"


class Mapping(dict):
    pass


def circular_list():
    loop = []
    loop.append(loop)
    return loop


def circular_dict():
    loop = {}
    loop["self"] = [loop]
    return loop


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


# Values the native writer declines; json.dumps decides their text or error.
@pytest.mark.parametrize(
    "value",
    [
        pytest.param(Text("a"), id="str-subclass"),
        pytest.param([Number(3)], id="int-subclass"),
        pytest.param({"x": Real(0.5)}, id="float-subclass"),
        pytest.param(Mapping(a=1), id="dict-subclass"),
        pytest.param({Text("k"): 1}, id="str-subclass-key"),
        pytest.param({1, 2}, id="set"),
        pytest.param(b"raw", id="bytes"),
        pytest.param({1: "a", "b": 2}, id="mixed-keys"),
        pytest.param({None: 1, "b": 2}, id="none-with-text-key"),
        pytest.param({math.nan: 1, 2.0: 2}, id="nan-key-among-others"),
        pytest.param(circular_list(), id="circular-list"),
        pytest.param(circular_dict(), id="circular-dict"),
        pytest.param(10**5000, id="int-beyond-text-limit"),
        pytest.param(nested(100), id="deep"),
    ],
)
def test_declined_values(value):
    assert probe.sorted_json(value) is None


@pytest.mark.parametrize(
    ("value", "text"),
    [
        pytest.param({2: "b", 10: "a", 1.5: "c", True: "t"}, '{"true": "t", "1.5": "c", "2": "b", "10": "a"}', id="numeric-keys"),
        pytest.param({None: 0}, '{"null": 0}', id="lone-none-key"),
        pytest.param({math.nan: 0}, '{"NaN": 0}', id="lone-nan-key"),
        pytest.param({"\ud800": "\udfff", "é": "\U0001f600"}, '{"\\u00e9": "\\ud83d\\ude00", "\\ud800": "\\udfff"}', id="surrogates"),
        pytest.param(["\x00\x1f\x7f\"\\/\b\f\n\r\t"], '["\\u0000\\u001f\\u007f\\"\\\\/\\b\\f\\n\\r\\t"]', id="escapes"),
        pytest.param([(), {}, [()]], "[[], {}, [[]]]", id="empties"),
    ],
)
def test_native_texts(value, text):
    assert json.dumps(value, sort_keys=True) == text
    assert probe.sorted_json(value) == text
