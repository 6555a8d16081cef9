"""Loopback workers behind the fake platform, for the zervan.external tests.

``FakeWorker`` answers the job and session requests of zervan.external on a
``FakePlatform``:

- jobs (``POST external/jobs/``, ``GET external/jobs/<id>/``): the job stays
  "running" for ``running_polls`` polls, then ends with what ``run(job)``
  returns: a mapping of output files (key -> bytes) or a ``Failure``;
- live sessions (``POST external/sessions/``, ``.../calls/``, ``DELETE``): a
  tiny model of the program's API (``FakeProgram``) that answers a few OAPI
  calls the way the real one does: the status, or the output parameters
  followed by the status.

Every job document, session request and call is kept for inspection.
"""

from __future__ import annotations

import base64
import json
from collections.abc import Callable, Mapping
from dataclasses import dataclass, field
from typing import Any
from urllib.parse import quote

from fake_platform import FakePlatform, RecordedRequest

__all__ = ["Failure", "FakeClock", "FakeProgram", "FakeWorker"]


@dataclass(frozen=True)
class Failure:
    """A job that ends as ``status`` with the worker's ``message``."""

    message: str
    status: str = "failed"


@dataclass
class FakeProgram:
    """The state of one program instance that a session drives."""

    points: dict[str, tuple[float, float, float]] = field(default_factory=dict)
    units: int = 0

    def call(self, path: tuple[str, ...], args: list[Any]) -> Any:
        if path == ("SapModel", "InitializeNewModel"):
            self.units = args[0] if args else 0
            return 0
        if path == ("SapModel", "File", "NewBlank"):
            self.points.clear()
            return 0
        if path == ("SapModel", "GetPresentUnits"):
            return self.units
        if path == ("SapModel", "PointObj", "AddCartesian"):
            name = str(len(self.points) + 1)
            self.points[name] = (args[0], args[1], args[2])
            return [name, 0]
        if path == ("SapModel", "PointObj", "GetCoordCartesian"):
            if args[0] not in self.points:
                return [0.0, 0.0, 0.0, 1]
            return [*self.points[args[0]], 0]
        raise KeyError(path)


class FakeClock:
    """Stands in for the ``time`` module of a job's poll loop: sleeping moves the clock."""

    def __init__(self) -> None:
        self.now = 1000.0
        self.sleeps: list[float] = []

    def monotonic(self) -> float:
        return self.now

    def sleep(self, seconds: float) -> None:
        self.sleeps.append(seconds)
        self.now += seconds


def _json(request: RecordedRequest) -> Any:
    return json.loads(request.body.decode("utf-8"))


class FakeWorker:
    """One worker of each kind, reached through ``platform``."""

    def __init__(self, platform: FakePlatform, job_id: str = "job-1", session_id: str = "session-1"):
        self.platform = platform
        self.run: Callable[[dict[str, Any]], Mapping[str, bytes] | Failure] = lambda job: {}
        self.running_polls = 1
        self.jobs: list[dict[str, Any]] = []
        self.polls = 0
        #: What the poll loop's ``time`` is patched to by the tests' fixture.
        self.clock = FakeClock()

        self.program = FakeProgram()
        self.opened: list[dict[str, Any]] = []
        self.calls: list[dict[str, Any]] = []
        self.closed = 0
        #: Answers ({"error": ..., "message": ..., "reason": ...}) given instead of
        #: opening a session or making a call, one per request, oldest first.
        self.open_refusals: list[dict[str, Any]] = []
        self.call_refusals: list[dict[str, Any]] = []
        self.delay = 0.0

        self._job_id = job_id
        self._session_id = session_id
        self._state: dict[str, Any] | None = None
        job = f"external/jobs/{quote(job_id, safe='')}/"
        session = f"external/sessions/{quote(session_id, safe='')}/"
        platform.route_handler("POST", "external/jobs/", self._create_job)
        platform.route_handler("GET", job, self._job_state)
        platform.route_handler("POST", "external/sessions/", self._open)
        platform.route_handler("POST", session + "calls/", self._call)
        platform.route_handler("DELETE", session, self._close)

    # -- jobs ----------------------------------------------------------------

    def _create_job(self, request: RecordedRequest) -> dict[str, Any]:
        job = _json(request)
        self.jobs.append(job)
        outcome = self.run(job)
        if isinstance(outcome, Failure):
            self._state = {"status": outcome.status, "error_message": outcome.message}
        else:
            files = {key: base64.b64encode(data).decode("ascii") for key, data in outcome.items()}
            self._state = {"status": "success", "result": {"files": files}}
        return {"status": 201, "json": {"id": self._job_id}}

    def _job_state(self, request: RecordedRequest) -> dict[str, Any]:
        self.polls += 1
        if self._state is None:
            return {"status": 404, "json": {"detail": "no such job"}}
        if self.polls <= self.running_polls:
            return {"json": {"status": "running"}}
        return {"json": self._state}

    # -- sessions ------------------------------------------------------------

    def _open(self, request: RecordedRequest) -> dict[str, Any]:
        self.opened.append(_json(request))
        if self.open_refusals:
            return {"status": 409, "json": self.open_refusals.pop(0), "delay": self.delay}
        return {"status": 201, "json": {"id": self._session_id}, "delay": self.delay}

    def _call(self, request: RecordedRequest) -> dict[str, Any]:
        call = _json(request)
        self.calls.append(call)
        if self.call_refusals:
            return {"status": 409, "json": self.call_refusals.pop(0)}
        try:
            result = self.program.call(tuple(call["path"]), call["args"])
        except KeyError:
            return {"status": 400, "json": {"error": "unknown_call", "message": "No such OAPI call"}}
        return {"json": {"result": result}, "delay": self.delay}

    def _close(self, request: RecordedRequest) -> dict[str, Any]:
        self.closed += 1
        return {"status": 204}
