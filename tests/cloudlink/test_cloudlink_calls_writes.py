"""Changes, computations and conversations through the entity handle, end to end
over HTTP: the handle, the client's request and the object it hands back together."""

import pytest
from clock_support import FakeClock
from test_cloudlink_calls import entity_json, wire

import zervan.cloudlink as cl
from zervan.errors import ComputeError, EntityReviseError

PRIVILEGED_FALSE = [("privileged", "false")]


@pytest.fixture
def api(api_env, ctx, monkeypatch):
    monkeypatch.setattr(ctx, "workspace_id", 3)
    return cl.API(token="app-token")


@pytest.fixture
def clock(monkeypatch):
    clock = FakeClock()
    monkeypatch.setattr(cl, "time", clock)
    return clock


def test_rename_returns_a_resolved_handle_and_leaves_the_old_one(api, api_env):
    api_env.route("GET", "workspaces/3/entities/42/", json=entity_json(42, name="Old"))
    api_env.route("POST", "workspaces/3/entities/42/rename/", json=entity_json(42, name="New"))
    handle = api.get_entity(42)
    assert handle.name == "Old"

    renamed = handle.rename("New")
    assert (renamed.name, handle.name) == ("New", "Old")
    assert renamed._operations == [("origin", False)]
    assert api_env.requests[1].json() == {"name": "New"}
    assert wire(api_env)[1] == ("POST", "workspaces/3/entities/42/rename/", PRIVILEGED_FALSE)
    assert len(api_env.requests) == 2


def test_create_child_looks_its_type_up_and_sends_the_params(api, api_env):
    api_env.route("GET", "workspaces/3/entity_types/", json={"count": 1, "results": [{"id": 5, "class_name": "Beam"}]})
    api_env.route("POST", "workspaces/3/entities/42/entities/", json=entity_json(77, name="B1"))
    child = api.get_entity(42).create_child("Beam", "B1", params={"width": 3})
    assert (child.id, child.name, child.last_saved_params) == (77, "B1", {"width": 77})
    post = api_env.requests[-1]
    assert post.json() == {"name": "B1", "entity_type": 5, "properties": {"width": 3}}
    assert len(api_env.requests) == 2


def test_set_params_refused_keeps_the_cause_out(api, api_env):
    api_env.route("PATCH", "workspaces/3/entities/42/", status=403, json={})
    with pytest.raises(EntityReviseError, match="^Could not create a new revision for entity with id 42, or"):
        api.get_entity(42).set_params({"width": 1})


@pytest.mark.parametrize("status", [200, 204])
def test_delete(api, api_env, status):
    api_env.route("DELETE", "workspaces/3/entities/42/", status=status)
    assert api.get_entity(42).delete() is None
    assert wire(api_env) == [("DELETE", "workspaces/3/entities/42/", PRIVILEGED_FALSE)]


JOBS = "workspaces/3/entities/42/jobs/"


def test_compute_polls_the_job_to_its_result(api, api_env, clock):
    api_env.route("POST", JOBS, status=201, json={"uid": 99, "status": "running"})
    api_env.route_sequence(
        "GET",
        "jobs/99/",
        [{"json": {"status": "running", "message": {"message": "queued"}}}, {"json": {"status": "success", "result": {"data": {"v": 1}}}}],
    )
    assert api.get_entity(42).compute("calc", params={"width": 2}, timeout=30) == {"data": {"v": 1}}
    assert api_env.requests[0].json() == {"params": {"width": 2}, "method_name": "calc", "timeout": 30}
    assert [r.path for r in api_env.requests] == [JOBS, "jobs/99/", "jobs/99/"]
    assert len(clock.sleeps) == 1


def test_failed_computation(api, api_env, clock):
    api_env.route("POST", JOBS, status=201, json={"uid": 99, "status": "running"})
    api_env.route(
        "GET", "jobs/99/", json={"status": "failed", "error": {"type": "ValueError", "message": "bad width"}}
    )
    with pytest.raises(ComputeError, match=r"^Computation failed with an error \(type: ValueError, details: bad"):
        api.get_entity(42).compute("calc", params={})


EXCHANGES = "workspaces/3/entities/42/chatfield_exchanges/"


def test_conversation_read_and_answered(api, api_env):
    api_env.route(
        "GET",
        EXCHANGES,
        json={
            "count": 2,
            "results": [
                {"prompt": [{"text": "and now?"}], "response": []},
                {"prompt": [{"text": "hi"}], "response": [{"text": "hello"}]},
            ],
        },
    )
    api_env.route("PATCH", EXCHANGES + "31/", json={})
    conversation = api._get_conversation(31, entity_id=42)
    messages = conversation.get_messages()
    assert [m["content"] for m in messages] == ["hi", "hello", "and now?"]
    conversation._set_response("fine")
    assert api_env.requests[-1].method == "PATCH" and b"fine" in api_env.requests[-1].body
