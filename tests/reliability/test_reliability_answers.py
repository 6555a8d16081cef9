"""Malformed answers to every request of every module: each gives a clear exception
(the module's own or the interpreter's), never a crash, a hang or a wrong object
reported as success."""

from __future__ import annotations

import json

import pytest
from module_requests import REQUESTS, Env, good_answer, secrets
from fake_platform import FakePlatform

# A request answered at its own success status with a broken body.
BODIES = {
    "not-json": {"body": "<html>oops</html>"},
    "empty": {"body": b""},
    "json-null": {"body": "null", "headers": {"Content-Type": "application/json"}},
    "list-for-object": {"json": []},
    "text-for-object": {"json": "text"},
    "number-for-object": {"json": 5},
    "empty-object": {"json": {}},
    "deeply-nested-open": {"body": "[" * 100_000},
    "deeply-nested-closed": {"body": "[" * 100_000 + "]" * 100_000},
    "truncated": {"body": '{"id": 1', "headers": {"Content-Length": "1000", "Connection": "close"}},
}

STATUSES = [199, 200, 201, 202, 204, 299, 300, 399, 400, 401, 403, 404, 405, 409, 411, 412, 413, 499, 500, 502, 503]

WRONG_VALUES = {"none": None, "list": ["x"], "long-text": "x" * 200_000, "nested": {"a": {"b": [1]}}}

REQUEST_IDS = [req.id for req in REQUESTS]
OBJECT_REQUESTS = [req for req in REQUESTS if isinstance(req.good, dict) and req.good]


@pytest.fixture
def env(platform, monkeypatch):
    return Env(platform, monkeypatch)


def answer_with(env, req, answer):
    env.prepare(req)
    env.route(req.method, req.path, {"status": req.status, **answer})


def encoded(body):
    return body["body"] if "body" in body else json.dumps(body["json"])


def decodes(body):
    if body is BODIES["truncated"]:
        return False
    try:
        json.loads(encoded(body))
    except (ValueError, RecursionError):
        return False
    return True


def outcome(req, env):
    try:
        return "ok", req.call(env)
    except Exception as error:  # any clear exception is an allowed outcome
        text = f"{error!r} {error}"
        assert not any(secret in text for secret in secrets()), text
        return "raised", error


@pytest.mark.parametrize("req", REQUESTS, ids=REQUEST_IDS)
def test_the_table_itself_well_formed_answers_succeed(env, req):
    env.prepare(req)
    env.route(req.method, req.path, good_answer(req, env.platform.base_url))
    kind, result = outcome(req, env)
    assert kind == "ok", result
    assert env.sent(req), "the call never sent its request"
    if req.returns_body:
        assert result == req.good


@pytest.mark.parametrize("body", BODIES.values(), ids=BODIES.keys())
@pytest.mark.parametrize("req", REQUESTS, ids=REQUEST_IDS)
def test_broken_bodies_at_the_success_status(env, req, body):
    answer_with(env, req, body)
    kind, result = outcome(req, env)
    if req.status == 204:
        # The status carries no body, so nothing of it is read.
        assert kind == "ok", result
    elif req.returns_body and decodes(body):
        assert kind == "ok" and result == json.loads(encoded(body))
    elif req.reads_body or body is BODIES["truncated"]:
        assert kind == "raised", f"{result!r} taken for success"
    else:
        assert kind == "ok", result


@pytest.mark.parametrize("status", STATUSES)
@pytest.mark.parametrize("req", REQUESTS, ids=REQUEST_IDS)
def test_statuses_around_the_mapped_ones(env, req, status):
    answer = good_answer(req, env.platform.base_url)
    env.prepare(req)
    env.route(req.method, req.path, {**answer, "status": status})
    kind, result = outcome(req, env)
    # 1xx and 204 answers carry no body, whatever the server wrote after them.
    bodiless = status < 200 or status == 204
    expected = status in req.accepted() and not (bodiless and req.reads_body and req.good)
    assert kind == ("ok" if expected else "raised"), result


@pytest.mark.parametrize("wrong", WRONG_VALUES.values(), ids=WRONG_VALUES.keys())
@pytest.mark.parametrize("req", OBJECT_REQUESTS, ids=[req.id for req in OBJECT_REQUESTS])
def test_each_key_of_the_answer_with_a_wrong_type(env, req, wrong):
    base = good_answer(req, env.platform.base_url)["json"]
    for key in base:
        env.platform.clear()
        env.core._Context.api_local_cache.clear()
        answer_with(env, req, {"json": {**base, key: wrong}})
        kind, result = outcome(req, env)
        if key == "results":
            # A page whose records are not a list of records is never read as one.
            assert kind == "raised", result
        elif req.returns_body:
            assert kind == "ok" and result == {**base, key: wrong}


REDIRECTS = [301, 302, 303, 307, 308]


@pytest.fixture
def elsewhere():
    with FakePlatform() as other:
        yield other


@pytest.mark.parametrize("other_host", [False, True], ids=["same-host", "other-host"])
@pytest.mark.parametrize("code", REDIRECTS)
@pytest.mark.parametrize("req", REQUESTS, ids=REQUEST_IDS)
def test_redirects_are_followed_as_requests_follows_them(env, elsewhere, req, code, other_host):
    target = elsewhere if other_host else env.platform
    location = target.base_url.replace("127.0.0.1", "localhost" if other_host else "127.0.0.1") + "moved"
    answer = good_answer(req, env.platform.base_url)
    for method in {req.method, "GET"}:
        target.route_sequence(method, "/moved", [answer], absolute=True)
    env.prepare(req)
    env.route(req.method, req.path, {"status": code, "headers": {"Location": location}})

    kind, result = outcome(req, env)
    if req.id == "temporary-upload" and code in (307, 308):
        # The streamed form was used up by the first send: the repeat is an error, never a success.
        assert kind == "raised"
        return
    assert kind == "ok", result
    moved = [r for r in target.requests if r.path == "/moved"]
    keeps_method = code in (307, 308) or (code == 301 and req.method != "POST")
    assert [r.method for r in moved] == [req.method if keeps_method else "GET"]
    if other_host:
        for request in elsewhere.requests:
            assert "Authorization" not in request.headers
            assert not any(secret in value for value in request.headers.values() for secret in secrets())


@pytest.mark.parametrize("req", REQUESTS, ids=REQUEST_IDS)
def test_a_redirect_loop_ends_in_an_error(env, req):
    env.prepare(req)
    location = env.platform.base_url.rstrip("/") + (req.path if req.path.startswith("/") else "/api/" + req.path)
    env.route(req.method, req.path, {"status": 307, "headers": {"Location": location}})
    kind, result = outcome(req, env)
    assert kind == "raised"
