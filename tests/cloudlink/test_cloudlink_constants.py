"""Module constants that later calls read afresh, and the one that nothing reads."""

import pytest
from cloudlink_support import USER_JSON, FakeResponse, RecordingSession


@pytest.mark.parametrize("timeout", [None, 30, 2.5])
def test_request_timeout_is_read_at_each_request(cl, sessions, monkeypatch, timeout):
    if timeout is not None:
        monkeypatch.setattr(cl, "_REQUEST_TIMEOUT", timeout)
    with_retries, plain = sessions
    client = cl._API("tok", "https://x.example/api/")

    client.get_current_user()

    (call,) = with_retries.calls
    verb, args, kwargs = call
    assert verb == "get"
    assert args == ("https://x.example/api/users/current/",)
    assert kwargs == {"headers": client._headers, "timeout": 10 if timeout is None else timeout}
    assert kwargs["headers"] is client._headers
    assert plain.calls == []


def test_sessions_are_read_from_the_context_at_each_request(cl, ctx, sessions, monkeypatch):
    first_session, _ = sessions
    client = cl._API("tok", "h/")
    client.get_current_user()
    ctx.api_local_cache.clear()
    second_session = RecordingSession(FakeResponse(200, dict(USER_JSON)))
    monkeypatch.setattr(ctx, "session_with_retries", second_session)
    client.get_current_user()
    assert len(first_session.calls) == 1 and len(second_session.calls) == 1


def test_page_size_is_read_when_the_walk_starts(cl, monkeypatch):
    calls = []

    def page(**kwargs):
        calls.append((kwargs["limit"], kwargs["offset"]))
        start = kwargs["offset"]
        return 20, list(range(start, min(start + kwargs["limit"], 20)))

    walk = cl._iter_paginated_response(page)
    monkeypatch.setattr(cl, "_DEFAULT_PAGINATION_LIMIT", 7)
    assert list(walk) == list(range(20))
    assert calls == [(7, 0), (7, 7), (7, 14)]


def test_page_size_set_during_a_walk_waits_for_the_next_walk(cl, monkeypatch):
    limits = []

    def page(**kwargs):
        limits.append(kwargs["limit"])
        return 250, [None] * kwargs["limit"]

    walk = cl._iter_paginated_response(page)
    next(walk)
    monkeypatch.setattr(cl, "_DEFAULT_PAGINATION_LIMIT", 50)
    assert len(list(walk)) == 299  # pages of 100, offsets 0, 100, 200
    assert limits == [100, 100, 100]


def test_privileged_description_is_read_by_nothing_after_the_load(cl, sessions, monkeypatch):
    def documentation():
        docs = {}
        for name, value in vars(cl).items():
            if isinstance(value, type) and value.__module__ == cl.__name__:
                docs[name] = value.__doc__
                for member, obj in vars(value).items():
                    docs[f"{name}.{member}"] = getattr(obj, "__doc__", None)
            elif callable(value) and getattr(value, "__module__", None) == cl.__name__:
                docs[name] = value.__doc__
        return docs

    before = documentation()
    monkeypatch.setattr(cl, "_PRIVILEGED_PARAM_DESCRIPTION", "changed")
    assert documentation() == before
    assert not any("changed" == doc for doc in before.values())
    assert cl._API("tok", "h/").get_current_user().id == 7
