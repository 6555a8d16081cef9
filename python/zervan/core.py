"""Runtime context and small helpers used by zervan's native modules."""

from __future__ import annotations

import collections
import collections.abc
import io
import itertools
import locale
import math
import os
import secrets
import threading
import time
import urllib.parse
from collections.abc import Callable, Iterator, Mapping
from typing import IO, Any, BinaryIO, TextIO

import requests
from requests.adapters import HTTPAdapter
from urllib3.util.retry import Retry

from zervan import __version__
from zervan.errors import InternalError

# Only methods that carry no body and are idempotent are ever sent again.
_RETRY_METHODS = frozenset({"GET", "HEAD", "OPTIONS", "DELETE"})
_RETRY_STATUSES = frozenset({502, 503, 504})

# Seconds allowed for connecting and for each read while downloading a File.
_FILE_DOWNLOAD_TIMEOUT = (10, 60)


def _make_session(retry: Retry) -> requests.Session:
    session = requests.Session()
    session.verify = True
    session.mount("https://", HTTPAdapter(max_retries=retry))
    session.mount("http://", HTTPAdapter(max_retries=retry))
    return session


def _make_retry() -> Retry:
    # Connect and "other" errors are not retried because urllib3 would retry
    # them for every method, POST included. Retry-After is ignored so that a
    # server cannot stall a caller for longer than the small backoff.
    return Retry(
        total=3,
        connect=0,
        read=3,
        status=3,
        other=0,
        allowed_methods=_RETRY_METHODS,
        status_forcelist=_RETRY_STATUSES,
        backoff_factor=0.1,
        backoff_max=1.0,
        respect_retry_after_header=False,
        raise_on_status=False,
    )


class _Context:
    """Process-wide state, read through class attributes."""

    workspace_id: int | None = None
    entity_id: int | None = None
    job_token: str | None = None
    # Sends each request exactly once.
    session: requests.Session = _make_session(Retry(total=0, read=False))
    # Retries bodiless idempotent requests on read errors and 502/503/504.
    session_with_retries: requests.Session = _make_session(_make_retry())
    api_local_cache: collections.OrderedDict[str, Any] = collections.OrderedDict()


def _get_requests_user_agent_header() -> dict[str, str]:
    return {"User-Agent": f"zervan/{__version__}"}


def _get_requests_headers(token: str) -> dict[str, str]:
    if not isinstance(token, str):
        raise TypeError(f"token must be a str, not {type(token).__name__}")
    # The HTTP layer would refuse such a header with an error that quotes it, token and all.
    if any(ord(ch) < 0x20 or ord(ch) == 0x7F for ch in token):
        raise ValueError("The access token holds a control character and cannot be sent")
    headers = _get_requests_user_agent_header()
    headers["Authorization"] = "Bearer " + token
    return headers


def _url_slash(text: str) -> str:
    """Return ``text`` ending in exactly one added "/" if it had none ("" gives "/")."""
    if not isinstance(text, str):
        raise TypeError(f"expected a str, not {type(text).__name__}")
    return text if text.endswith("/") else text + "/"


def _quote_disposition_value(text: str) -> str:
    # Same escaping as browsers use for form-data names and filenames.
    return text.replace('"', "%22").replace("\r", "%0D").replace("\n", "%0A")


def _stream_filename(stream: IO[bytes]) -> str:
    name = getattr(stream, "name", None)
    if isinstance(name, (str, bytes)):
        name = os.path.basename(os.fsdecode(name))
        if name:
            return name
    return "file"


def _check_binary_stream(stream: IO[bytes]) -> None:
    """Raise unless ``stream`` is an open binary file-like object that can be read.

    Nothing is read, so the stream is left where it was.
    """
    if isinstance(stream, io.TextIOBase) or not callable(getattr(stream, "read", None)):
        raise TypeError("stream must be a binary file-like object")
    readable = getattr(stream, "readable", None)
    # A closed io stream raises ValueError here, as reading it would.
    if callable(readable) and not readable():
        raise io.UnsupportedOperation("stream is not readable")


class _MultipartEncoder:
    """A multipart/form-data request body of text fields plus one file part.

    The file part is named "file" and its content is read from the binary
    ``stream`` as the body is sent; pass the encoder as ``data=`` together
    with a ``Content-Type`` header set to ``content_type``. ``len()`` is the
    full body length, so requests sends a Content-Length header.
    """

    def __init__(self, fields: Mapping[str, str], stream: IO[bytes]) -> None:
        _check_binary_stream(stream)
        if not isinstance(fields, collections.abc.Mapping):
            raise TypeError(f"fields must be a mapping, not {type(fields).__name__}")
        self._boundary = "zervan-" + secrets.token_hex(16)
        self.content_type = f"multipart/form-data; boundary={self._boundary}"

        head = bytearray()
        for name, value in fields.items():
            if not isinstance(name, str) or not isinstance(value, str):
                raise TypeError(
                    "form field names and values must be str, got "
                    f"{type(name).__name__} -> {type(value).__name__}"
                )
            head += self._part_header(f'name="{_quote_disposition_value(name)}"')
            head += value.encode("utf-8") + b"\r\n"
        filename = _quote_disposition_value(_stream_filename(stream))
        head += self._part_header(
            f'name="file"; filename="{filename}"', "Content-Type: application/octet-stream\r\n"
        )
        tail = f"\r\n--{self._boundary}--\r\n".encode("ascii")

        self._stream, self._stream_left = self._measure(stream)
        self._len = len(head) + self._stream_left + len(tail)
        self._head = io.BytesIO(bytes(head))
        self._tail = io.BytesIO(tail)

    def _part_header(self, disposition: str, extra: str = "") -> bytes:
        return (
            f"--{self._boundary}\r\nContent-Disposition: form-data; {disposition}\r\n{extra}\r\n"
        ).encode("utf-8")

    @staticmethod
    def _measure(stream: IO[bytes]) -> tuple[IO[bytes], int]:
        """Return a stream and the number of bytes it has left from here."""
        try:
            if stream.seekable():
                start = stream.tell()
                end = stream.seek(0, io.SEEK_END)
                stream.seek(start)
                return stream, max(0, end - start)
        except (AttributeError, OSError):
            pass
        data = stream.read()
        if not isinstance(data, bytes):
            raise TypeError("stream must be a binary file-like object")
        return io.BytesIO(data), len(data)

    def __len__(self) -> int:
        return self._len

    def _read_stream(self, size: int) -> bytes:
        want = self._stream_left if size < 0 else min(size, self._stream_left)
        chunks: list[bytes] = []
        while want > 0:
            chunk = self._stream.read(want)
            if not isinstance(chunk, (bytes, bytearray)):
                raise TypeError("stream must be a binary file-like object")
            if not chunk:
                # The length was already promised to the server.
                raise OSError("file stream ended before its measured size was sent")
            chunks.append(bytes(chunk))
            want -= len(chunk)
            self._stream_left -= len(chunk)
        return b"".join(chunks)

    def read(self, size: int | None = -1) -> bytes:
        if size is None:
            size = -1
        out = bytearray(self._head.read(size))
        if size < 0 or len(out) < size:
            out += self._read_stream(size - len(out) if size >= 0 else -1)
        if size < 0 or len(out) < size:
            out += self._tail.read(size - len(out) if size >= 0 else -1)
        return bytes(out)


def _url_for_display(url: str) -> str:
    # Credentials may sit in the userinfo or in query parameters (signed
    # links); neither is shown.
    parts = urllib.parse.urlsplit(url)
    netloc = parts.netloc.rpartition("@")[2]
    return urllib.parse.urlunsplit((parts.scheme, netloc, parts.path, "", ""))


class File:
    """File content, given directly or fetched lazily from an http(s) URL."""

    __slots__ = ("_url", "_headers", "_data", "_lock")
    _url: str | None
    _headers: Mapping[str, str] | None
    _data: bytes | None
    _lock: threading.Lock

    def __init__(self) -> None:
        raise TypeError("use File.from_url() or File.from_data() to make a File")

    @classmethod
    def _make(cls, url: str | None, headers: Mapping[str, str] | None, data: bytes | None) -> File:
        self = object.__new__(cls)
        self._url = url
        self._headers = headers
        self._data = data
        self._lock = threading.Lock()
        return self

    @classmethod
    def from_url(cls, url: str, headers: Mapping[str, str] | None = None) -> File:
        """Refer to the content at ``url``; it is downloaded on first read."""
        if not isinstance(url, str):
            raise TypeError(f"url must be a str, not {type(url).__name__}")
        parts = urllib.parse.urlsplit(url)
        if parts.scheme not in ("http", "https"):
            raise ValueError("File.from_url accepts only http and https URLs")
        if not parts.hostname:
            raise ValueError("File.from_url needs a URL with a host")
        parts.port  # raises ValueError for a malformed port
        if headers is not None and not isinstance(headers, collections.abc.Mapping):
            raise TypeError(f"headers must be a mapping, not {type(headers).__name__}")
        return cls._make(url, headers, None)

    @classmethod
    def from_data(cls, data: str | bytes | bytearray | memoryview) -> File:
        """Hold ``data`` (str, stored as UTF-8, or bytes)."""
        if isinstance(data, str):
            return cls._make(None, None, data.encode("utf-8"))
        if isinstance(data, (bytes, bytearray, memoryview)):
            return cls._make(None, None, bytes(data))
        raise TypeError(f"File data must be str or bytes, not {type(data).__name__}")

    def getvalue_binary(self) -> bytes:
        """Return the whole content as bytes, downloading it if not done yet."""
        with self._lock:
            if self._data is None:
                response = _Context.session_with_retries.get(
                    self._url,  # type: ignore[arg-type]  # a File without data has a URL
                    headers=self._headers,
                    timeout=_FILE_DOWNLOAD_TIMEOUT,
                )
                response.raise_for_status()
                self._data = response.content
                self._headers = None  # not needed any more
            return self._data

    def open_binary(self) -> BinaryIO:
        return io.BytesIO(self.getvalue_binary())

    def open(self, encoding: str | None = None) -> TextIO:
        """Return a text file object; ``None`` picks the default encoding as open() does."""
        if encoding is None:
            encoding = locale.getpreferredencoding(False)
        return io.TextIOWrapper(self.open_binary(), encoding=encoding)

    def __repr__(self) -> str:
        if self._url is not None:
            return f"File(url={_url_for_display(self._url)!r})"
        return f"File(data=<{len(self._data)} bytes>)"  # type: ignore[arg-type]  # no URL: data


class Color:
    """An RGB colour with components 0..255, compared by value."""

    __slots__ = ("_rgb",)
    _rgb: tuple[int, int, int]

    def __init__(self, r: int, g: int, b: int) -> None:
        for name, value in (("r", r), ("g", g), ("b", b)):
            if not isinstance(value, int) or isinstance(value, bool):
                raise TypeError(f"Color.{name} must be an int, not {type(value).__name__}")
            if not 0 <= value <= 255:
                raise ValueError(f"Color.{name} must be in 0..255, got {value}")
        self._rgb = (r, g, b)

    @property
    def r(self) -> int:
        return self._rgb[0]

    @property
    def g(self) -> int:
        return self._rgb[1]

    @property
    def b(self) -> int:
        return self._rgb[2]

    @classmethod
    def from_hex(cls, text: str) -> Color:
        """Parse "1A2B3C" or the shorthand "abc" (no "#", any letter case)."""
        if not isinstance(text, str):
            raise TypeError(f"hex colour must be a str, not {type(text).__name__}")
        digits = "0123456789abcdefABCDEF"
        if len(text) not in (3, 6) or any(c not in digits for c in text):
            raise ValueError(
                f"invalid hex colour {text!r}: expected 6 or 3 hex digits without '#', "
                "e.g. '1A2B3C' or 'abc'"
            )
        if len(text) == 3:
            text = "".join(c * 2 for c in text)
        return cls(int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Color):
            return NotImplemented
        return self._rgb == other._rgb

    def __hash__(self) -> int:
        return hash(self._rgb)

    def __repr__(self) -> str:
        return f"Color(r={self.r}, g={self.g}, b={self.b})"

    __str__ = __repr__


class _Result:
    """Base of computation result types; the plain result is the value itself."""

    @classmethod
    def _deserialize(cls, value: Any, *, api: Any = None, workspace_id: int | None = None) -> Any:
        return value


def _get_view_result_types() -> dict[str, type[_Result]]:
    return {"data": _Result, "web": _Result}


def _get_button_result_types() -> dict[str, type[_Result]]:
    return {"download": _Result, "web": _Result}


def _get_wait_times_for_stepwise_polling(minimum_interval: float = 1.0) -> Iterator[float]:
    """Endless waits (seconds) between polls: doubling every 5 polls up to a cap.

    With the default of 1 s: 1 s five times, 2 s five times, 4 s five times,
    then 5 s for ever. The cap is 5 x minimum_interval or 5 s, whichever is
    larger.
    """
    if isinstance(minimum_interval, bool) or not isinstance(minimum_interval, (int, float)):
        raise TypeError(
            f"minimum_interval must be a number, not {type(minimum_interval).__name__}"
        )
    if not (math.isfinite(minimum_interval) and minimum_interval > 0):
        raise ValueError(f"minimum_interval must be a positive number, got {minimum_interval}")
    return _stepwise_waits(float(minimum_interval))


def _stepwise_waits(minimum: float) -> Iterator[float]:
    cap = max(5 * minimum, 5.0)
    wait = minimum
    while wait < cap:
        yield from itertools.repeat(wait, 5)
        wait *= 2
    yield from itertools.repeat(cap)


# --- the platform's add-on service ---------------------------------------------

# Where the add-on service lives, relative to the platform's API host.
_ADDON_PREFIX = "addons/"
# Seconds allowed for each request of an add-on job (never beyond its deadline).
_ADDON_REQUEST_TIMEOUT = 10
# Seconds between the first looks at a job that has not finished.
_ADDON_POLL_INTERVAL = 0.5


def _platform_api_host() -> str:
    # The same variables, in the same order, as the platform client reads.
    for name in ("ZERVAN_API_ENDPOINT", "API_HOST"):
        if name in os.environ:
            return _url_slash(os.environ[name])
    raise EnvironmentError("Environment is not set")


def _addon_job_record(response: requests.Response, expected_status: int, what: str) -> dict[str, Any]:
    if response.status_code != expected_status:
        raise InternalError(f"{what} was answered with HTTP status {response.status_code}")
    try:
        record = response.json()
    except ValueError as exc:
        raise InternalError(f"{what} was answered with a body that is not JSON") from exc
    if not isinstance(record, dict) or "status" not in record:
        raise InternalError(f"{what} was answered with something other than a job record")
    return record


def _addon_job_segment(job_id: object) -> str:
    # The id comes from the server: it goes into the URL as one quoted segment.
    if isinstance(job_id, bool) or not isinstance(job_id, (str, int)) or str(job_id) in ("", ".", ".."):
        raise InternalError("The add-on job submission was answered without a usable job id")
    return urllib.parse.quote(str(job_id), safe="")


def _addon_job_failure(
    record: Mapping[str, Any], error_mapping: Mapping[str, Callable[[str], BaseException]] | None
) -> BaseException:
    error = record.get("error")
    error = error if isinstance(error, dict) else {}
    name, message = error.get("type"), error.get("message")
    message = message if isinstance(message, str) else ""
    # The server only names the error; the class always comes from the caller's mapping.
    if isinstance(name, str) and error_mapping and name in error_mapping:
        return error_mapping[name](message)
    return InternalError(f"The add-on job failed ({name}: {message})")


def _post_on_addon_endpoint(
    path: str,
    body: dict[str, Any],
    timeout: float = 60,
    error_mapping: Mapping[str, Callable[[str], BaseException]] | None = None,
) -> dict[str, Any]:
    """Run one job on the platform's add-on service and wait until it has finished.

    The service lives at the platform's API host (``ZERVAN_API_ENDPOINT``, else
    ``API_HOST``) followed by "addons/". Every request carries the running app's
    job token (``_Context.job_token``) as a bearer token, and every answer is a
    job record: a JSON object ``{"id": <job id>, "status": <status>, ...}``.

    1. Submit: POST ``body`` as JSON to ``<API host>addons/<path>``, answered
       with 201 and the new job's record.
    2. Poll: while the status is "queued" or "running", wait and GET
       ``<API host>addons/<path><job id>/`` (the id as one quoted path
       segment), answered with 200 and the job's record.
    3. Result: status "success" ends the job and its record is returned. Status
       "failed" comes with ``"error": {"type": <name>, "message": <text>}``:
       when ``error_mapping`` maps that name to an exception class, that class
       is raised with the message.

    ``timeout`` (seconds) bounds the whole job, from the submit to the last
    poll: a job that has not finished by then raises TimeoutError. Any other
    failure (an unexpected HTTP status, an answer that is not a job record, an
    unknown status, a failed job whose error is not in ``error_mapping``) raises
    ``InternalError``; connection errors of the session pass unchanged.
    """
    token = _Context.job_token
    if token is None:
        raise EnvironmentError("Token is not set")
    url = _platform_api_host() + _ADDON_PREFIX + path
    headers = _get_requests_headers(token)
    deadline = time.monotonic() + timeout

    def time_left() -> float:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"The add-on job did not finish within {timeout} seconds")
        return left

    def send(method: Callable[..., requests.Response], target: str, **kwargs: Any) -> requests.Response:
        try:
            return method(
                target, headers=headers, timeout=min(_ADDON_REQUEST_TIMEOUT, time_left()), **kwargs
            )
        except requests.exceptions.Timeout as exc:
            raise TimeoutError(f"The add-on job did not finish within {timeout} seconds") from exc

    record = _addon_job_record(send(_Context.session.post, url, json=body), 201, "The add-on job submission")
    if record["status"] in ("queued", "running"):
        job_url = url + _addon_job_segment(record.get("id")) + "/"
        waits = _get_wait_times_for_stepwise_polling(_ADDON_POLL_INTERVAL)
        while record["status"] in ("queued", "running"):
            time.sleep(min(next(waits), time_left()))
            record = _addon_job_record(
                send(_Context.session_with_retries.get, job_url), 200, "The add-on job status request"
            )
    if record["status"] == "success":
        return record
    if record["status"] == "failed":
        raise _addon_job_failure(record, error_mapping)
    raise InternalError(f"The add-on job has an unknown status: {record['status']!r}")
