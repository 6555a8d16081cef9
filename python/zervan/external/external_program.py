"""Analysis programs run as jobs on workers outside the platform.

Job protocol: JSON over the platform's REST API, under the API host (the
environment variable ``ZERVAN_API_ENDPOINT``, else ``API_HOST``) with the
running job's token (``_Context.job_token``) in the request headers.

1. ``POST external/jobs/`` with ``{"program": <kind>, "version": <int>,
   "content": {...}}``, where ``content`` holds the fields of the program's
   ``_JobContent``. The platform queues the job for a worker of that kind and
   answers 201 (or 200) with ``{"id": <job id>}``. This request is sent once.
2. ``GET external/jobs/<job id>/``, repeated with the package's stepwise
   waits between polls, answers ``{"status": <status>, ...}``: "queued" or
   "running" while the job runs; "success" with ``"result"``, the job's
   result content (a dict); any other status ("failed", "cancelled", ...) ends
   the job without result, with ``"error_message"``, the worker's message.

A result content carries the job's output files under ``"files"``: a mapping
from a file's key (the extension, such as ".shd", for the D-Series programs; the
file name for scripts) to the file's content in standard Base64.
"""

from __future__ import annotations

import base64
import binascii
import io
import math
import time
import urllib.parse
from collections.abc import Callable, Mapping
from typing import TYPE_CHECKING, Any

from ..core import (
    _Context,
    _get_requests_headers,
    _get_wait_times_for_stepwise_polling,
    _platform_api_host,
)
from ..errors import ExecutionError
from .._vendor.requests.exceptions import RequestException

if TYPE_CHECKING:
    import requests

    from ..core import File

_REQUEST_TIMEOUT = 10

# A D-Series worker's error message -> (text of the raised error, its class).
_dseries_exception_map: dict[str, tuple[str, type[Exception]]] = {
    "INPUT_FILE_INVALID": ("The input file could not be read by the program.", ExecutionError),
    "NO_LICENSE": ("No license of the program is available on the worker.", ExecutionError),
    "CALCULATION_FAILED": (
        "The calculation did not complete; the '.err' output file tells why.",
        ExecutionError,
    ),
}


def _platform_endpoint() -> tuple[str, dict[str, str]]:
    """The API host and the request headers for the running job's token."""
    # The client's rule: a variable that is set counts, even when it holds an empty text.
    host = _platform_api_host()
    token = _Context.job_token
    if not token:
        raise EnvironmentError("Token is not set")
    return host, _get_requests_headers(token)


def _path_segment(value: object) -> str:
    """``value`` as one percent-encoded URL path segment."""
    text = str(value)
    if text in ("", ".", ".."):
        raise ValueError(f"{text!r} cannot name a resource")
    return urllib.parse.quote(text, safe="")


def _send(method: Callable[..., requests.Response], url: str, **kwargs: Any) -> requests.Response:
    """``method(url, ...)`` with the request time-out; a failed connection is an ExecutionError."""
    try:
        return method(url, timeout=_REQUEST_TIMEOUT, **kwargs)
    except RequestException as error:
        raise ExecutionError(f"The platform could not be reached: {type(error).__name__}") from error


def _check_timeout(timeout: float) -> None:
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"`timeout` must be a number of seconds, not {type(timeout).__name__}")
    if not (math.isfinite(timeout) and timeout > 0):
        raise ValueError(f"`timeout` must be a positive number of seconds, got {timeout}")


def _read_bytes(source: io.BytesIO | File) -> bytes:
    """All bytes of a ``BytesIO`` (whatever its position) or of a ``File``."""
    if isinstance(source, io.BytesIO):
        return source.getvalue()
    return source.getvalue_binary()


def _b64(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


def _get_file_body(result_content: Mapping[str, Any], key: str) -> io.BytesIO | None:
    """The output file under ``key`` as a ``BytesIO``, or None when there is none."""
    encoded = (result_content.get("files") or {}).get(key)
    if encoded is None:
        return None
    try:
        return io.BytesIO(base64.b64decode(encoded, validate=True))
    except (binascii.Error, TypeError) as error:
        raise ExecutionError(f"The worker sent the output file {key!r} in a broken form") from error


def _get_dseries_file_body(result_content: Mapping[str, Any], extension: str) -> io.BytesIO | None:
    """The output file of a D-Series job with ``extension`` (".shd", ".err", ...)."""
    return _get_file_body(result_content, extension)


class _JobContent:
    """The program's own part of a job, sent as the job's ``content``."""

    def __init__(self, **fields: Any) -> None:
        self.fields = fields


class ExternalProgram:
    """An analysis by a program on a worker outside the platform.

    Subclasses give the program kind and version, build the job content in
    ``_generate_job_content`` and may turn a worker's error message into an
    exception in ``_handle_execution_error``.
    """

    def __init__(self, program: str, *, version: int) -> None:
        self._program = program
        self._version = version
        self._result_content: dict[str, Any] | None = None

    def _generate_job_content(self) -> _JobContent:
        raise NotImplementedError

    def _handle_execution_error(self, message: str) -> None:
        """Raise the error that a worker's ``message`` stands for; None when none."""
        return None

    def _get_result_content(self) -> dict[str, Any]:
        if self._result_content is None:
            raise ExecutionError("The analysis has no results: call `execute` first")
        return self._result_content

    def execute(self, timeout: float = 300) -> None:
        """Run the analysis on a worker and wait for it, at most ``timeout`` seconds.

        :raises ExecutionError: the job could not be started, failed or did not
            finish in time (the message tells more).
        """
        _check_timeout(timeout)
        content = self._generate_job_content()
        host, headers = _platform_endpoint()
        job = {"program": self._program, "version": self._version, "content": content.fields}
        response = _send(_Context.session.post, host + "external/jobs/", headers=headers, json=job)
        if response.status_code not in (200, 201):
            raise ExecutionError(
                f"The {self._program} job could not be started (HTTP {response.status_code})"
            )
        job_url = host + "external/jobs/" + _path_segment(response.json()["id"]) + "/"

        deadline = time.monotonic() + timeout
        waits = _get_wait_times_for_stepwise_polling()
        while True:
            response = _send(_Context.session_with_retries.get, job_url, headers=headers)
            if response.status_code != 200:
                raise ExecutionError(
                    f"The state of the {self._program} job could not be read "
                    f"(HTTP {response.status_code})"
                )
            state = response.json()
            status = state.get("status")
            if status == "success":
                self._result_content = state.get("result") or {}
                return
            if status not in ("queued", "running"):
                message = state.get("error_message") or ""
                self._handle_execution_error(message)
                # A failure that the program does not name is still a failure.
                raise ExecutionError(message or f"The {self._program} job ended as {status!r}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise ExecutionError(
                    f"The {self._program} job did not finish within {timeout} seconds"
                )
            time.sleep(min(next(waits), left))
