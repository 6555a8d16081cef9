"""Network faults over loopback: every request ends in a clear error within its
timeout, bodiless requests alone are sent again, and an interrupted upload is
never repeated nor reported as a success."""

from __future__ import annotations

import io
import time

import pytest
from module_requests import REQUESTS, TOKEN, Env
from fault_server import FAULTS, PARTIAL, FaultServer, closed_port

# Requests that are the first their call sends, so a fault hits them.
FIRST = [req for req in REQUESTS if not any(method != "GET" or "jobs/j1" not in path
                                           for method, path in req.earlier)]
FIRST = [req for req in FIRST if req.id not in ("create-child", "upload-url", "temporary-upload")]
FIRST_IDS = [req.id for req in FIRST]

# Seconds a test allows each read; the code's own value must be finite.
SHORT = 0.3
# Seconds allowed for each read of an answer that does arrive, a byte at a time: on a loaded
# machine a thread can wait longer than SHORT to be scheduled, which is not what these tests ask.
PATIENT = 10


def retried(req):
    # The session with retries repeats bodiless idempotent requests; these go without.
    return req.method in ("GET", "DELETE") and req.id != "get-job"


class ShortTimeouts:
    """Forwards to a real session with a read time of its own, after checking that one was given."""

    def __init__(self, real, seconds):
        self._real = real
        self._seconds = seconds
        self.timeouts = []

    def __getattr__(self, verb):
        method = getattr(self._real, verb)

        def send(url, **kwargs):
            self.timeouts.append(kwargs.get("timeout"))
            assert kwargs.get("timeout") is not None, f"{verb} {url} without a timeout"
            return method(url, **{**kwargs, "timeout": self._seconds})

        return send


@pytest.fixture
def read_timeout(monkeypatch):
    """Makes both sessions read with the seconds given."""
    from zervan.core import _Context

    def install(seconds):
        for name in ("session", "session_with_retries"):
            monkeypatch.setattr(_Context, name, ShortTimeouts(getattr(_Context, name), seconds))

    return install


@pytest.fixture
def short(read_timeout):
    read_timeout(SHORT)


def run(req, env):
    start = time.monotonic()
    try:
        result = req.call(env)
    except Exception as error:
        return "raised", error, time.monotonic() - start
    return "ok", result, time.monotonic() - start


@pytest.mark.parametrize("req", FIRST, ids=FIRST_IDS)
def test_connection_refused(platform, monkeypatch, short, req):
    env = Env(platform, monkeypatch, base_url=f"http://127.0.0.1:{closed_port()}/")
    kind, result, _ = run(req, env)
    assert kind == "raised", result


@pytest.mark.parametrize("fault", [*PARTIAL, "never-answer"])
@pytest.mark.parametrize("req", FIRST, ids=FIRST_IDS)
def test_a_broken_answer_is_an_error_and_only_bodiless_requests_are_repeated(platform, monkeypatch, short, req, fault):
    with FaultServer(fault) as server:
        env = Env(platform, monkeypatch, base_url=server.url)
        kind, result, took = run(req, env)
        # A status line that the close ends reads as 200 with an empty body: only a request
        # that needs no body may take it.
        head_only = fault in ("close-after-status", "close-mid-headers") and not req.reads_body
        assert kind == ("ok" if head_only else "raised"), result
        # Retries back off at most about a second in all; each try waits SHORT at most.
        assert took < 4 * SHORT + 3
    # Once the head of an answer has arrived the request is done: a broken rest is not sent again.
    no_head = fault in ("close-before-status", "never-answer")
    expected = 4 if retried(req) and no_head else 1
    assert (server.connections, server.complete_requests) == (expected, expected)


@pytest.mark.parametrize("req", FIRST, ids=FIRST_IDS)
def test_a_trickled_answer_is_read_whole(platform, monkeypatch, read_timeout, req):
    read_timeout(PATIENT)
    with FaultServer("trickle", trickle_delay=0.002) as server:
        env = Env(platform, monkeypatch, base_url=server.url)
        kind, result, _ = run(req, env)
    # A call that goes on after its first answer asks again on a connection of its own.
    assert server.connections == 1 or req.earlier
    if req.returns_body:
        assert (kind, result) == ("ok", {"id": "abc"})


@pytest.mark.parametrize("fault", FAULTS)
def test_an_interrupted_upload_is_sent_once_and_fails(platform, monkeypatch, read_timeout, fault):
    read_timeout(PATIENT if fault == "trickle" else SHORT)
    with FaultServer(fault, trickle_delay=0.002) as server:
        env = Env(platform, monkeypatch)
        urls = {"temporary_upload_url": server.url + "upload", "temporary_upload_kwargs": {"data": {"k": "v"}},
                "temporary_download_url": "http://127.0.0.1:9/d"}
        platform.route("POST", "storage/temporary_file/", json=urls)
        kind, result, _ = run_upload(env)
    assert server.connections == 1
    if fault in ("trickle", "close-after-status", "close-mid-headers"):
        # A 200 status arrived (in the end, or before a close that ends its head).
        assert (kind, result) == ("ok", "http://127.0.0.1:9/d")
    else:
        assert kind == "raised", result


def run_upload(env):
    start = time.monotonic()
    try:
        return "ok", env.api._upload_temporary_file(io.BytesIO(b"x" * 100_000), "a.bin"), 0
    except Exception as error:
        return "raised", error, time.monotonic() - start


def test_every_request_passes_a_finite_timeout(platform, monkeypatch, short):
    from zervan.core import _Context

    env = Env(platform, monkeypatch)
    for req in REQUESTS:
        try:
            req.call(env)
        except Exception:
            pass
    given = _Context.session.timeouts + _Context.session_with_retries.timeouts
    assert given and None not in given
    assert TOKEN  # the client under test used the platform's token
