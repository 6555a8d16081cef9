"""A recording stand-in for the client that the resource classes call.

Every method call is kept as ``(name, args, kwargs)`` with its exact
positional/keyword shape and answered from a script: a value, or a function
called with the same arguments.
"""

from __future__ import annotations

from typing import Any, Callable

import zervan.cloudlink as cl


class RecordingClient:
    def __init__(self, **answers: Any) -> None:
        self.calls: list[tuple[str, tuple, dict]] = []
        self.answers = answers

    def __getattr__(self, name: str) -> Callable[..., Any]:
        if name.startswith("__") or name not in self.answers:
            raise AttributeError(name)

        def method(*args: Any, **kwargs: Any) -> Any:
            self.calls.append((name, args, kwargs))
            answer = self.answers[name]
            return answer(*args, **kwargs) if callable(answer) else answer

        return method

    def names(self) -> list[str]:
        return [name for name, _, _ in self.calls]


class Tree:
    """Entities of one workspace as the client's entity reads serve them.

    ``entities`` maps an id to ``(name, parent id or None, params or None)``;
    an answer carries the params only when they were asked for.
    """

    def __init__(self, entities: dict[int, tuple[str, int | None, dict | None]]) -> None:
        self.entities = entities
        self.client = RecordingClient(_request_entity=self.entity, _request_parent_entity=self.parent)

    def resolved(self, entity_id: int, include_params: bool) -> cl._ResolvedEntity:
        name, _, params = self.entities[entity_id]
        return cl._ResolvedEntity(
            self.client, name, entity_id, cl.EntityType(self.client, 1, "Part"),
            params if include_params else None, {"checked": True},
        )

    def entity(self, *, workspace_id, entity_id, include_params, privileged):
        return self.resolved(entity_id, include_params)

    def parent(self, *, workspace_id, entity_id, include_params, privileged):
        return self.resolved(self.entities[entity_id][1], include_params)


def page_of(items: list, count: int | None = None) -> Callable[..., tuple[int, list]]:
    """A paged read over ``items`` reporting ``count`` (their number by default)."""

    def read(*, limit, offset, **_):
        return (len(items) if count is None else count), items[offset:offset + limit]

    return read
