"""The multipart/form-data body used for uploads."""

import email.parser
import email.policy
import io

import pytest

from zervan.core import _check_binary_stream, _Context, _MultipartEncoder

# Bytes that look like multipart syntax must pass through untouched.
FILE_BYTES = b"\x00\xff\r\n--zervan-\r\n\r\ncontent\r\n" * 50


def _unescape(text):
    # Form-data escaping as browsers do it: '"', CR and LF are %-encoded.
    return text.replace("%22", '"').replace("%0D", "\r").replace("%0A", "\n")


def parse(content_type, body):
    """Split a multipart/form-data body into ({field: text}, {field: (filename, bytes)})."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("ascii") + b"\r\n\r\n" + body
    )
    assert message.is_multipart() and not message.defects
    form, files = {}, {}
    for part in message.iter_parts():
        assert not part.defects
        assert part.get_content_disposition() == "form-data"
        name = _unescape(part.get_param("name", header="content-disposition"))
        payload = part.get_payload(decode=True)
        if part.get_filename() is None:
            form[name] = payload.decode("utf-8")
        else:
            files[name] = (_unescape(part.get_filename()), payload)
    return form, files


class _OneWayStream(io.RawIOBase):
    """Not seekable and hands out at most 3 bytes per read."""

    def __init__(self, data):
        self._data = data

    def readable(self):
        return True

    def readinto(self, buffer):
        n = min(3, len(buffer), len(self._data))
        buffer[:n] = self._data[:n]
        self._data = self._data[n:]
        return n


def named_bytes(data, name):
    stream = io.BytesIO(data)
    stream.name = name
    return stream


FIELDS = {"workspace": "7", "note": "été\r\nline two", "empty": ""}


@pytest.mark.parametrize(
    "stream, filename",
    [
        (io.BytesIO(FILE_BYTES), "file"),
        (named_bytes(FILE_BYTES, "/some/dir/report.bin"), "report.bin"),
        (named_bytes(FILE_BYTES, b"/some/dir/raw.bin"), "raw.bin"),
        (named_bytes(FILE_BYTES, 3), "file"),  # a file descriptor number
        (named_bytes(FILE_BYTES, ""), "file"),
        (named_bytes(FILE_BYTES, 'q"uote\r\n.bin'), 'q"uote\r\n.bin'),
        (io.BufferedReader(_OneWayStream(FILE_BYTES)), "file"),
        (_OneWayStream(FILE_BYTES), "file"),
    ],
    ids=["bytesio", "path", "bytes-path", "fd", "empty-name", "quoted", "buffered", "raw"],
)
def test_body_parses_back_to_fields_and_file(stream, filename):
    encoder = _MultipartEncoder(FIELDS, stream)
    body = encoder.read()
    assert len(body) == len(encoder)
    assert encoder.read() == b""
    form, files = parse(encoder.content_type, body)
    assert form == FIELDS
    assert files == {"file": (filename, FILE_BYTES)}


@pytest.mark.parametrize(
    "name", ['x"; filename="evil', 'x"\r\nContent-Type: text/html\r\n\r\nevil', "x\r\n\r\n"]
)
def test_field_name_cannot_break_out_of_its_header(name):
    stream = named_bytes(b"data", name + ".bin")
    encoder = _MultipartEncoder({name: "v"}, stream)
    body = encoder.read()
    assert body.count(b"\r\n\r\n") == 2  # one header end per part
    form, files = parse(encoder.content_type, body)
    assert form == {name: "v"}
    assert list(files) == ["file"] and files["file"][1] == b"data"


@pytest.fixture
def fixed_boundary(monkeypatch):
    import zervan.core

    monkeypatch.setattr(zervan.core.secrets, "token_hex", lambda nbytes: "ab" * nbytes)


@pytest.mark.parametrize("chunk", [1, 7, 64, 8192])
def test_reading_in_chunks_gives_the_same_body(fixed_boundary, chunk):
    expected = _MultipartEncoder(FIELDS, io.BytesIO(FILE_BYTES)).read()
    encoder = _MultipartEncoder(FIELDS, io.BufferedReader(_OneWayStream(FILE_BYTES)))
    pieces = []
    while data := encoder.read(chunk):
        pieces.append(data)
    assert b"".join(pieces) == expected
    assert all(len(p) == chunk for p in pieces[:-1])


def test_boundary_is_random_and_declared():
    first = _MultipartEncoder({}, io.BytesIO(b""))
    second = _MultipartEncoder({}, io.BytesIO(b""))
    assert first.content_type != second.content_type
    boundary = first.content_type.split("boundary=", 1)[1]
    assert first.content_type.startswith("multipart/form-data; boundary=")
    assert first.read().endswith(f"\r\n--{boundary}--\r\n".encode())


def test_only_the_rest_of_a_positioned_stream_is_sent():
    stream = io.BytesIO(b"skipme:payload")
    stream.seek(7)
    encoder = _MultipartEncoder({}, stream)
    _, files = parse(encoder.content_type, encoder.read())
    assert files["file"][1] == b"payload"


def test_stream_that_shrinks_after_measuring_is_an_error(tmp_path):
    path = tmp_path / "data.bin"
    path.write_bytes(b"x" * 100)
    with open(path, "rb") as stream:
        encoder = _MultipartEncoder({}, stream)
        path.write_bytes(b"x" * 10)
        with pytest.raises(OSError, match="ended before"):
            encoder.read()


def test_stream_that_grows_after_measuring_sends_the_promised_length(tmp_path):
    path = tmp_path / "data.bin"
    path.write_bytes(b"x" * 10)
    with open(path, "rb") as stream:
        encoder = _MultipartEncoder({}, stream)
        with open(path, "ab") as more:
            more.write(b"y" * 10)
        body = encoder.read()
    assert len(body) == len(encoder)
    assert parse(encoder.content_type, body)[1]["file"][1] == b"x" * 10


@pytest.mark.parametrize(
    "fields, stream, message",
    [
        ({}, io.StringIO("text"), "binary"),
        ({}, b"not a stream", "binary"),
        ({}, None, "binary"),
        (None, io.BytesIO(b""), "mapping"),
        ([("a", "b")], io.BytesIO(b""), "mapping"),
        ({"n": 1}, io.BytesIO(b""), "str"),
        ({"n": b"bytes"}, io.BytesIO(b""), "str"),
        ({1: "v"}, io.BytesIO(b""), "str"),
    ],
)
def test_bad_input_is_refused(fields, stream, message):
    with pytest.raises(TypeError, match=message):
        _MultipartEncoder(fields, stream)


def test_requests_sends_it_with_content_length(server, tmp_path):
    path = tmp_path / "upload.dat"
    path.write_bytes(FILE_BYTES)
    url = server.reply("/upload", (201, b""))
    with open(path, "rb") as stream:
        encoder = _MultipartEncoder(FIELDS, stream)
        response = _Context.session.post(
            url, data=encoder, headers={"Content-Type": encoder.content_type}, timeout=5
        )
    assert response.status_code == 201
    (hit,) = server.hits
    assert hit.headers["Content-Length"] == str(len(encoder))
    assert hit.headers.get("Transfer-Encoding") is None
    form, files = parse(hit.headers["Content-Type"], hit.body)
    assert form == FIELDS
    assert files == {"file": ("upload.dat", FILE_BYTES)}


def _closed_stream():
    stream = io.BytesIO(b"data")
    stream.close()
    return stream


@pytest.mark.parametrize(
    ("stream", "error"),
    [
        pytest.param(io.StringIO("text"), TypeError, id="text-stream"),
        pytest.param(b"bytes", TypeError, id="not-a-stream"),
        pytest.param(_closed_stream(), ValueError, id="closed"),
        pytest.param(io.BufferedWriter(io.BytesIO()), io.UnsupportedOperation, id="write-only"),
    ],
)
def test_stream_that_cannot_be_read_is_refused_up_front(stream, error):
    with pytest.raises(error):
        _check_binary_stream(stream)
    with pytest.raises(error):
        _MultipartEncoder({}, stream)


def test_stream_check_reads_nothing():
    stream = io.BytesIO(b"0123456789")
    stream.seek(4)
    _check_binary_stream(stream)
    _check_binary_stream(_OneWayStream(b"abc"))
    assert stream.tell() == 4
