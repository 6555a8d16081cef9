"""Loopback stand-in for the platform's REST API, for end-to-end tests.

``FakePlatform`` runs a small HTTP/1.1 server on 127.0.0.1 (ephemeral port)
in a daemon thread.  Tests script its answers per method and path, point the
client at ``api_url`` and afterwards inspect every request it received::

    with FakePlatform() as platform:
        platform.route("GET", "users/current/", json={"id": "u1"})
        ...  # exercise the client against platform.api_url
        assert platform.requests[0].path == "users/current/"

Paths given to ``route`` are relative to ``api_url`` ("users/current/");
``route_absolute`` (or ``absolute=True``) takes a full path ("/upload/part1")
so the same server can stand in for upload and download URLs.  Paths are
matched exactly as they appear on the wire, without the query string.
"""

from __future__ import annotations

import json as _json
import socket
import sys
import threading
from collections.abc import Callable, Iterable, Iterator, Mapping
from dataclasses import dataclass
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Any
from urllib.parse import parse_qsl, urlsplit

__all__ = ["Answer", "FakePlatform", "Headers", "RecordedRequest"]

API_PREFIX = "/api/"

_ANSWER_KEYS = frozenset({"status", "json", "body", "headers", "delay"})


class Headers(Mapping[str, str]):
    """Request headers: case-insensitive lookup, original names on iteration.

    A header that was sent several times maps to its values joined with
    ", "; ``get_all`` returns them separately.
    """

    def __init__(self, items: Iterable[tuple[str, str]] = ()) -> None:
        self._items: list[tuple[str, str]] = [(str(k), str(v)) for k, v in items]
        self._names: dict[str, str] = {}
        for name, _ in self._items:
            self._names.setdefault(name.lower(), name)

    def get_all(self, name: str) -> list[str]:
        key = name.lower()
        return [v for k, v in self._items if k.lower() == key]

    def __getitem__(self, name: str) -> str:
        values = self.get_all(name)
        if not values:
            raise KeyError(name)
        return ", ".join(values)

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and name.lower() in self._names

    def __iter__(self) -> Iterator[str]:
        return iter(self._names.values())

    def __len__(self) -> int:
        return len(self._names)

    def __repr__(self) -> str:
        return f"Headers({self._items!r})"


@dataclass(frozen=True)
class RecordedRequest:
    """One request as the fake platform received it."""

    method: str
    #: Relative to "api/" for API calls ("users/current/"), otherwise the
    #: absolute path with its leading slash ("/upload/part1").
    path: str
    #: Query pairs in the order sent; repeated keys and blank values kept.
    query: list[tuple[str, str]]
    headers: Headers
    body: bytes
    #: The request target exactly as sent (path and query string).
    target: str = ""

    def json(self) -> Any:
        return _json.loads(self.body.decode("utf-8"))


@dataclass(frozen=True)
class Answer:
    """A scripted response.

    ``json`` (any JSON-encodable value except None) is sent as
    application/json; ``body`` is sent as is (str as UTF-8 text/plain, bytes
    as application/octet-stream).  ``headers`` are added to the response and
    override the defaults.  ``delay`` holds the answer back that many seconds.
    """

    status: int = 200
    json: Any = None
    body: bytes | str | None = None
    headers: Mapping[str, str] | None = None
    delay: float = 0.0

    def __post_init__(self) -> None:
        if self.json is not None and self.body is not None:
            raise ValueError("an answer takes either json= or body=, not both")
        if not 100 <= int(self.status) <= 599:
            raise ValueError(f"bad HTTP status {self.status!r}")
        if self.delay < 0:
            raise ValueError("delay must not be negative")

    @classmethod
    def coerce(cls, answer: Answer | Mapping[str, Any]) -> Answer:
        if isinstance(answer, Answer):
            return answer
        unknown = set(answer) - _ANSWER_KEYS
        if unknown:
            raise ValueError(f"unknown answer keys: {sorted(unknown)}")
        return cls(**answer)

    def encode(self) -> tuple[bytes, list[tuple[str, str]]]:
        """Body bytes and response headers (Content-Length included)."""
        if self.json is not None:
            payload = _json.dumps(self.json).encode("utf-8")
            content_type = "application/json"
        elif isinstance(self.body, str):
            payload = self.body.encode("utf-8")
            content_type = "text/plain; charset=utf-8"
        elif self.body is not None:
            payload = bytes(self.body)
            content_type = "application/octet-stream"
        else:
            payload = b""
            content_type = None
        extra = dict(self.headers or {})
        given = {k.lower() for k in extra}
        headers: list[tuple[str, str]] = []
        if content_type and "content-type" not in given:
            headers.append(("Content-Type", content_type))
        if "content-length" not in given:
            headers.append(("Content-Length", str(len(payload))))
        headers.extend((str(k), str(v)) for k, v in extra.items())
        return payload, headers


NO_ROUTE = Answer(status=404, json={"detail": "no route"})


class _Route:
    """Answers for one method+path; the last one repeats."""

    def __init__(self, answers: list[Answer]) -> None:
        if not answers:
            raise ValueError("a route needs at least one answer")
        self._answers = answers
        self._next = 0

    def take(self) -> Answer:
        # Called with the platform lock held.
        answer = self._answers[self._next]
        if self._next < len(self._answers) - 1:
            self._next += 1
        return answer


class _HandlerRoute:
    """Answers for one method+path made by a callable from the recorded request."""

    def __init__(self, handler: Callable[[RecordedRequest], Answer | Mapping[str, Any]]) -> None:
        self.handler = handler


class _Server(ThreadingHTTPServer):
    """Threading server that can drop its open connections on shutdown.

    Keep-alive connections would otherwise hold their handler threads in a
    blocking read forever, and a plain ``server_close`` would wait for them.
    """

    daemon_threads = True
    block_on_close = False
    # Bursts of parallel clients must not overflow the listen backlog (the
    # default of 5 makes the kernel drop SYNs, costing a 1 s retransmit).
    request_queue_size = 128
    platform: FakePlatform

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        self._conn_lock = threading.Lock()
        self._connections: set[socket.socket] = set()
        self._workers: set[threading.Thread] = set()
        super().__init__(*args, **kwargs)

    def process_request(self, request: Any, client_address: Any) -> None:
        with self._conn_lock:
            self._connections.add(request)
        super().process_request(request, client_address)

    def process_request_thread(self, request: Any, client_address: Any) -> None:
        me = threading.current_thread()
        with self._conn_lock:
            self._workers.add(me)
        try:
            super().process_request_thread(request, client_address)
        finally:
            with self._conn_lock:
                self._workers.discard(me)

    def shutdown_request(self, request: Any) -> None:
        with self._conn_lock:
            self._connections.discard(request)
        super().shutdown_request(request)

    def handle_error(self, request: Any, client_address: Any) -> None:
        # Clients that give up (timeouts, closed sessions) are routine here;
        # anything else is still reported on stderr.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)

    def drop_connections(self, timeout: float) -> None:
        with self._conn_lock:
            conns = list(self._connections)
            workers = list(self._workers)
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for worker in workers:
            worker.join(timeout)


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakePlatform/1.0"
    sys_version = ""
    # Idle keep-alive connections are closed after this many seconds.
    timeout = 30
    # Send status, headers and body as one write: split small writes meet
    # Nagle plus delayed ACK and cost ~40 ms per request on keep-alive.
    wbufsize = -1
    disable_nagle_algorithm = True
    server: _Server

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002
        pass

    def _read_body(self) -> bytes:
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size_line = self.rfile.readline(65537)
                size = int(size_line.split(b";", 1)[0].strip() or b"0", 16)
                if size == 0:
                    # Skip trailers up to the blank line.
                    while self.rfile.readline(65537) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline(65537)
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _handle(self) -> None:
        platform = self.server.platform
        split = urlsplit(self.path)
        full_path = split.path
        body = self._read_body()
        recorded = RecordedRequest(
            method=self.command,
            path=full_path[len(API_PREFIX):] if full_path.startswith(API_PREFIX) else full_path,
            query=parse_qsl(split.query, keep_blank_values=True),
            headers=Headers(self.headers.items()),
            body=body,
            target=self.path,
        )
        answer = platform._dispatch(self.command, full_path, recorded)
        if answer.delay and platform._stopping.wait(answer.delay):
            # Shutting down: give up on the answer.
            self.close_connection = True
            return
        payload, headers = answer.encode()
        self.send_response(answer.status)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and payload:
            self.wfile.write(payload)
        self.wfile.flush()

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = _handle


class FakePlatform:
    """Scriptable loopback HTTP server imitating the platform's REST API."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._routes: dict[tuple[str, str], _Route | _HandlerRoute] = {}
        self._requests: list[RecordedRequest] = []
        self._stopping = threading.Event()
        self._server: _Server | None = None
        self._thread: threading.Thread | None = None

    # -- lifecycle ---------------------------------------------------------

    def start(self) -> FakePlatform:
        if self._server is not None or self._stopping.is_set():
            raise RuntimeError("FakePlatform can be started only once")
        server = _Server(("127.0.0.1", 0), _Handler)
        server.platform = self
        self._server = server
        self._thread = threading.Thread(
            target=server.serve_forever,
            kwargs={"poll_interval": 0.01},
            name=f"FakePlatform:{server.server_address[1]}",
            daemon=True,
        )
        self._thread.start()
        return self

    def stop(self, timeout: float = 5.0) -> None:
        """Stop serving, drop open connections and wait for the threads."""
        server, self._server = self._server, None
        self._stopping.set()
        if server is None:
            return
        server.shutdown()
        server.drop_connections(timeout)
        server.server_close()
        if self._thread is not None:
            self._thread.join(timeout)

    def __enter__(self) -> FakePlatform:
        return self.start()

    def __exit__(self, *exc: object) -> None:
        self.stop()

    @property
    def port(self) -> int:
        if self._server is None:
            raise RuntimeError("FakePlatform is not running")
        return self._server.server_address[1]

    @property
    def base_url(self) -> str:
        return f"http://127.0.0.1:{self.port}/"

    @property
    def api_url(self) -> str:
        return self.base_url + API_PREFIX.lstrip("/")

    # -- scripting ---------------------------------------------------------

    def route(
        self,
        method: str,
        path: str,
        status: int = 200,
        json: Any = None,
        body: bytes | str | None = None,
        headers: Mapping[str, str] | None = None,
        *,
        delay: float = 0.0,
        absolute: bool = False,
    ) -> None:
        """Answer ``method path`` with one fixed response (replacing any earlier)."""
        answer = Answer(status=status, json=json, body=body, headers=headers, delay=delay)
        self._install(method, path, [answer], absolute)

    def route_absolute(
        self,
        method: str,
        path: str,
        status: int = 200,
        json: Any = None,
        body: bytes | str | None = None,
        headers: Mapping[str, str] | None = None,
        *,
        delay: float = 0.0,
    ) -> None:
        """Like ``route`` with a full server path such as "/upload/part1"."""
        self.route(method, path, status, json, body, headers, delay=delay, absolute=True)

    def route_sequence(
        self,
        method: str,
        path: str,
        answers: Iterable[Answer | Mapping[str, Any]],
        *,
        absolute: bool = False,
    ) -> None:
        """Answer successive requests with ``answers`` in turn; the last repeats.

        Each answer is an ``Answer`` or a dict with any of the keys status,
        json, body, headers and delay.
        """
        self._install(method, path, [Answer.coerce(a) for a in answers], absolute)

    def route_handler(
        self,
        method: str,
        path: str,
        handler: Callable[[RecordedRequest], Answer | Mapping[str, Any]],
        *,
        absolute: bool = False,
    ) -> None:
        """Answer ``method path`` with what ``handler(request)`` returns.

        The handler runs on the server's thread for that request, outside the
        platform's lock, so it may script routes or send requests to this
        platform itself. It returns an ``Answer`` or a dict as ``route_sequence``
        takes them.
        """
        self._install(method, path, _HandlerRoute(handler), absolute)

    def _install(
        self, method: str, path: str, answers: list[Answer] | _HandlerRoute, absolute: bool
    ) -> None:
        if "?" in path or "#" in path:
            raise ValueError(f"route paths carry no query string or fragment: {path!r}")
        if absolute:
            if not path.startswith("/"):
                raise ValueError(f"absolute route paths start with '/': {path!r}")
            full = path
        else:
            if path.startswith("/"):
                raise ValueError(
                    f"route paths are relative to api_url; use absolute=True for {path!r}"
                )
            full = API_PREFIX + path
        route = answers if isinstance(answers, _HandlerRoute) else _Route(answers)
        with self._lock:
            self._routes[(method.upper(), full)] = route

    def _dispatch(self, method: str, full_path: str, recorded: RecordedRequest) -> Answer:
        with self._lock:
            self._requests.append(recorded)
            route = self._routes.get((method.upper(), full_path))
            if not isinstance(route, _HandlerRoute):
                return route.take() if route is not None else NO_ROUTE
        return Answer.coerce(route.handler(recorded))

    # -- inspection --------------------------------------------------------

    @property
    def requests(self) -> list[RecordedRequest]:
        """Every request received so far, oldest first (a copy)."""
        with self._lock:
            return list(self._requests)

    def clear(self) -> None:
        """Forget recorded requests; routes stay as they are."""
        with self._lock:
            self._requests.clear()
