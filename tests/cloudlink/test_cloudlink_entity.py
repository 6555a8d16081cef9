"""The lazy entity handle: construction, resolution walks, navigation and delegation."""

import pytest
from recording_client import RecordingClient, Tree

import zervan.cloudlink as cl
from zervan.errors import EntityNotFoundError

# 10 -> 20 -> 30; entity 40 has a type without parametrization.
ENTITIES = {
    10: ("Pier", 20, {"height": 5}),
    20: ("Bridge", 30, {"span": 40}),
    30: ("Project", None, {"owner": "me"}),
    40: ("Note", None, None),
}


@pytest.fixture
def tree():
    return Tree(dict(ENTITIES))


def handle(client, origin=10, steps=(("origin", False),), cls=None):
    return (cls or cl.Entity)(client, 3, origin, list(steps))


def reads(client):
    """The entity reads sent, as (read, entity id, include_params, privileged)."""
    short = {"_request_entity": "entity", "_request_parent_entity": "parent"}
    return [
        (short[name], kw["entity_id"], kw["include_params"], kw["privileged"])
        for name, args, kw in client.calls
        if name in short and kw["workspace_id"] == 3 and not args
    ]


# -- construction and representation ------------------------------------------------


@pytest.mark.parametrize("origin", ["5", True, 5.0, None, type("Id", (int,), {})(5)],
                         ids=["text", "bool", "float", "none", "int-subclass"])
def test_origin_id_must_be_exactly_int(origin):
    entity = object.__new__(cl.Entity)
    with pytest.raises(TypeError) as info:
        entity.__init__(object(), 3, origin, [("origin", False)])
    assert str(info.value) == f"Incorrect entity id '{origin}' (must be integer)"
    assert info.value.__cause__ is None
    assert vars(entity) == {}


def test_construction_stores_the_arguments_and_sends_nothing():
    client = RecordingClient()
    steps = [("origin", True)]
    entity = cl.Entity(client, 3, 5, steps)
    assert list(vars(entity)) == ["_api", "_workspace_id", "_origin_id", "_operations", "_resolved"]
    assert entity._operations is steps and entity._resolved is None
    assert client.calls == []


def test_representation_never_sends_a_request(tree):
    one_step = handle(tree.client)
    two_steps = handle(tree.client, steps=[("origin", False), ("parent", False)])
    assert [repr(one_step), str(two_steps)] == ["Entity(id=10)", "Entity()"]
    assert tree.client.calls == []
    assert two_steps.name == "Bridge"
    assert repr(two_steps) == "Entity(id=20, name=Bridge)"
    sub = type("Mine", (cl.Entity,), {})
    assert repr(handle(tree.client, cls=sub)) == "Mine(id=10)"


# -- resolution --------------------------------------------------------------------

ORIGIN = [("origin", False)]
WALK = [("origin", True), ("parent", False), ("parent", True)]


@pytest.mark.parametrize(
    ("steps", "reads_of", "expected"),
    [
        pytest.param(ORIGIN, ["id"], [], id="id-of-one-step-is-local"),
        pytest.param(ORIGIN, ["name", "last_saved_params"],
                     [("entity", 10, False, False), ("entity", 10, True, False)], id="name-then-params"),
        pytest.param(ORIGIN, ["last_saved_params", "name", "entity_type", "last_saved_params"],
                     [("entity", 10, True, False)], id="params-serve-everything"),
        pytest.param(ORIGIN, ["name", "entity_type", "last_saved_summary", "name"],
                     [("entity", 10, False, False)], id="one-read-without-params"),
        pytest.param([("origin", True)], ["name"], [("entity", 10, False, True)], id="privileged-origin"),
        pytest.param(WALK, ["id"], [("parent", 10, False, False), ("parent", 20, False, True)],
                     id="id-of-a-walk"),
        pytest.param(WALK, ["last_saved_params", "id"], [("parent", 10, False, False), ("parent", 20, True, True)],
                     id="only-the-entity-meant-has-params"),
    ],
)
def test_reads_send_only_what_is_needed(tree, steps, reads_of, expected):
    entity = handle(tree.client, steps=steps)
    for name in reads_of:
        getattr(entity, name)
    assert reads(tree.client) == expected


def test_values_come_from_the_entity_meant(tree):
    entity = handle(tree.client, steps=WALK)
    assert (entity.id, entity.name, entity.last_saved_params) == (30, "Project", {"owner": "me"})
    assert entity.entity_type == cl.EntityType(None, 1, "Part")


def test_entity_without_parametrization_asks_again_at_every_params_read(tree):
    entity = handle(tree.client, origin=40)
    for _ in range(2):
        with pytest.raises(AttributeError, match="no parametrization"):
            entity.last_saved_params
    assert reads(tree.client) == [("entity", 40, True, False)] * 2


def test_failed_walk_keeps_the_earlier_resolution(tree):
    entity = handle(tree.client, steps=[("origin", False), ("parent", False), ("parent", False), ("parent", False)])
    with pytest.raises(KeyError):  # entity 30 has no parent in the tree
        entity.name
    assert entity._resolved is None


@pytest.mark.parametrize(
    ("steps", "error", "sent"),
    [
        pytest.param([("origin", False), ("parent", False), ("sideways", False)], NotImplementedError, 1,
                     id="unknown-operation-after-earlier-steps"),
        pytest.param([("origin", False, "extra")], ValueError, 0, id="step-of-three"),
        pytest.param(["origin"], ValueError, 0, id="step-that-is-text"),
    ],
)
def test_bad_steps(tree, steps, error, sent):
    entity = handle(tree.client, steps=steps)
    with pytest.raises(error) as info:
        entity._resolve(include_params=False)
    if error is NotImplementedError:
        assert info.value.args == ()
    assert len(tree.client.calls) == sent


def test_empty_step_list_resolves_to_none(tree):
    entity = handle(tree.client, steps=[])
    assert entity._resolve(include_params=True) is None
    assert tree.client.calls == []


def test_client_errors_pass_through_unchanged():
    error = EntityNotFoundError("Entity 10 has no parent")

    def refuse(**kwargs):
        raise error

    entity = handle(RecordingClient(_request_parent_entity=refuse), steps=[("origin", False), ("parent", False)])
    with pytest.raises(EntityNotFoundError) as info:
        entity.name
    assert info.value is error


def test_from_resolved_is_a_resolved_unprivileged_handle(tree):
    resolved = tree.resolved(20, include_params=False)
    sub = type("Mine", (cl.Entity,), {})
    entity = sub._from_resolved(resolved, workspace_id=3)
    assert type(entity) is sub
    assert (entity._api, entity._origin_id, entity._operations, entity._resolved) == (
        tree.client, 20, [("origin", False)], resolved)
    assert (entity.name, entity.id) == ("Bridge", 20)
    assert tree.client.calls == []
    assert entity.last_saved_params == {"span": 40}
    assert reads(tree.client) == [("entity", 20, True, False)]
    assert entity._resolved is not resolved


# -- navigation ------------------------------------------------------------------


def test_parent_copies_the_steps_and_sends_nothing(tree):
    sub = type("Mine", (cl.Entity,), {})
    child = handle(tree.client, steps=[("origin", True)], cls=sub)
    child.name
    parent = child.parent()
    grandparent = parent.parent(privileged=True)
    assert type(parent) is cl.Entity
    assert parent._operations == [("origin", True), ("parent", False)]
    assert grandparent._operations == [("origin", True), ("parent", False), ("parent", True)]
    assert child._operations == [("origin", True)]
    assert parent._resolved is None and repr(parent) == "Entity()"
    assert (parent._api, parent._workspace_id, parent._origin_id) == (tree.client, 3, 10)
    assert len(tree.client.calls) == 1


def test_parent_is_made_from_the_module_class(monkeypatch):
    entity = cl.Entity("api", 3, 10, [("origin", False)])
    monkeypatch.setattr(cl, "Entity", lambda *args, **kwargs: ("made", args, kwargs))
    assert entity.parent(privileged=True) == ("made", ("api", 3, 10, [("origin", False), ("parent", True)]), {})


@pytest.mark.parametrize("relation", ["children", "siblings"])
def test_children_and_siblings_are_list_views(monkeypatch, relation):
    made = []
    monkeypatch.setattr(cl, "EntityList", lambda *args, **kwargs: made.append((args, kwargs)) or "view")
    client = RecordingClient()
    entity = handle(client, steps=[("origin", True)])
    assert getattr(entity, relation)() == "view"
    getattr(entity, relation)(include_params=False, entity_type_names=["Beam"], privileged=True)
    common = {"api": client, "workspace_id": 3, "relation": relation, "origin": entity}
    assert made == [
        ((), {**common, "entity_type_names": None, "include_params": True, "privileged": False}),
        ((), {**common, "entity_type_names": ["Beam"], "include_params": False, "privileged": True}),
    ]
    assert [list(kw) for _, kw in made] == [list(made[1][1])] * 2
    assert client.calls == []


@pytest.mark.parametrize(
    ("steps", "flag"),
    [([("origin", True)], True), ([("origin", True), ("parent", False)], False),
     ([("origin", False), ("parent", True)], True)],
)
def test_revisions_carry_the_privileged_flag_of_the_last_step(monkeypatch, steps, flag):
    made = []
    monkeypatch.setattr(cl, "EntityRevisionList", lambda *args, **kwargs: made.append((args, kwargs)) or "view")
    client = RecordingClient()
    entity = handle(client, steps=steps)
    assert entity.revisions() == "view"
    assert made == [((client,), {"entity": entity, "privileged": flag})]
    assert client.calls == []


# -- operations delegated to the client ------------------------------------------------

DELEGATIONS = [
    pytest.param(lambda e: e.get_file(), ("get_entity_file", (10,), {"privileged": True, "workspace_id": 3}),
                 id="get_file"),
    pytest.param(lambda e: e.create_child("Beam", "B1"),
                 ("create_child_entity", (10, "Beam", "B1"), {"params": None, "privileged": False, "workspace_id": 3}),
                 id="create_child"),
    pytest.param(lambda e: e.create_child("Beam", "B1", params={"a": 1}, privileged=True, filename="b.txt"),
                 ("create_child_entity", (10, "Beam", "B1"),
                  {"params": {"a": 1}, "privileged": True, "workspace_id": 3, "filename": "b.txt"}),
                 id="create_child-with-extras"),
    pytest.param(lambda e: e.delete(), ("delete_entity", (10,), {"privileged": False, "workspace_id": 3}),
                 id="delete"),
    pytest.param(lambda e: e.set_params({"a": 2}, privileged=True),
                 ("set_entity_params", (10, {"a": 2}), {"privileged": True, "workspace_id": 3}), id="set_params"),
    pytest.param(lambda e: e.rename("Other"), ("rename_entity", (10, "Other"), {"privileged": False, "workspace_id": 3}),
                 id="rename"),
    pytest.param(lambda e: e.compute("run", params={"a": 1}),
                 ("entity_compute", (), {"workspace_id": 3, "entity_id": 10, "method_name": "run", "params": {"a": 1},
                                         "timeout": None}), id="compute"),
    pytest.param(lambda e: e.compute("run", params={}, timeout=30),
                 ("entity_compute", (), {"workspace_id": 3, "entity_id": 10, "method_name": "run", "params": {},
                                         "timeout": 30}), id="compute-with-timeout"),
]
OPERATIONS = ["get_entity_file", "create_child_entity", "delete_entity", "set_entity_params", "rename_entity",
              "entity_compute"]


@pytest.mark.parametrize(("operate", "expected"), DELEGATIONS)
def test_operations_call_the_client_with_the_handles_id_and_workspace(operate, expected):
    client = RecordingClient(**{name: "answer" for name in OPERATIONS})
    entity = handle(client, steps=[("origin", True)])
    assert operate(entity) == "answer"
    assert client.calls == [expected]
    assert [list(kw) for _, _, kw in client.calls] == [list(expected[2])]


@pytest.mark.parametrize(("operate", "expected"), DELEGATIONS)
def test_operations_on_a_walk_resolve_the_id_first(tree, operate, expected):
    tree.client.answers.update({name: "answer" for name in OPERATIONS})
    entity = handle(tree.client, origin=40, steps=[("origin", True), ("parent", True)])
    tree.entities[40] = ("Note", 10, None)
    operate(entity)
    assert tree.client.names() == ["_request_parent_entity", expected[0]]
    name, args, kwargs = tree.client.calls[-1]
    assert 10 in args or kwargs.get("entity_id") == 10


def test_create_child_refuses_a_second_workspace_id():
    entity = handle(RecordingClient(create_child_entity="answer"))
    with pytest.raises(TypeError, match="multiple values for keyword argument 'workspace_id'"):
        entity.create_child("Beam", "B1", workspace_id=9)


def test_operations_leave_the_handle_as_it_was(tree):
    renamed = object()
    tree.client.answers.update(set_entity_params=renamed, rename_entity=renamed)
    entity = handle(tree.client)
    before = entity.last_saved_params
    assert entity.set_params({"height": 6}) is renamed
    assert entity.rename("Other") is renamed
    assert entity.last_saved_params is before and entity.name == "Pier"
