"""The module's `with` blocks run as the interpreter runs them, whatever __exit__ does:
each is compared with a Python twin of its function under the same doubles.

When __exit__ swallows the body's error, the code after the block goes on, and a
local that the body was to bind is unbound when it is read (UnboundLocalError).
"""

import base64
import io
import json

import pytest

import zervan.external.word as word
from zervan.external.word import WordFileImage, WordFileTemplate

# The three functions as Python writes them, run in a namespace of doubles.
TWINS = '''
def request_body(template, components):
    tags = {}
    position = template.tell()
    template.seek(0)
    content = template.read()
    template.seek(position)
    api = API()
    document = {"file_content": base64.b64encode(content).decode("utf-8"), "tags": tags}
    job_file = File.from_data(json.dumps(document))
    with job_file.open_binary() as stream:
        download_url = api._upload_temporary_file(stream)
    result_upload_url, result_upload_kwargs, result_download_url = api._generate_temporary_file_urls()
    return {
        "download_url": download_url,
        "result_upload_url": result_upload_url,
        "result_upload_kwargs": result_upload_kwargs,
        "result_download_url": result_download_url,
    }


def image_from_path(cls, file_path, identifier, width=None, height=None):
    with open(file_path, "rb") as f:
        image = cls(f, identifier, width, height)
    return image


def template_from_path(cls, file_path, components):
    buffer = BytesIO()
    with open(file_path, "rb") as f:
        buffer.write(f.read())
    return cls(buffer, components)
'''


class Manager:
    """A context manager whose __exit__ swallows, passes or raises, logging each step."""

    def __init__(self, log, stream, exit):
        self.log = log
        self.stream = stream
        self.exit = exit

    def __enter__(self):
        self.log.append("enter")
        return self.stream

    def __exit__(self, exc_type, exc, tb):
        self.log.append(("exit", exc_type and exc_type.__name__))
        if self.exit == "raises":
            raise RuntimeError("exit failed")
        return True if self.exit == "swallows" else None


class FailingRead(io.BytesIO):
    def read(self, *args):
        raise OSError("read failed")


def doubles(log, exit, body):
    """The globals both versions read: the client, File and open."""

    class API:
        def _upload_temporary_file(self, stream):
            log.append("upload")
            if body == "fails":
                raise OSError("upload failed")
            return "https://down.example/job"

        def _generate_temporary_file_urls(self):
            log.append("urls")
            return "https://up.example/result", {}, "https://down.example/result"

    class JobFile:
        def open_binary(self):
            return Manager(log, io.BytesIO(b"{}"), exit)

    class File:
        @staticmethod
        def from_data(text):
            return JobFile()

    def open(path, mode):
        log.append(("open", mode))
        return Manager(log, FailingRead() if body == "fails" else io.BytesIO(b"GIF89a"), exit)

    return {"API": API, "File": File, "open": open}


def outcome(call):
    """What a call gave: the result described, or the error with its context."""
    try:
        result = call()
    except Exception as error:
        context = error.__context__
        return ("raised", type(error).__name__, str(error), context and type(context).__name__)
    if isinstance(result, dict):
        return ("returned", result)
    if isinstance(result, WordFileImage):
        return ("returned", type(result).__name__, base64.b64decode(result.file_content))
    return ("returned", type(result).__name__, result._file.getvalue())


SITES = {
    "request body": (
        lambda ns: ns["request_body"](io.BytesIO(b"t"), []),
        lambda: word._create_fill_word_file_request_body(io.BytesIO(b"t"), []),
    ),
    "image from path": (
        lambda ns: ns["image_from_path"](WordFileImage, "logo.gif", "logo"),
        lambda: WordFileImage.from_path("logo.gif", "logo"),
    ),
    "template from path": (
        lambda ns: ns["template_from_path"](WordFileTemplate, "t.docx", []),
        lambda: WordFileTemplate.from_path("t.docx", []),
    ),
}


@pytest.mark.parametrize("body", ["works", "fails"])
@pytest.mark.parametrize("exit", ["swallows", "passes", "raises"])
@pytest.mark.parametrize("site", SITES)
def test_a_with_block_ends_as_in_python(monkeypatch, site, exit, body):
    twin_call, native_call = SITES[site]

    twin_log = []
    namespace = {**doubles(twin_log, exit, body), "BytesIO": io.BytesIO, "base64": base64, "json": json}
    exec(TWINS, namespace)
    expected = outcome(lambda: twin_call(namespace))

    native_log = []
    for name, double in doubles(native_log, exit, body).items():
        monkeypatch.setattr(word, name, double, raising=False)
    assert outcome(native_call) == expected
    assert native_log == twin_log

