"""Computation job requests: starting a job on an entity and reading a job's record."""

import pytest
import requests
import zervan.errors as errors
from client_doubles import client, doubles  # noqa: F401
from cloudlink_support import FakeResponse, RecordingSession

JOBS = "workspaces/3/entities/4/jobs/"


@pytest.mark.parametrize(
    ("timeout", "body"),
    [
        (None, {"params": {"a": 1}, "method_name": "calc"}),
        (0, {"params": {"a": 1}, "method_name": "calc"}),
        (60, {"params": {"a": 1}, "method_name": "calc", "timeout": 60}),
    ],
)
def test_job_creation_request_and_handle(client, api_env, doubles, timeout, body):
    api_env.route("POST", JOBS, status=201, json={"uid": 99, "status": "running"})
    job = client._create_entity_job(3, 4, "calc", {"a": 1}, timeout)
    (request,) = api_env.requests
    assert request.query == [] and list(request.json().items()) == list(body.items())
    assert doubles.named("Job") == [((client, 3, 99), {})]
    assert job.args == (client, 3, 99)


@pytest.mark.parametrize(
    ("status", "answer", "details"),
    [
        (200, {"uid": 99}, "None"),
        (400, {"detail": "Method 'calc' does not exist"}, "Method 'calc' does not exist"),
        (500, {}, "None"),
        (409, {"detail": None}, "None"),
    ],
)
def test_job_that_cannot_be_created(client, api_env, doubles, status, answer, details):
    api_env.route("POST", JOBS, status=status, json=answer)
    with pytest.raises(errors.ComputeError) as info:
        client._create_entity_job(3, 4, "calc", {})
    assert info.value.args == (f"Computation job could not be created (details: {details})",)
    assert info.value.__cause__ is None and info.value.__context__ is None
    assert doubles.named("Job") == []


@pytest.mark.parametrize(
    ("answer", "error"),
    [({"status": 502, "body": "Bad gateway"}, requests.exceptions.JSONDecodeError),
     ({"status": 201, "json": {"id": 1}}, KeyError)],
    ids=["error-not-json", "no-uid"],
)
def test_malformed_job_answers(client, api_env, answer, error):
    api_env.route("POST", JOBS, **answer)
    with pytest.raises(error):
        client._create_entity_job(3, 4, "calc", {})
    assert len(api_env.requests) == 1


def test_params_that_cannot_be_serialised_start_no_job(client, api_env):
    with pytest.raises(TypeError):
        client._create_entity_job(3, 4, "calc", {"x": object()})
    assert api_env.requests == []


@pytest.mark.parametrize(
    ("send", "verb", "url"),
    [
        (lambda api: api._create_entity_job(3, 4, "calc", {}), "post", "https://h.example/api/" + JOBS),
        (lambda api: api._get_job(17), "get", "https://h.example/api/jobs/17/"),
    ],
    ids=["create", "get"],
)
def test_jobs_use_the_session_without_retries(cl, ctx, doubles, monkeypatch, send, verb, url):
    plain = RecordingSession(FakeResponse(201 if verb == "post" else 200, {"uid": 1}))
    retrying = RecordingSession()
    monkeypatch.setattr(ctx, "session", plain)
    monkeypatch.setattr(ctx, "session_with_retries", retrying)
    api = cl._API("app-tok", "https://h.example/api/")
    send(api)
    ((called_verb, args, kwargs),) = plain.calls
    assert (called_verb, args) == (verb, (url,))
    assert kwargs["headers"] is api._headers and kwargs["timeout"] == 10 and "params" not in kwargs
    assert retrying.calls == []


def test_job_record_is_returned_unchanged_and_never_memoized(client, api_env, ctx):
    record = {"status": "success", "result": {"data": [1, 2]}, "message": None}
    api_env.route("GET", "jobs/17/", json=record)
    assert client._get_job(17) == record
    assert client._get_job(job_id=17) == record
    assert [r.target for r in api_env.requests] == ["/api/jobs/17/"] * 2
    assert len(ctx.api_local_cache) == 0


@pytest.mark.parametrize(
    ("status", "error", "args"),
    [
        (403, errors.ResourceNotFoundError,
         ("Could not obtain job with id 17, or you do not have permission to access",)),
        (404, errors.ResourceNotFoundError,
         ("Could not obtain job with id 17, or you do not have permission to access",)),
        (201, errors.InternalError, ()),
        (500, errors.InternalError, ()),
    ],
)
def test_job_record_failures(client, api_env, status, error, args):
    api_env.route("GET", "jobs/17/", status=status, json={})
    with pytest.raises(error) as info:
        client._get_job(17)
    assert type(info.value) is error and info.value.args == args
    assert info.value.__context__ is None
