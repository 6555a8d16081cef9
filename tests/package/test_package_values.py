"""Colour values, result types and polling waits."""

import itertools

import pytest

from zervan.core import (
    Color,
    _get_button_result_types,
    _get_view_result_types,
    _get_wait_times_for_stepwise_polling,
)


@pytest.mark.parametrize(
    "text, rgb",
    [
        ("1A2B3C", (26, 43, 60)),
        ("1a2b3c", (26, 43, 60)),
        ("abc", (170, 187, 204)),
        ("ABC", (170, 187, 204)),
        ("fFf", (255, 255, 255)),
        ("000000", (0, 0, 0)),
        ("FFFFFF", (255, 255, 255)),
        ("f0f", (255, 0, 255)),
    ],
)
def test_from_hex(text, rgb):
    color = Color.from_hex(text)
    assert (color.r, color.g, color.b) == rgb


@pytest.mark.parametrize(
    "text",
    ["", "#abc", "#1A2B3C", "ab", "abcd", "12345", "1234567", "ggg", "12345z", " abc", "abc\n",
     "0x123", "-12", "١٢٣", "ａｂｃ"],
)
def test_from_hex_refuses_malformed_text(text):
    with pytest.raises(ValueError, match="hex colour"):
        Color.from_hex(text)


@pytest.mark.parametrize("value", [None, 0xABC, b"abc"])
def test_from_hex_refuses_non_text(value):
    with pytest.raises(TypeError):
        Color.from_hex(value)


def test_repr_and_str():
    color = Color.from_hex("1A2B3C")
    assert repr(color) == str(color) == "Color(r=26, g=43, b=60)"


def test_equality_is_by_value():
    assert Color.from_hex("abc") == Color(170, 187, 204)
    assert Color(1, 2, 3) != Color(1, 2, 4)
    assert Color(1, 2, 3) != (1, 2, 3)
    assert len({Color(1, 2, 3), Color(1, 2, 3), Color(3, 2, 1)}) == 2


@pytest.mark.parametrize(
    "rgb, error", [((256, 0, 0), ValueError), ((0, -1, 0), ValueError), ((0, 0, 1.0), TypeError), ((True, 0, 0), TypeError)]
)
def test_components_must_be_bytes(rgb, error):
    with pytest.raises(error):
        Color(*rgb)


@pytest.mark.parametrize("factory", [_get_view_result_types, _get_button_result_types])
def test_result_types_return_values_unchanged(factory):
    types = factory()
    assert types
    value = {"rows": [1, 2]}
    for result_type in types.values():
        assert result_type._deserialize(value, api=object(), workspace_id=3) is value
    types.clear()
    assert factory(), "each call must return a new dict"


@pytest.mark.parametrize(
    "minimum, first_twenty",
    [
        (1.0, [1.0] * 5 + [2.0] * 5 + [4.0] * 5 + [5.0] * 5),
        (10, [10.0] * 5 + [20.0] * 5 + [40.0] * 5 + [50.0] * 5),
        (0.5, [0.5] * 5 + [1.0] * 5 + [2.0] * 5 + [4.0] * 5),
    ],
)
def test_wait_times_grow_stepwise(minimum, first_twenty):
    assert list(itertools.islice(_get_wait_times_for_stepwise_polling(minimum), 20)) == first_twenty


def test_wait_times_default_minimum_is_one_second():
    assert next(_get_wait_times_for_stepwise_polling()) == 1.0


@pytest.mark.parametrize("minimum", [0.001, 0.1, 1.0, 3, 7.5, 120.0])
def test_wait_times_never_run_out_or_drop_below_the_minimum(minimum):
    waits = list(itertools.islice(_get_wait_times_for_stepwise_polling(minimum), 10_000))
    assert len(waits) == 10_000
    assert min(waits) >= minimum
    assert waits == sorted(waits)
    assert waits[-1] == max(5 * minimum, 5.0)


@pytest.mark.parametrize(
    "minimum, error",
    [(0, ValueError), (-1.0, ValueError), (float("nan"), ValueError), (float("inf"), ValueError),
     ("1", TypeError), (None, TypeError), (True, TypeError)],
)
def test_wait_times_refuse_bad_minimum_at_call(minimum, error):
    with pytest.raises(error):
        _get_wait_times_for_stepwise_polling(minimum)
