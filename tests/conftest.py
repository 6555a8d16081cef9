"""Shared fixtures: the fake platform, its environment, and a clean client state."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
from collections.abc import Callable, Iterator, Mapping

import pytest

_HERE = os.path.dirname(os.path.abspath(__file__))
if _HERE not in sys.path:
    sys.path.insert(0, _HERE)

from fake_platform import FakePlatform  # noqa: E402

RunPython = Callable[..., "subprocess.CompletedProcess[str]"]


@pytest.fixture
def platform() -> Iterator[FakePlatform]:
    """A running FakePlatform for one test, stopped afterwards."""
    with FakePlatform() as fake:
        yield fake


@pytest.fixture
def api_env(platform: FakePlatform, monkeypatch: pytest.MonkeyPatch) -> Iterator[FakePlatform]:
    """Point the client at the fake platform through its environment."""
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", platform.api_url)
    monkeypatch.delenv("API_HOST", raising=False)
    yield platform


def _reset_context(monkeypatch: pytest.MonkeyPatch | None) -> None:
    try:
        from zervan import core
    except Exception:
        # Not built or not importable here; tests that need it will say so.
        return
    ctx = core._Context
    ctx.api_local_cache.clear()
    if monkeypatch is not None:
        for name in ("job_token", "workspace_id", "entity_id"):
            monkeypatch.setattr(ctx, name, None)


@pytest.fixture(autouse=True)
def clean_context(monkeypatch: pytest.MonkeyPatch) -> Iterator[None]:
    """Start and end every test with an empty API cache and no identity."""
    _reset_context(monkeypatch)
    yield
    _reset_context(None)


@pytest.fixture
def run_python() -> RunPython:
    """Run a Python snippet in a fresh interpreter and return the result.

    ``run_python(code, env=None, timeout=60, cwd=None)``: ``code`` is
    dedented; ``env`` adds to (or, with a None value, removes from) the
    current environment.  The child sees the same import path as this
    process, so modules the tests can import are importable there too, but
    nothing is loaded yet.
    """

    def run(
        code: str,
        env: Mapping[str, str | None] | None = None,
        timeout: float = 60,
        cwd: str | os.PathLike[str] | None = None,
    ) -> subprocess.CompletedProcess[str]:
        child_env = dict(os.environ)
        inherited = [p for p in sys.path if p]
        if child_env.get("PYTHONPATH"):
            inherited.append(child_env["PYTHONPATH"])
        child_env["PYTHONPATH"] = os.pathsep.join(inherited)
        for key, value in (env or {}).items():
            if value is None:
                child_env.pop(key, None)
            else:
                child_env[key] = value
        return subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            env=child_env,
            cwd=cwd,
            capture_output=True,
            text=True,
            timeout=timeout,
        )

    return run


@pytest.fixture
def worker(api_env: FakePlatform, monkeypatch: pytest.MonkeyPatch):
    """A FakeWorker behind the fake platform, with a job token to reach it.

    Job polls wait on ``worker.clock`` (a FakeClock) instead of sleeping.
    """
    from fake_worker import FakeWorker
    from zervan import core
    from zervan.external import external_program

    monkeypatch.setattr(core._Context, "job_token", "job-token")
    fake = FakeWorker(api_env)
    monkeypatch.setattr(external_program, "time", fake.clock)
    return fake
