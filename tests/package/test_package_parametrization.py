"""Parameters to JSON and back."""

import datetime
import decimal
import json

import munch
import pytest

from zervan.core import Color, File
from zervan.parametrization import _deserialize_params, _deserialize_summary, _serialize_params

UTC = datetime.timezone.utc
PARAMS = munch.Munch(
    title="Bridge",
    span=12.5,
    count=3,
    enabled=False,
    note=None,
    section=munch.Munch(
        start=datetime.date(2024, 2, 29),
        checked=datetime.datetime(2024, 3, 1, 8, 30, 15, 250000, tzinfo=UTC),
        local=datetime.datetime(2024, 3, 1, 8, 30),
        tags=["a", "b"],
    ),
    rows=[munch.Munch(day=datetime.date(2023, 1, 1), load=1.0), munch.Munch(day=None, load=2.0)],
)
PARAM_TYPES = {
    "section.start": "date",
    "section.checked": "datetime",
    "section.local": "datetime",
    "rows.day": "date",
    "title": "text",
}


def test_round_trip_through_json():
    wire = json.loads(json.dumps(_serialize_params(PARAMS), allow_nan=False))
    assert wire["section"]["start"] == "2024-02-29"
    assert wire["section"]["checked"] == "2024-03-01T08:30:15.250000+00:00"
    restored = _deserialize_params(PARAM_TYPES, wire, workspace_id=1, entity_id=2, api=None)
    assert restored == PARAMS
    assert restored.section.checked.tzinfo == UTC
    assert restored.rows[0].day == datetime.date(2023, 1, 1)


def test_serialize_makes_plain_new_containers():
    params = {"a": {"b": (1, [2, (3,)])}}
    result = _serialize_params(munch.munchify(params))
    assert type(result) is dict and type(result["a"]) is dict
    assert result == {"a": {"b": [1, [2, [3]]]}}
    result["a"]["b"].append(9)
    assert params == {"a": {"b": (1, [2, (3,)])}}


def test_serialize_leaves_its_input_alone():
    params = {"when": datetime.date(2024, 1, 1), "items": [1]}
    _serialize_params(params)
    assert params == {"when": datetime.date(2024, 1, 1), "items": [1]}


@pytest.mark.parametrize(
    "value, type_name",
    [
        ({1, 2}, "set"),
        (b"raw", "bytes"),
        (decimal.Decimal("1.5"), "Decimal"),
        (object(), "object"),
        (Color(1, 2, 3), "Color"),
        (File.from_data(b"x"), "File"),
        (datetime.time(12, 0), "time"),
    ],
)
def test_serialize_names_the_type_it_cannot_encode(value, type_name):
    with pytest.raises(TypeError, match=rf"{type_name}\b.*'outer\.inner\[1\]'"):
        _serialize_params({"outer": {"inner": [0, value]}})


@pytest.mark.parametrize("params", [{1: "a"}, {"a": {(1, 2): "b"}}, {"a": {None: 1}}])
def test_serialize_refuses_keys_that_are_not_text(params):
    with pytest.raises(TypeError, match="keys must be str"):
        _serialize_params(params)


@pytest.mark.parametrize("number", [float("nan"), float("inf"), -float("inf")])
def test_serialize_refuses_numbers_json_cannot_hold(number):
    with pytest.raises(ValueError, match="'a'"):
        _serialize_params({"a": number})


def test_serialize_refuses_a_container_holding_itself():
    params = {"a": []}
    params["a"].append(params)
    with pytest.raises(ValueError, match="contains itself"):
        _serialize_params(params)


def test_serialize_accepts_shared_containers():
    shared = {"x": 1}
    assert _serialize_params({"a": shared, "b": [shared, shared]}) == {"a": {"x": 1}, "b": [{"x": 1}, {"x": 1}]}


@pytest.mark.parametrize("params", [None, [("a", 1)], "a"])
def test_serialize_needs_a_mapping(params):
    with pytest.raises(TypeError):
        _serialize_params(params)


@pytest.mark.parametrize("properties", [None, {}])
def test_deserialize_nothing_gives_an_empty_munch(properties):
    result = _deserialize_params(None, properties)
    assert result == {} and type(result) is munch.Munch


def test_deserialize_makes_nested_munches_without_touching_input():
    properties = {"a": {"b": [{"c": 1}, 2]}, "d": "2024-01-01"}
    result = _deserialize_params(None, properties)
    assert result.a.b[0].c == 1
    assert result.d == "2024-01-01"
    result.a.b[0].c = 5
    assert properties == {"a": {"b": [{"c": 1}, 2]}, "d": "2024-01-01"}


@pytest.mark.parametrize(
    "type_name, value, expected",
    [
        ("date", "2024-05-06", datetime.date(2024, 5, 6)),
        ("datetime", "2024-05-06T07:08:09Z", datetime.datetime(2024, 5, 6, 7, 8, 9, tzinfo=UTC)),
        ("datetime", "2024-05-06T07:08:09", datetime.datetime(2024, 5, 6, 7, 8, 9)),
        ("date", None, None),
        ("date", 20240506, 20240506),
        ("number", "2024-05-06", "2024-05-06"),
        (None, "2024-05-06", "2024-05-06"),
        (["date"], "2024-05-06", "2024-05-06"),
    ],
)
def test_deserialize_converts_by_type_name(type_name, value, expected):
    result = _deserialize_params({"s.v": type_name}, {"s": {"v": value}})
    assert result.s.v == expected
    assert type(result.s.v) is type(expected)


def test_deserialize_converts_only_the_named_path():
    result = _deserialize_params({"a.when": "date"}, {"a": {"when": "2024-01-01"}, "when": "2024-01-01"})
    assert result.a.when == datetime.date(2024, 1, 1)
    assert result.when == "2024-01-01"


@pytest.mark.parametrize("type_name, value", [("date", "yesterday"), ("datetime", "2024-13-01T00:00")])
def test_deserialize_reports_malformed_dates_with_their_path(type_name, value):
    with pytest.raises(ValueError, match=r"'s\.v'"):
        _deserialize_params({"s.v": type_name}, {"s": {"v": value}})


@pytest.mark.parametrize("param_types, properties", [([], {}), (None, [1]), (None, "x")])
def test_deserialize_refuses_non_mappings(param_types, properties):
    with pytest.raises(TypeError):
        _deserialize_params(param_types, properties)


def test_summary_becomes_a_deep_munch():
    summary = _deserialize_summary({"total": {"value": 3, "items": [{"unit": "kg"}]}})
    assert summary.total.value == 3
    assert summary.total["items"][0].unit == "kg"
    assert _deserialize_summary(None) == munch.Munch()
    with pytest.raises(TypeError):
        _deserialize_summary([1])
