"""Live sessions with a program on a worker, relayed by the platform.

Session protocol: JSON over the platform's REST API, under the API host with the
running job's token (see ``external_program``).

- ``POST external/sessions/`` with ``{"worker_kind": ..., "mode": null or
  "attach", "timeout": <seconds or null>}`` asks a worker of that kind for a
  session: a fresh instance of its program, or (mode "attach") the instance
  already running there. The platform answers 201 with ``{"id": <session id>}``
  once the worker holds the instance.
- ``POST external/sessions/<id>/calls/`` with ``{"path": [names...], "args":
  [...]}`` makes one call of the program's API and answers 200 with
  ``{"result": ...}``.
- ``DELETE external/sessions/<id>/`` ends the session (an attached instance keeps
  running). 404 means the session had already ended.

The platform bounds the opening and each call by ``timeout`` seconds (none when
null); the client waits that long plus a margin for the answer. A refused
request answers with ``{"error": <kind>, "message": <text>, "reason": <text>}``:
"session_lost" raises ``WorkerSessionError``, "attach_failed"
``WorkerSessionAttachError`` (with ``reason``), "timeout" ``TimeoutError`` and
any other kind ``ExecutionError``. No request is ever sent again; once a session
has ended or was lost, every call raises ``WorkerSessionError`` without a request.
"""

from __future__ import annotations

from collections.abc import Sequence
from typing import TYPE_CHECKING, Any, NoReturn

if TYPE_CHECKING:
    import requests

from ..core import _Context
from ..errors import ExecutionError, WorkerSessionAttachError, WorkerSessionError
from .._vendor.requests.exceptions import RequestException, Timeout
from .external_program import _REQUEST_TIMEOUT, _path_segment, _platform_endpoint

# Seconds the client waits beyond the session's own time-out, so that the
# platform's answer for a timed-out call arrives before the client gives up.
_ANSWER_MARGIN = 10

_NOT_OPEN, _OPEN, _ENDED = "not open", "open", "ended"


class _WorkerSession:
    """One session with a program on a worker of kind ``worker_kind``."""

    def __init__(self, *, worker_kind: str, timeout: float | None = 60, mode: str | None = None) -> None:
        if mode not in (None, "attach"):
            raise ValueError(f"Unknown session mode {mode!r}")
        self.worker_kind = worker_kind
        self.timeout = timeout
        self.mode = mode
        self._state = _NOT_OPEN
        self._url: str | None = None
        self._headers: dict[str, str] | None = None

    def _answer_timeout(self) -> tuple[float, float | None]:
        read = None if self.timeout is None else self.timeout + _ANSWER_MARGIN
        return (_REQUEST_TIMEOUT, read)

    def open(self) -> None:
        """Start (or attach to) the program on a worker."""
        if self._state != _NOT_OPEN:
            raise WorkerSessionError("A worker session can be opened only once; start a new session")
        host, headers = _platform_endpoint()
        body = {"worker_kind": self.worker_kind, "mode": self.mode, "timeout": self.timeout}
        try:
            response = _Context.session.post(
                host + "external/sessions/", headers=headers, json=body, timeout=self._answer_timeout()
            )
        except Timeout as error:
            if self.mode == "attach":
                raise TimeoutError(f"Attaching took longer than {self.timeout} seconds") from error
            raise ExecutionError(
                f"Starting the program on the worker took longer than {self.timeout} seconds"
            ) from error
        except RequestException as error:
            raise ExecutionError(f"The platform could not be reached: {type(error).__name__}") from error
        if response.status_code not in (200, 201):
            _raise_refusal(response)
        self._url = host + "external/sessions/" + _path_segment(response.json()["id"]) + "/"
        self._headers = headers
        self._state = _OPEN

    def call(self, path: Sequence[str], args: Sequence[Any]) -> Any:
        """Call the program's API member ``path`` (a sequence of names) with ``args``."""
        if self._state != _OPEN:
            raise WorkerSessionError(
                "The worker session has ended; start a new session"
                if self._state == _ENDED
                else "The worker session is not open; use the connection in a `with` block"
            )
        body = {"path": list(path), "args": list(args)}
        try:
            response = _Context.session.post(
                self._url + "calls/",  # type: ignore[operator]  # an open session has its URL
                headers=self._headers,
                json=body,
                timeout=self._answer_timeout(),
            )
        except Timeout as error:
            raise TimeoutError(f"The call took longer than {self.timeout} seconds") from error
        except RequestException as error:
            raise ExecutionError(f"The platform could not be reached: {type(error).__name__}") from error
        if response.status_code != 200:
            try:
                _raise_refusal(response)
            except WorkerSessionError:
                self._state = _ENDED
                raise
        return response.json()["result"]

    def close(self) -> None:
        """End the session; nothing happens when it is not open."""
        if self._state != _OPEN:
            self._state = _ENDED
            return
        self._state = _ENDED
        try:
            response = _Context.session_with_retries.delete(
                self._url,  # type: ignore[arg-type]  # an open session has its URL
                headers=self._headers,
                timeout=_REQUEST_TIMEOUT,
            )
        except RequestException as error:
            raise ExecutionError(f"The platform could not be reached: {type(error).__name__}") from error
        if response.status_code not in (200, 202, 204, 404):
            _raise_refusal(response)


def _raise_refusal(response: requests.Response) -> NoReturn:
    try:
        refusal = response.json()
    except ValueError:
        refusal = None
    if not isinstance(refusal, dict):
        refusal = {}
    message = str(refusal.get("message") or f"The worker session request failed (HTTP {response.status_code})")
    kind = refusal.get("error")
    if kind == "session_lost":
        raise WorkerSessionError(message)
    if kind == "attach_failed":
        raise WorkerSessionAttachError(message, reason=refusal.get("reason"))
    if kind == "timeout":
        raise TimeoutError(message)
    raise ExecutionError(message)
