"""A loopback server that misbehaves on purpose, one scripted fault per connection.

``FaultServer(fault)`` accepts on 127.0.0.1 and, for every connection, reads the
request (head and a Content-Length body, as far as it arrives) and then does
``fault``: close after the status line, in the headers or in the body, never
answer, or trickle a whole answer a byte at a time. It counts connections and the
requests that reached it completely, so a test can tell how often a client tried.
"""

from __future__ import annotations

import socket
import threading

ANSWER = b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 13\r\n\r\n{"id": "abc"}'

# What is sent before the connection is closed, per fault.
PARTIAL = {
    "close-before-status": b"",
    "close-after-status": b"HTTP/1.1 200 OK\r\n",
    "close-mid-headers": b"HTTP/1.1 200 OK\r\nContent-Type: appl",
    "close-mid-body": b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{"id": ',
}
FAULTS = (*PARTIAL, "never-answer", "trickle")


def closed_port() -> int:
    """A loopback port nobody listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class FaultServer:
    def __init__(self, fault: str, trickle_delay: float = 0.05) -> None:
        if fault not in FAULTS:
            raise ValueError(f"unknown fault {fault!r}")
        self.fault = fault
        self.trickle_delay = trickle_delay
        self.connections = 0
        self.complete_requests = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._listener = socket.create_server(("127.0.0.1", 0), backlog=64)
        self._listener.settimeout(0.05)
        self._threads: list[threading.Thread] = []

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self._listener.getsockname()[1]}/"

    def __enter__(self) -> FaultServer:
        accept = threading.Thread(target=self._accept, daemon=True)
        accept.start()
        self._threads.append(accept)
        return self

    def __exit__(self, *exc: object) -> None:
        self._stop.set()
        for thread in self._threads:
            thread.join(5)
        self._listener.close()

    def _accept(self) -> None:
        while not self._stop.is_set():
            try:
                conn, _ = self._listener.accept()
            except (TimeoutError, OSError):
                continue
            with self._lock:
                self.connections += 1
            worker = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            worker.start()
            self._threads.append(worker)

    def _read_request(self, conn: socket.socket) -> None:
        data = b""
        conn.settimeout(2)
        try:
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                body += chunk
        except OSError:
            return
        with self._lock:
            self.complete_requests += 1

    def _serve(self, conn: socket.socket) -> None:
        with conn:
            self._read_request(conn)
            try:
                if self.fault in PARTIAL:
                    conn.sendall(PARTIAL[self.fault])
                elif self.fault == "never-answer":
                    self._stop.wait()
                else:
                    for byte in ANSWER:
                        if self._stop.wait(self.trickle_delay):
                            return
                        conn.sendall(bytes([byte]))
                    self._stop.wait()
            except OSError:
                pass
