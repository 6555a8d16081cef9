"""The client's read requests, end to end against the fake platform.

One table describes every read (arguments, path, query, kind of result); the
status, query, guard and answer-shape tests run across it.  The resource classes
that other parts of the module build from entity, revision and workspace records
are replaced by recording doubles; the records that exist here (App, EntityType)
are real.
"""

from __future__ import annotations

import dataclasses

import pytest
import requests
from cloudlink_support import memo_key

from zervan.errors import (
    EntityNotFoundError,
    InternalError,
    PermissionDeniedError,
    ResourceNotFoundError,
)

APP_TOKEN = "tok"
PERSONAL_TOKEN = "zrvn-personal"
PRIVILEGED_REFUSAL = "Can only use `privileged=True` within the context of the app."
RECORD = {"id": 8, "name": "Beam", "class_name": "Beam"}


@dataclasses.dataclass(frozen=True)
class Read:
    method: str
    kwargs: dict
    path: str
    query: list
    item: str  # what each record becomes: entity, revision, workspace, app or entity type
    page: bool = True
    token: str = APP_TOKEN


ENTITY = {"workspace_id": 3, "entity_id": 42, "include_params": True, "privileged": False}
PAGE = {"limit": 100, "offset": 0}
FILTERED = {**ENTITY, "entity_type_names": None, **PAGE}
ROOT = {k: v for k, v in FILTERED.items() if k != "entity_id"}
ENTITY_QUERY = [("properties", "true"), ("param_types", "true"), ("privileged", "false")]
PAGED_ENTITY_QUERY = [("properties", "true"), ("param_types", "true"), ("limit", "100"), ("offset", "0"),
                      ("privileged", "false")]

READS = {
    "entity": Read("_request_entity", ENTITY, "workspaces/3/entities/42/", ENTITY_QUERY, "entity", page=False),
    "parent": Read("_request_parent_entity", ENTITY, "workspaces/3/entities/42/parent/", ENTITY_QUERY, "entity",
                   page=False),
    "children": Read("_request_children_entities", FILTERED, "workspaces/3/entities/42/entities/",
                     PAGED_ENTITY_QUERY, "entity"),
    "siblings": Read("_request_sibling_entities", FILTERED, "workspaces/3/entities/42/siblings/",
                     PAGED_ENTITY_QUERY, "entity"),
    "root": Read("_request_root_entities", ROOT, "workspaces/3/entities/", PAGED_ENTITY_QUERY, "entity"),
    "by-type": Read("_request_entities_by_type",
                    {"workspace_id": 3, "entity_type_id": 8, "include_params": True, "privileged": False, **PAGE},
                    "workspaces/3/entity_types/8/entities/", PAGED_ENTITY_QUERY, "entity"),
    "revisions": Read("_request_entity_revisions", {**ENTITY, **PAGE}, "workspaces/3/entities/42/revisions/",
                      [("param_types", "true"), ("limit", "100"), ("offset", "0"), ("privileged", "false")],
                      "revision"),
    "entity-type": Read("_request_entity_type", {"workspace_id": 3, "entity_type_id": 8},
                        "workspaces/3/entity_types/8/", [], "entity type", page=False),
    "entity-types": Read("_request_entity_types", {"workspace_id": 3, **PAGE}, "workspaces/3/entity_types/",
                         [("limit", "100"), ("offset", "0")], "entity type"),
    "apps": Read("_request_apps", PAGE, "apps/", [("limit", "100"), ("offset", "0")], "app"),
    "workspace": Read("_request_workspace", {"workspace_id": 3}, "workspaces/3/", [], "workspace", page=False,
                      token=PERSONAL_TOKEN),
    "workspaces": Read("_request_workspaces", {**PAGE, "include_archived": False, "app_name": None}, "workspaces/",
                       [("limit", "100"), ("offset", "0"), ("include_archived", "False")], "workspace",
                       token=PERSONAL_TOKEN),
}
ENTITY_READS = ["entity", "parent", "children", "siblings", "root", "by-type", "revisions"]
FILTER_READS = ["children", "siblings", "root"]


# -- fixtures -------------------------------------------------------------------


class SessionSpy:
    """Forwards to the real session and keeps what each call was given."""

    def __init__(self, real):
        self.real = real
        self.calls = []

    def get(self, url, **kwargs):
        self.calls.append((url, kwargs))
        return self.real.get(url, **kwargs)


class Forbidden:
    def __getattr__(self, name):
        raise AssertionError(f"reads go through the session with retries, not session.{name}")


@pytest.fixture
def spy(ctx, monkeypatch):
    spy = SessionSpy(ctx.session_with_retries)
    monkeypatch.setattr(ctx, "session_with_retries", spy)
    monkeypatch.setattr(ctx, "session", Forbidden())
    return spy


@pytest.fixture(autouse=True)
def doubles(cl, monkeypatch):
    """Readers of the classes built elsewhere, returning what they were given."""

    class ResolvedEntity:
        @classmethod
        def from_json(cls, response_json, *, api, workspace_id):
            return ("entity", response_json, api, workspace_id)

    class EntityRevision:
        @classmethod
        def _from_json(cls, response_json, *, api, workspace_id, entity_id):
            return ("revision", response_json, api, workspace_id, entity_id)

    class Workspace:
        @classmethod
        def _from_json(cls, api, response_json):
            return ("workspace", response_json, api)

    monkeypatch.setattr(cl, "_ResolvedEntity", ResolvedEntity, raising=False)
    monkeypatch.setattr(cl, "EntityRevision", EntityRevision, raising=False)
    monkeypatch.setattr(cl, "Workspace", Workspace, raising=False)


@pytest.fixture
def clients(cl, api_env):
    return {token: cl.API(token=token) for token in (APP_TOKEN, PERSONAL_TOKEN)}


def call(clients, read, **changes):
    client = clients[read.token]
    return client, getattr(client, read.method)(**{**read.kwargs, **changes})


def expected_item(cl, read, client, record):
    return {
        "entity": lambda: ("entity", record, client, 3),
        "revision": lambda: ("revision", record, client, 3, 42),
        "workspace": lambda: ("workspace", record, client),
        "app": lambda: cl.App(client, record["id"], record["name"]),
        "entity type": lambda: cl.EntityType(client, record["id"], record["class_name"]),
    }[read.item]()


# -- the frame: path, query and its order, session, headers, result --------------


@pytest.mark.parametrize("name", READS)
def test_request_and_result(cl, clients, api_env, spy, name):
    read = READS[name]
    api_env.route("GET", read.path, json={"count": 250, "results": [RECORD, RECORD]} if read.page else RECORD)
    client, result = call(clients, read)

    (request,) = api_env.requests
    assert (request.method, request.path, request.query, request.body) == ("GET", read.path, read.query, b"")
    assert request.headers["Authorization"] == "Bearer " + read.token
    ((url, keywords),) = spy.calls
    assert url == api_env.api_url + read.path
    assert keywords["headers"] is client._headers
    assert keywords["timeout"] == 10
    assert ("params" in keywords) == bool(read.query)

    item = expected_item(cl, read, client, dict(RECORD))
    if read.page:
        assert type(result) is tuple
        assert result == (250, [item, item])  # the count as the server sent it
    else:
        assert result == item


@pytest.mark.parametrize(
    ("name", "changes", "query"),
    [
        pytest.param("entity", {"include_params": False, "privileged": True},
                     [("properties", "false"), ("param_types", "false"), ("privileged", "true")],
                     id="entity-flags"),
        pytest.param("entity", {"include_params": None, "privileged": 1},
                     [("properties", "none"), ("param_types", "none"), ("privileged", "1")],
                     id="entity-non-boolean-flags-as-lowered-text"),
        pytest.param("children", {"entity_type_names": ["Beam", "Column"], "limit": 5, "offset": 10},
                     [("properties", "true"), ("param_types", "true"), ("entity_type", "Beam"),
                      ("entity_type", "Column"), ("limit", "5"), ("offset", "10"), ("privileged", "false")],
                     id="children-type-filter-between-flags-and-page"),
        pytest.param("root", {"entity_type_names": ["Beam"], "include_params": False},
                     [("properties", "false"), ("param_types", "false"), ("entity_type", "Beam"), ("limit", "100"),
                      ("offset", "0"), ("privileged", "false")],
                     id="root-type-filter"),
        pytest.param("revisions", {"include_params": False, "privileged": True, "offset": 7},
                     [("param_types", "false"), ("limit", "100"), ("offset", "7"), ("privileged", "true")],
                     id="revisions-have-no-properties-key"),
        pytest.param("apps", {"search": ""}, [("limit", "100"), ("offset", "0"), ("search", "")],
                     id="apps-empty-search-is-sent"),
        pytest.param("workspaces", {"include_archived": True, "app_name": ""},
                     [("limit", "100"), ("offset", "0"), ("include_archived", "True")],
                     id="workspaces-archived-and-empty-app-name"),
    ],
)
def test_query_variants(clients, api_env, name, changes, query):
    read = READS[name]
    api_env.route("GET", read.path, json={"count": 0, "results": []} if read.page else RECORD)
    call(clients, read, **changes)
    assert [r.query for r in api_env.requests] == [query]


@pytest.mark.parametrize(
    ("ids", "target"),
    [
        pytest.param({"workspace_id": "3", "entity_id": "42"}, "/api/workspaces/3/entities/42/", id="digit-texts"),
        pytest.param({"entity_id": "a/b?c"}, "/api/workspaces/3/entities/a%2Fb%3Fc/", id="text-stays-one-segment"),
    ],
)
def test_ids_enter_the_path_as_one_segment(clients, api_env, ids, target):
    api_env.route("GET", target.removeprefix("/api/"), json=RECORD)
    call(clients, READS["entity"], **ids)
    assert [r.target.split("?")[0] for r in api_env.requests] == [target]


@pytest.mark.parametrize("name", ["entity", "entity-type", "workspace", "revisions", "by-type"])
@pytest.mark.parametrize("bad", ["", ".", ".."])
def test_ids_that_would_change_the_path_are_refused(clients, api_env, ctx, name, bad):
    read = READS[name]
    key = "entity_type_id" if "entity_type_id" in read.kwargs else "workspace_id"
    with pytest.raises(ValueError, match="cannot be used as a segment of a URL path"):
        call(clients, read, **{key: bad})
    assert api_env.requests == []
    assert len(ctx.api_local_cache) == 0


# -- statuses -------------------------------------------------------------------

NO_ACCESS = ", or you do not have permission to access"
STATUSES = [
    ("entity", 403, EntityNotFoundError, "Could not find entity with id 42" + NO_ACCESS),
    ("entity", 404, EntityNotFoundError, "Could not find entity with id 42" + NO_ACCESS),
    ("entity", 201, InternalError, None),
    ("parent", 204, EntityNotFoundError, "Entity 42 has no parent"),
    ("parent", 403, EntityNotFoundError, "Not permitted to access parent of entity with id 42"),
    ("parent", 404, EntityNotFoundError, "Entity 42 not found"),
    ("parent", 500, InternalError, None),
    ("children", 403, EntityNotFoundError, "Could not find children of entity with id 42" + NO_ACCESS),
    ("children", 404, EntityNotFoundError, "Could not find children of entity with id 42" + NO_ACCESS),
    ("children", 400, InternalError, None),
    ("siblings", 404, EntityNotFoundError, "Could not find siblings of entity with id 42" + NO_ACCESS),
    ("siblings", 500, InternalError, None),
    ("root", 403, EntityNotFoundError, "Could not find root entities" + NO_ACCESS),
    ("root", 404, InternalError, None),
    ("by-type", 403, InternalError, None),
    ("by-type", 404, InternalError, None),
    ("revisions", 403, EntityNotFoundError, "Could not obtain revisions of entity with id 42" + NO_ACCESS),
    ("revisions", 404, EntityNotFoundError, "Could not obtain revisions of entity with id 42" + NO_ACCESS),
    ("revisions", 204, InternalError, None),
    ("entity-type", 403, ResourceNotFoundError, "Could not find entity type with id 8" + NO_ACCESS),
    ("entity-type", 404, ResourceNotFoundError, "Could not find entity type with id 8" + NO_ACCESS),
    ("entity-type", 500, InternalError, None),
    ("entity-types", 403, InternalError, None),
    ("entity-types", 404, InternalError, None),
    ("apps", 404, InternalError, None),
    ("workspace", 403, ResourceNotFoundError, "Could not find workspace with id 3" + NO_ACCESS),
    ("workspace", 404, ResourceNotFoundError, "Could not find workspace with id 3" + NO_ACCESS),
    ("workspace", 500, InternalError, None),
    ("workspaces", 403, PermissionDeniedError,
     "You do not have permission to access this resource (with the specified parameters)."),
    ("workspaces", 404, InternalError, None),
]


@pytest.mark.parametrize(("name", "status", "error", "message"), STATUSES,
                         ids=[f"{n}-{s}" for n, s, _, _ in STATUSES])
def test_refused_statuses(clients, api_env, ctx, capsys, name, status, error, message):
    read = READS[name]
    api_env.route("GET", read.path, status=status, json=None if status == 204 else {"detail": "no"})
    with pytest.raises(error) as info:
        call(clients, read)

    assert type(info.value) is error
    assert info.value.args == ((message,) if message else ())
    assert info.value.__cause__ is None
    # Raised outside any handler of its own; the only context is the memo miss.
    miss = info.value.__context__
    client = clients[read.token]
    assert isinstance(miss, KeyError) and miss.args == (memo_key(read.method, client, (), read.kwargs),)
    assert len(api_env.requests) == 1
    assert len(ctx.api_local_cache) == 0

    printed = capsys.readouterr().out
    if name == "root" and error is InternalError:
        assert printed == f'<Response [{status}]> {{"detail": "no"}}\n'
    else:
        assert printed == ""


# -- guards ---------------------------------------------------------------------


@pytest.mark.parametrize("name", ENTITY_READS)
def test_privileged_needs_an_app_token(cl, api_env, ctx, name):
    read = READS[name]
    personal = cl.API(token=PERSONAL_TOKEN)
    with pytest.raises(ValueError) as info:
        getattr(personal, read.method)(**{**read.kwargs, "privileged": True})
    assert str(info.value) == PRIVILEGED_REFUSAL
    assert info.value.__cause__ is None
    assert api_env.requests == []
    assert len(ctx.api_local_cache) == 0


@pytest.mark.parametrize(
    ("name", "message"),
    [
        ("workspace", "Cannot retrieve workspace(s) without a token. Please initialize the API class with a "
                      "`token` argument."),
        ("workspaces", "Cannot retrieve workspace(s) without a token. Please initialize the API class with a "
                       "token argument."),
    ],
)
@pytest.mark.parametrize("token", [APP_TOKEN, "ZRVN-capitals"])
def test_workspace_reads_need_a_personal_token(cl, api_env, name, message, token):
    read = READS[name]
    with pytest.raises(PermissionDeniedError) as info:
        getattr(cl.API(token=token), read.method)(**{**read.kwargs, "app_name": "Beam"}
                                                   if name == "workspaces" else read.kwargs)
    assert info.value.args == (message,)
    assert api_env.requests == []


@pytest.mark.parametrize("name", FILTER_READS)
@pytest.mark.parametrize(
    "changes",
    [
        pytest.param({}, id="plain"),
        pytest.param({"limit": None, "offset": 5}, id="offset-without-limit"),
    ],
)
def test_empty_type_filter_answers_an_empty_page_without_a_request(clients, api_env, ctx, name, changes):
    read = READS[name]
    _, first = call(clients, read, entity_type_names=[], **changes)
    assert first == (0, [])
    assert len(ctx.api_local_cache) == 1  # memoized like any answer
    ctx.api_local_cache.clear()
    _, second = call(clients, read, entity_type_names=(), **changes)
    assert second == (0, []) and second[1] is not first[1]  # a fresh list each time
    assert api_env.requests == []


@pytest.mark.parametrize("name", FILTER_READS)
def test_refused_privilege_wins_over_the_empty_filter(cl, api_env, name):
    read = READS[name]
    with pytest.raises(ValueError, match="privileged=True"):
        getattr(cl.API(token=PERSONAL_TOKEN), read.method)(**{**read.kwargs, "entity_type_names": [],
                                                               "privileged": True})


@pytest.mark.parametrize("name", FILTER_READS)
def test_type_filter_without_length(clients, api_env, name):
    with pytest.raises(TypeError):
        call(clients, READS[name], entity_type_names=5)
    assert api_env.requests == []


@pytest.mark.parametrize("name", FILTER_READS + ["by-type"])
def test_offset_without_limit_is_refused_before_sending(clients, api_env, name):
    with pytest.raises(TypeError, match="^Not possible to use offset is not None together with limit is None$"):
        call(clients, READS[name], limit=None, offset=5)
    assert api_env.requests == []


@pytest.mark.parametrize("name", READS)
def test_arguments_are_keyword_only_and_required(clients, api_env, name):
    read = READS[name]
    client = clients[read.token]
    method = getattr(client, read.method)
    with pytest.raises(TypeError, match="positional argument"):
        method(*read.kwargs.values())
    missing = dict(read.kwargs)
    missing.pop(next(iter(missing)))
    with pytest.raises(TypeError, match="missing 1 required keyword-only argument"):
        method(**missing)
    with pytest.raises(TypeError, match="unexpected keyword argument 'extra'"):
        method(**read.kwargs, extra=1)
    assert api_env.requests == []


# -- answers of the wrong shape -------------------------------------------------


@pytest.mark.parametrize(
    ("name", "answer", "error"),
    [
        pytest.param("children", {"json": {"results": []}}, KeyError("count"), id="page-without-count"),
        pytest.param("children", {"json": {}}, KeyError("count"), id="count-read-first"),
        pytest.param("revisions", {"json": {"count": 1}}, KeyError("results"), id="page-without-results"),
        pytest.param("entity-types", {"json": [1, 2]}, TypeError(), id="page-is-a-list"),
        pytest.param("entity-types", {"json": {"count": 1, "results": [{"id": 8}]}},
                     TypeError("EntityType.__init__() missing 1 required positional argument: 'class_name'"),
                     id="record-without-a-field"),
        pytest.param("apps", {"json": {"count": 1, "results": [{"name": "x"}]}}, KeyError("id"),
                     id="record-without-id"),
        pytest.param("entity-type", {"body": "<html>maintenance</html>"},
                     requests.exceptions.JSONDecodeError("", "", 0), id="not-json"),
        pytest.param("apps", {"json": {"count": 1, "results": 5}}, TypeError("'int' object is not iterable"),
                     id="results-not-a-list"),
    ],
)
def test_answer_of_the_wrong_shape_propagates_and_is_not_memoized(clients, api_env, ctx, name, answer, error):
    read = READS[name]
    api_env.route("GET", read.path, **answer)
    with pytest.raises(type(error)) as info:
        call(clients, read)
    if error.args and not isinstance(error, requests.exceptions.JSONDecodeError):
        assert info.value.args == error.args
    assert len(ctx.api_local_cache) == 0


def test_short_and_empty_pages_are_returned_as_sent(clients, api_env):
    read = READS["children"]
    api_env.route_sequence("GET", read.path, [{"json": {"count": 250, "results": [RECORD]}},
                                              {"json": {"count": 0, "results": []}}])
    client, short = call(clients, read)
    _, empty = call(clients, read, offset=100)
    assert short == (250, [("entity", RECORD, client, 3)])
    assert empty == (0, [])


# -- memo interplay -------------------------------------------------------------


@pytest.mark.parametrize("name", READS)
def test_a_repeated_read_sends_nothing(clients, api_env, name):
    read = READS[name]
    api_env.route("GET", read.path, json={"count": 1, "results": [RECORD]} if read.page else RECORD)
    _, first = call(clients, read)
    _, again = call(clients, read)
    assert again is first
    assert len(api_env.requests) == 1


@pytest.mark.parametrize("name", ["entity", "revisions", "children"])
def test_a_read_without_params_is_served_by_one_with_params(clients, api_env, ctx, name):
    read = READS[name]
    api_env.route("GET", read.path, json={"count": 1, "results": [RECORD]} if read.page else RECORD)
    _, with_params = call(clients, read, include_params=True)
    _, without = call(clients, read, include_params=False)
    assert without is with_params
    assert len(api_env.requests) == 1 and len(ctx.api_local_cache) == 1

    # The other way round both are sent.
    ctx.api_local_cache.clear()
    call(clients, read, include_params=False)
    call(clients, read, include_params=True)
    assert len(api_env.requests) == 3 and len(ctx.api_local_cache) == 2


# -- lookups by name --------------------------------------------------------------


def types_page(names, start, count):
    return {"count": count, "results": [{"id": start + i, "class_name": n} for i, n in enumerate(names)]}


@pytest.mark.parametrize(
    ("pages", "wanted", "found", "offsets"),
    [
        pytest.param([types_page([f"T{i}" for i in range(100)], 0, 120),
                      types_page([f"T{i}" for i in range(100, 120)], 100, 120)],
                     "T109", 109, ["0", "100"], id="second-page"),
        pytest.param([types_page(["beam", "Beam"], 0, 2)], "Beam", 1, ["0"], id="exact-case"),
        pytest.param([types_page(["Beam", "Beam"], 0, 2)], "Beam", 0, ["0"], id="first-match"),
    ],
)
def test_entity_type_id_by_name(clients, api_env, pages, wanted, found, offsets):
    client = clients[APP_TOKEN]
    api_env.route_sequence("GET", "workspaces/3/entity_types/", [{"json": p} for p in pages])
    assert client._request_entity_type_id(3, wanted) == found
    assert [dict(r.query)["offset"] for r in api_env.requests] == offsets

    # A second lookup reads its pages from the memo cache.
    assert client._request_entity_type_id(workspace_id=3, entity_type_name=wanted) == found
    assert len(api_env.requests) == len(offsets)


@pytest.mark.parametrize(
    ("pages", "requests_sent"),
    [
        pytest.param([types_page([], 0, 0)], 1, id="no-types"),
        pytest.param([types_page(["beam"] * 100, 0, 250)] * 2 + [types_page(["beam"] * 50, 200, 250)], 3,
                     id="250-without-match"),
        pytest.param([types_page(["beam"] * 100, 0, 500), types_page([], 100, 500)], 2, id="empty-page-ends"),
    ],
)
def test_entity_type_id_not_found(clients, api_env, pages, requests_sent):
    api_env.route_sequence("GET", "workspaces/3/entity_types/", [{"json": p} for p in pages])
    with pytest.raises(ValueError) as info:
        clients[APP_TOKEN]._request_entity_type_id(3, "Beam")
    assert str(info.value) == "Entity type 'Beam' does not exist"
    assert info.value.__cause__ is None and info.value.__suppress_context__
    assert len(api_env.requests) == requests_sent


def test_entity_type_lookup_passes_page_failures_through(clients, api_env):
    api_env.route("GET", "workspaces/3/entity_types/", status=500)
    with pytest.raises(InternalError):
        clients[APP_TOKEN]._request_entity_type_id(3, "Beam")


def apps_page(names, count=None):
    return {"count": len(names) if count is None else count,
            "results": [{"id": 10 + i, "name": n} for i, n in enumerate(names)]}


def test_app_id_by_name_compares_exactly_and_stops_at_the_match(clients, api_env):
    api_env.route_sequence("GET", "apps/", [{"json": apps_page(["beam", "Beam designer", "Beam"], 150)}])
    assert clients[APP_TOKEN]._request_app_id("Beam") == 12
    assert [r.query for r in api_env.requests] == [[("limit", "100"), ("offset", "0"), ("search", "Beam")]]


@pytest.mark.parametrize(
    ("name", "search", "message"),
    [("Beam", [("search", "Beam")], "App 'Beam' does not exist"), (None, [], "App 'None' does not exist")],
)
def test_app_id_not_found(clients, api_env, name, search, message):
    api_env.route_sequence("GET", "apps/", [{"json": apps_page(["x"] * 100, 250)}] * 2
                           + [{"json": apps_page(["x"] * 50, 250)}])
    with pytest.raises(ValueError) as info:
        clients[APP_TOKEN]._request_app_id(name)
    assert str(info.value) == message
    assert info.value.__cause__ is None and info.value.__suppress_context__
    assert [r.query for r in api_env.requests] == [
        [("limit", "100"), ("offset", str(offset))] + search for offset in (0, 100, 200)
    ]


def test_workspaces_of_an_app_look_the_app_up_first(clients, api_env):
    api_env.route("GET", "apps/", json=apps_page(["Beam"]))
    api_env.route("GET", "workspaces/", json={"count": 0, "results": []})
    client = clients[PERSONAL_TOKEN]
    assert client._request_workspaces(limit=100, offset=0, include_archived=True, app_name="Beam") == (0, [])
    assert [(r.path, r.query) for r in api_env.requests] == [
        ("apps/", [("limit", "100"), ("offset", "0"), ("search", "Beam")]),
        ("workspaces/", [("limit", "100"), ("offset", "0"), ("include_archived", "True"), ("app", "10")]),
    ]


def test_workspaces_of_an_unknown_app_send_no_workspaces_request(clients, api_env, ctx):
    api_env.route("GET", "apps/", json=apps_page([]))
    with pytest.raises(ValueError, match="^App 'Beam' does not exist$"):
        clients[PERSONAL_TOKEN]._request_workspaces(limit=100, offset=0, include_archived=False, app_name="Beam")
    assert [r.path for r in api_env.requests] == ["apps/"]
    assert len(ctx.api_local_cache) == 1  # the app page, not the failed workspaces read


def test_real_records_keep_the_client(cl, clients, api_env):
    api_env.route("GET", "workspaces/3/entity_types/8/", json={"id": 8, "class_name": "Beam", "label": "x"})
    client = clients[APP_TOKEN]
    entity_type = client._request_entity_type(workspace_id=3, entity_type_id=8)
    assert type(entity_type) is cl.EntityType
    assert vars(entity_type) == {"_api": client, "id": 8, "name": "Beam"}

