"""Workspaces: built from their record, compared, printed, and used as a way into the workspace."""

import copy

import pytest
from recording_client import RecordingClient

import zervan.cloudlink as cl
from zervan.core import Color
from zervan.errors import ResourceNotFoundError

APP = {"id": 3, "name": "Bridge", "extra": 1}
APP_VERSION = {"id": 9, "tag": "v1", "status": "published", "app_type": "editor", "sdk_version": "14.9.0",
               "python_version": "3.11", "created_at": "2024-05-01T10:00:00Z"}
LABELS = [{"id": 1, "name": "a", "description": "first", "color": "#aabbcc"},
          {"id": 2, "name": "b", "description": "second", "color": "112233"}]
RECORD = {"id": 7, "name": "Bridge works", "description": "d", "visibility": "PRIVATE",
          "created_at": "2024-01-01T00:00:00Z", "updated_at": "2024-02-01T00:00:00Z", "is_archived": False,
          "app": APP, "app_version": APP_VERSION, "labels": LABELS, "owner": "someone"}
ARCHIVED = "Workspace is archived. Cannot access resources within an archived workspace."


def workspace(client=None, **changes):
    return cl.Workspace._from_json(client, copy.deepcopy({**RECORD, **changes}))


def test_from_json_builds_the_nested_records_and_takes_the_ids():
    record = copy.deepcopy(RECORD)
    client = object()
    made = cl.Workspace._from_json(api=client, response_json=record)
    assert list(vars(made)) == ["_api", "id", "name", "description", "visibility", "created_at", "updated_at",
                                "is_archived", "app", "app_version", "labels"]
    assert (made._api, made.id, made.name, made.created_at) == (client, 7, "Bridge works", "2024-01-01T00:00:00Z")
    assert made.app == cl.App(client, 3, "Bridge") and made.app._api is client
    assert made.app_version == cl.AppVersion(client, 9, "v1", "published", "editor", "14.9.0", "3.11", "x")
    assert [(label.id, label.color) for label in made.labels] == [(1, Color(0xAA, 0xBB, 0xCC)),
                                                                  (2, Color(0x11, 0x22, 0x33))]
    assert "owner" not in vars(made)
    assert "id" not in record and "id" not in record["app"] and "id" not in record["app_version"]
    assert all("id" not in label for label in record["labels"])


@pytest.mark.parametrize("empty", [None, {}], ids=["null", "empty"])
def test_missing_nested_records(empty):
    made = workspace(app=empty, app_version=empty, labels=empty)
    assert (made.app, made.app_version, made.labels) == (None, None, [])


def test_nested_records_use_the_module_classes(monkeypatch):
    made = []
    for name in ("App", "AppVersion", "Label"):
        stand_in = type(name, (), {"_from_json": classmethod(
            lambda cls, *args, **kwargs: made.append((cls.__name__, args, list(kwargs))) or cls.__name__)})
        monkeypatch.setattr(cl, name, stand_in)
    result = workspace("api")
    assert (result.app, result.app_version, result.labels) == ("App", "AppVersion", ["Label", "Label"])
    assert made == [("App", ("api",), ["response_json"]), ("AppVersion", ("api",), ["response_json"]),
                    ("Label", ("api",), ["response_json"]), ("Label", ("api",), ["response_json"])]


@pytest.mark.parametrize(
    ("record", "error", "match"),
    [
        ({k: v for k, v in RECORD.items() if k != "id"}, KeyError, "'id'"),
        ({k: v for k, v in RECORD.items() if k != "labels"}, TypeError, "missing 1 required positional argument: "
                                                                         "'labels'"),
        ({**RECORD, "api": 1}, TypeError, "multiple values for keyword argument 'api'"),
        ({**RECORD, "id_": 1}, TypeError, "multiple values for keyword argument 'id_'"),
        ({**RECORD, "labels": [{"id": 1, "name": "a", "description": "d", "color": None}]}, AttributeError,
         "replace"),
    ],
    ids=["no-id", "no-labels", "api-key", "id_-key", "bad-label"],
)
def test_bad_records(record, error, match):
    with pytest.raises(error, match=match):
        cl.Workspace._from_json(None, copy.deepcopy(record))


def test_representation():
    assert repr(workspace()) == "Workspace(id=7, name=Bridge works)"
    assert str(workspace(is_archived=True)) == "Workspace(id=7, name=Bridge works) [Archived]"
    sub = type("Mine", (cl.Workspace,), {})
    assert repr(sub._from_json(None, copy.deepcopy(RECORD))) == "Mine(id=7, name=Bridge works)"


def test_equality_compares_name_then_id():
    assert workspace(description="other", is_archived=True, labels=None) == workspace()
    assert workspace(name="Other") != workspace()
    assert workspace(id=8) != workspace()
    assert cl.Workspace.__eq__(workspace(), "Bridge works") is NotImplemented
    assert (workspace() == "Bridge works") is False
    sub = type("Mine", (cl.Workspace,), {})
    assert cl.Workspace.__eq__(workspace(), sub._from_json(None, copy.deepcopy(RECORD))) is True
    with pytest.raises(TypeError, match="unhashable"):
        hash(workspace())


# -- shortcuts ------------------------------------------------------------------

CLIENT_ANSWERS = dict.fromkeys(
    ["get_root_entities", "get_entity", "get_entity_types", "get_entity_type", "entity_compute"], "answer")

SHORTCUTS = [
    pytest.param(lambda w: w.get_root_entities(),
                 ("get_root_entities", (), {"workspace_id": 7, "entity_type_names": None, "include_params": True,
                                            "privileged": False}), id="get_root_entities"),
    pytest.param(lambda w: w.get_root_entities(include_params=False, entity_type_names=["B"], privileged=True),
                 ("get_root_entities", (), {"workspace_id": 7, "entity_type_names": ["B"], "include_params": False,
                                            "privileged": True}), id="get_root_entities-given"),
    pytest.param(lambda w: w.get_entity(5), ("get_entity", (5,), {"privileged": False, "workspace_id": 7}),
                 id="get_entity"),
    pytest.param(lambda w: w.get_entity(5, True), ("get_entity", (5,), {"privileged": True, "workspace_id": 7}),
                 id="get_entity-privileged-by-position"),
    pytest.param(lambda w: w.get_entity_types(), ("get_entity_types", (), {"workspace_id": 7}),
                 id="get_entity_types"),
    pytest.param(lambda w: w.get_entity_type(4), ("get_entity_type", (4,), {"workspace_id": 7}),
                 id="get_entity_type"),
]
COMPUTE = pytest.param(
    lambda w: w.entity_compute(entity_id=5, method_name="run", params={"a": 1}),
    ("entity_compute", (), {"workspace_id": 7, "entity_id": 5, "method_name": "run", "params": {"a": 1},
                            "timeout": None}), id="entity_compute")


@pytest.mark.parametrize(("use", "expected"), SHORTCUTS + [COMPUTE])
def test_shortcuts_forward_to_the_client_with_the_workspace_id(use, expected):
    client = RecordingClient(**CLIENT_ANSWERS)
    assert use(workspace(client)) == "answer"
    assert client.calls == [expected]
    assert list(client.calls[0][2]) == list(expected[2])


@pytest.mark.parametrize(("use", "expected"), SHORTCUTS)
def test_archived_workspace_refuses_before_asking_the_client(use, expected):
    client = RecordingClient(**CLIENT_ANSWERS)
    with pytest.raises(ResourceNotFoundError) as info:
        use(workspace(client, is_archived=True))
    assert str(info.value) == ARCHIVED
    assert info.value.__cause__ is None and info.value.__context__ is None
    assert client.calls == []


def test_archived_workspace_still_computes():
    client = RecordingClient(**CLIENT_ANSWERS)
    COMPUTE.values[0](workspace(client, is_archived=True))
    assert client.names() == ["entity_compute"]


def test_archive_check_reads_the_stored_flag_now():
    client = RecordingClient(**CLIENT_ANSWERS)
    made = workspace(client, is_archived=True)
    made.is_archived = False
    assert made.get_entity_types() == "answer"

