"""File values: lazy downloads and in-memory content."""

import io
import locale
import threading

import pytest
import requests

from zervan.core import File

SECRET = "Bearer s3cret-token-value"


def test_from_url_fetches_lazily_once_with_headers(server):
    url = server.reply("/blob", (200, b"remote bytes"))
    file = File.from_url(url, headers={"Authorization": SECRET})
    assert server.hits == []
    assert file.getvalue_binary() == b"remote bytes"
    with file.open_binary() as stream:
        assert stream.read() == b"remote bytes"
    assert file.open(encoding="ascii").read() == "remote bytes"
    (hit,) = server.hits
    assert (hit.method, hit.path) == ("GET", "/blob")
    assert hit.headers["Authorization"] == SECRET


def test_concurrent_first_reads_fetch_once(server):
    url = server.reply("/blob", (200, b"x" * 1000))
    file = File.from_url(url)
    results = []
    threads = [threading.Thread(target=lambda: results.append(file.getvalue_binary())) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [b"x" * 1000] * 8
    assert len(server.hits) == 1


def test_failed_fetch_raises_and_is_tried_again(server):
    url = server.reply("/blob", (404, b"missing"), (200, b"here now"))
    file = File.from_url(url)
    with pytest.raises(requests.exceptions.HTTPError):
        file.getvalue_binary()
    assert file.getvalue_binary() == b"here now"
    assert len(server.hits) == 2


def test_fetch_retries_a_bad_gateway(server):
    url = server.reply("/blob", (503, b""), (200, b"ok"))
    assert File.from_url(url).getvalue_binary() == b"ok"


@pytest.mark.parametrize(
    "url",
    [
        "ftp://127.0.0.1/file",
        "file:///etc/passwd",
        "data:text/plain,hello",
        "javascript:alert(1)",
        "127.0.0.1/no-scheme",
        "//127.0.0.1/no-scheme",
        "",
        "http://",
        "https:///path-only",
        "http://127.0.0.1:port/",
    ],
)
def test_from_url_refuses_other_urls_when_made(url):
    with pytest.raises(ValueError):
        File.from_url(url)


@pytest.mark.parametrize("url, headers", [(b"http://127.0.0.1/", None), (None, None), ("http://127.0.0.1/", "x")])
def test_from_url_bad_argument_types(url, headers):
    with pytest.raises(TypeError):
        File.from_url(url, headers=headers)


@pytest.mark.parametrize("url", ["HTTP://127.0.0.1/a", "https://127.0.0.1:8443/a"])
def test_from_url_accepts_http_and_https(url):
    File.from_url(url)


def test_repr_shows_no_secret():
    file = File.from_url(
        "https://user:hunter2@127.0.0.1:8443/files/a.csv?signature=SIGVALUE#frag",
        headers={"Authorization": SECRET, "X-Api-Key": "apikeyvalue"},
    )
    text = repr(file)
    assert text == "File(url='https://127.0.0.1:8443/files/a.csv')"
    for secret in ("s3cret", "apikeyvalue", "hunter2", "SIGVALUE", "frag"):
        assert secret not in text
    assert str(file) == text


def test_headers_are_not_kept_after_the_download(server):
    url = server.reply("/blob", (200, b"ok"))
    file = File.from_url(url, headers={"Authorization": SECRET})
    file.getvalue_binary()
    assert file._headers is None


@pytest.mark.parametrize(
    "data, expected",
    [
        ("héllo ✓", "héllo ✓".encode("utf-8")),
        (b"\x00\xffraw", b"\x00\xffraw"),
        (bytearray(b"abc"), b"abc"),
        ("", b""),
    ],
)
def test_from_data(data, expected):
    file = File.from_data(data)
    assert file.getvalue_binary() == expected
    assert type(file.getvalue_binary()) is bytes
    assert repr(file) == f"File(data=<{len(expected)} bytes>)"


def test_from_data_copies_mutable_bytes():
    data = bytearray(b"abc")
    file = File.from_data(data)
    data[0:1] = b"z"
    assert file.getvalue_binary() == b"abc"


@pytest.mark.parametrize("data", [None, 12, ["a"], {"a": 1}, io.BytesIO(b"x")])
def test_from_data_refuses_other_types(data):
    with pytest.raises(TypeError, match="str or bytes"):
        File.from_data(data)


def test_bare_constructor_points_to_the_factories():
    with pytest.raises(TypeError, match="from_url"):
        File()


def test_open_binary_handles_are_independent():
    file = File.from_data(b"0123456789")
    with file.open_binary() as first, file.open_binary() as second:
        assert first.read(4) == b"0123"
        assert second.read() == b"0123456789"
    assert first.closed


def test_open_text_with_an_explicit_encoding():
    file = File.from_data("naïve".encode("latin-1"))
    assert file.open(encoding="latin-1").read() == "naïve"
    with pytest.raises(UnicodeDecodeError):
        file.open(encoding="utf-8").read()


def test_open_text_defaults_to_the_locale_encoding(monkeypatch):
    monkeypatch.setattr(locale, "getpreferredencoding", lambda do_setlocale=True: "latin-1")
    assert File.from_data("naïve".encode("latin-1")).open().read() == "naïve"


def test_open_text_translates_newlines_like_open():
    with File.from_data("a\r\nb\rc\n").open(encoding="utf-8") as text:
        assert text.readlines() == ["a\n", "b\n", "c\n"]
