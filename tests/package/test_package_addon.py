"""The add-on job protocol of zervan.core: submit, poll, result, over loopback."""

import pytest

from zervan import core
from zervan.errors import InternalError, WordFileError

PATH = "fill/v1/jobs/"
JOBS = "addons/" + PATH
MAPPING = {"TemplateSyntaxError": WordFileError}


@pytest.fixture
def addon(api_env, monkeypatch):
    monkeypatch.setattr(core._Context, "job_token", "job-token")
    monkeypatch.setattr(core, "_ADDON_POLL_INTERVAL", 0.01)
    return api_env


def test_job_is_submitted_then_polled_until_it_succeeds(addon):
    addon.route("POST", JOBS, status=201, json={"id": "j/1", "status": "queued"})
    addon.route_sequence(
        "GET", JOBS + "j%2F1/", [{"json": {"id": "j/1", "status": "running"}}, {"json": {"id": "j/1", "status": "success"}}]
    )
    record = core._post_on_addon_endpoint(PATH, {"a": [1, None]}, timeout=5, error_mapping=MAPPING)
    assert record == {"id": "j/1", "status": "success"}
    submit, *polls = addon.requests
    assert (submit.method, submit.path, submit.json()) == ("POST", JOBS, {"a": [1, None]})
    assert [(p.method, p.path) for p in polls] == [("GET", JOBS + "j%2F1/")] * 2
    assert all(r.headers["Authorization"] == "Bearer job-token" for r in addon.requests)


def test_job_finished_at_submit_is_not_polled(addon):
    addon.route("POST", JOBS, status=201, json={"id": 3, "status": "success"})
    core._post_on_addon_endpoint(PATH, {})
    assert len(addon.requests) == 1


FAILED = {"id": "j", "status": "failed"}


@pytest.mark.parametrize(
    ("record", "error", "message"),
    [
        ({**FAILED, "error": {"type": "TemplateSyntaxError", "message": "unexpected '}'"}}, WordFileError,
         "^unexpected '}'$"),
        ({**FAILED, "error": {"type": "KeyError", "message": "x"}}, InternalError, r"\(KeyError: x\)"),
        ({**FAILED, "error": {"type": "os.system", "message": "x"}}, InternalError, "os.system"),
        (FAILED, InternalError, "failed"),
        ({"id": "j", "status": "exploded"}, InternalError, "unknown status: 'exploded'"),
    ],
    ids=["mapped", "not-mapped", "name-is-only-looked-up", "no-error-record", "unknown-status"],
)
def test_failed_job_raises_the_mapped_class_or_a_general_error(addon, record, error, message):
    addon.route("POST", JOBS, status=201, json={"id": "j", "status": "queued"})
    addon.route("GET", JOBS + "j/", json=record)
    with pytest.raises(error, match=message) as caught:
        core._post_on_addon_endpoint(PATH, {}, timeout=5, error_mapping=MAPPING)
    assert type(caught.value) is error


@pytest.mark.parametrize(
    ("submit", "poll"),
    [
        ({"status": 500, "json": {"detail": "down"}}, None),
        ({"status": 200, "json": {"id": "j", "status": "queued"}}, None),
        ({"status": 201, "body": "not json"}, None),
        ({"status": 201, "json": ["not", "a", "record"]}, None),
        ({"status": 201, "json": {"id": "..", "status": "queued"}}, None),
        ({"status": 201, "json": {"status": "queued"}}, None),
        ({"status": 201, "json": {"id": "j", "status": "queued"}}, {"status": 404, "json": {"detail": "gone"}}),
    ],
    ids=["submit-500", "submit-200", "not-json", "not-a-record", "dot-dot-id", "no-id", "poll-404"],
)
def test_unexpected_answers_raise_internal_error(addon, submit, poll):
    addon.route_sequence("POST", JOBS, [submit])
    if poll:
        addon.route_sequence("GET", JOBS + "j/", [poll])
    with pytest.raises(InternalError):
        core._post_on_addon_endpoint(PATH, {}, timeout=5)
    assert all(r.path.startswith(JOBS) for r in addon.requests)


@pytest.mark.parametrize(
    ("submit_delay", "timeout"), [(0, 0.3), (2, 0.3)], ids=["job-never-finishes", "submit-too-slow"]
)
def test_job_not_finished_within_the_timeout_raises_timeout_error(addon, submit_delay, timeout):
    addon.route("POST", JOBS, status=201, json={"id": "j", "status": "queued"}, delay=submit_delay)
    addon.route("GET", JOBS + "j/", json={"id": "j", "status": "running"})
    with pytest.raises(TimeoutError, match="did not finish within"):
        core._post_on_addon_endpoint(PATH, {}, timeout=timeout)


@pytest.mark.parametrize(
    ("token", "variables", "message"),
    [(None, {"ZERVAN_API_ENDPOINT": "http://127.0.0.1:9/api"}, "Token is not set"), ("t", {}, "Environment is not set")],
    ids=["no-token", "no-environment"],
)
def test_missing_configuration_raises_before_any_request(monkeypatch, token, variables, message):
    monkeypatch.setattr(core._Context, "job_token", token)
    for name in ("ZERVAN_API_ENDPOINT", "API_HOST"):
        monkeypatch.delenv(name, raising=False)
    for name, value in variables.items():
        monkeypatch.setenv(name, value)
    with pytest.raises(EnvironmentError, match=message):
        core._post_on_addon_endpoint(PATH, {})


def test_api_host_is_the_fallback_variable(addon, monkeypatch):
    monkeypatch.delenv("ZERVAN_API_ENDPOINT")
    monkeypatch.setenv("API_HOST", addon.api_url.rstrip("/"))
    addon.route("POST", JOBS, status=201, json={"id": "j", "status": "success"})
    core._post_on_addon_endpoint(PATH, {})
    assert [r.path for r in addon.requests] == [JOBS]
