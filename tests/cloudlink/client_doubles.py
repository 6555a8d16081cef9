"""Recording stand-ins for the resource classes and reads the client's writes call.

The write requests build their results through module globals (``_ResolvedEntity``,
``Entity``, ``Job``, ...) and look entity type ids up through the client. The
doubles here record how they are called and hand back plain markers, so a test
sees exactly what the request passed on.
"""

from __future__ import annotations

import types

import pytest

WORKSPACE = 3


class Calls(list):
    """(name, args, kwargs) of every call a double received, in order."""

    def named(self, name):
        return [(args, kwargs) for n, args, kwargs in self if n == name]


def _privileged_query_params(privileged):
    return {"privileged": str(privileged).lower()}


@pytest.fixture
def doubles(cl, monkeypatch):
    calls = Calls()
    entity_types = {"Beam": 11, "Column": 12}

    class ResolvedEntity:
        @classmethod
        def from_json(cls, response_json, *, api, workspace_id):
            calls.append(("_ResolvedEntity.from_json", (response_json,), {"api": api, "workspace_id": workspace_id}))
            return types.SimpleNamespace(kind="resolved", answer=response_json)

    class Entity:
        @classmethod
        def _from_resolved(cls, resolved, *, workspace_id):
            calls.append(("Entity._from_resolved", (resolved,), {"workspace_id": workspace_id}))
            return types.SimpleNamespace(kind="entity", resolved=resolved, workspace_id=workspace_id)

    class FileResource:
        @classmethod
        def _from_json(cls, source_id, response_json):
            calls.append(("_FileResource._from_json", (source_id, response_json), {}))
            return types.SimpleNamespace(kind="file-resource", source_id=source_id, answer=response_json)

    class Job:
        def __init__(self, *args, **kwargs):
            calls.append(("Job", args, kwargs))
            self.args = args

    class ConversationExchange:
        @classmethod
        def from_json(cls, *args, **kwargs):
            calls.append(("_ConversationExchange.from_json", args, kwargs))
            return types.SimpleNamespace(kind="exchange", record=args[0])

    def request_entity_type_id(self, *args, **kwargs):
        calls.append(("_request_entity_type_id", args, kwargs))
        name = args[1]
        if name not in entity_types:
            raise ValueError(f"Entity type '{name}' does not exist")
        return entity_types[name]

    for name, double in [
        ("_ResolvedEntity", ResolvedEntity),
        ("Entity", Entity),
        ("_FileResource", FileResource),
        ("Job", Job),
        ("_ConversationExchange", ConversationExchange),
    ]:
        monkeypatch.setattr(cl, name, double, raising=False)
    monkeypatch.setattr(cl._API, "_request_entity_type_id", request_entity_type_id, raising=False)
    if not hasattr(cl._API, "_privileged_query_params"):
        monkeypatch.setattr(cl._API, "_privileged_query_params", staticmethod(_privileged_query_params), raising=False)
    return calls


@pytest.fixture
def client(cl, api_env, doubles):
    """An app-token client talking to the fake platform."""
    return cl.API(token="app-tok")


@pytest.fixture
def personal_client(cl, api_env, doubles):
    """A client holding a user's personal access token."""
    return cl.API(token="zrvn-personal")
