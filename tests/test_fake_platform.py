"""Checks of the loopback fake platform itself, driven with plain requests."""

from __future__ import annotations

import json
import os
import shutil
import socket
import textwrap
import threading
import time

import pytest
import requests

from fake_platform import Answer, FakePlatform, Headers, RecordedRequest


def get(url: str, **kw) -> requests.Response:
    return requests.get(url, timeout=5, **kw)


class TestLifecycle:
    def test_urls_point_at_loopback_port(self, platform):
        assert platform.base_url == f"http://127.0.0.1:{platform.port}/"
        assert platform.api_url == platform.base_url + "api/"
        assert platform.port > 0

    def test_stop_closes_the_port_and_is_idempotent(self):
        fake = FakePlatform().start()
        url = fake.api_url
        fake.stop()
        fake.stop()
        with pytest.raises(requests.exceptions.ConnectionError):
            requests.get(url + "x/", timeout=2)
        with pytest.raises(RuntimeError):
            fake.base_url

    def test_cannot_restart(self):
        fake = FakePlatform()
        with fake:
            with pytest.raises(RuntimeError):
                fake.start()
        with pytest.raises(RuntimeError):
            fake.start()

    def test_stop_does_not_wait_for_idle_keepalive_connection(self):
        fake = FakePlatform().start()
        fake.route("GET", "ping/", json={})
        session = requests.Session()
        try:
            assert session.get(fake.api_url + "ping/", timeout=5).status_code == 200
            started = time.monotonic()
            fake.stop()
            assert time.monotonic() - started < 2
        finally:
            session.close()
            fake.stop()

    def test_stop_cuts_a_pending_delayed_answer_short(self):
        fake = FakePlatform().start()
        fake.route("GET", "slow/", json={}, delay=30)
        errors = []

        def call():
            try:
                requests.get(fake.api_url + "slow/", timeout=60)
            except requests.exceptions.RequestException as exc:
                errors.append(exc)

        client = threading.Thread(target=call, daemon=True)
        client.start()
        deadline = time.monotonic() + 5
        while not fake.requests and time.monotonic() < deadline:
            time.sleep(0.01)
        started = time.monotonic()
        fake.stop()
        client.join(5)
        assert time.monotonic() - started < 3
        assert not client.is_alive()
        assert len(errors) == 1

    def test_keepalive_session_serves_many_requests(self, platform):
        platform.route("GET", "a/", json={"n": 1})
        platform.route("POST", "b/", json={"n": 2})
        with requests.Session() as session:
            for _ in range(5):
                assert session.get(platform.api_url + "a/", timeout=5).json() == {"n": 1}
                assert session.post(platform.api_url + "b/", json={}, timeout=5).json() == {"n": 2}
        assert [r.method for r in platform.requests] == ["GET", "POST"] * 5


class TestRoutes:
    @pytest.mark.parametrize("method", ["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"])
    def test_route_answers_its_method(self, platform, method):
        platform.route(method, "users/current/", status=201, json={"id": "u1"})
        resp = requests.request(method, platform.api_url + "users/current/", timeout=5)
        assert resp.status_code == 201
        assert resp.headers["Content-Type"] == "application/json"
        assert resp.json() == {"id": "u1"}

    def test_method_is_case_insensitive_when_registering(self, platform):
        platform.route("get", "x/", json=1)
        assert get(platform.api_url + "x/").json() == 1

    def test_head_sends_headers_without_body(self, platform):
        platform.route("HEAD", "blob/", body=b"12345")
        resp = requests.head(platform.api_url + "blob/", timeout=5)
        assert resp.status_code == 200
        assert resp.headers["Content-Length"] == "5"
        assert resp.content == b""

    def test_scripted_headers_are_sent_and_override_defaults(self, platform):
        platform.route(
            "GET",
            "x/",
            json={"a": 1},
            headers={"Retry-After": "3", "content-type": "application/vnd.custom+json"},
        )
        resp = get(platform.api_url + "x/")
        assert resp.headers["Retry-After"] == "3"
        assert resp.headers["Content-Type"] == "application/vnd.custom+json"
        assert resp.json() == {"a": 1}

    def test_registering_again_replaces_the_answer(self, platform):
        platform.route("GET", "x/", json={"v": 1})
        platform.route("GET", "x/", status=500, json={"v": 2})
        resp = get(platform.api_url + "x/")
        assert (resp.status_code, resp.json()) == (500, {"v": 2})

    def test_routes_for_other_methods_stay_separate(self, platform):
        platform.route("GET", "x/", json="get")
        platform.route("POST", "x/", json="post")
        assert get(platform.api_url + "x/").json() == "get"
        assert requests.post(platform.api_url + "x/", timeout=5).json() == "post"

    @pytest.mark.parametrize("status", [204, 304])
    def test_empty_answer(self, platform, status):
        platform.route("GET", "x/", status=status)
        resp = get(platform.api_url + "x/")
        assert resp.status_code == status
        assert resp.content == b""

    @pytest.mark.parametrize(
        "body, content_type",
        [
            ("<html>oops</html>", "text/plain; charset=utf-8"),
            ("naïve ✓", "text/plain; charset=utf-8"),
            (b"\x00\xffraw", "application/octet-stream"),
        ],
    )
    def test_raw_body_is_sent_verbatim(self, platform, body, content_type):
        platform.route("GET", "x/", status=502, body=body)
        resp = get(platform.api_url + "x/")
        assert resp.status_code == 502
        assert resp.headers["Content-Type"] == content_type
        expected = body.encode("utf-8") if isinstance(body, str) else body
        assert resp.content == expected
        with pytest.raises(requests.exceptions.JSONDecodeError):
            resp.json()

    @pytest.mark.parametrize("payload", [[1, 2], "text", 0, False, {"nested": {"k": [None]}}])
    def test_falsy_and_non_object_json_is_still_json(self, platform, payload):
        platform.route("GET", "x/", json=payload)
        resp = get(platform.api_url + "x/")
        assert resp.headers["Content-Type"] == "application/json"
        assert resp.json() == payload

    def test_query_string_does_not_affect_matching(self, platform):
        platform.route("GET", "items/", json=[])
        assert get(platform.api_url + "items/", params={"page": 2}).status_code == 200

    def test_trailing_slash_matters(self, platform):
        platform.route("GET", "items/", json=[])
        assert get(platform.api_url + "items").status_code == 404

    @pytest.mark.parametrize(
        "kwargs, message",
        [
            ({"path": "/users/", "json": 1}, "relative"),
            ({"path": "users/?a=1", "json": 1}, "query"),
            ({"path": "users/", "json": 1, "body": b"x"}, "not both"),
            ({"path": "users/", "status": 42}, "status"),
            ({"path": "users/", "delay": -1}, "negative"),
        ],
    )
    def test_bad_registrations_are_refused(self, platform, kwargs, message):
        with pytest.raises(ValueError, match=message):
            platform.route("GET", **kwargs)

    def test_absolute_path_without_slash_is_refused(self, platform):
        with pytest.raises(ValueError, match="start with '/'"):
            platform.route_absolute("PUT", "upload/1")


class TestUnmatched:
    @pytest.mark.parametrize(
        "method, path",
        [("GET", "api/nothing/"), ("DELETE", "api/users/current/"), ("GET", "elsewhere")],
    )
    def test_unmatched_gets_404_and_is_recorded(self, platform, method, path):
        platform.route("GET", "users/current/", json={})
        resp = requests.request(method, platform.base_url + path, timeout=5)
        assert resp.status_code == 404
        assert resp.json() == {"detail": "no route"}
        [req] = platform.requests
        assert req.method == method
        expected = path[len("api/"):] if path.startswith("api/") else "/" + path
        assert req.path == expected


class TestSequences:
    def test_answers_in_turn_then_last_repeats(self, platform):
        platform.route_sequence(
            "GET",
            "job/",
            [
                {"status": 503, "body": "busy"},
                {"status": 200, "json": {"state": "running"}},
                Answer(json={"state": "done"}),
            ],
        )
        seen = []
        for _ in range(5):
            resp = get(platform.api_url + "job/")
            seen.append((resp.status_code, resp.text))
        assert seen == [
            (503, "busy"),
            (200, '{"state": "running"}'),
            (200, '{"state": "done"}'),
            (200, '{"state": "done"}'),
            (200, '{"state": "done"}'),
        ]

    def test_route_replaces_a_sequence_and_restarts_it(self, platform):
        platform.route_sequence("GET", "x/", [{"json": 1}, {"json": 2}])
        assert get(platform.api_url + "x/").json() == 1
        platform.route_sequence("GET", "x/", [{"json": 1}, {"json": 2}])
        assert get(platform.api_url + "x/").json() == 1
        platform.route("GET", "x/", json=3)
        assert get(platform.api_url + "x/").json() == 3

    def test_each_answer_is_given_once_under_concurrency(self, platform):
        n = 40
        platform.route_sequence("GET", "n/", [{"json": i} for i in range(n)] + [{"json": -1}])
        results = []
        lock = threading.Lock()

        def call():
            value = get(platform.api_url + "n/").json()
            with lock:
                results.append(value)

        threads = [threading.Thread(target=call) for _ in range(n)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(10)
        assert sorted(results) == list(range(n))
        assert len(platform.requests) == n

    @pytest.mark.parametrize(
        "answers, message",
        [([], "at least one"), ([{"stauts": 500}], "unknown answer keys"), ([{"json": 1, "body": ""}], "not both")],
    )
    def test_bad_sequences_are_refused(self, platform, answers, message):
        with pytest.raises(ValueError, match=message):
            platform.route_sequence("GET", "x/", answers)

    def test_sequence_entry_can_carry_headers(self, platform):
        platform.route_sequence("GET", "x/", [{"status": 429, "headers": {"Retry-After": "1"}}, {"json": {}}])
        first = get(platform.api_url + "x/")
        assert (first.status_code, first.headers["Retry-After"]) == (429, "1")
        assert get(platform.api_url + "x/").status_code == 200


class TestAbsoluteRoutes:
    @pytest.mark.parametrize("use_flag", [False, True], ids=["route_absolute", "absolute_flag"])
    def test_serves_paths_outside_api(self, platform, use_flag):
        if use_flag:
            platform.route("PUT", "/upload/part-1", status=200, headers={"ETag": '"abc"'}, absolute=True)
        else:
            platform.route_absolute("PUT", "/upload/part-1", status=200, headers={"ETag": '"abc"'})
        resp = requests.put(platform.base_url + "upload/part-1?sig=xyz", data=b"chunk", timeout=5)
        assert resp.status_code == 200
        assert resp.headers["ETag"] == '"abc"'
        [req] = platform.requests
        assert (req.path, req.query, req.body) == ("/upload/part-1", [("sig", "xyz")], b"chunk")

    def test_absolute_route_under_api_is_the_same_route(self, platform):
        platform.route_absolute("GET", "/api/users/current/", json={"id": 1})
        assert get(platform.api_url + "users/current/").json() == {"id": 1}
        assert platform.requests[0].path == "users/current/"

    def test_relative_route_is_not_served_at_the_root(self, platform):
        platform.route("GET", "download/f", body=b"data")
        assert get(platform.base_url + "download/f").status_code == 404
        assert get(platform.api_url + "download/f").content == b"data"

    def test_absolute_sequence(self, platform):
        platform.route_sequence("GET", "/files/a.bin", [{"status": 500}, {"body": b"ok"}], absolute=True)
        assert get(platform.base_url + "files/a.bin").status_code == 500
        assert get(platform.base_url + "files/a.bin").content == b"ok"


class TestRecording:
    @pytest.mark.parametrize(
        "raw_query, expected",
        [
            ("b=2&a=1&b=3", [("b", "2"), ("a", "1"), ("b", "3")]),
            ("flag=&x=1", [("flag", ""), ("x", "1")]),
            ("name=a%20b&plus=a+b&amp=%26", [("name", "a b"), ("plus", "a b"), ("amp", "&")]),
            ("", []),
        ],
    )
    def test_query_pairs_in_order(self, platform, raw_query, expected):
        url = platform.api_url + "items/" + ("?" + raw_query if raw_query else "")
        get(url)
        [req] = platform.requests
        assert req.path == "items/"
        assert req.query == expected

    def test_params_list_keeps_repeated_keys(self, platform):
        get(platform.api_url + "items/", params=[("tag", "x"), ("page", "1"), ("tag", "y")])
        assert platform.requests[0].query == [("tag", "x"), ("page", "1"), ("tag", "y")]

    def test_headers_and_json_body(self, platform):
        platform.route("POST", "runs/", status=201, json={"id": "r1"})
        payload = {"name": "run", "tags": ["a", "b"], "n": 1.5}
        requests.post(
            platform.api_url + "runs/",
            json=payload,
            headers={"Authorization": "Token abc", "X-Custom-Thing": "v"},
            timeout=5,
        )
        [req] = platform.requests
        assert isinstance(req, RecordedRequest)
        assert req.method == "POST"
        assert req.json() == payload
        assert json.loads(req.body) == payload
        assert req.headers["authorization"] == "Token abc"
        assert req.headers["AUTHORIZATION"] == "Token abc"
        assert "x-custom-thing" in req.headers
        assert "X-Custom-Thing" in list(req.headers)
        assert req.headers["Content-Type"] == "application/json"

    def test_chunked_body_is_reassembled(self, platform):
        platform.route_absolute("PUT", "/upload/x", status=200)

        def parts():
            yield b"first-"
            yield b"x" * 70000
            yield b"-last"

        requests.put(platform.base_url + "upload/x", data=parts(), timeout=5)
        [req] = platform.requests
        assert req.headers["Transfer-Encoding"] == "chunked"
        assert req.body == b"first-" + b"x" * 70000 + b"-last"

    def test_large_body_with_content_length(self, platform):
        data = os.urandom(1 << 20)
        platform.route("POST", "blob/", status=204)
        requests.post(platform.api_url + "blob/", data=data, timeout=10)
        assert platform.requests[0].body == data

    def test_requests_in_order_and_returned_as_copy(self, platform):
        for name in ("one/", "two/", "three/"):
            get(platform.api_url + name)
        snapshot = platform.requests
        assert [r.path for r in snapshot] == ["one/", "two/", "three/"]
        snapshot.clear()
        assert len(platform.requests) == 3

    def test_clear_forgets_requests_but_keeps_routes(self, platform):
        platform.route("GET", "x/", json={"kept": True})
        get(platform.api_url + "x/")
        platform.clear()
        assert platform.requests == []
        assert get(platform.api_url + "x/").json() == {"kept": True}
        assert len(platform.requests) == 1

    def test_target_keeps_the_raw_request_line(self, platform):
        get(platform.api_url + "files/a%2Fb/?q=%20")
        [req] = platform.requests
        assert req.path == "files/a%2Fb/"
        assert req.target == "/api/files/a%2Fb/?q=%20"

    def test_json_helper_rejects_non_json(self, platform):
        requests.post(platform.api_url + "x/", data=b"not json", timeout=5)
        with pytest.raises(ValueError):
            platform.requests[0].json()


class TestHeadersMapping:
    def test_repeated_header_joins_and_get_all_splits(self):
        h = Headers([("Accept", "a"), ("X-A", "1"), ("x-a", "2")])
        assert h["X-A"] == "1, 2"
        assert h.get_all("X-a") == ["1", "2"]
        assert list(h) == ["Accept", "X-A"]
        assert len(h) == 2
        assert h.get("missing") is None
        with pytest.raises(KeyError):
            h["missing"]

    def test_repeated_header_over_the_wire(self, platform):
        with socket.create_connection(("127.0.0.1", platform.port), timeout=5) as sock:
            sock.sendall(
                b"GET /api/x/ HTTP/1.1\r\nHost: t\r\nX-Tag: one\r\nX-Tag: two\r\n"
                b"Connection: close\r\n\r\n"
            )
            reply = b""
            while chunk := sock.recv(4096):
                reply += chunk
        assert reply.startswith(b"HTTP/1.1 404")
        assert platform.requests[0].headers.get_all("x-tag") == ["one", "two"]


class TestDelay:
    def test_client_timeout_while_answer_is_delayed(self, platform):
        platform.route("GET", "slow/", json={"late": True}, delay=2)
        started = time.monotonic()
        with pytest.raises(requests.exceptions.Timeout):
            requests.get(platform.api_url + "slow/", timeout=0.3)
        assert time.monotonic() - started < 1.5
        assert [r.path for r in platform.requests] == ["slow/"]

    def test_delayed_answer_arrives_if_client_waits(self, platform):
        platform.route_sequence("GET", "slow/", [{"json": 1, "delay": 0.3}, {"json": 2}])
        started = time.monotonic()
        assert requests.get(platform.api_url + "slow/", timeout=5).json() == 1
        assert time.monotonic() - started >= 0.3
        assert requests.get(platform.api_url + "slow/", timeout=5).json() == 2

    def test_delay_on_one_route_does_not_block_others(self, platform):
        platform.route("GET", "slow/", json={}, delay=1.0)
        platform.route("GET", "fast/", json={})
        t = threading.Thread(
            target=lambda: requests.get(platform.api_url + "slow/", timeout=5), daemon=True
        )
        t.start()
        time.sleep(0.1)
        started = time.monotonic()
        assert get(platform.api_url + "fast/").status_code == 200
        # Behind the slow answer it would take at least 0.9 s; the margin is for a loaded machine.
        assert time.monotonic() - started < 0.8
        t.join(5)


class TestFixtures:
    def test_api_env_points_at_the_platform(self, api_env, monkeypatch):
        assert os.environ["ZERVAN_API_ENDPOINT"] == api_env.api_url
        assert "API_HOST" not in os.environ

    def test_run_python_captures_output_and_exit_code(self, run_python):
        proc = run_python(
            """
            import sys
            print("out")
            print("err", file=sys.stderr)
            sys.exit(3)
            """
        )
        assert (proc.returncode, proc.stdout, proc.stderr) == (3, "out\n", "err\n")

    def test_run_python_environment(self, run_python, monkeypatch):
        monkeypatch.setenv("FROM_PARENT", "p")
        monkeypatch.setenv("TO_DROP", "d")
        proc = run_python(
            """
            import os
            print(os.environ.get("FROM_PARENT"), os.environ.get("EXTRA"), os.environ.get("TO_DROP"))
            """,
            env={"EXTRA": "e", "TO_DROP": None},
        )
        assert proc.stdout.split() == ["p", "e", "None"]

    def test_run_python_is_a_fresh_interpreter_with_the_same_imports(self, run_python, api_env):
        api_env.route("GET", "ping/", json={"pong": True})
        proc = run_python(
            """
            import json, os, sys, urllib.request
            import fake_platform
            assert "requests" not in sys.modules
            with urllib.request.urlopen(os.environ["ZERVAN_API_ENDPOINT"] + "ping/") as r:
                print(json.load(r)["pong"])
            """
        )
        assert proc.returncode == 0, proc.stderr
        assert proc.stdout.strip() == "True"
        assert api_env.requests[0].path == "ping/"


_STUB_CORE = """
from collections import OrderedDict

class _Context:
    api_local_cache = OrderedDict(seed=1)
    job_token = "tok"
    workspace_id = "ws"
    entity_id = "ent"
"""

_INNER_TESTS = """
from zervan import core

C = core._Context

def test_starts_clean_then_dirties_state():
    assert (C.job_token, C.workspace_id, C.entity_id) == (None, None, None)
    assert not C.api_local_cache
    C.api_local_cache["k"] = 1
    C.job_token = "leaked"
    C.entity_id = "leaked"

def test_next_test_is_clean_again():
    assert not C.api_local_cache
    assert (C.job_token, C.workspace_id, C.entity_id) == (None, None, None)
    C.api_local_cache["left"] = "behind"

def teardown_module():
    # After the tests the class attributes are back to their own values and
    # the last test's cache entries are gone too.
    assert (C.job_token, C.workspace_id, C.entity_id) == ("tok", "ws", "ent")
    assert not C.api_local_cache
"""


class TestCleanContext:
    """Run the conftest against a stand-in ``zervan.core`` in a nested session."""

    @pytest.fixture
    def project(self, tmp_path):
        here = os.path.dirname(os.path.abspath(__file__))
        for name in ("conftest.py", "fake_platform.py"):
            shutil.copy(os.path.join(here, name), tmp_path / name)
        (tmp_path / "zervan").mkdir()
        (tmp_path / "zervan" / "__init__.py").write_text("")
        return tmp_path

    def run_inner(self, run_python, project):
        return run_python(
            f"""
            import sys, pytest
            sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "--rootdir", {str(project)!r}, {str(project)!r}]))
            """,
            cwd=project,
            # Third-party plugins are not needed here and only slow start-up.
            env={"PYTEST_DISABLE_PLUGIN_AUTOLOAD": "1"},
        )

    def test_state_reset_around_each_test_and_restored_after(self, run_python, project):
        (project / "zervan" / "core.py").write_text(_STUB_CORE)
        (project / "test_inner.py").write_text(_INNER_TESTS)
        proc = self.run_inner(run_python, project)
        assert proc.returncode == 0, proc.stdout + proc.stderr
        assert "2 passed" in proc.stdout

    @pytest.mark.parametrize(
        "core_source",
        ["raise ImportError('extension not built')", "def broken(:\n", None],
        ids=["import-error", "syntax-error", "missing"],
    )
    def test_unimportable_core_is_ignored(self, run_python, project, core_source):
        if core_source is not None:
            (project / "zervan" / "core.py").write_text(core_source)
        (project / "test_inner.py").write_text(
            textwrap.dedent(
                """
                def test_runs(platform):
                    assert platform.api_url.startswith("http://127.0.0.1:")
                """
            )
        )
        proc = self.run_inner(run_python, project)
        assert proc.returncode == 0, proc.stdout + proc.stderr
        assert "1 passed" in proc.stdout
