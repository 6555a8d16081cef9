"""Entity mutations, the entity's file and the upload URL, over the fake platform."""

import pytest
import zervan.errors as errors
from client_doubles import WORKSPACE, client, doubles, personal_client  # noqa: F401
from cloudlink_support import FakeResponse, RecordingSession

ENTITY_ANSWER = {"id": 8, "name": "Child", "entity_type": 11, "entity_type_name": "Beam", "properties": {}}

# Each entity request once: the call, then the request the platform should see.
REQUESTS = [
    pytest.param(
        "create_child_entity", lambda api: api.create_child_entity(5, "Beam", "Child", workspace_id=WORKSPACE),
        "POST", "workspaces/3/entities/5/entities/",
        {"name": "Child", "entity_type": 11, "properties": {}}, id="create_child_entity",
    ),
    pytest.param(
        "delete_entity", lambda api: api.delete_entity(7, workspace_id=WORKSPACE),
        "DELETE", "workspaces/3/entities/7/", None, id="delete_entity",
    ),
    pytest.param(
        "set_entity_params", lambda api: api.set_entity_params(7, {"length": 2.5}, workspace_id=WORKSPACE),
        "PATCH", "workspaces/3/entities/7/", {"properties": {"length": 2.5}}, id="set_entity_params",
    ),
    pytest.param(
        "rename_entity", lambda api: api.rename_entity(7, "New name", workspace_id=WORKSPACE),
        "POST", "workspaces/3/entities/7/rename/", {"name": "New name"}, id="rename_entity",
    ),
    pytest.param(
        "get_entity_file", lambda api: api.get_entity_file(7, workspace_id=WORKSPACE),
        "GET", "workspaces/3/entities/7/download/", None, id="get_entity_file",
    ),
    pytest.param(
        "generate_upload_url", lambda api: api.generate_upload_url("Beam", workspace_id=WORKSPACE),
        "POST", "workspaces/3/entity_types/11/upload/", None, id="generate_upload_url",
    ),
]
SUCCESS_ANSWER = {
    "create_child_entity": ENTITY_ANSWER,
    "delete_entity": None,
    "set_entity_params": ENTITY_ANSWER,
    "rename_entity": ENTITY_ANSWER,
    "get_entity_file": {"temporary_download_url": "https://files.example/f?sig=1"},
    "generate_upload_url": {"url": "https://up.example/", "fields": {"key": "k"}},
}


def _route(platform, method, path, **answer):
    platform.route(method, path, **answer)


@pytest.mark.parametrize(("name", "send", "method", "path", "body"), REQUESTS)
def test_request_on_the_wire(client, api_env, name, send, method, path, body):
    _route(api_env, method, path, json={"temporary_download_url": "https://f.example/x"} if method == "GET" else ENTITY_ANSWER)
    send(client)
    (request,) = api_env.requests
    assert (request.method, request.path) == (method, path)
    assert request.query == [("privileged", "false")]
    assert request.headers["Authorization"] == "Bearer app-tok"
    assert (request.json() if request.body else None) == body


@pytest.mark.parametrize(
    ("name", "verb", "session"),
    [
        ("create_child_entity", "post", "session"),
        ("delete_entity", "delete", "session_with_retries"),
        ("set_entity_params", "patch", "session_with_retries"),
        ("rename_entity", "post", "session_with_retries"),
        ("get_entity_file", "get", "session_with_retries"),
        ("generate_upload_url", "post", "session_with_retries"),
    ],
)
def test_session_and_call_shape(cl, ctx, doubles, monkeypatch, name, verb, session):
    answer = SUCCESS_ANSWER[name] or {}
    recorders = {"session": RecordingSession(FakeResponse(200, answer)),
                 "session_with_retries": RecordingSession(FakeResponse(200, answer))}
    for attr, recorder in recorders.items():
        monkeypatch.setattr(ctx, attr, recorder)
    api = cl._API("app-tok", "https://h.example/api/")
    send = next(p.values[1] for p in REQUESTS if p.id == name)
    send(api)
    (call,) = recorders[session].calls
    assert call[0] == verb and call[1][0].startswith("https://h.example/api/workspaces/3/")
    assert call[2]["timeout"] == 10 and call[2]["headers"] is api._headers
    assert call[2]["params"] == {"privileged": "false"}
    assert not any(r.calls for attr, r in recorders.items() if attr != session)


REFUSALS = {
    "create_child_entity": (errors.EntityCreateError, "Could not create entity, or you do not have permission"),
    "delete_entity": (errors.EntityDeleteError, "Could not delete entity with id 7, or you do not have permission"),
    "set_entity_params": (errors.EntityReviseError,
                          "Could not create a new revision for entity with id 7, or you do not have permission"),
    "rename_entity": (errors.EntityReviseError, "Could not rename entity with id 7, or you do not have permission"),
    "get_entity_file": (ValueError, "Entity with id 7 does not have a file."),
    "generate_upload_url": (errors.InternalError, None),
}


def _expected_failure(name, status):
    if name in ("get_entity_file", "generate_upload_url") or status in (403, 404):
        return REFUSALS[name]
    return errors.InternalError, None


STATUS_CASES = [
    pytest.param(*row.values, status, id=f"{row.id}-{status}")
    for row in REQUESTS
    for status in (201, 204, 400, 403, 404, 500)
    if (row.id, status) != ("delete_entity", 204)
]


@pytest.mark.parametrize(("name", "send", "method", "path", "body", "status"), STATUS_CASES)
def test_status_mapping(client, api_env, ctx, name, send, method, path, body, status):
    _route(api_env, method, path, status=status, json=None if status == 204 else {"detail": "no"})
    error, message = _expected_failure(name, status)
    with pytest.raises(error) as info:
        send(client)
    assert type(info.value) is error
    assert info.value.args == (() if message is None else (message,))
    assert info.value.__cause__ is None and info.value.__context__ is None
    assert len(api_env.requests) == 1 and len(ctx.api_local_cache) == 0


@pytest.mark.parametrize("status", [200, 204])
def test_delete_accepts_200_and_204(client, api_env, status):
    _route(api_env, "DELETE", "workspaces/3/entities/7/", status=status)
    assert client.delete_entity(7, workspace_id=WORKSPACE) is None


@pytest.mark.parametrize(
    ("send", "answer_path"),
    [
        (lambda api: api.create_child_entity(5, "Beam", "Child"), ("POST", "workspaces/9/entities/5/entities/")),
        (lambda api: api.set_entity_params(7, {}), ("PATCH", "workspaces/9/entities/7/")),
        (lambda api: api.rename_entity(7, "Child"), ("POST", "workspaces/9/entities/7/rename/")),
    ],
    ids=["create", "set_params", "rename"],
)
def test_result_is_a_handle_on_the_answer(client, api_env, ctx, doubles, monkeypatch, send, answer_path):
    monkeypatch.setattr(ctx, "workspace_id", 9)
    _route(api_env, *answer_path, json=ENTITY_ANSWER)
    handle = send(client)
    ((resolved_args, resolved_kwargs),) = doubles.named("_ResolvedEntity.from_json")
    assert resolved_args == (ENTITY_ANSWER,) and resolved_kwargs == {"api": client, "workspace_id": 9}
    ((handle_args, handle_kwargs),) = doubles.named("Entity._from_resolved")
    assert handle_args[0].kind == "resolved" and handle_kwargs == {"workspace_id": 9}
    assert handle.kind == "entity" and handle.resolved is handle_args[0]


# -- guards ---------------------------------------------------------------------

GUARDED = [
    pytest.param(lambda api, **kw: api.create_child_entity(5, "Beam", "Child", **kw), id="create_child_entity"),
    pytest.param(lambda api, **kw: api.delete_entity(7, **kw), id="delete_entity"),
    pytest.param(lambda api, **kw: api.set_entity_params(7, {"id": 1}, **kw), id="set_entity_params"),
    pytest.param(lambda api, **kw: api.rename_entity(7, "n", **kw), id="rename_entity"),
    pytest.param(lambda api, **kw: api.get_entity_file("not an id", **kw), id="get_entity_file"),
    pytest.param(lambda api, **kw: api.generate_upload_url("Unknown", **kw), id="generate_upload_url"),
]
NO_WORKSPACE = "`workspace_id` is required if API is initiated outside of a ZERVAN app."
NOT_PRIVILEGED = "Can only use `privileged=True` within the context of the app."


@pytest.mark.parametrize("workspace_id", [None, 0, ""])
@pytest.mark.parametrize("send", GUARDED)
def test_missing_workspace_is_refused_first(personal_client, api_env, doubles, send, workspace_id):
    with pytest.raises(ValueError) as info:
        send(personal_client, privileged=True, workspace_id=workspace_id)
    assert info.value.args == (NO_WORKSPACE,)
    assert api_env.requests == [] and doubles == []


@pytest.mark.parametrize("send", GUARDED)
def test_privileged_needs_an_app_token(personal_client, api_env, doubles, send):
    with pytest.raises(ValueError) as info:
        send(personal_client, privileged=True, workspace_id=WORKSPACE)
    assert info.value.args == (NOT_PRIVILEGED,)
    assert api_env.requests == [] and doubles == []


@pytest.mark.parametrize(("privileged", "sent"), [(True, "true"), (1, "1")])
def test_privileged_query_is_sent_for_an_app_token(client, api_env, privileged, sent):
    _route(api_env, "POST", "workspaces/3/entities/7/rename/", json=ENTITY_ANSWER)
    client.rename_entity(7, "n", privileged=privileged, workspace_id=WORKSPACE)
    assert api_env.requests[0].query == [("privileged", sent)]


def test_personal_token_without_privileged_passes(personal_client, api_env):
    _route(api_env, "DELETE", "workspaces/3/entities/7/", status=204)
    assert personal_client.delete_entity(7, workspace_id=WORKSPACE) is None
    assert api_env.requests[0].query == [("privileged", "false")]


@pytest.mark.parametrize(
    ("workspace_id", "entity_id", "path"),
    [
        ("a/b", 7, "workspaces/a%2Fb/entities/7/"),
        (3, "7?x=1", "workspaces/3/entities/7%3Fx%3D1/"),
    ],
)
def test_ids_stay_one_path_segment(client, api_env, workspace_id, entity_id, path):
    _route(api_env, "DELETE", path, status=204)
    client.delete_entity(entity_id, workspace_id=workspace_id)
    assert api_env.requests[0].target.split("?")[0] == "/api/" + path


@pytest.mark.parametrize("entity_id", [".", ".."])
def test_id_that_names_another_resource_is_refused(client, api_env, entity_id):
    with pytest.raises(ValueError, match="segment"):
        client.delete_entity(entity_id, workspace_id=WORKSPACE)
    assert api_env.requests == []


# -- parameters -----------------------------------------------------------------


@pytest.mark.parametrize(
    ("params", "error_key"),
    [
        pytest.param({"name": "x"}, "name", id="truthy"),
        pytest.param({"entity_type": 1, "id": 2}, "id", id="first-in-blacklist-order"),
        pytest.param({"id": None, "name": False, "entity_type": 0}, None, id="falsy-values-pass"),
        pytest.param({}, None, id="empty"),
    ],
)
@pytest.mark.parametrize(
    ("send", "error"),
    [
        (lambda api, p: api.create_child_entity(5, "Beam", "Child", params=p, workspace_id=WORKSPACE),
         errors.EntityCreateError),
        (lambda api, p: api.set_entity_params(7, p, workspace_id=WORKSPACE), errors.EntityReviseError),
    ],
    ids=["create", "set_params"],
)
def test_blacklisted_params(client, api_env, doubles, send, error, params, error_key):
    api_env.route("POST", "workspaces/3/entities/5/entities/", json=ENTITY_ANSWER)
    api_env.route("PATCH", "workspaces/3/entities/7/", json=ENTITY_ANSWER)
    if error_key is None:
        send(client, params)
        assert api_env.requests[0].json()["properties"] == params
        return
    with pytest.raises(error) as info:
        send(client, params)
    assert info.value.args == (f"Not allowed to use '{error_key}' as param on an entity.",)
    assert api_env.requests == [] and doubles.named("_request_entity_type_id") == []


def test_create_child_body_and_type_lookup(client, api_env, doubles):
    api_env.route("POST", "workspaces/3/entities/5/entities/", json=ENTITY_ANSWER)
    client.create_child_entity(5, "Column", "Child", params={"a": 1}, workspace_id=WORKSPACE,
                               filename="drawing.dxf", anything="ignored")
    assert doubles.named("_request_entity_type_id") == [((WORKSPACE, "Column"), {})]
    body = api_env.requests[0].body.decode()
    assert body == '{"name": "Child", "entity_type": 12, "properties": {"a": 1}, "filename": "drawing.dxf"}'


@pytest.mark.parametrize("extra", [{}, {"filename": ""}, {"filename": None}, {"other": "x"}])
def test_create_child_without_a_filename(client, api_env, extra):
    api_env.route("POST", "workspaces/3/entities/5/entities/", json=ENTITY_ANSWER)
    client.create_child_entity(5, "Beam", "Child", workspace_id=WORKSPACE, **extra)
    assert list(api_env.requests[0].json()) == ["name", "entity_type", "properties"]


@pytest.mark.parametrize(
    "send",
    [
        lambda api: api.create_child_entity(5, "Unknown", "Child", workspace_id=WORKSPACE),
        lambda api: api.generate_upload_url("Unknown", workspace_id=WORKSPACE),
    ],
    ids=["create", "upload-url"],
)
def test_unknown_entity_type_sends_nothing(client, api_env, send):
    with pytest.raises(ValueError, match="Entity type 'Unknown' does not exist"):
        send(client)
    assert api_env.requests == []


def test_params_that_cannot_be_serialised_send_nothing(client, api_env):
    with pytest.raises(TypeError):
        client.set_entity_params(7, {"when": object()}, workspace_id=WORKSPACE)
    assert api_env.requests == []


# -- entity file and upload URL ---------------------------------------------------


class IntSubclass(int):
    pass


@pytest.mark.parametrize(
    ("entity_id", "text"),
    [(True, "True"), ("12", "12"), (IntSubclass(12), "12"), (12.0, "12.0")],
    ids=["bool", "text", "int-subclass", "float"],
)
def test_entity_file_wants_an_exact_int(client, api_env, entity_id, text):
    with pytest.raises(TypeError) as info:
        client.get_entity_file(entity_id, workspace_id=WORKSPACE)
    assert info.value.args == (f"Incorrect entity id '{text}' (must be integer)",)
    assert api_env.requests == []


def test_entity_file_reads_from_the_download_url_without_the_clients_headers(cl, client, api_env):
    download = api_env.base_url + "downloads/f.bin?sig=abc"
    _route(api_env, "GET", "workspaces/3/entities/12/download/", json={"temporary_download_url": download})
    api_env.route_absolute("GET", "/downloads/f.bin", body=b"\x00payload")
    file = client.get_entity_file(12, workspace_id=WORKSPACE)
    assert type(file) is cl.File
    assert len(api_env.requests) == 1  # nothing fetched yet
    assert file.getvalue_binary() == b"\x00payload"
    fetch = api_env.requests[1]
    assert fetch.target == "/downloads/f.bin?sig=abc" and "Authorization" not in fetch.headers


def test_entity_file_answer_without_url_raises_key_error(client, api_env):
    _route(api_env, "GET", "workspaces/3/entities/12/download/", json={"url": "x"})
    with pytest.raises(KeyError, match="temporary_download_url"):
        client.get_entity_file(12, workspace_id=WORKSPACE)


@pytest.mark.parametrize("answer", [{"url": "https://u.example", "fields": {"a": "b"}}, ["a", 1], "text"])
def test_upload_url_answer_is_returned_as_decoded(client, api_env, answer):
    _route(api_env, "POST", "workspaces/3/entity_types/11/upload/", json=answer)
    assert client.generate_upload_url("Beam", workspace_id=WORKSPACE) == answer
    assert api_env.requests[0].body == b""
