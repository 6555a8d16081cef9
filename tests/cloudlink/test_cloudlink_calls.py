"""The calls app code makes through zervan.cloudlink, end to end over HTTP.

Each test starts from ``API()`` and walks to data the way an app does; the fake
platform records what reaches the wire, so every test also says how many
requests each call costs and which ones a repeated access saves.
"""

import pytest

WORKSPACE = 3


def entity_json(id_, *, params=True, name=None):
    record = {"id": id_, "name": name or f"E{id_}", "entity_type": 5, "entity_type_name": "Bridge"}
    if params:
        record["properties"] = {"width": id_}
        record["param_types"] = {}
    return record


def page_json(count, ids, *, params=True):
    return {"count": count, "results": [entity_json(i, params=params) for i in ids]}


def entity_query(include_params, privileged="false", **extra):
    text = "true" if include_params else "false"
    pairs = [("properties", text), ("param_types", text)]
    pairs += [(key, str(value)) for key, value in extra.items()]
    return pairs + [("privileged", privileged)]


def wire(platform):
    return [(r.method, r.path, r.query) for r in platform.requests]


@pytest.fixture
def api(cl, api_env, ctx, monkeypatch):
    monkeypatch.setattr(ctx, "workspace_id", WORKSPACE)
    return cl.API(token="app-token")


@pytest.fixture
def personal_api(cl, api_env):
    return cl.API(token="zrvn-personal")


# -- one entity ------------------------------------------------------------------------


def test_entity_params_in_one_request(api, api_env):
    api_env.route("GET", "workspaces/3/entities/42/", json=entity_json(42))
    handle = api.get_entity(42)
    assert api_env.requests == [] and repr(handle) == "Entity(id=42)"

    assert handle.last_saved_params == {"width": 42}
    assert (handle.name, handle.id, handle.entity_type.name) == ("E42", 42, "Bridge")
    assert handle.last_saved_params == {"width": 42}

    assert wire(api_env) == [("GET", "workspaces/3/entities/42/", entity_query(True))]
    assert api_env.requests[0].headers["Authorization"] == "Bearer app-token"
    assert repr(handle) == "Entity(id=42, name=E42)"


def test_name_first_then_params_fetches_again_with_params(api, api_env):
    api_env.route_sequence(
        "GET", "workspaces/3/entities/42/", [{"json": entity_json(42, params=False)}, {"json": entity_json(42)}]
    )
    handle = api.get_entity(42)
    assert handle.name == "E42"
    assert handle.last_saved_params == {"width": 42}
    assert handle.name == "E42"
    assert wire(api_env) == [
        ("GET", "workspaces/3/entities/42/", entity_query(False)),
        ("GET", "workspaces/3/entities/42/", entity_query(True)),
    ]


def test_second_handle_on_the_same_entity_is_answered_by_the_memo(api, api_env):
    api_env.route("GET", "workspaces/3/entities/42/", json=entity_json(42))
    assert api.get_entity(42).last_saved_params == {"width": 42}
    assert api.get_entity(42).last_saved_params == {"width": 42}
    assert len(api_env.requests) == 1


def test_missing_entity_is_reported_when_the_handle_is_read(api, api_env, cl):
    from zervan.errors import EntityNotFoundError

    api_env.route("GET", "workspaces/3/entities/9/", status=404, json={"detail": "no"})
    handle = api.get_entity(9)
    assert handle.id == 9 and api_env.requests == []
    with pytest.raises(EntityNotFoundError, match="^Could not find entity with id 9, or you do not have"):
        handle.name


# -- parents ---------------------------------------------------------------------------


def test_grandparent_walk_fetches_only_the_last_step_with_params(api, api_env):
    api_env.route("GET", "workspaces/3/entities/10/parent/", json=entity_json(20, params=False))
    api_env.route("GET", "workspaces/3/entities/20/parent/", json=entity_json(30))
    handle = api.get_entity(10, privileged=True).parent().parent(privileged=True)
    assert repr(handle) == "Entity()" and api_env.requests == []

    assert handle.last_saved_params == {"width": 30}
    assert handle.id == 30
    assert wire(api_env) == [
        ("GET", "workspaces/3/entities/10/parent/", entity_query(False, "false")),
        ("GET", "workspaces/3/entities/20/parent/", entity_query(True, "true")),
    ]


def test_entity_without_parent(api, api_env):
    from zervan.errors import EntityNotFoundError

    api_env.route("GET", "workspaces/3/entities/10/parent/", status=204)
    with pytest.raises(EntityNotFoundError, match="^Entity 10 has no parent$"):
        api.get_entity(10).parent().name


# -- children, siblings, roots: paged views --------------------------------------------


def test_children_length_index_and_walk(api, api_env, cl):
    path = "workspaces/3/entities/42/entities/"
    api_env.route_sequence(
        "GET",
        path,
        [
            {"json": page_json(250, [100], params=False)},  # len()
            {"json": page_json(250, [349])},  # [-1]: its length comes from the memo
            {"json": page_json(250, range(100, 200))},  # the walk
            {"json": page_json(250, range(200, 300))},
            {"json": page_json(250, range(300, 350))},
        ],
    )
    children = api.get_entity(42).children()
    assert api_env.requests == []

    assert len(children) == 250
    last = children[-1]
    assert type(last) is cl.Entity and last.name == "E349" and last.last_saved_params == {"width": 349}
    walked = [child.id for child in children]
    assert walked == list(range(100, 350))

    # The memo answers the length that the negative index needs again.
    assert [r.query for r in api_env.requests] == [
        entity_query(False, limit=1, offset=0),
        entity_query(True, limit=1, offset=249),
        entity_query(True, limit=100, offset=0),
        entity_query(True, limit=100, offset=100),
        entity_query(True, limit=100, offset=200),
    ]


@pytest.mark.parametrize("index", [2, -3], ids=["past-the-end", "before-the-start"])
def test_index_out_of_range(api, api_env, index):
    api_env.route("GET", "workspaces/3/entities/42/siblings/", json=page_json(2, []))
    with pytest.raises(IndexError, match="^list index out of range$"):
        api.get_entity(42).siblings()[index]


@pytest.mark.parametrize(
    ("count", "pages"),
    [(0, [[]]), (100, [range(100)]), (101, [range(100), [100]]), (500, [range(100), []])],
    ids=["empty", "exactly-one-page", "one-more", "server-runs-dry"],
)
def test_walk_ends_where_the_pages_end(api, api_env, count, pages):
    api_env.route_sequence(
        "GET", "workspaces/3/entities/", [{"json": page_json(count, ids)} for ids in pages]
    )
    walked = [entity.id for entity in api.get_root_entities()]
    assert walked == [i for ids in pages for i in ids]
    assert len(api_env.requests) == len(pages)


def test_type_filter_and_empty_filter(api, api_env):
    api_env.route("GET", "workspaces/3/entities/42/entities/", json=page_json(1, [7]))
    handle = api.get_entity(42)
    assert [e.id for e in handle.children(entity_type_names=["Beam", "Deck"])] == [7]
    assert list(handle.children(entity_type_names=[])) == []
    assert len(api_env.requests) == 1
    assert api_env.requests[0].query == [
        ("properties", "true"), ("param_types", "true"), ("entity_type", "Beam"), ("entity_type", "Deck"),
        ("limit", "100"), ("offset", "0"), ("privileged", "false"),
    ]


def test_entities_by_type_looks_the_type_up_by_name(api, api_env):
    api_env.route(
        "GET",
        "workspaces/3/entity_types/",
        json={"count": 2, "results": [{"id": 4, "class_name": "Deck"}, {"id": 5, "class_name": "Beam"}]},
    )
    api_env.route("GET", "workspaces/3/entity_types/5/entities/", json=page_json(1, [8]))
    assert [e.name for e in api.get_entities_by_type("Beam")] == ["E8"]
    assert [r.path for r in api_env.requests] == [
        "workspaces/3/entity_types/", "workspaces/3/entity_types/5/entities/",
    ]


# -- revisions -------------------------------------------------------------------------


def test_revisions_of_an_entity(api, api_env, cl):
    revision = {"id": 11, "properties": {"width": 1}, "param_types": {}, "created_at": "2024-05-01T10:00:00Z"}
    api_env.route(
        "GET", "workspaces/3/entities/42/revisions/", json={"count": 1, "results": [revision]}
    )
    revisions = api.get_entity(42).revisions()
    (only,) = [revision for revision in revisions]  # list() would ask len() first
    assert type(only) is cl.EntityRevision
    assert (only.id, only.params, only.created_date.second) == (11, {"width": 1}, 0)
    assert revisions[0].id == 11  # a page of one, asked for with its own limit
    assert len(api_env.requests) == 2


# -- entity types and workspaces -------------------------------------------------------


def test_entity_types_by_id_and_listed(api, api_env, cl):
    api_env.route("GET", "workspaces/3/entity_types/5/", json={"id": 5, "class_name": "Beam"})
    api_env.route("GET", "workspaces/3/entity_types/", json={"count": 1, "results": [{"id": 5, "class_name": "Beam"}]})
    assert api.get_entity_type(5) == cl.EntityType(api, 5, "Beam")
    assert [t.name for t in api.get_entity_types()] == ["Beam"]


WORKSPACE_JSON = {
    "id": 7,
    "name": "Bridge",
    "description": "d",
    "visibility": "INTERNAL",
    "created_at": "2024-01-01T00:00:00Z",
    "updated_at": "2024-01-02T00:00:00Z",
    "is_archived": False,
    "app": {"id": 1, "name": "Bridges"},
    "app_version": {
        "id": 2, "tag": "v1", "status": "published", "app_type": "editor", "sdk_version": "14.27.0",
        "python_version": "3.11", "created_at": "2024-01-01",
    },
    "labels": [{"id": 3, "name": "steel", "description": "", "color": "#ff0000"}],
}


def test_workspace_with_app_version_and_labels(personal_api, api_env, cl):
    api_env.route("GET", "workspaces/7/", json=WORKSPACE_JSON)
    workspace = personal_api.get_workspace(7)
    assert repr(workspace) == "Workspace(id=7, name=Bridge)"
    assert (workspace.app.name, workspace.app_version.tag, [l.name for l in workspace.labels]) == (
        "Bridges", "v1", ["steel"],
    )
    assert personal_api.get_workspace(7) == workspace
    assert len(api_env.requests) == 1


def test_workspaces_of_an_app(personal_api, api_env):
    api_env.route("GET", "apps/", json={"count": 2, "results": [{"id": 1, "name": "Bridge"}, {"id": 9, "name": "Bridges"}]})
    api_env.route("GET", "workspaces/", json={"count": 1, "results": [dict(WORKSPACE_JSON)]})
    assert [w.id for w in personal_api.get_workspaces(app_name="Bridges")] == [7]
    assert wire(api_env) == [
        ("GET", "apps/", [("limit", "100"), ("offset", "0"), ("search", "Bridges")]),
        ("GET", "workspaces/", [("limit", "100"), ("offset", "0"), ("include_archived", "False"), ("app", "9")]),
    ]


def test_archived_workspace_refuses_its_shortcuts(personal_api, api_env):
    api_env.route("GET", "workspaces/7/", json={**WORKSPACE_JSON, "is_archived": True})
    workspace = personal_api.get_workspace(7)
    assert repr(workspace) == "Workspace(id=7, name=Bridge) [Archived]"
    from zervan.errors import ResourceNotFoundError

    with pytest.raises(ResourceNotFoundError, match="^Workspace is archived. Cannot access resources"):
        workspace.get_entity(1)
    assert len(api_env.requests) == 1


def test_app_token_cannot_list_workspaces(api, api_env):
    from zervan.errors import PermissionDeniedError

    with pytest.raises(PermissionDeniedError, match="without a token"):
        list(api.get_workspaces())
    assert api_env.requests == []
