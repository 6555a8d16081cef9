"""The current-user request, end to end against the fake platform."""

import socket

import pytest
import requests
from cloudlink_support import USER_JSON, memo_key


@pytest.fixture
def client(cl, api_env):
    return cl.API(token="tok")


def _answer(platform, **answer):
    platform.route("GET", "users/current/", **answer)


def test_request_and_result(cl, client, api_env):
    _answer(api_env, json={**USER_JSON, "avatar": "a.png", "is_admin": True})
    user = client.get_current_user()

    (request,) = api_env.requests
    assert (request.method, request.path, request.query) == ("GET", "users/current/", [])
    assert request.target == "/api/users/current/"
    assert request.body == b""
    for name, value in client._headers.items():
        assert request.headers[name] == value
    assert request.headers["Authorization"] == "Bearer tok"

    assert type(user) is cl.User
    assert vars(user) == {
        "_api": client,
        "id": 7,
        "first_name": "Ada",
        "last_name": "Lovelace",
        "email": "ada@x.example",
        "job_title": "Engineer",
    }


@pytest.mark.parametrize("status", [201, 204, 301, 400, 401, 403, 404, 500])
def test_any_status_but_200_is_refused(client, api_env, ctx, status):
    _answer(api_env, status=status, json=USER_JSON if status != 204 else None)
    with pytest.raises(ValueError) as info:
        client.get_current_user()
    assert type(info.value) is ValueError
    assert str(info.value) == "Could not retrieve current user."
    assert info.value.__cause__ is None
    # Raised by the request itself outside any handler; the only context is
    # the cache miss of the memo wrapper around it.
    miss = info.value.__context__
    assert isinstance(miss, KeyError) and miss.args == (memo_key("_get_current_user", client),)
    assert miss.__context__ is None
    assert len(ctx.api_local_cache) == 0


def test_host_without_slash_is_joined_as_is(cl, api_env):
    api_env.route_absolute("GET", "/apiusers/current/", json=USER_JSON)
    client = cl._API("tok", api_env.api_url.rstrip("/"))
    assert client.get_current_user().id == 7
    assert [r.target for r in api_env.requests] == ["/apiusers/current/"]


def test_non_json_answer_propagates_the_decode_error(client, api_env, ctx):
    _answer(api_env, body="<html>maintenance</html>")
    with pytest.raises(requests.exceptions.JSONDecodeError):
        client.get_current_user()
    assert len(ctx.api_local_cache) == 0


@pytest.mark.parametrize(
    ("payload", "error", "message"),
    [
        pytest.param({k: v for k, v in USER_JSON.items() if k != "id"}, KeyError, "'id'", id="no-id"),
        pytest.param(
            {k: v for k, v in USER_JSON.items() if k != "job_title"}, TypeError,
            "User.__init__() missing 1 required keyword-only argument: 'job_title'", id="no-job-title",
        ),
        # The record is made while the memo wrapper handles its cache miss: there the
        # interpreter lets the KeyError of the keyword given twice through instead of
        # its TypeError (see the keyword merge tests of the runtime).
        pytest.param({**USER_JSON, "id_": 1}, KeyError, "'id_'", id="id_-key"),
        pytest.param([USER_JSON], TypeError, None, id="list"),
    ],
)
def test_answer_the_record_cannot_take_propagates(client, api_env, ctx, payload, error, message):
    _answer(api_env, json=payload)
    with pytest.raises(error) as info:
        client.get_current_user()
    if message is not None:
        assert str(info.value) == message
    assert len(ctx.api_local_cache) == 0


def test_connection_failure_propagates_and_nothing_is_memoized(cl, ctx, monkeypatch):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", f"http://127.0.0.1:{port}/api/")
    client = cl.API(token="tok")
    with pytest.raises(requests.exceptions.ConnectionError):
        client.get_current_user()
    assert len(ctx.api_local_cache) == 0


def test_answer_is_memoized_under_the_method_name(client, api_env, ctx):
    _answer(api_env, json=USER_JSON)
    first = client.get_current_user()
    assert client.get_current_user() is first
    assert client._get_current_user() is first
    assert len(api_env.requests) == 1
    assert list(ctx.api_local_cache) == [memo_key("_get_current_user", client)]
    assert ctx.api_local_cache[memo_key("_get_current_user", client)] is first


def test_equal_clients_share_the_answer_other_tokens_do_not(cl, api_env):
    _answer(api_env, json=USER_JSON)
    first_client = cl.API(token="tok")
    twin = cl.API(token="tok")
    other = cl.API(token="other")

    user = first_client.get_current_user()
    assert twin.get_current_user() is user
    assert len(api_env.requests) == 1

    other_user = other.get_current_user()
    assert other_user is not user and other_user._api is other
    assert [r.headers["Authorization"] for r in api_env.requests] == ["Bearer tok", "Bearer other"]


def test_failed_request_is_sent_again(client, api_env):
    api_env.route_sequence(
        "GET", "users/current/", [{"status": 500, "json": {"detail": "x"}}, {"json": USER_JSON}]
    )
    with pytest.raises(ValueError):
        client.get_current_user()
    assert client.get_current_user().id == 7
    assert len(api_env.requests) == 2


@pytest.mark.parametrize(("job", "requests_sent"), [(None, 2), ("jt", 1)])
def test_dropping_another_client_forgets_answers_only_outside_a_job(
    cl, client, api_env, ctx, monkeypatch, job, requests_sent
):
    monkeypatch.setattr(ctx, "job_token", job)
    _answer(api_env, json=USER_JSON)
    first = client.get_current_user()
    cl.API(token="unrelated")  # made and dropped at once
    again = client.get_current_user()
    assert (again is first) == (requests_sent == 1)
    assert len(api_env.requests) == requests_sent
