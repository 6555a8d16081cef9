"""The worker machinery of zervan.external: job and session requests over loopback."""

import pytest
from fake_worker import FakeWorker

from zervan import core, errors
from zervan.external import _csi, _worker, external_program
from zervan.external.external_program import ExternalProgram, _JobContent


class Echo(ExternalProgram):
    def __init__(self):
        super().__init__("echo", version=3)

    def _generate_job_content(self):
        return _JobContent(body="x")


@pytest.fixture
def odd_ids(api_env, monkeypatch):
    """A worker whose job and session ids need percent-encoding in a path."""
    monkeypatch.setattr(core._Context, "job_token", "job-token")
    fake = FakeWorker(api_env, job_id="2024/07 #1", session_id="../s")
    monkeypatch.setattr(external_program, "time", fake.clock)
    return fake


def test_ids_enter_paths_as_one_encoded_segment(odd_ids):
    odd_ids.run = lambda job: {".out": b"ok"}
    program = Echo()
    program.execute(timeout=10)
    with _csi._CSIConnection(_worker._WorkerSession(worker_kind="k")) as connection:
        with pytest.raises(errors.ExecutionError):
            connection.Unknown()
    paths = [(r.method, r.target) for r in odd_ids.platform.requests]
    assert paths == [
        ("POST", "/api/external/jobs/"),
        ("GET", "/api/external/jobs/2024%2F07%20%231/"),
        ("GET", "/api/external/jobs/2024%2F07%20%231/"),
        ("POST", "/api/external/sessions/"),
        ("POST", "/api/external/sessions/..%2Fs/calls/"),
        ("DELETE", "/api/external/sessions/..%2Fs/"),
    ]
    assert program._get_result_content() == {"files": {".out": "b2s="}}


@pytest.mark.parametrize(
    ("unset", "message"),
    [("endpoint", "Environment is not set"), ("token", "Token is not set")],
)
def test_nothing_is_sent_without_host_or_token(worker, monkeypatch, unset, message):
    if unset == "endpoint":
        monkeypatch.delenv("ZERVAN_API_ENDPOINT")
    else:
        monkeypatch.setattr(core._Context, "job_token", None)
    with pytest.raises(EnvironmentError, match=message):
        Echo().execute(timeout=10)
    with pytest.raises(EnvironmentError, match=message):
        _worker._WorkerSession(worker_kind="k").open()
    assert worker.platform.requests == []


@pytest.mark.parametrize(
    ("variables", "host"),
    [
        ({"ZERVAN_API_ENDPOINT": "", "API_HOST": "platform"}, "/"),
        ({"API_HOST": ""}, "/"),
        ({"API_HOST": "platform"}, "platform"),
    ],
    ids=["empty-endpoint-still-set", "empty-api-host", "api-host-fallback"],
)
def test_the_host_is_read_by_the_rule_of_the_client(worker, monkeypatch, variables, host):
    # A variable set to an empty text counts as set, for the client and for the worker jobs alike.
    from zervan.cloudlink import API

    monkeypatch.delenv("ZERVAN_API_ENDPOINT")
    for name, value in variables.items():
        monkeypatch.setenv(name, worker.platform.api_url if value == "platform" else value)
    expected = worker.platform.api_url if host == "platform" else host
    assert external_program._platform_endpoint()[0] == API(token="zrvn-personal").host == expected
    if host == "platform":
        Echo().execute(timeout=10)
        assert worker.platform.requests[0].path == "external/jobs/"
    else:
        with pytest.raises(errors.ExecutionError, match="could not be reached: MissingSchema"):
            Echo().execute(timeout=10)
        assert worker.platform.requests == []


@pytest.mark.parametrize(
    ("timeout", "error"),
    [("60", TypeError), (True, TypeError), (0, ValueError), (float("nan"), ValueError)],
    ids=["text", "bool", "zero", "nan"],
)
def test_a_bad_timeout_is_refused_before_a_job_is_sent(worker, timeout, error):
    with pytest.raises(error, match="`timeout`"):
        Echo().execute(timeout=timeout)
    assert worker.platform.requests == []


@pytest.mark.parametrize(
    ("method", "path", "status", "message"),
    [
        ("POST", "external/jobs/", 503, r"^The echo job could not be started \(HTTP 503\)$"),
        ("GET", "external/jobs/job-1/", 500, r"^The state of the echo job could not be read \(HTTP 500\)$"),
    ],
    ids=["start", "poll"],
)
def test_platform_refusals_are_execution_errors(worker, method, path, status, message):
    worker.platform.route(method, path, status=status, json={"detail": "down"})
    if method == "GET":
        worker.platform.route("POST", "external/jobs/", status=201, json={"id": "job-1"})
    with pytest.raises(errors.ExecutionError, match=message):
        Echo().execute(timeout=10)


def test_an_output_in_a_broken_form_is_an_execution_error():
    with pytest.raises(errors.ExecutionError, match="'.shd' in a broken form"):
        external_program._get_dseries_file_body({"files": {".shd": "not base64!"}}, ".shd")


def test_a_session_opens_once_and_closes_quietly_when_already_gone(worker):
    worker.platform.route("DELETE", "external/sessions/session-1/", status=404)
    session = _worker._WorkerSession(worker_kind="k", timeout=5)
    session.open()
    with pytest.raises(errors.WorkerSessionError, match="opened only once"):
        session.open()
    session.close()
    session.close()
    assert [r.method for r in worker.platform.requests] == ["POST", "DELETE"]


def test_a_failed_close_is_reported(worker):
    worker.platform.route("DELETE", "external/sessions/session-1/", status=500, json={"detail": "x"})
    session = _worker._WorkerSession(worker_kind="k")
    session.open()
    with pytest.raises(errors.ExecutionError, match=r"HTTP 500"):
        session.close()


def test_an_unknown_session_mode_is_refused():
    with pytest.raises(ValueError, match="mode"):
        _worker._WorkerSession(worker_kind="k", mode="detach")


class Recorder:
    def __init__(self):
        self.calls = []

    def call(self, path, args):
        self.calls.append((path, args))
        return 0


def test_oapi_proxy_sends_only_real_calls():
    session = Recorder()
    connection = _csi._CSIConnection(session)
    member = connection.SapModel.FrameObj.SetSection
    assert repr(member) == "<OAPI SapModel.FrameObj.SetSection>"
    assert member("F1", "W14X90", 0) == 0
    for probe in ("__deepcopy__", "_private"):
        with pytest.raises(AttributeError):
            getattr(connection, probe)
        with pytest.raises(AttributeError):
            getattr(member, probe)
    with pytest.raises(TypeError):
        member(name="F1")
    assert session.calls == [(("SapModel", "FrameObj", "SetSection"), ("F1", "W14X90", 0))]
