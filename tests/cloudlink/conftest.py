"""Fixtures shared by the zervan.cloudlink tests."""

from __future__ import annotations

import pytest
from cloudlink_support import USER_JSON, FakeResponse, RecordingSession


@pytest.fixture
def cl():
    import zervan.cloudlink

    return zervan.cloudlink


@pytest.fixture
def ctx():
    from zervan.core import _Context

    return _Context


@pytest.fixture
def sessions(ctx, monkeypatch):
    """Both runtime sessions replaced by recording ones (the plain one must stay unused)."""
    with_retries = RecordingSession(FakeResponse(200, dict(USER_JSON)))
    plain = RecordingSession()
    monkeypatch.setattr(ctx, "session_with_retries", with_retries)
    monkeypatch.setattr(ctx, "session", plain)
    return with_retries, plain
