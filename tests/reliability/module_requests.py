"""Every request the modules send, as a table for the reliability tests.

Each row is one request: how to make it, which request it sends (method and path on
the loopback platform), the answer it expects, and the routes its earlier requests
need. The answer tests and the network-fault tests both walk this table.
"""

from __future__ import annotations

import io
from collections.abc import Callable
from dataclasses import dataclass, field
from typing import Any

import pytest

TOKEN = "zrvn-personal-secret"
JOB_TOKEN = "job-token-secret"
VENDOR_TOKEN = "vendor-token-secret"

ENTITY = {"id": 42, "name": "E42", "entity_type": 5, "entity_type_name": "Beam", "properties": {}, "param_types": {}}
ENTITY_TYPES = {"count": 1, "results": [{"id": 5, "class_name": "Beam"}]}
WORKSPACE = {
    "id": 3, "name": "W", "description": "", "visibility": "private", "created_at": "2024-05-01T10:00:00.000Z",
    "updated_at": "2024-05-01T10:00:00.000Z", "is_archived": False, "app": None, "app_version": None, "labels": [],
}
REVISION = {"id": 4, "created_at": "2024-05-01T10:00:00.000Z", "properties": {}, "param_types": {}}
EXCHANGE = {"prompt": [{"text": "hi"}], "response": [{"text": "hello"}]}

ENTITY_KW = {"workspace_id": 3, "entity_id": 42, "include_params": True, "privileged": False}
PAGE_KW = {"limit": 1, "offset": 0}
FILTERED_KW = {**ENTITY_KW, "entity_type_names": None, **PAGE_KW}

# Statuses that raise_for_status() lets through.
BELOW_400 = frozenset(range(100, 400))


def page(*records: Any) -> dict:
    return {"count": len(records), "results": list(records)}


@dataclass(frozen=True)
class Request:
    """One request: ``call(env)`` sends ``method path`` and wants ``good`` with ``status``."""

    id: str
    method: str
    path: str  # relative to the platform's api_url, or absolute ("/...")
    call: Callable[[Any], Any]
    good: Any = None
    status: int = 200
    accepts: frozenset[int] = frozenset()  # further statuses taken as success
    reads_body: bool = True  # False: the answer's body is never read
    returns_body: bool = False  # the decoded answer is the result, whatever its shape
    earlier: dict[tuple[str, str], dict] = field(default_factory=dict)  # routes of the requests sent before it
    body: bool = False  # the request carries a body (never sent again)
    module: str = "cloudlink"

    def __str__(self) -> str:
        return self.id

    def accepted(self) -> frozenset[int]:
        return self.accepts | {self.status}


def _upload(env: Any) -> Any:
    return env.api._upload_temporary_file(io.BytesIO(b"file content"), "a.txt")


def _addon(path: str) -> Callable[[Any], Any]:
    def call(env: Any) -> Any:
        return env.core._post_on_addon_endpoint(path, {"template": "t"}, timeout=env.addon_timeout)

    return call


def _quaywall(env: Any) -> Any:
    from zervan.external.quaywall import QuaywallAnalysis

    return QuaywallAnalysis(io.BytesIO(b"input")).execute(timeout=60)


def _framix(env: Any) -> Any:
    from zervan.external.framix import framix

    with framix.connect(timeout=5) as sap:
        return sap.SapModel.GetPresentUnits()


TYPES = {("GET", "workspaces/3/entity_types/"): {"json": ENTITY_TYPES}}
URLS = {"temporary_upload_url": "{base}upload/part", "temporary_upload_kwargs": {"data": {"k": "v"}},
        "temporary_download_url": "{base}download/part"}
SUBMITTED = {("POST", "external/jobs/"): {"status": 201, "json": {"id": "j1"}}}
OPENED = {("POST", "external/sessions/"): {"status": 201, "json": {"id": "s1"}},
          ("DELETE", "external/sessions/s1/"): {"status": 204}}
FRAMIX_CALL = {("POST", "external/sessions/s1/calls/"): {"json": {"result": 6}}}
ADDON_QUEUED = {("POST", "addons/fillwordfile/v3/jobs/"): {"status": 201, "json": {"id": "j1", "status": "queued"}}}

REQUESTS = [
    # zervan.cloudlink, the request methods of _API
    Request("current-user", "GET", "users/current/", lambda e: e.api._get_current_user(),
            {"id": 7, "first_name": "A", "last_name": "L", "email": "a@x", "job_title": "E"}),
    Request("entity-file", "GET", "workspaces/3/entities/42/download/", lambda e: e.api.get_entity_file(42),
            {"temporary_download_url": "http://127.0.0.1:9/f"}),
    Request("create-child", "POST", "workspaces/3/entities/42/entities/",
            lambda e: e.api.create_child_entity(42, "Beam", "B1", params={}), ENTITY, earlier=TYPES, body=True),
    Request("delete", "DELETE", "workspaces/3/entities/42/", lambda e: e.api.delete_entity(42), {},
            accepts=frozenset({204}), reads_body=False),
    Request("set-params", "PATCH", "workspaces/3/entities/42/", lambda e: e.api.set_entity_params(42, {}), ENTITY,
            body=True),
    Request("rename", "POST", "workspaces/3/entities/42/rename/", lambda e: e.api.rename_entity(42, "N"), ENTITY,
            body=True),
    Request("upload-url", "POST", "workspaces/3/entity_types/5/upload/", lambda e: e.api.generate_upload_url("Beam"),
            {"url": "u"}, returns_body=True, earlier=TYPES),
    Request("apps", "GET", "apps/", lambda e: e.api._request_apps(**PAGE_KW), page({"id": 1, "name": "A"})),
    Request("workspace", "GET", "workspaces/3/", lambda e: e.api._request_workspace(workspace_id=3), WORKSPACE),
    Request("workspaces", "GET", "workspaces/",
            lambda e: e.api._request_workspaces(**PAGE_KW, include_archived=False, app_name=None), page(WORKSPACE)),
    Request("entity", "GET", "workspaces/3/entities/42/", lambda e: e.api._request_entity(**ENTITY_KW), ENTITY),
    Request("entity-type", "GET", "workspaces/3/entity_types/5/",
            lambda e: e.api._request_entity_type(workspace_id=3, entity_type_id=5), {"id": 5, "class_name": "Beam"}),
    Request("parent", "GET", "workspaces/3/entities/42/parent/", lambda e: e.api._request_parent_entity(**ENTITY_KW),
            ENTITY),
    Request("children", "GET", "workspaces/3/entities/42/entities/",
            lambda e: e.api._request_children_entities(**FILTERED_KW), page(ENTITY)),
    Request("siblings", "GET", "workspaces/3/entities/42/siblings/",
            lambda e: e.api._request_sibling_entities(**FILTERED_KW), page(ENTITY)),
    Request("roots", "GET", "workspaces/3/entities/",
            lambda e: e.api._request_root_entities(**{k: v for k, v in FILTERED_KW.items() if k != "entity_id"}),
            page(ENTITY)),
    Request("revisions", "GET", "workspaces/3/entities/42/revisions/",
            lambda e: e.api._request_entity_revisions(**ENTITY_KW, **PAGE_KW), page(REVISION)),
    Request("entity-types", "GET", "workspaces/3/entity_types/",
            lambda e: e.api._request_entity_types(workspace_id=3, **PAGE_KW), ENTITY_TYPES),
    Request("entities-by-type", "GET", "workspaces/3/entity_types/5/entities/",
            lambda e: e.api._request_entities_by_type(workspace_id=3, entity_type_id=5, include_params=True,
                                                      privileged=False, **PAGE_KW), page(ENTITY)),
    Request("temporary-urls", "POST", "storage/temporary_file/", lambda e: e.api._generate_temporary_file_urls("a"),
            URLS, accepts=BELOW_400, body=True),
    Request("temporary-upload", "POST", "/upload/part", _upload, {}, accepts=BELOW_400, reads_body=False,
            earlier={("POST", "storage/temporary_file/"): {"json": URLS}}, body=True),
    Request("file-resource", "GET", "workspaces/3/files/7/",
            lambda e: e.api._get_file_resource(workspace_id=3, source_id=7),
            {"scope": "workspace", "entity_id": None, "filename": "f.pdf"}),
    Request("create-job", "POST", "workspaces/3/entities/42/jobs/",
            lambda e: e.api._create_entity_job(3, 42, "calc", {}), {"uid": 99, "status": "running"}, status=201,
            body=True),
    Request("get-job", "GET", "jobs/99/", lambda e: e.api._get_job(99), {"status": "running"}, returns_body=True),
    Request("exchanges", "GET", "workspaces/3/entities/42/chatfield_exchanges/",
            lambda e: e.api._list_conversation_exchanges(workspace_id=3, entity_id=42, latest_exchange_id=31,
                                                          **PAGE_KW), page(EXCHANGE)),
    Request("update-exchange", "PATCH", "workspaces/3/entities/42/chatfield_exchanges/31/",
            lambda e: e.api._update_conversation_exchange("m", workspace_id=3, entity_id=42, exchange_id=31), {},
            reads_body=False, body=True),
    Request("oauth2-rotate", "POST", "integrations/oauth2/gh/rotate_access_token/",
            lambda e: e.api._oauth2_integration_rotate_access_token("gh"), {"access_token": "rotated-secret"}),
    # zervan.external.word: the add-on job a render runs (submit, then a poll)
    Request("addon-submit", "POST", "addons/fillwordfile/v3/jobs/", _addon("fillwordfile/v3/jobs/"),
            {"id": "j1", "status": "success"}, status=201, body=True, module="word"),
    Request("addon-poll", "GET", "addons/fillwordfile/v3/jobs/j1/", _addon("fillwordfile/v3/jobs/"),
            {"id": "j1", "status": "success"}, earlier=ADDON_QUEUED, module="word"),
    # zervan.external.drafta: one REST read and one GraphQL request of the vendor
    Request("drafta-rest", "GET", "/project/v1/hubs", lambda e: e.drafta._DataManagementAPI.get_hubs(
        access_token=VENDOR_TOKEN), {"data": []}, accepts=BELOW_400, returns_body=True, module="drafta"),
    Request("drafta-graphql", "POST", "/aec/graphql", lambda e: e.drafta._AECDataModelAPI.get_hubs(
        region="US", access_token=VENDOR_TOKEN), {"data": {}}, accepts=BELOW_400, returns_body=True, body=True,
            module="drafta"),
    # zervan.external.quaywall and framix: jobs and live sessions on workers
    Request("worker-job-submit", "POST", "external/jobs/", _quaywall, {"id": "j1"}, status=201,
            accepts=frozenset({200}), body=True, module="quaywall",
            earlier={("GET", "external/jobs/j1/"): {"json": {"status": "success", "result": {"files": {}}}}}),
    Request("worker-job-poll", "GET", "external/jobs/j1/", _quaywall, {"status": "success", "result": {"files": {}}},
            earlier=SUBMITTED, module="quaywall"),
    Request("worker-session-open", "POST", "external/sessions/", _framix, {"id": "s1"}, status=201,
            accepts=frozenset({200}), earlier={**OPENED, **FRAMIX_CALL}, body=True, module="framix"),
    Request("worker-session-call", "POST", "external/sessions/s1/calls/", _framix, {"result": 6},
            earlier=OPENED, body=True, module="framix"),
    Request("worker-session-close", "DELETE", "external/sessions/s1/", _framix, None, status=204,
            accepts=frozenset({200, 202, 404}), reads_body=False, earlier={**OPENED, **FRAMIX_CALL}, module="framix"),
]


class Env:
    """What a request's call needs: the client, the modules, the platform's addresses."""

    def __init__(self, platform: Any, monkeypatch: pytest.MonkeyPatch, base_url: str | None = None) -> None:
        import zervan.cloudlink as cl
        import zervan.core as core
        import zervan.external.drafta as drafta
        from fake_vendor import vendor_addresses
        from fake_worker import FakeClock
        from zervan.external import _worker, external_program

        self.platform = platform
        self.core = core
        self.drafta = drafta
        self.addon_timeout = 5
        base_url = base_url or platform.base_url
        monkeypatch.setenv("ZERVAN_API_ENDPOINT", base_url + "api/")
        monkeypatch.delenv("API_HOST", raising=False)
        monkeypatch.setattr(core._Context, "workspace_id", 3)
        monkeypatch.setattr(core._Context, "job_token", JOB_TOKEN)
        monkeypatch.setattr(core, "_ADDON_POLL_INTERVAL", 0.001)
        # A request that waits for more than the server sends ends soon.
        for module in (cl, core, external_program, _worker):
            name = "_ADDON_REQUEST_TIMEOUT" if module is core else "_REQUEST_TIMEOUT"
            monkeypatch.setattr(module, name, 2)
        monkeypatch.setattr(external_program, "time", FakeClock())
        for owner, name, address in vendor_addresses(base_url.rstrip("/")):
            monkeypatch.setattr(owner, name, address)
        self.api = cl.API(token=TOKEN)

    def route(self, method: str, path: str, answer: dict) -> None:
        if path.startswith("/"):
            self.platform.route_sequence(method, path, [answer], absolute=True)
        else:
            self.platform.route_sequence(method, path, [answer])

    def prepare(self, req: Request) -> None:
        """Routes the requests sent before it with well-formed answers."""
        for (method, path), answer in req.earlier.items():
            self.route(method, path, _with_base(answer, self.platform.base_url))

    def sent(self, req: Request) -> list:
        target = req.path if req.path.startswith("/") else "/api/" + req.path
        return [r for r in self.platform.requests if r.method == req.method and r.target.split("?")[0] == target]


def _with_base(answer: dict, base: str) -> dict:
    json = answer.get("json")
    if isinstance(json, dict):
        json = {k: v.format(base=base) if isinstance(v, str) else v for k, v in json.items()}
        return {**answer, "json": json}
    return answer


def good_answer(req: Request, base: str) -> dict:
    answer = {"status": req.status}
    if req.good is not None:
        answer["json"] = req.good
    return _with_base(answer, base)


def secrets() -> tuple[str, ...]:
    return TOKEN, JOB_TOKEN, VENDOR_TOKEN
