"""The README's Python examples run as written, against the loopback platform, add-on,
vendor and worker: each ```python block in a fresh namespace, in a directory holding
the files it opens. A `print(...)  # text` line must print that text.

Each row of the README's errors table is made to happen the same way: the errors the
row names, and only those, are raised by the calls it names."""

from __future__ import annotations

import builtins
import io
import pathlib
import re
import socket

import pytest
import requests
from external.word.word_support import docx_template, png
from fake_addon import TemporaryStorage, WordAddon
from fake_vendor import FakeVendor, vendor_addresses, version_record

import zervan.core
import zervan.errors
from zervan import cloudlink
from zervan.external import external_program

README = pathlib.Path(__file__).resolve().parent.parent / "README.md"
BLOCKS = re.findall(r"^```python\n(.*?)^```$", README.read_text(encoding="utf-8"), re.M | re.S)
PRINTED = re.compile(r"^\s*print\(.*\)\s+# (.+)$", re.M)

ACCESS_TOKEN = "vendor-token-1"
MODEL = b"\x00drafta model"


def entity(id_, name):
    return {"id": id_, "name": name, "entity_type": 3, "entity_type_name": "Beam",
            "properties": {"length": 5.0}, "param_types": {}}


WORKSPACE = {"id": 7, "name": "Bridges", "description": "", "visibility": "INTERNAL", "created_at": "2024-01-01",
             "updated_at": "2024-01-02", "is_archived": False, "app": None, "app_version": None, "labels": []}


@pytest.fixture
def stand_ins(worker, tmp_path, monkeypatch):
    """The platform (client routes, temporary storage, Word add-on, workers), the
    vendor, and the files the examples open, in the current directory."""
    platform = worker.platform
    platform.route("GET", "users/current/", json={
        "id": 1, "first_name": "Ada", "last_name": "Lovelace", "email": "ada@example.com", "job_title": "Engineer"})
    platform.route("GET", "workspaces/7/entities/42/", json=entity(42, "Beam 1"))
    platform.route("GET", "workspaces/7/entities/42/parent/", json=entity(41, "Span 1"))
    platform.route("GET", "workspaces/", json={"count": 1, "results": [WORKSPACE]})
    platform.route("GET", "workspaces/7/entities/", json={"count": 1, "results": [entity(41, "Span 1")]})
    platform.route("POST", "integrations/oauth2/drafta-integration/rotate_access_token/",
                   json={"access_token": ACCESS_TOKEN})

    TemporaryStorage(platform)
    addon = WordAddon(platform)
    monkeypatch.setattr(zervan.core, "_ADDON_POLL_INTERVAL", 0.01)

    outputs = {"quaywall": {".shd": b"design", ".err": b""}, "python": {"results.txt": b"max moment 12.5"}}
    worker.run = lambda job: outputs[job["program"]]
    monkeypatch.setattr(external_program, "time", worker.clock)

    with FakeVendor() as vendor:
        for owner, name, address in vendor_addresses(vendor.root):
            monkeypatch.setattr(owner, name, address)
        vendor.hubs({"id": "h1", "attributes": {"region": "EMEA"}})
        vendor.project("h1", "p1")
        vendor.item_tip("p1", "item1", data=version_record("urn:version:1", vendor.stored_object("b1", "o1", MODEL)))

        files = {"template.docx": docx_template("Dear {{ name }},", "{{ logo }}"), "logo.png": png(),
                 "wall.shi": b"[QUAYWALL INPUT]", "model.fmx": b"\x00model"}
        for name, content in files.items():
            (tmp_path / name).write_bytes(content)
        monkeypatch.chdir(tmp_path)
        yield platform, vendor
        addon.join()


def test_the_readme_has_an_example_of_each_module():
    for module in ("zervan.cloudlink", "zervan.external.word", "zervan.external.drafta",
                   "zervan.external.sap2000.enums", "zervan.external.quaywall", "zervan.external.framix.framix"):
        assert any(f"from {module} import" in block for block in BLOCKS), module


@pytest.mark.parametrize("block", BLOCKS, ids=[f"block{i}" for i in range(len(BLOCKS))])
def test_a_readme_example_runs(stand_ins, capsys, block):
    exec(compile(block, str(README), "exec"), {"__name__": "__readme__"})
    printed = capsys.readouterr().out
    for expected in PRINTED.findall(block):
        assert expected in printed


def test_the_examples_talk_to_the_stand_ins(stand_ins, tmp_path):
    platform, vendor = stand_ins
    for block in BLOCKS:
        exec(compile(block, str(README), "exec"), {"__name__": "__readme__"})

    import docx

    filled = docx.Document(io.BytesIO((tmp_path / "filled.docx").read_bytes()))
    assert filled.paragraphs[0].text == "Dear Ada,"
    paths = {request.path for request in platform.requests}
    assert {"users/current/", "workspaces/7/entities/42/parent/", "workspaces/7/entities/",
            "integrations/oauth2/drafta-integration/rotate_access_token/", "external/jobs/",
            "external/sessions/"} <= paths
    assert "/store/b1/o1" in {request.path for request in vendor.requests}


# -- the errors table ------------------------------------------------------------------------------------

ERRORS_SECTION = README.read_text(encoding="utf-8").split("### Errors", 1)[1].split("\n## ", 1)[0]
ERROR_ROWS = [
    tuple(cell.strip() for cell in line.strip().strip("|").split("|"))
    for line in ERRORS_SECTION.splitlines()
    if line.startswith("| ") and not line.startswith("| raised by")
]


def _error_classes(cell):
    """The classes the table's error column names: those "of requests" from requests.exceptions."""
    names, _, owner = cell.partition(" of ")
    found = set()
    for name in re.findall(r"`(\w+)`", names):
        if owner.startswith("requests"):
            found.add(getattr(requests.exceptions, name))
        else:
            found.add(getattr(zervan.errors, name, None) or getattr(builtins, name))
    return found


class _Clock:
    """The `time` module of a poll loop: sleeping moves the clock on at once."""

    def __init__(self):
        self.now = 1000.0

    def time(self):
        return self.now

    monotonic = time

    def sleep(self, seconds):
        self.now += seconds


def _raised(call, *args, **kwargs):
    """The exception `call` raises; the check fails when it raises none."""
    try:
        call(*args, **kwargs)
    except Exception as error:  # noqa: BLE001  (each row names the kinds it expects)
        return error
    pytest.fail(f"{getattr(call, '__qualname__', call)} raised nothing")


def _message(error, text):
    assert text in str(error), (type(error).__name__, str(error))
    return error


def _api_errors(stand, monkeypatch):
    from zervan.cloudlink import API

    monkeypatch.delenv("ZERVAN_API_ENDPOINT")
    no_host = _message(_raised(API, token="zrvn-personal"), "Environment is not set")
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", stand.platform.api_url)
    monkeypatch.setattr(zervan.core._Context, "job_token", None)
    return [no_host, _message(_raised(API), "Token is not set")]


def _environment_argument_errors(stand, monkeypatch):
    from zervan.cloudlink import API

    with_scheme = _raised(API, environment="https://example.zervan.app", token="zrvn-personal")
    return [_message(with_scheme, "`environment` must be a host name with an optional port")]


def _outside_an_app_errors(stand, monkeypatch):
    from zervan.core import File
    from zervan.external import OAuth2Integration
    from zervan.external.framix.framix import FramixAnalysis, attach, connect
    from zervan.external.quaywall import QuaywallAnalysis
    from zervan.external.word import WordFileTag, WordFileTemplate, render_word_file

    calls = [
        lambda: render_word_file(io.BytesIO(docx_template("{{ a }}")), [WordFileTag("a", 1)]),
        lambda: WordFileTemplate(io.BytesIO(docx_template("{{ a }}")), [WordFileTag("a", 1)]).render(),
        lambda: QuaywallAnalysis(io.BytesIO(b"x")).execute(),
        lambda: FramixAnalysis(script=File.from_data("print(1)")).execute(),
        lambda: connect(timeout=60).__enter__(),
        lambda: attach(timeout=60).__enter__(),
        OAuth2Integration("drafta").get_access_token,
    ]
    monkeypatch.setattr(zervan.core._Context, "job_token", None)
    no_token = [_message(_raised(call), "Token is not set") for call in calls]
    monkeypatch.delenv("ZERVAN_API_ENDPOINT")
    no_host = [_message(_raised(call), "Environment is not set") for call in calls]
    assert stand.platform.requests == []
    return no_token + no_host


def _context_errors(stand, monkeypatch):
    api = stand.api()  # a personal access token: not an app's
    return [_message(_raised(api.get_entity, 42), "`workspace_id` is required"),
            _message(_raised(api.delete_entity, 42, workspace_id=3, privileged=True), "`privileged=True`")]


def _current_user_errors(stand, monkeypatch):
    stand.platform.route("GET", "users/current/", status=401, json={})
    return [_message(_raised(stand.api().get_current_user), "Could not retrieve current user.")]


def _entity_read_errors(stand, monkeypatch):
    stand.platform.route("GET", "workspaces/3/entities/42/", status=404, json={})
    return [_raised(lambda: stand.api().get_entity(42, workspace_id=3).name)]


def _resource_errors(stand, monkeypatch):
    from zervan.cloudlink import Workspace

    errors = []
    for status in (403, 404):
        stand.platform.route("GET", "workspaces/7/", status=status, json={})
        errors.append(_raised(stand.api().get_workspace, 7))
    archived = Workspace._from_json(stand.api(), {**WORKSPACE, "is_archived": True})
    return errors + [_message(_raised(archived.get_entity_types), "archived")]


def _permission_errors(stand, monkeypatch):
    app_client = stand.api("app-token")
    no_personal_token = [_raised(app_client.get_workspace, 7), _raised(lambda: list(app_client.get_workspaces()))]
    assert stand.platform.requests == []
    stand.platform.route("GET", "workspaces/", status=403, json={})
    return no_personal_token + [_raised(lambda: list(stand.api().get_workspaces()))]


def _mutation_errors(stand, monkeypatch):
    for method, path in (("POST", "workspaces/3/entities/42/entities/"), ("DELETE", "workspaces/3/entities/42/"),
                         ("PATCH", "workspaces/3/entities/42/"), ("POST", "workspaces/3/entities/42/rename/")):
        stand.platform.route(method, path, status=404, json={})
    stand.platform.route("GET", "workspaces/3/entity_types/", json={"count": 1, "results": [
        {"id": 8, "class_name": "Beam"}]})
    entity = stand.api().get_entity(42, workspace_id=3)
    reserved = [_message(_raised(entity.set_params, {"id": 1}), "Not allowed to use 'id'"),
                _message(_raised(entity.create_child, "Beam", "b", params={"name": "x"}), "Not allowed to use 'name'")]
    assert stand.platform.requests == []
    # A false value under a reserved key is sent (and here refused by the platform's 404).
    sent = _message(_raised(entity.set_params, {"id": 0}), "you do not have permission")
    assert stand.platform.requests[-1].json() == {"properties": {"id": 0}}
    return reserved + [sent, _raised(entity.create_child, "Beam", "b"), _raised(entity.delete),
                       _raised(entity.set_params, {}), _raised(entity.rename, "b")]


def _compute_errors(stand, monkeypatch):
    stand.platform.route("POST", "workspaces/3/entities/42/jobs/", status=400, json={"detail": "no such method"})
    refused = _raised(stand.api().get_entity(42, workspace_id=3).compute, "calc", params={})
    stand.platform.route("POST", "workspaces/3/entities/42/jobs/", status=201, json={"uid": 99})
    stand.platform.route("GET", "jobs/99/", json={"status": "running", "message": {}})
    monkeypatch.setattr(cloudlink, "time", _Clock())
    late = _raised(stand.api().entity_compute, workspace_id=3, entity_id=42, method_name="calc", params={}, timeout=5)
    return [refused, _message(late, "Computation timed out")]


def _integration_errors(stand, monkeypatch):
    from zervan.external import OAuth2Integration

    errors = []
    for status in (403, 404, 412):
        stand.platform.route("POST", "integrations/oauth2/drafta/rotate_access_token/", status=status, json={})
        errors.append(_raised(OAuth2Integration("drafta").get_access_token))
    return errors


def _unexpected_status_errors(stand, monkeypatch):
    stand.platform.route("GET", "workspaces/3/entities/42/", status=500, json={})
    error = _raised(lambda: stand.api().get_entity(42, workspace_id=3).name)
    assert error.args == ()
    return [error]


def _not_json_errors(stand, monkeypatch):
    stand.platform.route("GET", "users/current/", body=b"<html>maintenance</html>")
    accepted = _raised(stand.api().get_current_user)
    jobs = "workspaces/3/entities/42/jobs/"
    stand.platform.route("POST", jobs, status=502, body=b"<html>Bad Gateway</html>",
                         headers={"Content-Type": "text/html"})
    gateway_page = _raised(stand.api().get_entity(42, workspace_id=3).compute, "calc", params={})
    stand.platform.route("POST", jobs, status=503)
    empty = _raised(stand.api().entity_compute, workspace_id=3, entity_id=42, method_name="calc", params={})
    return [accepted, gateway_page, empty]


def _network_errors(stand, monkeypatch):
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        closed_port = unused.getsockname()[1]
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", f"http://127.0.0.1:{closed_port}/api/")
    nothing_listens = _raised(stand.api().get_current_user)

    # Answers that come too late: each is held back far longer than a request waits.
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", stand.platform.api_url)
    monkeypatch.setattr(cloudlink, "_REQUEST_TIMEOUT", 0.2)
    for method, path in (("GET", "users/current/"), ("DELETE", "workspaces/3/entities/42/"),
                         ("PATCH", "workspaces/3/entities/42/"), ("POST", "workspaces/3/entities/42/rename/"),
                         ("GET", "jobs/99/")):
        stand.platform.route(method, path, json={}, delay=5)
    stand.platform.route("POST", "workspaces/3/entities/42/jobs/", status=201, json={"uid": 99})
    api = stand.api()
    retried = [_raised(api.get_current_user), _raised(api.delete_entity, 42, workspace_id=3)]
    tries = [(request.method, request.path) for request in stand.platform.requests]
    assert tries == [("GET", "users/current/")] * 4 + [("DELETE", "workspaces/3/entities/42/")] * 4
    once = [_raised(api.set_entity_params, 42, {}, workspace_id=3), _raised(api.rename_entity, 42, "b", workspace_id=3),
            _raised(api.entity_compute, workspace_id=3, entity_id=42, method_name="calc", params={})]
    assert [type(error) for error in [nothing_listens] + retried] == [requests.exceptions.ConnectionError] * 3
    assert [type(error) for error in once] == [requests.exceptions.ReadTimeout] * 3
    return [nothing_listens] + retried + once


def _word_errors(stand, monkeypatch):
    from zervan.external.word import WordFileTag, render_word_file

    template = io.BytesIO(docx_template("{{ a }}"))
    twice = _raised(render_word_file, template, [WordFileTag("a", 1), WordFileTag("a", 2)])
    not_a_name = _raised(render_word_file, template, [WordFileTag("1a", 1)])
    TemporaryStorage(stand.platform)
    stand.platform.route("POST", "addons/fillwordfile/v3/jobs/", status=201, json={"id": 1, "status": "queued"})
    stand.platform.route("GET", "addons/fillwordfile/v3/jobs/1/", json={"id": 1, "status": "running"})
    monkeypatch.setattr(zervan.core, "time", _Clock())
    late = _raised(render_word_file, template, [WordFileTag("a", 1)])
    return [_message(twice, "There are two equal tags"), not_a_name, _message(late, "within 60 seconds")]


def _drafta_errors(stand, monkeypatch):
    from zervan.external.drafta import DraftaFile

    stand.vendor.hubs(status=500)
    stand.vendor.item_tip("p1", "item1", status=500)
    drafta_file = DraftaFile("https://drafta.example/projects/p1/folders/f1/items/item1")
    no_hub = _message(_raised(drafta_file.get_hub_id, ACCESS_TOKEN), "Could not obtain hub id")
    _message(no_hub.__cause__, "Request to get ")
    no_url_id = _raised(DraftaFile("https://drafta.example/projects/p1").get_latest_version, ACCESS_TOKEN)
    return [no_hub, _message(_raised(drafta_file.get_latest_version, ACCESS_TOKEN), "Request to get "), no_url_id]


def _execute_errors(stand, monkeypatch):
    from fake_worker import Failure
    from zervan.external.quaywall import QuaywallAnalysis

    stand.worker.run = lambda job: Failure("the worker crashed")
    failed = _raised(QuaywallAnalysis(io.BytesIO(b"x")).execute)
    stand.worker.run = lambda job: {".shd": b"design"}
    stand.worker.running_polls = 10**6
    late = _raised(QuaywallAnalysis(io.BytesIO(b"x")).execute, timeout=300)
    return [failed, _message(late, "The quaywall job did not finish within 300 seconds")]


def _session_errors(stand, monkeypatch):
    from zervan.external.framix.framix import attach, connect

    def call_refused(kind):
        stand.worker.call_refusals.append({"error": kind, "message": kind})
        with connect(timeout=60) as sap:
            sap.SapModel.File.NewBlank()

    stand.worker.open_refusals.append({"error": "attach_failed", "message": "no instance", "reason": "none"})
    attach_failed = _raised(attach(timeout=60).__enter__)
    assert attach_failed.reason == "none"
    return [attach_failed] + [_raised(call_refused, kind) for kind in ("session_lost", "timeout", "unknown_call")]


# Each row of the table by its first two cells, and what makes its errors happen.
ERROR_ROW_CHECKS = {
    ("`API()`", "`EnvironmentError`"): _api_errors,
    ("`API(environment=...)`", "`ValueError`"): _environment_argument_errors,
    ("`render_word_file`, `WordFileTemplate.render`, `execute`, entering `connect` or `attach`, "
     "`OAuth2Integration.get_access_token`", "`EnvironmentError`"): _outside_an_app_errors,
    ("calls that take `workspace_id` or `privileged`", "`ValueError`"): _context_errors,
    ("`get_current_user`", "`ValueError`"): _current_user_errors,
    ("reading an entity, its parent, children, siblings or revisions", "`EntityNotFoundError`"): _entity_read_errors,
    ("`get_workspace`, `get_entity_type`, a job's result, chat history; the reads of an archived `Workspace`",
     "`ResourceNotFoundError`"): _resource_errors,
    ("`get_workspace`; the list from `get_workspaces` when it is read", "`PermissionDeniedError`"): _permission_errors,
    ("`create_child`, `delete`, `set_params`, `rename` (and their `API` forms)",
     "`EntityCreateError`, `EntityDeleteError`, `EntityReviseError`"): _mutation_errors,
    ("`compute`, `entity_compute`, `Job.get_result`", "`ComputeError`, `TimeoutError`"): _compute_errors,
    ("`OAuth2Integration.get_access_token`", "`PermissionDeniedError`, `ResourceNotFoundError`, `PreconditionFailedError`"):
        _integration_errors,
    ("any platform call", "`InternalError`"): _unexpected_status_errors,
    ("any platform call", "`JSONDecodeError` of requests (a `ValueError`)"): _not_json_errors,
    ("calls of `zervan.cloudlink` that send a request", "`ConnectionError`, `ReadTimeout` of requests"):
        _network_errors,
    ("`render_word_file`, `WordFileTemplate.render`", "`WordFileError`, `ValueError`, `TimeoutError`"): _word_errors,
    ("`DraftaFile`, `DraftaFileVersion`", "`ValueError`"): _drafta_errors,
    ("`execute`", "`ExecutionError`"): _execute_errors,
    ("`connect`, `attach` and the calls of their session",
     "`ExecutionError`, `WorkerSessionError`, `WorkerSessionAttachError`, `TimeoutError`"): _session_errors,
}


class _ErrorStandIns:
    def __init__(self, worker, vendor):
        self.worker = worker
        self.platform = worker.platform
        self.vendor = vendor

    def api(self, token="zrvn-personal"):
        from zervan.cloudlink import API

        return API(token=token)


@pytest.fixture
def error_stand_ins(worker, monkeypatch):
    with FakeVendor() as vendor:
        for owner, name, address in vendor_addresses(vendor.root):
            monkeypatch.setattr(owner, name, address)
        yield _ErrorStandIns(worker, vendor)


def test_every_row_of_the_errors_table_is_checked():
    assert [row[:2] for row in ERROR_ROWS] == list(ERROR_ROW_CHECKS)


@pytest.mark.parametrize("row", ERROR_ROWS, ids=[f"{row[0]} {row[1]}" for row in ERROR_ROWS])
def test_a_row_of_the_errors_table_holds(error_stand_ins, monkeypatch, row):
    named = _error_classes(row[1])
    produced = ERROR_ROW_CHECKS[row[:2]](error_stand_ins, monkeypatch)
    assert {type(error) for error in produced} == named, [repr(error) for error in produced]
