"""The shared HTTP sessions, request headers and URL helpers."""

import importlib
import json
from collections import OrderedDict

import pytest
import requests

import zervan
from zervan.core import _Context, _get_requests_headers, _get_requests_user_agent_header, _url_slash

BODY_METHODS = ["POST", "PUT", "PATCH"]


def _retry(session, scheme):
    return session.get_adapter(f"{scheme}://127.0.0.1/").max_retries


@pytest.mark.parametrize("scheme", ["http", "https"])
def test_retry_policy_leaves_methods_with_a_body_alone(scheme):
    retry = _retry(_Context.session_with_retries, scheme)
    assert set(retry.allowed_methods) == {"GET", "HEAD", "OPTIONS", "DELETE"}
    assert set(retry.status_forcelist) == {502, 503, 504}
    assert retry.raise_on_status is False
    assert 0 < retry.total <= 5
    assert 0 < retry.backoff_factor <= 0.5
    # urllib3 retries these two kinds for every method, POST included.
    assert retry.connect == 0
    assert retry.other == 0


@pytest.mark.parametrize("scheme", ["http", "https"])
def test_plain_session_does_not_retry(scheme):
    retry = _retry(_Context.session, scheme)
    assert retry.total == 0
    assert not retry.read


@pytest.mark.parametrize("session", [_Context.session, _Context.session_with_retries])
def test_sessions_verify_tls(session):
    assert isinstance(session, requests.Session)
    assert session.verify is True


@pytest.mark.parametrize("method", ["GET", "DELETE", "HEAD", "OPTIONS"])
def test_idempotent_request_is_retried_on_bad_gateway_until_it_gets_through(server, method):
    url = server.reply("/x", (503, b""), (502, b""), (200, b"ok"))
    response = _Context.session_with_retries.request(method, url, timeout=5)
    assert response.status_code == 200
    assert [h.method for h in server.hits] == [method] * 3


def test_last_response_comes_back_when_retries_are_used_up(server):
    url = server.reply("/x", (504, b"still down"))
    response = _Context.session_with_retries.get(url, timeout=5)
    assert response.status_code == 504
    assert len(server.hits) == 4  # first try and 3 retries


def test_get_is_retried_after_a_dropped_connection(server):
    url = server.reply("/x", server.DROP, (200, b"ok"))
    response = _Context.session_with_retries.get(url, timeout=5)
    assert response.content == b"ok"
    assert len(server.hits) == 2


@pytest.mark.parametrize("method", BODY_METHODS)
@pytest.mark.parametrize("session", ["session", "session_with_retries"])
def test_body_is_sent_once_on_bad_gateway(server, method, session):
    url = server.reply("/x", (503, b""), (200, b"ok"))
    response = getattr(_Context, session).request(method, url, json={"n": 1}, timeout=5)
    assert response.status_code == 503
    assert [h.body for h in server.hits] == [b'{"n": 1}']


@pytest.mark.parametrize("method", BODY_METHODS)
@pytest.mark.parametrize("session", ["session", "session_with_retries"])
def test_body_is_sent_once_when_the_connection_drops(server, method, session):
    url = server.reply("/x", server.DROP, (200, b"ok"))
    with pytest.raises(requests.exceptions.ConnectionError):
        getattr(_Context, session).request(method, url, data=b"payload", timeout=5)
    assert [h.body for h in server.hits] == [b"payload"]


def test_plain_session_sends_get_once(server):
    url = server.reply("/x", (503, b""), (200, b"ok"))
    assert _Context.session.get(url, timeout=5).status_code == 503
    assert len(server.hits) == 1


def test_context_defaults_and_cache():
    assert _Context.workspace_id is None
    assert _Context.entity_id is None
    assert _Context.job_token is None
    cache = _Context.api_local_cache
    assert type(cache) is OrderedDict
    assert importlib.import_module("zervan.core")._Context.api_local_cache is cache


def test_requests_headers():
    headers = _get_requests_headers("tok-123")
    assert headers == {"User-Agent": f"zervan/{zervan.__version__}", "Authorization": "Bearer tok-123"}
    assert json.loads(json.dumps(headers)) == headers


def test_requests_headers_are_a_new_dict_each_call():
    first = _get_requests_headers("a")
    first["Authorization"] = "changed"
    first["X-Extra"] = "1"
    assert _get_requests_headers("a") == {**_get_requests_user_agent_header(), "Authorization": "Bearer a"}
    ua = _get_requests_user_agent_header()
    ua["User-Agent"] = "other"
    assert _get_requests_user_agent_header() == {"User-Agent": f"zervan/{zervan.__version__}"}


@pytest.mark.parametrize("token", [None, b"tok", 123])
def test_requests_headers_need_a_text_token(token):
    with pytest.raises(TypeError):
        _get_requests_headers(token)


def test_headers_reach_the_server(server):
    url = server.reply("/x", (200, b""))
    _Context.session.get(url, headers=_get_requests_headers("tok-9"), timeout=5)
    (hit,) = server.hits
    assert hit.headers["Authorization"] == "Bearer tok-9"
    assert hit.headers["User-Agent"] == f"zervan/{zervan.__version__}"


@pytest.mark.parametrize(
    "text, expected",
    [
        ("http://127.0.0.1:8000/api", "http://127.0.0.1:8000/api/"),
        ("http://127.0.0.1:8000/api/", "http://127.0.0.1:8000/api/"),
        ("https://example.test", "https://example.test/"),
        ("", "/"),
        ("/", "/"),
        ("a//", "a//"),
    ],
)
def test_url_slash(text, expected):
    assert _url_slash(text) == expected


@pytest.mark.parametrize("text", [None, b"http://h/api"])
def test_url_slash_needs_text(text):
    with pytest.raises(TypeError):
        _url_slash(text)
