"""Temporary files (URLs, the multipart upload) and stored files, over the fake platform."""

import email.parser
import email.policy
import io
import socket
import threading

import pytest
import requests
from client_doubles import client, doubles  # noqa: F401

FILE_BYTES = bytes(range(256)) * 40 + b"\r\n--boundary-lookalike--\r\n"


def _urls_answer(platform, **extra):
    answer = {
        "temporary_upload_url": platform.base_url + "upload/slot-1",
        "temporary_upload_kwargs": {"data": {"key": "tmp/abc", "policy": "p0"}},
        "temporary_download_url": platform.base_url + "download/slot-1",
        **extra,
    }
    platform.route("POST", "storage/temporary_file/", json=answer)
    return answer


def _parse_multipart(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body
    )
    fields, files = {}, {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if part.get_filename() is None:
            fields[name] = part.get_payload(decode=True).decode()
        else:
            files[name] = part.get_payload(decode=True)
    return fields, files


# -- asking for URLs --------------------------------------------------------------


@pytest.mark.parametrize(
    ("kwargs", "target", "body"),
    [
        ({}, "/api/storage/temporary_file/", {"file_name": ""}),
        ({"file_name": "report.html", "view_type": "web"},
         "/api/storage/temporary_file/?view_type=web", {"file_name": "report.html"}),
        ({"view_type": ""}, "/api/storage/temporary_file/?view_type=", {"file_name": ""}),
        ({"view_type": "web&privileged=true"},
         "/api/storage/temporary_file/?view_type=web%26privileged%3Dtrue", {"file_name": ""}),
    ],
    ids=["defaults", "web", "empty-view-type", "view-type-stays-one-value"],
)
def test_url_request(client, api_env, kwargs, target, body):
    answer = _urls_answer(api_env)
    result = client._generate_temporary_file_urls(**kwargs)
    assert result == (answer["temporary_upload_url"], answer["temporary_upload_kwargs"]["data"],
                      answer["temporary_download_url"])
    (request,) = api_env.requests
    assert (request.method, request.target, request.json()) == ("POST", target, body)
    assert request.headers["Authorization"] == "Bearer app-tok"


@pytest.mark.parametrize("upload_kwargs", [None, {}, {"fields": {"a": "b"}}], ids=["absent", "empty", "no-data"])
def test_missing_form_fields_become_an_empty_dict(client, api_env, upload_kwargs):
    answer = {"temporary_upload_url": "u", "temporary_download_url": "d"}
    if upload_kwargs is not None:
        answer["temporary_upload_kwargs"] = upload_kwargs
    api_env.route("POST", "storage/temporary_file/", json=answer)
    assert client._generate_temporary_file_urls("f") == ("u", {}, "d")


@pytest.mark.parametrize(
    ("answer", "error"),
    [
        ({"status": 403, "json": {"detail": "no"}}, requests.HTTPError),
        ({"status": 500, "json": {}}, requests.HTTPError),
        ({"json": {"temporary_download_url": "d"}}, KeyError),
        ({"body": "not json"}, requests.exceptions.JSONDecodeError),
    ],
    ids=["403", "500", "no-upload-url", "not-json"],
)
def test_url_request_failures_pass_unchanged(client, api_env, answer, error):
    api_env.route("POST", "storage/temporary_file/", **answer)
    with pytest.raises(error):
        client._generate_temporary_file_urls()
    with pytest.raises(error):
        client._upload_temporary_file(io.BytesIO(b"x"))
    assert [r.path for r in api_env.requests] == ["storage/temporary_file/"] * 2


# -- the upload ---------------------------------------------------------------------


def test_upload_sends_the_bytes_unchanged_as_multipart(cl, client, api_env):
    answer = _urls_answer(api_env)
    api_env.route_absolute("POST", "/upload/slot-1", status=204)
    stream = io.BytesIO(FILE_BYTES)

    assert client._upload_temporary_file(stream, "a.bin", "web") == answer["temporary_download_url"]

    urls, upload = api_env.requests
    assert urls.target == "/api/storage/temporary_file/?view_type=web" and urls.json() == {"file_name": "a.bin"}
    assert upload.method == "POST" and upload.target == "/upload/slot-1"
    assert set(h.lower() for h in upload.headers) >= {"content-type", "user-agent"}
    assert "Authorization" not in upload.headers
    assert upload.headers["User-Agent"] == cl._get_requests_user_agent_header()["User-Agent"]
    fields, files = _parse_multipart(upload.headers["Content-Type"], upload.body)
    assert fields == {"key": "tmp/abc", "policy": "p0"}
    assert files == {"file": FILE_BYTES}
    assert not stream.closed


@pytest.mark.parametrize("status", [400, 403, 500, 503])
def test_refused_upload_is_an_error_and_is_not_sent_again(client, api_env, status):
    _urls_answer(api_env)
    api_env.route_absolute("POST", "/upload/slot-1", status=status)
    with pytest.raises(requests.HTTPError):
        client._upload_temporary_file(io.BytesIO(FILE_BYTES))
    assert [r.path for r in api_env.requests] == ["storage/temporary_file/", "/upload/slot-1"]


@pytest.fixture
def dropping_server():
    """Accepts connections, reads a little of each request and closes it unanswered."""
    server = socket.create_server(("127.0.0.1", 0))
    connections = []

    def serve():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            connections.append(conn.recv(1024))
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            conn.close()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    yield server.getsockname()[1], connections
    server.shutdown(socket.SHUT_RDWR)  # wakes the accept()
    server.close()
    thread.join(5)


def test_interrupted_upload_is_an_error_and_is_not_sent_again(client, api_env, dropping_server):
    port, connections = dropping_server
    api_env.route("POST", "storage/temporary_file/", json={
        "temporary_upload_url": f"http://127.0.0.1:{port}/upload", "temporary_download_url": "d"})
    with pytest.raises(requests.ConnectionError):
        client._upload_temporary_file(io.BytesIO(FILE_BYTES * 50))
    assert len(connections) == 1 and connections[0].startswith(b"POST /upload ")


def _closed():
    stream = io.BytesIO(b"x")
    stream.close()
    return stream


@pytest.mark.parametrize(
    ("file", "error"),
    [
        (_closed(), ValueError),
        (io.StringIO("text"), TypeError),
        (b"raw bytes", TypeError),
        (io.BufferedWriter(io.BytesIO()), io.UnsupportedOperation),
    ],
    ids=["closed", "text", "bytes", "write-only"],
)
def test_unreadable_file_raises_before_anything_is_sent(client, api_env, file, error):
    _urls_answer(api_env)
    with pytest.raises(error):
        client._upload_temporary_file(file)
    assert api_env.requests == []


# -- stored files -------------------------------------------------------------------


def test_file_resource_is_read_once_and_memoized(client, api_env, doubles, ctx):
    record = {"scope": "entity", "entity_id": 4, "filename": "a.txt", "extra": 1}
    api_env.route("GET", "workspaces/3/files/7/", json=record)
    first = client._get_file_resource(workspace_id=3, source_id=7)
    assert client._get_file_resource(source_id=7, workspace_id=3) is first
    assert [r.target for r in api_env.requests] == ["/api/workspaces/3/files/7/"]
    assert doubles.named("_FileResource._from_json") == [((7, record), {})]
    assert first.kind == "file-resource" and len(ctx.api_local_cache) == 1


@pytest.mark.parametrize("status", [201, 403, 404, 500])
def test_file_resource_failure(client, api_env, ctx, status):
    api_env.route("GET", "workspaces/3/files/7/", status=status, json={})
    with pytest.raises(FileNotFoundError) as info:
        client._get_file_resource(workspace_id=3, source_id=7)
    assert type(info.value) is FileNotFoundError and info.value.args == ("Could not retrieve file.",)
    assert info.value.__cause__ is None
    assert len(ctx.api_local_cache) == 0


@pytest.mark.parametrize("name", ["_get_file_resource", "_get_file_by_source_id"])
def test_stored_file_ids_are_keyword_only(client, api_env, name):
    with pytest.raises(TypeError):
        getattr(client, name)(3, 7)
    assert api_env.requests == []


@pytest.mark.parametrize("mode", ["text", "binary"])
def test_stored_file_content_is_read_with_the_clients_credentials(cl, client, api_env, mode):
    api_env.route("GET", "workspaces/3/files/7/download/", body="Grüße\n".encode("utf-8"))
    file = client._get_file_by_source_id(workspace_id=3, source_id=7)
    assert type(file) is cl.File and api_env.requests == []
    if mode == "text":
        with file.open(encoding="utf-8") as handle:
            assert handle.read() == "Grüße\n"
    else:
        with file.open_binary() as handle:
            assert handle.read() == "Grüße\n".encode("utf-8")
    (fetch,) = api_env.requests
    assert fetch.target == "/api/workspaces/3/files/7/download/"
    assert fetch.headers["Authorization"] == "Bearer app-tok"
    assert fetch.headers["User-Agent"] == client._headers["User-Agent"]


def test_stored_file_shows_no_credentials(client, api_env):
    file = client._get_file_by_source_id(workspace_id=3, source_id=7)
    assert "app-tok" not in repr(file) and "app-tok" not in str(file)


def test_stored_file_needs_both_client_headers(cl, api_env):
    api = cl._API("app-tok", api_env.api_url)
    del api._headers["Authorization"]
    with pytest.raises(KeyError, match="Authorization"):
        api._get_file_by_source_id(workspace_id=3, source_id=7)
