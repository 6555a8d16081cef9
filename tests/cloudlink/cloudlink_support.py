"""Stand-in clients and sessions for the zervan.cloudlink tests."""

from __future__ import annotations

import hashlib
import json
from typing import Any


class FakeClient:
    """Anything with a ``__dict__`` can stand in for the client in a memo key."""

    def __init__(self, token: str = "tok", host: str = "https://x.example/api/") -> None:
        self._headers = {"Authorization": "Bearer " + token}
        self.host = host
        self._token = token


def memo_key(name: str, client: Any, args: list | tuple = (), kwargs: dict | None = None) -> str:
    """The memo key worked out by hand from the key document."""
    document = {
        "name": name,
        "api_instance": vars(client),
        "args": list(args),
        "kwargs": dict(kwargs or {}),
    }
    text = json.dumps(document, sort_keys=True)
    return "api-memoize-" + hashlib.md5(text.encode("utf-8")).hexdigest()


class FakeResponse:
    def __init__(self, status_code: int = 200, payload: Any = None) -> None:
        self.status_code = status_code
        self._payload = payload
        self.text = json.dumps(payload)

    def json(self) -> Any:
        return self._payload


class RecordingSession:
    """A session that answers every call with one response and keeps the calls."""

    def __init__(self, response: FakeResponse | None = None) -> None:
        self.response = response or FakeResponse()
        self.calls: list[tuple[str, tuple, dict]] = []

    def _call(self, verb: str, args: tuple, kwargs: dict) -> FakeResponse:
        self.calls.append((verb, args, kwargs))
        return self.response

    def get(self, *args: Any, **kwargs: Any) -> FakeResponse:
        return self._call("get", args, kwargs)

    def post(self, *args: Any, **kwargs: Any) -> FakeResponse:
        return self._call("post", args, kwargs)

    def patch(self, *args: Any, **kwargs: Any) -> FakeResponse:
        return self._call("patch", args, kwargs)

    def delete(self, *args: Any, **kwargs: Any) -> FakeResponse:
        return self._call("delete", args, kwargs)


USER_JSON = {
    "id": 7,
    "first_name": "Ada",
    "last_name": "Lovelace",
    "email": "ada@x.example",
    "job_title": "Engineer",
}
