"""Walking paged reads lazily with _iter_paginated_response."""

import collections.abc

import pytest


class Pages:
    """A page function over ``total`` numbered items that records its calls."""

    def __init__(self, total, items=None, answers=None):
        self.total = total
        self.items = list(range(total)) if items is None else items
        self.answers = answers
        self.calls = []

    def __call__(self, **kwargs):
        self.calls.append(kwargs)
        if self.answers is not None:
            answer = self.answers[len(self.calls) - 1]
            if isinstance(answer, Exception):
                raise answer
            return answer
        start = kwargs["offset"]
        return self.total, self.items[start:start + kwargs["limit"]]

    @property
    def offsets(self):
        return [call["offset"] for call in self.calls]


@pytest.mark.parametrize(
    ("total", "offsets"),
    [(0, [0]), (1, [0]), (99, [0]), (100, [0]), (101, [0, 100]), (250, [0, 100, 200]), (300, [0, 100, 200])],
)
def test_pages_follow_the_total(cl, total, offsets):
    pages = Pages(total)
    assert list(cl._iter_paginated_response(pages)) == list(range(total))
    assert pages.offsets == offsets
    assert all(call["limit"] == 100 for call in pages.calls)


def test_empty_page_ends_the_walk_although_more_were_promised(cl):
    pages = Pages(500, items=[])
    assert list(cl._iter_paginated_response(pages)) == []
    assert pages.offsets == [0]


def test_short_page_does_not_end_the_walk(cl):
    pages = Pages(150, answers=[(150, ["a"] * 50), (150, ["b"] * 50)])
    assert list(cl._iter_paginated_response(pages)) == ["a"] * 50 + ["b"] * 50
    assert pages.offsets == [0, 100]


def test_latest_total_decides(cl):
    pages = Pages(0, answers=[(250, [1] * 100), (150, [2] * 100), (1000, [3])])
    assert len(list(cl._iter_paginated_response(pages))) == 200
    assert pages.offsets == [0, 100]


def test_pages_are_fetched_only_when_needed(cl):
    pages = Pages(250)
    walk = cl._iter_paginated_response(pages)
    assert pages.calls == []
    assert next(walk) == 0
    assert len(pages.calls) == 1
    for expected in range(1, 100):
        assert next(walk) == expected
    assert len(pages.calls) == 1  # the whole first page handed out from one call
    assert next(walk) == 100
    assert len(pages.calls) == 2


def test_walk_that_is_never_advanced_calls_nothing(cl):
    pages = Pages(10)
    walk = cl._iter_paginated_response(pages, workspace_id=1)
    del walk
    assert pages.calls == []


def test_closing_stops_further_calls(cl):
    pages = Pages(250)
    walk = cl._iter_paginated_response(pages)
    next(walk)
    walk.close()
    with pytest.raises(StopIteration):
        next(walk)
    assert len(pages.calls) == 1


def test_keywords_are_passed_unchanged_with_limit_and_offset(cl):
    names = ["Beam"]
    pages = Pages(150)
    list(cl._iter_paginated_response(pages, workspace_id=3, names=names, flag=None))
    assert pages.calls == [
        {"workspace_id": 3, "names": ["Beam"], "flag": None, "limit": 100, "offset": 0},
        {"workspace_id": 3, "names": ["Beam"], "flag": None, "limit": 100, "offset": 100},
    ]
    assert all(call["names"] is names for call in pages.calls)
    assert [list(call) for call in pages.calls][0] == ["workspace_id", "names", "flag", "limit", "offset"]


def test_each_walk_starts_at_the_beginning(cl):
    pages = Pages(150)
    list(cl._iter_paginated_response(pages))
    list(cl._iter_paginated_response(pages))
    assert pages.offsets == [0, 100, 0, 100]


@pytest.mark.parametrize(
    ("kwargs", "named"),
    [({"limit": 5}, "limit"), ({"offset": 5}, "offset"), ({"offset": 5, "limit": 5}, "limit")],
)
def test_limit_or_offset_of_the_caller_fail_at_the_first_item(cl, kwargs, named):
    pages = Pages(10)
    walk = cl._iter_paginated_response(pages, **kwargs)
    with pytest.raises(TypeError, match=f"got multiple values for keyword argument '{named}'"):
        next(walk)
    assert pages.calls == []


@pytest.mark.parametrize(
    ("answer", "error"),
    [
        (None, TypeError),
        (5, TypeError),
        ((3,), ValueError),
        ((3, [1], "extra"), ValueError),
        ({}, ValueError),
    ],
)
def test_result_that_is_not_a_pair_fails_to_unpack(cl, answer, error):
    walk = cl._iter_paginated_response(Pages(0, answers=[answer]))
    with pytest.raises(error, match="unpack"):
        next(walk)


@pytest.mark.parametrize(
    "answer",
    [[2, ["a", "b"]], iter([2, ("a", "b")]), (x for x in (2, "ab"))],
    ids=["list", "iterator", "generator"],
)
def test_any_two_value_iterable_is_a_pair(cl, answer):
    walk = cl._iter_paginated_response(Pages(0, answers=[answer]))
    assert list(walk) == ["a", "b"]


def test_error_of_the_page_function_ends_the_walk(cl):
    calls = []

    def failing(**kwargs):
        calls.append(kwargs)
        raise ConnectionError("platform unreachable")

    walk = cl._iter_paginated_response(failing)
    with pytest.raises(ConnectionError, match="unreachable"):
        next(walk)
    with pytest.raises(StopIteration):
        next(walk)
    assert len(calls) == 1


def test_error_on_a_later_page_comes_after_the_earlier_items(cl):
    pages = Pages(0, answers=[(250, list(range(100))), PermissionError("page 2")])
    walk = cl._iter_paginated_response(pages)
    assert [next(walk) for _ in range(100)] == list(range(100))
    assert len(pages.calls) == 1
    with pytest.raises(PermissionError, match="page 2"):
        next(walk)
    assert list(walk) == []
    assert pages.offsets == [0, 100]


@pytest.mark.parametrize("total", [None, "250", object()], ids=["none", "text", "object"])
def test_total_that_cannot_be_compared_fails_after_the_page(cl, total):
    walk = cl._iter_paginated_response(Pages(0, answers=[(total, ["a", "b"])]))
    assert next(walk) == "a"
    assert next(walk) == "b"
    with pytest.raises(TypeError, match=">="):
        next(walk)
    with pytest.raises(StopIteration):
        next(walk)


def test_walk_ends_by_returning_none(cl):
    walk = cl._iter_paginated_response(Pages(0))
    with pytest.raises(StopIteration) as info:
        next(walk)
    assert info.value.value is None


def test_page_function_is_required(cl):
    with pytest.raises(TypeError):
        cl._iter_paginated_response()
    with pytest.raises(TypeError):
        cl._iter_paginated_response(Pages(0), Pages(0))


def test_walk_is_a_generator(cl):
    walk = cl._iter_paginated_response(Pages(3))
    assert isinstance(walk, collections.abc.Generator)
    assert walk.send(None) == 0
    with pytest.raises(KeyError):
        walk.throw(KeyError("stop"))
