"""Rotating an OAuth2 integration's access token; the token shows up nowhere but the result."""

import logging

import pytest
import zervan.errors as errors
from client_doubles import client, doubles  # noqa: F401
from cloudlink_support import FakeResponse, RecordingSession

SECRET = "oauth-token-5ecret"
PATH = "integrations/oauth2/{}/rotate_access_token/"


def test_rotation_returns_each_answers_token(client, api_env):
    api_env.route_sequence("POST", PATH.format("github"), [
        {"json": {"access_token": SECRET, "expires_in": 3600}},
        {"json": {"access_token": SECRET + "-2"}},
    ])
    assert client._oauth2_integration_rotate_access_token("github") == SECRET
    assert client._oauth2_integration_rotate_access_token(integration_name="github") == SECRET + "-2"
    assert [(r.method, r.target, r.body) for r in api_env.requests] == [
        ("POST", "/api/" + PATH.format("github"), b"")] * 2


def test_rotation_uses_the_session_without_retries(cl, ctx, monkeypatch):
    plain, retrying = RecordingSession(FakeResponse(200, {"access_token": SECRET})), RecordingSession()
    monkeypatch.setattr(ctx, "session", plain)
    monkeypatch.setattr(ctx, "session_with_retries", retrying)
    api = cl._API("app-tok", "https://h.example/api/")
    api._oauth2_integration_rotate_access_token("x")
    assert plain.calls == [("post", ("https://h.example/api/" + PATH.format("x"),),
                            {"headers": api._headers, "timeout": 10})]
    assert retrying.calls == []


@pytest.mark.parametrize(
    ("name", "segment"),
    [("a/b", "a%2Fb"), ("../admin", "..%2Fadmin"), ("my integration", "my%20integration")],
)
def test_name_stays_one_path_segment(client, api_env, name, segment):
    api_env.route("POST", PATH.format(segment), json={"access_token": SECRET})
    assert client._oauth2_integration_rotate_access_token(name) == SECRET
    assert api_env.requests[0].target == "/api/" + PATH.format(segment)


@pytest.mark.parametrize(
    ("status", "error", "ending"),
    [
        (403, errors.PermissionDeniedError, " needs login from user"),
        (404, errors.ResourceNotFoundError, " not found"),
        (412, errors.PreconditionFailedError,
         " not assigned to this app. Did you add the integration to the zervan.config.toml file?"),
        (201, errors.InternalError, None),
        (500, errors.InternalError, None),
    ],
)
def test_refusals_name_the_integration(client, api_env, status, error, ending):
    api_env.route("POST", PATH.format("github"), status=status, json={"access_token": SECRET})
    with pytest.raises(error) as info:
        client._oauth2_integration_rotate_access_token("github")
    assert type(info.value) is error and info.value.__cause__ is None and info.value.__context__ is None
    assert info.value.args == (() if ending is None else ("Integration with name 'github'" + ending,))


def test_token_appears_in_no_repr_str_or_log(client, api_env, caplog):
    api_env.route("POST", PATH.format("github"), json={"access_token": SECRET})
    api_env.route("POST", PATH.format("other"), status=412, json={"access_token": SECRET})
    with caplog.at_level(logging.DEBUG):
        token = client._oauth2_integration_rotate_access_token("github")
        with pytest.raises(errors.PreconditionFailedError) as info:
            client._oauth2_integration_rotate_access_token("other")
    assert token == SECRET
    shown = [repr(client), str(client), repr(info.value), str(info.value)]
    shown += [record.getMessage() for record in caplog.records]
    assert caplog.records, "the HTTP layer's debug records were expected to be captured"
    for text in shown:
        assert SECRET not in text and "app-tok" not in text
