"""The client's public face: the query rules, what each facade method builds or
forwards (with the resource classes replaced by recording doubles), and the
metadata of the read members of _API."""

from __future__ import annotations

import inspect

import pytest

from zervan.errors import ComputeError

WORKSPACE_REFUSAL = "`workspace_id` is required if API is initiated outside of a ZERVAN app."
ENTITY_REFUSAL = "`entity_id` is required if API is initiated outside of a ZERVAN app."
PRIVILEGED_REFUSAL = "Can only use `privileged=True` within the context of the app."


class Made:
    """What a double was constructed or called with."""

    def __init__(self, kind, *args, **kwargs):
        self.kind, self.args, self.kwargs = kind, args, kwargs

    def __eq__(self, other):
        return (self.kind, self.args, self.kwargs) == (other.kind, other.args, other.kwargs)

    def __repr__(self):
        return f"Made({self.kind!r}, *{self.args!r}, **{self.kwargs!r})"


class Handle(Made):
    """An entity handle double whose navigation methods record their call."""

    def parent(self, **kwargs):
        return Made("parent", self, **kwargs)

    def children(self, **kwargs):
        return Made("children", self, **kwargs)

    def siblings(self, **kwargs):
        return Made("siblings", self, **kwargs)

    def revisions(self, *args, **kwargs):
        return Made("revisions", self, *args, **kwargs)


def double(kind, cls=Made):
    return lambda *args, **kwargs: cls(kind, *args, **kwargs)


@pytest.fixture(autouse=True)
def doubles(cl, monkeypatch):
    for name, cls in [("Entity", Handle), ("EntityList", Made), ("EntityTypeList", Made), ("WorkspaceList", Made),
                      ("ChatConversation", Made)]:
        monkeypatch.setattr(cl, name, double(name, cls), raising=False)


@pytest.fixture
def api(cl, sessions):
    """A client whose sessions record every request (none is expected unless said)."""
    return cl._API("tok", "https://x.example/api/")


@pytest.fixture
def personal(cl, sessions):
    return cl._API("zrvn-tok", "https://x.example/api/")


def handle(api, entity_id, privileged=False, workspace_id=3):
    return Handle("Entity", api=api, workspace_id=workspace_id, origin_id=entity_id,
                  operations=[("origin", privileged)])


# -- what each method builds ----------------------------------------------------

FACADE = [
    pytest.param(lambda a: a.get_entity(42, workspace_id=3), lambda a: handle(a, 42), id="get_entity"),
    pytest.param(lambda a: a.get_entity(42, privileged=1, workspace_id=3), lambda a: handle(a, 42, 1),
                 id="get_entity-privileged-as-passed"),
    pytest.param(lambda a: a.get_entity_parent(42, privileged=True, workspace_id=3),
                 lambda a: Made("parent", handle(a, 42, True), privileged=True), id="get_entity_parent"),
    pytest.param(lambda a: a.get_entity_children(42, workspace_id=3),
                 lambda a: Made("children", handle(a, 42), include_params=True, entity_type_names=None,
                                privileged=False), id="get_entity_children"),
    pytest.param(lambda a: a.get_entity_siblings(42, include_params=False, entity_type_names=["B"], workspace_id=3),
                 lambda a: Made("siblings", handle(a, 42), include_params=False, entity_type_names=["B"],
                                privileged=False), id="get_entity_siblings"),
    pytest.param(lambda a: a.get_entity_revisions(42, privileged=True, workspace_id=3),
                 lambda a: Made("revisions", handle(a, 42, True)), id="get_entity_revisions"),
    pytest.param(lambda a: a.get_root_entities(workspace_id=3),
                 lambda a: Made("EntityList", api=a, workspace_id=3, relation="root", origin=None,
                                entity_type_names=None, include_params=True, privileged=False),
                 id="get_root_entities"),
    pytest.param(lambda a: a.get_entities_by_type("Beam", include_params=False, workspace_id=3),
                 lambda a: Made("EntityList", a, workspace_id=3, relation="types", origin=None,
                                entity_type_names=["Beam"], include_params=False, privileged=False),
                 id="get_entities_by_type"),
    pytest.param(lambda a: a.get_entity_types(workspace_id=3),
                 lambda a: Made("EntityTypeList", api=a, workspace_id=3), id="get_entity_types"),
    pytest.param(lambda a: a.get_workspaces(),
                 lambda a: Made("WorkspaceList", api=a, app_name=None, include_archived=False),
                 id="get_workspaces"),
    pytest.param(lambda a: a.get_workspaces(app_name="Beam", include_archived=True),
                 lambda a: Made("WorkspaceList", api=a, app_name="Beam", include_archived=True),
                 id="get_workspaces-filters"),
    pytest.param(lambda a: a._get_conversation(9, workspace_id=3, entity_id=42),
                 lambda a: Made("ChatConversation", api=a, workspace_id=3, entity_id=42, latest_exchange_id=9),
                 id="_get_conversation"),
]


@pytest.mark.parametrize(("act", "expected"), FACADE)
def test_what_each_method_builds_without_a_request(api, sessions, act, expected):
    assert act(api) == expected(api)
    assert sessions[0].calls == [] and sessions[1].calls == []


def test_type_filter_is_a_new_list_each_time(api):
    first = api.get_entities_by_type("Beam", workspace_id=3).kwargs["entity_type_names"]
    second = api.get_entities_by_type("Beam", workspace_id=3).kwargs["entity_type_names"]
    assert first == second == ["Beam"] and first is not second


@pytest.mark.parametrize(
    ("argument", "context", "used"),
    [
        pytest.param(7, 3, 7, id="argument-wins"),
        pytest.param(None, 3, 3, id="context"),
        pytest.param(0, 3, 3, id="zero-is-missing"),
        pytest.param("", 3, 3, id="empty-text-is-missing"),
        pytest.param("ws", None, "ws", id="text-id-as-given"),
    ],
)
@pytest.mark.parametrize(
    ("act", "workspace_of"),
    [
        pytest.param(lambda a, w: a.get_entity(42, workspace_id=w), lambda r: r.kwargs["workspace_id"], id="entity"),
        pytest.param(lambda a, w: a.get_entity_children(42, workspace_id=w),
                     lambda r: r.args[0].kwargs["workspace_id"], id="children"),
        pytest.param(lambda a, w: a.get_root_entities(workspace_id=w), lambda r: r.kwargs["workspace_id"], id="root"),
        pytest.param(lambda a, w: a.get_entities_by_type("B", workspace_id=w), lambda r: r.kwargs["workspace_id"],
                     id="by-type"),
        pytest.param(lambda a, w: a.get_entity_types(workspace_id=w), lambda r: r.kwargs["workspace_id"],
                     id="types"),
        pytest.param(lambda a, w: a._get_conversation(1, workspace_id=w, entity_id=42),
                     lambda r: r.kwargs["workspace_id"], id="conversation"),
    ],
)
def test_workspace_fallback(api, ctx, monkeypatch, argument, context, used, act, workspace_of):
    monkeypatch.setattr(ctx, "workspace_id", context)
    assert workspace_of(act(api, argument)) == used


@pytest.mark.parametrize(
    "act",
    [
        pytest.param(lambda a: a.get_entity("not an int"), id="entity-before-its-id-check"),
        pytest.param(lambda a: a.get_entity_revisions(42), id="revisions"),
        pytest.param(lambda a: a.get_entity_type(8, workspace_id=0), id="entity-type"),
        pytest.param(lambda a: a.get_entity_types(), id="types"),
        pytest.param(lambda a: a.get_root_entities(workspace_id=""), id="root"),
        pytest.param(lambda a: a.get_entities_by_type("B", privileged=True), id="by-type-before-privilege"),
        pytest.param(lambda a: a._get_conversation(1), id="conversation-workspace-first"),
    ],
)
def test_missing_workspace(personal, sessions, act):
    with pytest.raises(ValueError) as info:
        act(personal)
    assert info.value.args == (WORKSPACE_REFUSAL,)
    assert info.value.__cause__ is None and info.value.__context__ is None
    assert sessions[0].calls == []


@pytest.mark.parametrize(
    ("workspace", "entity", "context_entity", "outcome"),
    [
        pytest.param(3, None, None, ValueError(ENTITY_REFUSAL), id="no-entity"),
        pytest.param(3, 0, 42, 42, id="entity-from-context"),
        pytest.param(3, 7, 42, 7, id="entity-argument-wins"),
    ],
)
def test_conversation_entity_fallback(api, ctx, monkeypatch, workspace, entity, context_entity, outcome):
    monkeypatch.setattr(ctx, "entity_id", context_entity)
    if isinstance(outcome, ValueError):
        with pytest.raises(ValueError) as info:
            api._get_conversation(1, workspace_id=workspace, entity_id=entity)
        assert info.value.args == outcome.args
    else:
        assert api._get_conversation(1, workspace_id=workspace, entity_id=entity).kwargs["entity_id"] == outcome


def test_by_type_refuses_privilege_at_the_call_while_root_waits(personal):
    with pytest.raises(ValueError) as info:
        personal.get_entities_by_type("Beam", privileged=True, workspace_id=3)
    assert info.value.args == (PRIVILEGED_REFUSAL,)
    # The same flag on the other facade methods reaches the objects unchecked.
    assert personal.get_root_entities(privileged=True, workspace_id=3).kwargs["privileged"] is True
    assert personal.get_entity(42, privileged=True, workspace_id=3).kwargs["operations"] == [("origin", True)]


def test_navigation_goes_through_get_entity_on_the_instance(cl, sessions):
    class Client(cl._API):
        def get_entity(self, id_, **kwargs):
            return Handle("own", id_, **kwargs)

    parent = Client("tok", "h/").get_entity_parent(42, workspace_id=3)
    assert parent == Made("parent", Handle("own", 42, privileged=False, workspace_id=3), privileged=False)


# -- records read at once ---------------------------------------------------------


def test_get_entity_type_and_get_workspace_forward_to_the_memoized_reads(cl, api_env, ctx, monkeypatch):
    monkeypatch.setattr(ctx, "workspace_id", 3)
    api_env.route("GET", "workspaces/3/entity_types/8/", json={"id": 8, "class_name": "Beam"})
    api_env.route("GET", "workspaces/5/", json={"id": 5})
    monkeypatch.setattr(cl, "Workspace", type("W", (), {"_from_json": classmethod(lambda c, api, j: ("ws", j))}),
                        raising=False)
    client = cl.API(token="zrvn-tok")

    entity_type = client.get_entity_type(8)
    assert (type(entity_type), entity_type.id, entity_type.name) == (cl.EntityType, 8, "Beam")
    assert client.get_entity_type(8, workspace_id=3) is entity_type
    assert client.get_workspace(5) == ("ws", {"id": 5})
    assert client.get_workspace(id_=5) == ("ws", {"id": 5})
    assert [r.path for r in api_env.requests] == ["workspaces/3/entity_types/8/", "workspaces/5/"]


# -- computation ----------------------------------------------------------------


class Job:
    def __init__(self, result=None, error=None):
        self.calls = []
        self.result, self.error = result, error

    def get_result(self, **kwargs):
        self.calls.append(kwargs)
        if self.error:
            raise self.error
        return self.result


@pytest.mark.parametrize(
    ("timeout", "wait"),
    [(None, {}), (0, {}), (30, {"timeout": 30})],
    ids=["no-timeout", "zero", "timeout"],
)
def test_entity_compute_creates_the_job_then_waits(cl, api, monkeypatch, timeout, wait):
    job = Job(result={"ok": 1})
    created = []

    def create(self, *args, **kwargs):
        created.append((self, args, kwargs))
        return job

    monkeypatch.setattr(cl._API, "_create_entity_job", create, raising=False)
    result = api.entity_compute(workspace_id=None, entity_id=42, method_name="calc", params={"a": 1},
                                timeout=timeout)
    assert result == {"ok": 1}
    # Positional, and the workspace as given: no fallback here.
    assert created == [(api, (None, 42, "calc", {"a": 1}, timeout), {})]
    assert job.calls == [wait]


@pytest.mark.parametrize("failing", ["create", "wait"])
def test_entity_compute_lets_failures_through(cl, api, monkeypatch, failing):
    error = ComputeError("Computation was cancelled")
    job = Job(error=error if failing == "wait" else None)

    def create(self, *args):
        if failing == "create":
            raise error
        return job

    monkeypatch.setattr(cl._API, "_create_entity_job", create, raising=False)
    with pytest.raises(ComputeError) as info:
        api.entity_compute(workspace_id=3, entity_id=42, method_name="calc", params={})
    assert info.value is error


# -- query builders ---------------------------------------------------------------


@pytest.mark.parametrize(
    ("kwargs", "expected"),
    [
        pytest.param({"include_params": True, "privileged": False},
                     {"properties": "true", "param_types": "true", "privileged": "false"}, id="flags"),
        pytest.param({"include_params": "TRUE", "privileged": 1},
                     {"properties": "true", "param_types": "true", "privileged": "1"}, id="texts-lowered"),
        pytest.param({"include_params": False, "privileged": True, "entity_type_names": [], "limit": 0,
                      "offset": 0},
                     {"properties": "false", "param_types": "false", "entity_type": [], "limit": 0, "offset": 0,
                      "privileged": "true"}, id="empty-filter-and-zeros-kept"),
        pytest.param({"include_params": True, "privileged": False, "limit": 5},
                     {"properties": "true", "param_types": "true", "limit": 5, "privileged": "false"},
                     id="limit-alone"),
    ],
)
def test_entity_query_params(api, kwargs, expected):
    query = api._entity_query_params(**kwargs)
    assert query == expected
    assert list(query) == list(expected)
    if "entity_type_names" in kwargs:
        assert query["entity_type"] is kwargs["entity_type_names"]


def test_entity_query_params_refuses_offset_without_limit(api):
    with pytest.raises(TypeError) as info:
        api._entity_query_params(include_params=True, privileged=False, offset=5)
    assert info.value.args == ("Not possible to use offset is not None together with limit is None",)


def test_the_privileged_pair_comes_from_the_instance(cl, sessions):
    class Client(cl._API):
        @staticmethod
        def _privileged_query_params(privileged):
            return {"privileged": "own", "extra": privileged}

    query = Client("tok", "h/")._entity_query_params(include_params=True, privileged=True)
    assert list(query.items()) == [("properties", "true"), ("param_types", "true"), ("privileged", "own"),
                                   ("extra", True)]


@pytest.mark.parametrize(("flag", "word"), [(True, "true"), (False, "false"), (None, "none"), ("Yes", "yes")])
def test_privileged_query_params(cl, flag, word):
    assert cl.API._privileged_query_params(flag) == {"privileged": word}
    assert cl.API._privileged_query_params(privileged=flag) == {"privileged": word}


# -- metadata of the rows -----------------------------------------------------------

ROWS = [
    "get_workspaces", "get_workspace", "get_entity", "get_entity_type", "get_entity_types", "get_root_entities",
    "get_entity_parent", "get_entity_children", "get_entity_siblings", "entity_compute", "get_entity_revisions",
    "get_entities_by_type", "_get_conversation", "_entity_query_params", "_privileged_query_params",
    "_request_apps", "_request_workspace", "_request_workspaces", "_request_app_id", "_request_entity",
    "_request_entity_type", "_request_parent_entity", "_request_children_entities", "_request_sibling_entities",
    "_request_root_entities", "_request_entity_revisions", "_request_entity_types", "_request_entity_type_id",
    "_request_entities_by_type",
]
MEMOIZED = {name for name in ROWS if name.startswith("_request_") and not name.endswith("_id")}


def test_rows_keep_their_definition_order(cl):
    own = list(vars(cl._API))
    positions = [own.index(name) for name in ROWS]
    assert positions == sorted(positions)
    assert own.index("_get_current_user") < positions[0]


@pytest.mark.parametrize("name", ROWS)
def test_member_kind(cl, name):
    member = vars(cl._API)[name]
    if name == "_privileged_query_params":
        assert type(member) is staticmethod
    elif name in MEMOIZED:
        assert (member.__name__, member.__qualname__, member.__doc__) == (
            "wrapped_fun", "_memoize.<locals>.wrapped_fun", None)
    else:
        assert member.__qualname__ == "_API." + name
        assert member.__module__ == "zervan.cloudlink"


LIST = "'List[str]'"
SIGNATURES = {
    "get_workspaces": "(self, *, app_name: 'Optional[str]' = None, include_archived: 'bool' = False) "
                      "-> 'WorkspaceList'",
    "get_workspace": "(self, id_: 'int') -> 'Workspace'",
    "get_entity": "(self, id_: 'int', *, privileged: 'bool' = False, workspace_id: 'int' = None) -> 'Entity'",
    "get_entity_type": "(self, id_: 'int', *, workspace_id: 'int' = None) -> 'EntityType'",
    "get_entity_types": "(self, *, workspace_id: 'int' = None) -> 'EntityTypeList'",
    "get_root_entities": f"(self, *, include_params: 'bool' = True, entity_type_names: {LIST} = None, "
                         "privileged: 'bool' = False, workspace_id: 'int' = None) -> 'EntityList'",
    "get_entity_parent": "(self, entity_id: 'int', *, privileged: 'bool' = False, workspace_id: 'int' = None) "
                         "-> 'Entity'",
    "get_entity_children": f"(self, entity_id: 'int', *, include_params: 'bool' = True, entity_type_names: {LIST} "
                           "= None, privileged: 'bool' = False, workspace_id: 'int' = None) -> 'EntityList'",
    "entity_compute": "(self, *, workspace_id: 'int', entity_id: 'int', method_name: 'str', "
                      "params: 'Union[dict, Munch]', timeout: 'int' = None) -> 'dict'",
    "get_entity_revisions": "(self, entity_id: 'int', *, privileged: 'bool' = False, workspace_id: 'int' = None) "
                            "-> 'EntityRevisionList'",
    "get_entities_by_type": "(self, entity_type_name: 'str', *, include_params: 'bool' = True, "
                            "privileged: 'bool' = False, workspace_id: 'int' = None) -> 'EntityList'",
    "_get_conversation": "(self, latest_exchange_id: 'int', *, workspace_id: 'int' = None, entity_id: 'int' = None) "
                         "-> 'ChatConversation'",
    "_entity_query_params": f"(self, *, include_params: 'bool', privileged: 'bool', entity_type_names: {LIST} = None, "
                            "limit: 'int' = None, offset: 'int' = None) -> 'dict'",
    "_privileged_query_params": "(privileged: 'bool') -> 'dict'",
    "_request_app_id": "(self, app_name: 'str') -> 'int'",
    "_request_entity_type_id": "(self, workspace_id: 'int', entity_type_name: 'str') -> 'int'",
}
SIGNATURES["get_entity_siblings"] = SIGNATURES["get_entity_children"]


@pytest.mark.parametrize("name", SIGNATURES)
def test_signature(cl, name):
    func = getattr(cl.API, name)
    assert str(inspect.signature(func)) == SIGNATURES[name]
    assert all(type(text) is str for text in func.__annotations__.values())


def test_defaults_are_keyword_only(cl):
    assert cl.API.get_entity.__defaults__ is None
    assert cl.API.get_entity.__kwdefaults__ == {"privileged": False, "workspace_id": None}
    assert cl.API.entity_compute.__kwdefaults__ == {"timeout": None}
    assert cl.API._request_app_id.__kwdefaults__ is None


@pytest.mark.parametrize(
    ("name", "opening", "version"),
    [
        ("get_workspaces", "Get the workspaces in the environment. (Requires a `token` to be set on the API class)",
         "v14.9.0"),
        ("get_workspace", "Get the workspace with given id.  (Requires a `token` to be set on the API class)",
         "v14.9.0"),
        ("get_entity_type", "Get the entity type with given id.", "v14.9.0"),
        ("get_entity_types", "Get the entity types.", "v14.9.0"),
        ("entity_compute", "Run a callable entity controller method (view-method, button-method, step-method or "
                           "preprocess-method) and\n        return the result.", "v14.12.0"),
    ],
)
def test_tagged_docstrings(cl, name, opening, version):
    doc = getattr(cl.API, name).__doc__
    head = f" ::version({version})\n\n        "
    assert doc.startswith(head + opening)
    params = [p for p in inspect.signature(getattr(cl.API, name)).parameters if p != "self"]
    assert all(f":param {p}: " in doc for p in params)


A = ":param include_params: True to include the parameters of the {} entities.\n"
B = ":param entity_type_names: Only filters the entities of the defined type(s) (default = None, returns all).\n"
C = ":param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app\n"
COMPOSED = {
    "get_entity": " Get the entity with given id.\n\n:param id_: entity_id\n",
    "get_root_entities": " Get the root entities.\n    \n" + A.format("root") + B + C,
    "get_entity_parent": " Get the parent entity of the entity with given id.\n\n" + C,
    "get_entity_children": " Get the child entities of the entity with given id.\n\n" + A.format("child") + B,
    "get_entity_siblings": " Get the sibling entities of the entity with given id.\n\n" + A.format("sibling") + B + C,
    "get_entity_revisions": " Get all revisions of the entity with given id.\n\n"
                            ":param entity_id: id of the entity to get the revisions from.\n",
    "get_entities_by_type": " Get all entities of the given type.\n\n"
                            ":param entity_type_name: entity type to get all entities for.\n" + C,
}


@pytest.mark.parametrize("name", COMPOSED)
def test_composed_docstrings(cl, name):
    assert getattr(cl.API, name).__doc__ == COMPOSED[name] + cl._PRIVILEGED_PARAM_DESCRIPTION + "\n"


@pytest.mark.parametrize("name", ["_get_conversation", "_entity_query_params", "_privileged_query_params",
                                  "_request_app_id", "_request_entity_type_id"])
def test_internal_members_have_no_docstring(cl, name):
    assert getattr(cl.API, name).__doc__ is None
