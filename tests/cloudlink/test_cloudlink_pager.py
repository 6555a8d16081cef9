"""Walking paged reads lazily with _iter_paginated_response."""

import collections.abc
import inspect
import json

import pytest
from generator_support import outcome, steps_and_states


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


# --- the walk as a generator, against the same walk written in Python ----------------

TWIN_SOURCE = """
_DEFAULT_PAGINATION_LIMIT = 100


def _iter_paginated_response(f, **kwargs):
    offset = 0
    limit = _DEFAULT_PAGINATION_LIMIT
    finished = False
    while not finished:
        total, items = f(**kwargs, limit=limit, offset=offset)
        for item in items:
            yield item
        offset = offset + limit
        if offset >= total or len(items) == 0:
            finished = True
"""

twin = {}
exec(TWIN_SOURCE, twin)


@pytest.fixture(params=["native", "python"])
def walk_of(request, cl):
    """The generator function of the walk: the module's, or its twin in Python."""
    return cl._iter_paginated_response if request.param == "native" else twin["_iter_paginated_response"]


def run_steps(function, answers, steps):
    pages = Pages(0, answers=answers)
    return steps_and_states(function(pages), steps), pages.calls


@pytest.mark.parametrize(
    ("answers", "steps"),
    [
        ([(3, [1, 2, 3])], ["throw StopIteration", "next"]),
        ([(3, [1, 2, 3])], ["next", "throw StopIteration", "next"]),
        ([(3, [1, 2, 3])], ["next", "throw StopIteration()", "close"]),
        ([(3, [1, 2, 3])], ["next", "throw SubStop"]),
        ([(3, [1, 2, 3])], ["list", "throw StopIteration", "throw SubStop"]),
        ([(3, [1, 2, 3])], ["next", "throw GeneratorExit", "next"]),
        ([(3, [1, 2, 3])], ["throw KeyError()", "next"]),
        ([(3, [1, 2, 3])], ["next", "close", "close", "throw StopIteration()"]),
        ([(3, [1, 2, 3])], ["next", "next", "next", "next", "next"]),
        ([(250, [1]), ConnectionError("page 2")], ["next", "next", "next"]),
        ([StopIteration("from f")], ["next", "next"]),
    ],
)
def test_walk_steps_and_states_as_its_python_twin(cl, answers, steps):
    assert run_steps(cl._iter_paginated_response, answers, steps) == run_steps(
        twin["_iter_paginated_response"], answers, steps
    )


def test_thrown_stop_iteration_becomes_runtime_error(walk_of):
    walk = walk_of(Pages(250))
    assert next(walk) == 0
    with pytest.raises(RuntimeError, match=r"^generator raised StopIteration$") as info:
        list(map(lambda item: walk.throw(StopIteration), [1, 2, 3]))
    assert type(info.value.__cause__) is StopIteration
    assert info.value.__context__ is info.value.__cause__
    assert inspect.getgeneratorstate(walk) == inspect.GEN_CLOSED


def test_the_page_function_sees_the_walk_running(walk_of):
    seen = []
    walk = None

    def page(**kwargs):
        seen.append((inspect.getgeneratorstate(walk), walk.gi_frame is walk.gi_frame is not None))
        seen.append(outcome(lambda w: w.throw(StopIteration), walk))
        return 1, ["item"]

    walk = walk_of(page)
    assert inspect.getgeneratorstate(walk) == inspect.GEN_CREATED
    assert list(walk) == ["item"]
    assert seen == [
        (inspect.GEN_RUNNING, True),
        ("raises", ("ValueError", ("generator already executing",), None, None, False)),
    ]
    assert inspect.getgeneratorstate(walk) == inspect.GEN_CLOSED


def test_walk_shows_the_names_and_code_of_its_function(cl):
    walk, other = cl._iter_paginated_response(Pages(1)), cl._iter_paginated_response(Pages(1))
    assert (walk.__name__, walk.__qualname__) == ("_iter_paginated_response", "_iter_paginated_response")
    code = walk.gi_code
    assert (code.co_name, code.co_qualname, code.co_filename) == (
        "_iter_paginated_response",
        "_iter_paginated_response",
        cl.__file__,
    )
    assert other.gi_code is code
    assert walk.gi_frame.f_code is code
    assert walk.gi_frame.f_globals is vars(cl)
    assert walk.gi_yieldfrom is None
    assert list(walk) == [0]
    assert walk.gi_frame is None
    assert walk.gi_code is code


def test_walk_reads_the_builtins_its_function_was_made_with(run_python):
    result = run_python(
        f"""
        import builtins, json
        import zervan.cloudlink as cl

        twin = type(builtins)("twin")
        exec({TWIN_SOURCE!r}, vars(twin))
        seen = {{}}
        for name, module in (("native", cl), ("python", twin)):
            del module._DEFAULT_PAGINATION_LIMIT
            module.__builtins__ = dict(builtins.__dict__, _DEFAULT_PAGINATION_LIMIT=2)
            try:
                seen[name] = list(module._iter_paginated_response(lambda *, limit, offset: (3, [offset])))
            except NameError as error:
                seen[name] = str(error)
        print(json.dumps(seen))
        """
    )
    assert result.returncode == 0, result.stderr
    seen = json.loads(result.stdout.splitlines()[-1])
    message = "name '_DEFAULT_PAGINATION_LIMIT' is not defined"
    assert seen == {"native": message, "python": message}
