"""A tiny scripted HTTP server on 127.0.0.1 for the package tests."""

import http.server
import threading
from dataclasses import dataclass

import pytest


@dataclass
class Hit:
    method: str
    path: str
    headers: object  # email.message.Message: case-insensitive .get()
    body: bytes


# A reply is (status, body) or DROP: close the connection without answering.
DROP = "drop"


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        server = self.server
        with server.lock:
            server.hits.append(Hit(self.command, self.path, self.headers, body))
            plan = server.replies.get(self.path, [(404, b"")])
            reply = plan.pop(0) if len(plan) > 1 else plan[0]
        if reply == DROP:
            self.close_connection = True
            return
        status, payload = reply
        self.send_response(status)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_HEAD = do_OPTIONS = do_DELETE = do_POST = do_PUT = do_PATCH = _handle

    def log_message(self, format, *args):
        pass


class LocalServer:
    DROP = DROP

    def __init__(self):
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._httpd.daemon_threads = True
        self._httpd.lock = threading.Lock()
        self._httpd.hits = []
        self._httpd.replies = {}
        self.base = f"http://127.0.0.1:{self._httpd.server_address[1]}"
        self._thread = threading.Thread(
            target=self._httpd.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True
        )
        self._thread.start()

    @property
    def hits(self):
        with self._httpd.lock:
            return list(self._httpd.hits)

    def reply(self, path, *replies):
        """Answer ``path`` with ``replies`` in turn, repeating the last one."""
        with self._httpd.lock:
            self._httpd.replies[path] = list(replies)
        return self.base + path

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join()


@pytest.fixture
def server(monkeypatch):
    # Loopback only: never let a proxy from the environment see these requests.
    for name in ("HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("NO_PROXY", "127.0.0.1")
    monkeypatch.setenv("no_proxy", "127.0.0.1")
    srv = LocalServer()
    yield srv
    srv.close()
