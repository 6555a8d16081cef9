"""Fixtures of the reliability suite: the public calls' loopback server, one per module."""

from __future__ import annotations

from collections.abc import Iterator

import pytest
from public_calls import Loopback


@pytest.fixture(scope="module")
def calls_server() -> Iterator[Loopback]:
    """The loopback fakes of every public call, in a process of their own."""
    with Loopback() as loopback:
        yield loopback


@pytest.fixture
def loop(calls_server: Loopback) -> Iterator[Loopback]:
    """Every module pointed at the calls' server for one test."""
    with calls_server.pointed():
        yield calls_server
