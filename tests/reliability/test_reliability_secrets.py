"""The API token, a rotated OAuth2 token and the CAD vendor's bearer token show nowhere.

Each request that carries one of them runs against every kind of answer and
fault; whatever it hands back or raises (with the whole chain of causes and
contexts, as a traceback prints it), the client and handles it made, and every
log record of every logger at DEBUG must not contain any of the three.
"""

import io
import logging
import socket
import threading
import traceback
from dataclasses import dataclass
from typing import Any, Callable

import pytest
from fake_vendor import FakeVendor, version_record

import zervan.cloudlink as cl
from zervan import core
from zervan.core import _Context
from zervan.external import drafta

API_TOKEN = "api-secret-0c4f9e1b7a"
OAUTH2_TOKEN = "oauth2-secret-5d2a8c6e3f"
VENDOR_TOKEN = "vendor-secret-9b1e7d4c2a"
SECRETS = (API_TOKEN, OAUTH2_TOKEN, VENDOR_TOKEN)

DRAFTA_URL = "https://drafta.example/docs/projects/P1/folders/F1/items/urn%3AI1"
HREF = "/oss/v2/buckets/wip.dm/objects/I1.rvt"


@dataclass(frozen=True)
class Request:
    method: str
    path: str  # relative to the API root unless it starts with "/"
    good: dict  # the answer of a call that works
    call: Callable[[Any], Any]  # takes the API client, returns what the app sees
    #: The call returns what the server sent (a file's bytes, the rotated token):
    #: only what it raises is checked.
    returns_the_answer: bool = False


def _file_content(api):
    return api._get_file_by_source_id(workspace_id=3, source_id=7).getvalue_binary()


def _latest_version(api):
    return drafta.DraftaFile(DRAFTA_URL).get_latest_version(VENDOR_TOKEN)


def _version_content(api):
    version = drafta.DraftaFileVersion(VENDOR_TOKEN, version_record("urn:v1", "http://x" + HREF))
    return version, version.get_file().getvalue_binary()


REQUESTS = {
    "current user": Request("GET", "users/current/", {"json": {"id": 1, "first_name": "A", "last_name": "B",
                                                               "email": "e", "job_title": "t"}},
                            lambda api: api.get_current_user()),
    "entity": Request("GET", "workspaces/3/entities/42/", {"json": {"id": 42, "name": "E", "entity_type": 5,
                                                                    "properties": {}, "param_types": {}}},
                      lambda api: (api.get_entity(42), api.get_entity(42).name)),
    "oauth2 rotation": Request("POST", "integrations/oauth2/github/rotate_access_token/",
                               {"json": {"access_token": OAUTH2_TOKEN, "expires_in": 60}},
                               lambda api: api._oauth2_integration_rotate_access_token("github"), True),
    "stored file": Request("GET", "workspaces/3/files/7/download/", {"body": b"content"}, _file_content, True),
    "temporary upload": Request("POST", "storage/temporary_file/",
                                {"json": {"temporary_upload_url": "u", "temporary_download_url": "d"}},
                                lambda api: api._upload_temporary_file(io.BytesIO(b"x"))),
    "drafta latest version": Request("GET", "/data/v1/projects/P1/items/urn%3AI1/tip",
                                     {"json": {"data": version_record("urn:v1", None)}}, _latest_version),
    "drafta signed download": Request("GET", HREF + "/signeds3download",
                                      {"json": {"status": "complete", "url": "http://x/no-such-host"}},
                                      _version_content),
}

# Answers that carry a secret back, the way a careless server might: the client
# must not pass such a body on into an error message.
ECHO = f"invalid token {API_TOKEN} / {VENDOR_TOKEN}"
ANSWERS = {
    "401": {"status": 401, "json": {"detail": ECHO}},
    "403": {"status": 403, "json": {"detail": ECHO}},
    "404": {"status": 404, "json": {"detail": ECHO}},
    "412": {"status": 412, "json": {"detail": ECHO}},
    "500": {"status": 500, "body": ECHO},
    "503": {"status": 503, "body": ECHO},
    "not-json": {"body": ECHO},
    "truncated-json": {"body": '{"access_token": "' + OAUTH2_TOKEN},
    "json-of-another-shape": {"json": [OAUTH2_TOKEN, {"token": API_TOKEN}]},
    "json-null": {"body": "null"},
    "token-of-another-type": {"json": {"access_token": {"value": OAUTH2_TOKEN}}},
}


class FaultServer:
    """A loopback port that refuses, drops every connection or never answers."""

    def __init__(self, kind):
        self.kind = kind
        self._socket = socket.create_server(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]
        self._held = []
        if kind == "refused":
            self._socket.close()
            return
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    @property
    def root(self):
        return f"http://127.0.0.1:{self.port}"

    def _serve(self):
        while True:
            try:
                conn, _ = self._socket.accept()
            except OSError:
                return
            if self.kind == "dropped":
                conn.recv(65536)
                conn.close()
            else:
                self._held.append(conn)

    def close(self):
        if self.kind != "refused":
            self._socket.shutdown(socket.SHUT_RDWR)
            self._socket.close()
            self._thread.join(5)
        for conn in self._held:
            conn.close()


@pytest.fixture
def every_log_record():
    """Every record of every logger, down to DEBUG."""
    records = []

    class Keep(logging.Handler):
        def emit(self, record):
            records.append(record)

    keep = Keep(logging.DEBUG)
    root = logging.getLogger()
    levels = {name: logging.getLogger(name).level for name in ("", "urllib3", "requests", "zervan.cloudlink")}
    for name in levels:
        logging.getLogger(name).setLevel(logging.DEBUG)
    root.addHandler(keep)
    yield records
    root.removeHandler(keep)
    for name, level in levels.items():
        logging.getLogger(name).setLevel(level)


def point_at(root, monkeypatch):
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", root + "/api/")
    monkeypatch.delenv("API_HOST", raising=False)
    monkeypatch.setattr(cl, "_REQUEST_TIMEOUT", 0.3)
    monkeypatch.setattr(core, "_FILE_DOWNLOAD_TIMEOUT", (0.3, 0.3))
    monkeypatch.setattr(drafta._DataManagementAPI, "DATA_BASE_URL", root + "/data/v1")
    monkeypatch.setattr(drafta._DataManagementAPI, "OSS_BASE_URL", root + "/oss/v2")


@pytest.fixture
def vendor():
    with FakeVendor() as server:
        yield server


def shown(value):
    """Every text a value shows: repr and str, and for an error, its whole traceback."""
    if isinstance(value, BaseException):
        texts = traceback.format_exception(value)
        seen = set()
        while value is not None and id(value) not in seen:
            seen.add(id(value))
            texts += [repr(value), str(value), repr(value.args)]
            value = value.__cause__ or value.__context__
        return texts
    if isinstance(value, tuple):
        return [text for item in value for text in shown(item)]
    return [repr(value), str(value)]


def run_request(req, monkeypatch):
    """The request's call with a client made for it; what the app sees, raised or returned."""
    monkeypatch.setattr(_Context, "workspace_id", 3)
    api = cl.API(token=API_TOKEN)
    try:
        outcome = req.call(api)
    except Exception as exc:
        outcome = exc
    if req.returns_the_answer and not isinstance(outcome, Exception):
        outcome = None
    return shown(outcome) + shown(api) + [repr(vars(api).keys())]


def assert_no_secret(texts, records):
    formatter = logging.Formatter("%(name)s %(levelname)s %(message)s")
    texts = texts + [formatter.format(record) for record in records]
    for text in texts:
        for secret in SECRETS:
            assert secret not in text


def route(server, req, answer):
    server.route(req.method, req.path, absolute=req.path.startswith("/"), **answer)


CASES = [(name, answer) for name in REQUESTS for answer in ["good", *ANSWERS]]


@pytest.mark.parametrize(("name", "answer"), CASES, ids=[f"{name}-{answer}" for name, answer in CASES])
def test_answers(vendor, monkeypatch, every_log_record, name, answer):
    point_at(vendor.root, monkeypatch)
    vendor.route_absolute("GET", "/no-such-host", body=b"bytes")
    chosen = REQUESTS[name]
    route(vendor, chosen, chosen.good if answer == "good" else ANSWERS[answer])
    assert_no_secret(run_request(chosen, monkeypatch), every_log_record)
    assert every_log_record, "the HTTP layer's debug records were expected"


FAULTS = ["refused", "dropped", "silent"]
FAULT_CASES = [(name, fault) for name in REQUESTS for fault in FAULTS
               if not (fault == "silent" and name.startswith("drafta"))]  # the vendor's timeout is fixed at 10 s


@pytest.mark.parametrize(("name", "fault"), FAULT_CASES, ids=[f"{name}-{fault}" for name, fault in FAULT_CASES])
def test_network_faults(monkeypatch, every_log_record, name, fault):
    server = FaultServer(fault)
    try:
        point_at(server.root, monkeypatch)
        assert_no_secret(run_request(REQUESTS[name], monkeypatch), every_log_record)
    finally:
        server.close()


def test_handles_and_records_show_no_token(vendor, monkeypatch, every_log_record):
    point_at(vendor.root, monkeypatch)
    record = version_record("urn:v1", None)
    vendor.route_absolute("GET", "/data/v1/projects/P1/items/urn%3AI1/tip", json={"data": record})
    monkeypatch.setattr(_Context, "workspace_id", 3)
    file = drafta.DraftaFile(DRAFTA_URL)
    version = file.get_latest_version(VENDOR_TOKEN)
    api = cl.API(token=API_TOKEN)
    values = [file, version, api, api.get_entity(42), api._get_file_by_source_id(workspace_id=3, source_id=7),
              drafta.DraftaFileVersion(VENDOR_TOKEN, record)]
    assert_no_secret([text for value in values for text in shown(value)], every_log_record)


def _quaywall_job(token):
    from zervan.external.quaywall import QuaywallAnalysis

    _Context.job_token = token
    QuaywallAnalysis(io.BytesIO(b"input")).execute(timeout=5)


# A token read from a file or a variable may carry its line end along; the HTTP
# layer refuses such a header with an error that quotes the header's value.
UNSENDABLE = {"line-end": "\n", "carriage-return-line-end": "\r\n", "header-injection": "\r\nX-Other: 1",
              "nul": "\x00", "delete": "\x7f"}
TOKEN_USERS = {
    "api": lambda token: cl.API(token=token).get_current_user(),
    "job": _quaywall_job,
    "drafta": lambda token: drafta.DraftaFile(DRAFTA_URL).get_latest_version(token),
}


@pytest.mark.parametrize("user", list(TOKEN_USERS))
@pytest.mark.parametrize("tail", list(UNSENDABLE.values()), ids=list(UNSENDABLE))
def test_a_token_that_cannot_be_sent_is_refused_without_showing_it(vendor, monkeypatch, every_log_record,
                                                                   user, tail):
    point_at(vendor.root, monkeypatch)
    monkeypatch.setattr(_Context, "job_token", None)
    with pytest.raises(ValueError) as raised:
        TOKEN_USERS[user](API_TOKEN + tail)
    assert_no_secret(shown(raised.value), every_log_record)
    assert vendor.requests == []
