"""Fixtures of the zervan.external.drafta tests: the module, the fake vendor that its
API classes are pointed at, and a spy on the session the requests go through."""

from __future__ import annotations

from collections.abc import Iterator
from typing import Any

import pytest
from fake_vendor import FakeVendor, vendor_addresses


@pytest.fixture
def drafta():
    import zervan.external.drafta

    return zervan.external.drafta


@pytest.fixture
def vendor(drafta, monkeypatch: pytest.MonkeyPatch) -> Iterator[FakeVendor]:
    with FakeVendor() as fake:
        for owner, name, address in vendor_addresses(fake.root):
            monkeypatch.setattr(owner, name, address)
        yield fake


class SpySession:
    """Forwards every call to the real session and keeps (verb, args, kwargs)."""

    def __init__(self, session: Any) -> None:
        self._session = session
        self.calls: list[tuple[str, tuple, dict]] = []

    def get(self, *args: Any, **kwargs: Any) -> Any:
        self.calls.append(("get", args, kwargs))
        return self._session.get(*args, **kwargs)

    def post(self, *args: Any, **kwargs: Any) -> Any:
        self.calls.append(("post", args, kwargs))
        return self._session.post(*args, **kwargs)


@pytest.fixture
def spy(monkeypatch: pytest.MonkeyPatch) -> SpySession:
    from zervan.core import _Context

    session = SpySession(_Context.session_with_retries)
    monkeypatch.setattr(_Context, "session_with_retries", session)
    return session
