"""Fixtures of the reliability suite: the roads' loopback server, one per module."""

from __future__ import annotations

from collections.abc import Iterator

import pytest
from public_calls import Loopback


@pytest.fixture(scope="module")
def roads_server() -> Iterator[Loopback]:
    """The loopback fakes of every road, in a process of their own."""
    with Loopback() as loopback:
        yield loopback


@pytest.fixture
def loop(roads_server: Loopback) -> Iterator[Loopback]:
    """Every module pointed at the roads' server for one test."""
    with roads_server.pointed():
        yield roads_server
