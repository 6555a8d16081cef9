"""The public calls of the six modules, each one made as an app makes it, against
loopback fakes.

Every call has two halves: ``serve`` scripts its answers on the fake server, and
``make`` builds the call an app makes (a callable that makes it once).
``Loopback`` runs one fake server for all calls -- the platform, its temporary
storage and add-on service, the workers and the CAD vendor -- in a process of
its own, so that whatever grows in this process is the client's, and points
every module at it (environment, runtime context, module clocks, the vendor's
addresses) until it is closed::

    with Loopback() as loop:
        run = PUBLIC_CALLS["cloudlink: current user, round trip"].make()
        for _ in range(1000):
            run()

Every route answers the same way on every request, and the server process
forgets what it recorded every half second, so a call can run for as long as
a benchmark wants. The leak benchmark, the leak test and the thread test share
these calls.
"""

from __future__ import annotations

import base64
import contextlib
import io
import os
import subprocess
import sys
import threading
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import Any
from unittest import mock

_TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if _TESTS not in sys.path:
    sys.path.insert(0, _TESTS)

from fake_vendor import FakeVendor, aec_hubs_page, element_groups, vendor_addresses, version_record  # noqa: E402
from fake_worker import Failure, FakeWorker  # noqa: E402

__all__ = ["API_TOKEN", "JOB_TOKEN", "OAUTH2_TOKEN", "PUBLIC_CALLS", "VENDOR_TOKEN", "Loopback", "PublicCall"]

API_TOKEN = "api-tok-9f3c1a77e5d2"
JOB_TOKEN = "job-tok-41b8d0c2a6e9"
OAUTH2_TOKEN = "oauth2-tok-7d5e93b0c184"
VENDOR_TOKEN = "vendor-tok-c2f6a8e1d347"

WORKSPACE = 3
ENTITY = f"workspaces/{WORKSPACE}/entities/42/"
ENTITY_TYPES = f"workspaces/{WORKSPACE}/entity_types/"
STORED_FILE = f"workspaces/{WORKSPACE}/files/7/"
USER = {"id": 7, "first_name": "Ada", "last_name": "Lovelace", "email": "ada@x.example", "job_title": "Engineer"}
WORKSPACE_JSON = {
    "id": 7, "name": "Bridge", "description": "d", "visibility": "INTERNAL",
    "created_at": "2024-01-01T00:00:00Z", "updated_at": "2024-01-02T00:00:00Z", "is_archived": False,
    "app": {"id": 1, "name": "Bridges"},
    "app_version": {"id": 2, "tag": "v1", "status": "published", "app_type": "editor", "sdk_version": "14.27.0",
                    "python_version": "3.11", "created_at": "2024-01-01"},
    "labels": [{"id": 3, "name": "steel", "description": "", "color": "#ff0000"}],
}
DRAFTA_URL = "https://drafta.example/docs/projects/P1/folders/F1/items/urn%3AI1"
FILE_BYTES = bytes(range(256)) * 8


def entity_json(id_: int, name: str | None = None) -> dict[str, Any]:
    return {"id": id_, "name": name or f"E{id_}", "entity_type": 5, "entity_type_name": "Beam",
            "properties": {"width": id_}, "param_types": {}}


def page(*records: Any) -> dict[str, Any]:
    return {"count": len(records), "results": list(records)}


@dataclass(frozen=True)
class PublicCall:
    #: Scripts the call's answers on the server (run in the server's process).
    serve: Callable[[FakeVendor], None]
    #: Builds the call (run in the client's process, inside a Loopback).
    make: Callable[[], Callable[[], Any]]


def _nothing_to_serve(server: FakeVendor) -> None:
    pass


def _clear_memo() -> None:
    from zervan.core import _Context

    _Context.api_local_cache.clear()


def _fresh(call: Callable[[], Any]) -> Callable[[], Any]:
    """The call with an empty memo cache, so that every run goes to the server."""

    def run() -> Any:
        _clear_memo()
        return call()

    return run


def _raising(call: Callable[[], Any], error: type[BaseException]) -> Callable[[], Any]:
    def run() -> BaseException:
        try:
            call()
        except error as exc:
            return exc
        raise AssertionError(f"{error.__name__} was expected")

    return run


def _client(token: str = API_TOKEN):
    import zervan.cloudlink as cl

    return cl.API(token=token)


# -- zervan.cloudlink ---------------------------------------------------------------


def serve_user(server: FakeVendor) -> None:
    server.route("GET", "users/current/", json=USER)


def memo_hit() -> Callable[[], Any]:
    api = _client()
    api._get_current_user()
    return api._get_current_user


def current_user() -> Callable[[], Any]:
    return _fresh(_client().get_current_user)


def serve_entity(server: FakeVendor) -> None:
    server.route("GET", ENTITY, json=entity_json(42))
    server.route("GET", ENTITY + "parent/", json=entity_json(1))
    server.route("GET", ENTITY + "entities/", json=page(entity_json(100), entity_json(101)))


def get_entity() -> Callable[[], Any]:
    api = _client()
    return _fresh(lambda: api.get_entity(42).name)


def entity_walk() -> Callable[[], Any]:
    api = _client()

    def run() -> Any:
        entity = api.get_entity(42)
        children = entity.children()
        return entity.last_saved_params, entity.parent().name, len(children), [c.id for c in children]

    return _fresh(run)


def list_views() -> Callable[[], Any]:
    """Length, both ends, a miss past the end and a walk left after its first entity."""
    api = _client()

    def run() -> Any:
        children = api.get_entity(42).children()
        first, last = children[0], children[-1]
        _raising(lambda: children[2], IndexError)()
        walk = iter(children)
        next(walk)
        del walk
        return len(children), first.id, last.id

    return _fresh(run)


def serve_entity_types(server: FakeVendor) -> None:
    server.route("GET", ENTITY_TYPES + "5/", json={"id": 5, "class_name": "Beam"})
    server.route("GET", ENTITY_TYPES, json=page({"id": 5, "class_name": "Beam"}))


def entity_types() -> Callable[[], Any]:
    api = _client()
    return _fresh(lambda: (api.get_entity_type(5).name, [t.name for t in api.get_entity_types()]))


def serve_workspaces(server: FakeVendor) -> None:
    server.route("GET", "workspaces/7/", json=WORKSPACE_JSON)
    server.route("GET", "workspaces/", json=page(WORKSPACE_JSON))


def workspaces() -> Callable[[], Any]:
    api = _client("zrvn-" + API_TOKEN)

    def run() -> Any:
        workspace = api.get_workspace(7)
        listed = [w.id for w in api.get_workspaces()]
        return repr(workspace), workspace.app.name, workspace.app_version.tag, workspace.labels, listed

    return _fresh(run)


def serve_writes(server: FakeVendor) -> None:
    serve_entity(server)
    serve_entity_types(server)
    server.route("POST", ENTITY + "entities/", json=entity_json(77, "B1"))
    server.route("POST", ENTITY + "rename/", json=entity_json(42, "New"))
    server.route("PATCH", ENTITY, json=entity_json(42))
    server.route("DELETE", ENTITY, status=204)


def create_rename_delete() -> Callable[[], Any]:
    api = _client()

    def run() -> Any:
        entity = api.get_entity(42)
        child = entity.create_child("Beam", "B1", params={"width": 3})
        renamed = entity.rename("New")
        entity.set_params({"width": 4})
        entity.delete()
        return child.id, renamed.name

    return _fresh(run)


def serve_temporary_storage(server: FakeVendor) -> None:
    """One fixed upload slot, and a download that always serves the same bytes."""
    base = server.base_url
    server.route("POST", "storage/temporary_file/", json={
        "temporary_upload_url": base + "uploads/slot/",
        "temporary_upload_kwargs": {"data": {"key": "slot", "policy": "p"}},
        "temporary_download_url": base + "downloads/slot/",
    })
    server.route_absolute("POST", "/uploads/slot/", status=204)
    server.route_absolute("GET", "/downloads/slot/", body=FILE_BYTES)


def file_upload() -> Callable[[], Any]:
    api = _client()
    return lambda: api._upload_temporary_file(io.BytesIO(FILE_BYTES), "a.bin", "web")


def serve_stored_file(server: FakeVendor) -> None:
    server.route("GET", STORED_FILE, json={"scope": "entity", "entity_id": 4, "filename": "a.bin"})
    server.route("GET", STORED_FILE + "download/", body=FILE_BYTES)


def stored_file() -> Callable[[], Any]:
    api = _client()

    def run() -> Any:
        record = api._get_file_resource(workspace_id=WORKSPACE, source_id=7)
        return record.filename, api._get_file_by_source_id(workspace_id=WORKSPACE, source_id=7).getvalue_binary()

    return _fresh(run)


def serve_compute(server: FakeVendor) -> None:
    serve_entity(server)
    server.route("POST", ENTITY + "jobs/", status=201, json={"uid": 99, "status": "running"})
    server.route("GET", "jobs/99/", json={"status": "success", "result": {"data": {"v": 1}}})


def compute() -> Callable[[], Any]:
    api = _client()
    return _fresh(lambda: api.get_entity(42).compute("calc", params={"width": 2}, timeout=30))


def serve_chat(server: FakeVendor) -> None:
    exchanges = ENTITY + "chatfield_exchanges/"
    server.route("GET", exchanges, json=page(
        {"prompt": [{"text": "and now?"}], "response": []},
        {"prompt": [{"text": "hi"}], "response": [{"text": "hello"}]},
    ))
    server.route("PATCH", exchanges + "31/", json={})


def chat() -> Callable[[], Any]:
    api = _client()

    def run() -> Any:
        conversation = api._get_conversation(31, entity_id=42)
        messages = conversation.get_messages()
        conversation._set_response("fine")
        return messages

    return _fresh(run)


def serve_oauth2(server: FakeVendor) -> None:
    server.route("POST", "integrations/oauth2/github/rotate_access_token/",
                 json={"access_token": OAUTH2_TOKEN, "expires_in": 3600})


def oauth2_token() -> Callable[[], Any]:
    api = _client()
    return lambda: api._oauth2_integration_rotate_access_token("github")


# -- zervan.external.word -----------------------------------------------------------


def serve_word(server: FakeVendor) -> None:
    """The add-on has finished each job as it is submitted; the "filled" file is fixed bytes."""
    serve_temporary_storage(server)
    server.route("POST", "addons/fillwordfile/v3/jobs/", status=201, json={"id": "j1", "status": "success"})


def word_render() -> Callable[[], Any]:
    from zervan.external.word import WordFileImage, WordFileTag, render_word_file

    def run() -> Any:
        parts = [WordFileTag("name", "Ada"), WordFileImage(io.BytesIO(b"\x89PNG image"), "logo", width=120)]
        return render_word_file(io.BytesIO(b"template"), parts).getvalue_binary()

    return run


# -- zervan.external.drafta ---------------------------------------------------------


def serve_drafta(server: FakeVendor) -> None:
    href = server.stored_object("wip.dm", "I1.rvt", b"model bytes")
    server.item_tip("P1", "urn%3AI1", version_record("urn:v1", href, displayName="a.rvt"))
    server.hubs({"id": "h1", "attributes": {"region": "EMEA"}})
    server.project("h1", "P1")

    def graphql(request: Any) -> dict[str, Any]:
        if "hubId" in request.json().get("variables", {}):
            return {"json": element_groups({"id": "eg-1"})}
        return {"json": aec_hubs_page(["a1"], None)}

    server.route_handler("POST", "/aec/graphql", graphql, absolute=True)


def drafta_version_content() -> Callable[[], Any]:
    from zervan.external import drafta

    def run() -> Any:
        version = drafta.DraftaFile(DRAFTA_URL).get_latest_version(VENDOR_TOKEN)
        return version.urn, version.attributes, version.get_file().getvalue_binary()

    return run


def drafta_graphql() -> Callable[[], Any]:
    from zervan.external import drafta

    return lambda: drafta.DraftaFile(DRAFTA_URL).get_aec_data_model_element_group_id(VENDOR_TOKEN)


# -- zervan.external.quaywall, framix, sap2000 --------------------------------------


def serve_worker(server: FakeVendor) -> None:
    worker = FakeWorker(server)
    worker.running_polls = 0

    def run(job: dict[str, Any]) -> Any:
        # An input that names one of the worker's error messages ends in that error.
        given = base64.b64decode(job["content"]["body"]).decode()
        return Failure(given) if given == "NO_LICENSE" else {".shd": b"design", ".err": b""}

    worker.run = run
    server.worker = worker  # kept for the periodic clean-up of the server's process


def quaywall_job() -> Callable[[], Any]:
    from zervan.external.quaywall import QuaywallAnalysis

    def run() -> Any:
        analysis = QuaywallAnalysis(io.BytesIO(b"[QUAYWALL INPUT]\r\nwall=1\r\n"))
        analysis.execute(timeout=60)
        return analysis.get_output_file().getvalue(), analysis.get_output_file(".err", as_file=True)

    return run


def framix_session() -> Callable[[], Any]:
    from zervan.external.framix import framix
    from zervan.external.framix.enums import eUnits

    def run() -> Any:
        with framix.connect() as sap:
            sap.SapModel.InitializeNewModel(eUnits.kN_m_C)
            sap.SapModel.File.NewBlank()
            name, _ = sap.SapModel.PointObj.AddCartesian(1.5, 2, -3)
            return sap.SapModel.PointObj.GetCoordCartesian(name)

    return run


def sap2000_enums() -> Callable[[], Any]:
    import zervan.external.sap2000.enums as enums

    def run() -> Any:
        return (enums.eUnits(6), enums.eUnits["kN_m_C"], enums.eForce.tonf, list(enums.eCNameType),
                enums.eFramePropType(47).name)

    return run


# -- calls that end in an error: the error's own path through the native code ---------


def serve_failures(server: FakeVendor) -> None:
    server.route("GET", f"workspaces/{WORKSPACE}/entities/9/", status=404, json={"detail": "no"})
    server.route("GET", f"workspaces/{WORKSPACE}/entities/13/", body="<html>not json</html>")
    server.route("POST", "integrations/oauth2/other/rotate_access_token/", status=412, json={})
    server.item_tip("P2", "urn%3AI2", status=404, json={})


def missing_entity() -> Callable[[], Any]:
    from zervan.errors import EntityNotFoundError

    api = _client()
    return _fresh(_raising(lambda: api.get_entity(9).name, EntityNotFoundError))


def entity_not_json() -> Callable[[], Any]:
    api = _client()
    return _fresh(_raising(lambda: api.get_entity(13).name, ValueError))


def unencodable_memo_key() -> Callable[[], Any]:
    """An argument json cannot encode: the memo lets the call through uncached."""
    from decimal import Decimal

    api = _client()
    return lambda: api._get_file_resource(workspace_id=Decimal(WORKSPACE), source_id=7)


def oauth2_refused() -> Callable[[], Any]:
    from zervan.errors import PreconditionFailedError

    api = _client()
    return _raising(lambda: api._oauth2_integration_rotate_access_token("other"), PreconditionFailedError)


def drafta_failures() -> Callable[[], Any]:
    from zervan.external import drafta

    refused = DRAFTA_URL.replace("P1", "P2").replace("I1", "I2")
    no_item = DRAFTA_URL.partition("/items/")[0]

    def run() -> Any:
        for url in (refused, no_item):
            _raising(lambda: drafta.DraftaFile(url).get_latest_version(VENDOR_TOKEN), ValueError)()

    return run


def quaywall_failure() -> Callable[[], Any]:
    from zervan.errors import ExecutionError
    from zervan.external.quaywall import QuaywallAnalysis

    return _raising(lambda: QuaywallAnalysis(io.BytesIO(b"NO_LICENSE")).execute(timeout=60), ExecutionError)


def framix_refused_call() -> Callable[[], Any]:
    from zervan.errors import ExecutionError
    from zervan.external.framix import framix

    def run() -> Any:
        with framix.connect() as sap:
            _raising(sap.SapModel.NoSuchCall, ExecutionError)()

    return run


#: Every call by the name the benchmark prints.
PUBLIC_CALLS: dict[str, PublicCall] = {
    "cloudlink: current user, memo hit": PublicCall(serve_user, memo_hit),
    "cloudlink: current user, round trip": PublicCall(serve_user, current_user),
    "cloudlink: get entity": PublicCall(serve_entity, get_entity),
    "cloudlink: entity params, parent, children": PublicCall(serve_entity, entity_walk),
    "cloudlink: list views": PublicCall(serve_entity, list_views),
    "cloudlink: entity types": PublicCall(serve_entity_types, entity_types),
    "cloudlink: workspaces": PublicCall(serve_workspaces, workspaces),
    "cloudlink: create, rename, set params, delete": PublicCall(serve_writes, create_rename_delete),
    "cloudlink: file upload": PublicCall(serve_temporary_storage, file_upload),
    "cloudlink: stored file record and download": PublicCall(serve_stored_file, stored_file),
    "cloudlink: compute job": PublicCall(serve_compute, compute),
    "cloudlink: chat conversation": PublicCall(serve_chat, chat),
    "cloudlink: OAuth2 token": PublicCall(serve_oauth2, oauth2_token),
    "word: render": PublicCall(serve_word, word_render),
    "drafta: file, version, content": PublicCall(serve_drafta, drafta_version_content),
    "drafta: GraphQL element group": PublicCall(serve_drafta, drafta_graphql),
    "quaywall: job": PublicCall(serve_worker, quaywall_job),
    "framix: session": PublicCall(serve_worker, framix_session),
    "sap2000: enum lookups": PublicCall(_nothing_to_serve, sap2000_enums),
    "cloudlink, failing: entity not found": PublicCall(serve_failures, missing_entity),
    "cloudlink, failing: answer not JSON": PublicCall(serve_failures, entity_not_json),
    "cloudlink, failing: memo key not JSON": PublicCall(serve_stored_file, unencodable_memo_key),
    "cloudlink, failing: OAuth2 refused": PublicCall(serve_failures, oauth2_refused),
    "drafta, failing: refused and malformed URL": PublicCall(serve_failures, drafta_failures),
    "quaywall, failing: worker error": PublicCall(serve_worker, quaywall_failure),
    "framix, failing: refused call": PublicCall(serve_worker, framix_refused_call),
}


# -- the two processes --------------------------------------------------------------


class NullClock:
    """Stands in for a module's ``time``: waits return at once and nothing is kept."""

    @staticmethod
    def time() -> float:
        return 1000.0

    monotonic = time

    @staticmethod
    def sleep(seconds: float) -> None:
        pass


def _serve_until_stdin_closes() -> None:
    """The server's process: every call served, its root printed, records dropped as they come."""
    with FakeVendor() as server:
        for call in PUBLIC_CALLS.values():
            call.serve(server)
        print(server.root, flush=True)
        done = threading.Event()
        threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
        while not done.wait(0.5):
            server.clear()
            worker = server.worker
            for kept in (worker.jobs, worker.opened, worker.calls):
                kept.clear()


class Loopback:
    """The fake server's process, and the patches that point every module at it.

    Entering it starts the server and points the modules at it; ``pointed()``
    points them again (for a test whose fixtures reset the runtime context).
    """

    def __init__(self) -> None:
        self._stack = contextlib.ExitStack()
        self.root = ""

    def __enter__(self) -> Loopback:
        server = subprocess.Popen([sys.executable, os.path.abspath(__file__)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self._stack.callback(server.wait, 10)
        self._stack.callback(server.stdin.close)
        self._stack.callback(server.stdout.close)
        self.root = server.stdout.readline().strip()
        if not self.root:
            self._stack.close()
            raise RuntimeError("the loopback server did not start")
        self._stack.enter_context(self.pointed())
        return self

    def __exit__(self, *exc: object) -> None:
        self._stack.close()

    @contextlib.contextmanager
    def pointed(self) -> Iterator[None]:
        import zervan.cloudlink as cl
        from zervan import core
        from zervan.external import external_program

        with contextlib.ExitStack() as stack:
            for patch in [
                mock.patch.dict(os.environ, {"ZERVAN_API_ENDPOINT": self.root + "/api/"}),
                mock.patch.object(core._Context, "workspace_id", WORKSPACE),
                mock.patch.object(core._Context, "job_token", JOB_TOKEN),
                mock.patch.object(core, "_ADDON_POLL_INTERVAL", 0.0),
                mock.patch.object(cl, "time", NullClock),
                mock.patch.object(external_program, "time", NullClock),
                *(mock.patch.object(owner, name, address) for owner, name, address in vendor_addresses(self.root)),
            ]:
                stack.enter_context(patch)
            os.environ.pop("API_HOST", None)
            stack.callback(_clear_memo)
            yield


if __name__ == "__main__":
    _serve_until_stdin_closes()
