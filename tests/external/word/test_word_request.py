"""The job of a render, with the platform client, the add-on call and File stood in
for by recording doubles on the module's globals."""

import base64
import io
import json

import pytest

import zervan.core
import zervan.external.word as word
from zervan.errors import WordFileError
from zervan.external.word import WordFileImage, WordFileResult, WordFileTag, WordFileTemplate

INVALID_IDENTIFIER = (
    "The identifier is invalid. The identifier should be a string that starts with a letter or underscore, "
    "followed by zero or more letters, digits, or underscores. This initial string can then be followed by zero "
    "or more occurrences of a dot (.) followed by another string with the same composition."
)
RESULT_URLS = ("https://up.example/result", {"key": "k1"}, "https://down.example/result")
BODY = {
    "download_url": "https://down.example/job",
    "result_upload_url": RESULT_URLS[0],
    "result_upload_kwargs": RESULT_URLS[1],
    "result_download_url": RESULT_URLS[2],
}


class Recorder:
    """Stands in for API, _post_on_addon_endpoint and File.from_url, logging every call."""

    def __init__(self, monkeypatch):
        self.log = []
        self.documents = []
        self.urls = RESULT_URLS
        self.addon_error = None
        recorder = self

        class RecordingAPI:
            def __init__(self):
                recorder.log.append("API()")

            def _upload_temporary_file(self, stream):
                text = stream.read().decode("utf-8")
                recorder.documents.append(text)
                recorder.log.append("upload")
                return BODY["download_url"]

            def _generate_temporary_file_urls(self):
                recorder.log.append("urls")
                return recorder.urls

            def __del__(self):
                recorder.log.append("released")

        class RecordingFile:
            from_data = staticmethod(zervan.core.File.from_data)

            @staticmethod
            def from_url(*args, **kwargs):
                recorder.log.append(("from_url", args, kwargs))
                return zervan.core.File.from_data(f"filled {len(recorder.documents)}")

        def post(*args, **kwargs):
            recorder.log.append(("addon", args, kwargs))
            if recorder.addon_error:
                raise recorder.addon_error
            return {"status": "success"}

        monkeypatch.setattr(word, "API", RecordingAPI)
        monkeypatch.setattr(word, "File", RecordingFile)
        monkeypatch.setattr(word, "_post_on_addon_endpoint", post)

    def document(self, index=-1):
        return json.loads(self.documents[index])


@pytest.fixture
def recorder(monkeypatch):
    return Recorder(monkeypatch)


class Template(io.BytesIO):
    """A template stream that counts its reads."""

    reads = 0

    def read(self, *args):
        self.reads += 1
        return super().read(*args)


# -- the job body -------------------------------------------------------------------


def test_body_points_to_the_job_document_and_the_result_location(recorder):
    template = Template(b"PK-template-bytes")
    template.seek(3)
    components = [WordFileTag("name", "Zoë"), WordFileImage(io.BytesIO(b"img"), "logo", width=300)]

    body = word._create_fill_word_file_request_body(template, components)

    assert list(body.items()) == list(BODY.items())
    assert recorder.log == ["API()", "upload", "urls", "released"]
    assert template.tell() == 3 and not template.closed
    text = recorder.documents[0]
    document = recorder.document()
    assert list(document) == ["file_content", "tags"]
    assert base64.b64decode(document["file_content"]) == b"PK-template-bytes"
    assert list(document["tags"]) == ["name", "logo"]
    assert document["tags"]["logo"] == {"value": "aW1n", "type": "image", "width": 300, "height": None}
    # The interpreter's JSON encoder with its defaults: non-ASCII escaped, ", " and ": ".
    assert text == json.dumps(document)
    assert '"Zo\\u00eb"' in text and '"height": null' in text


def test_empty_component_list_still_sends_the_job(recorder):
    body = word._create_fill_word_file_request_body(io.BytesIO(b"t"), [])
    assert recorder.document()["tags"] == {}
    assert body == BODY


def test_components_may_be_any_iterable_of_objects_with_identifier_and_serialize(recorder):
    class Duck:
        identifier = "duck"

        def _serialize(self):
            return {"duck": {"value": "quack"}}

    word._create_fill_word_file_request_body(io.BytesIO(b"t"), (c for c in [Duck(), WordFileTag("b", 2)]))
    assert recorder.document()["tags"] == {"duck": {"value": "quack"}, "b": {"value": 2}}


@pytest.mark.parametrize(
    "identifier", ["x", "_", "_a1", "A_b9", "a.b", "part.sub_2.leaf"], ids=str
)
def test_valid_identifiers_pass(recorder, identifier):
    word._create_fill_word_file_request_body(io.BytesIO(b"t"), [WordFileTag(identifier, 1)])
    assert list(recorder.document()["tags"]) == [identifier]


@pytest.mark.parametrize(
    "identifier",
    ["1a", "a b", "a.", ".a", "a..b", "a-b", "", "a\n", "é", 7, None],
    ids=["digit-first", "space", "trailing-dot", "leading-dot", "double-dot", "dash", "empty", "newline",
         "non-ascii", "int", "none"],
)
def test_invalid_identifier_raises_before_anything_is_read_or_sent(recorder, identifier):
    template = Template(b"t")
    with pytest.raises(ValueError) as caught:
        word._create_fill_word_file_request_body(template, [WordFileTag("ok", 1), WordFileTag(identifier, 2)])
    assert str(caught.value) == INVALID_IDENTIFIER
    assert caught.value.__cause__ is None and caught.value.__context__ is None
    assert recorder.log == [] and template.reads == 0


@pytest.mark.parametrize(
    "components",
    [
        [WordFileTag("x", 1), WordFileTag("x", 2)],
        [WordFileTag("x", 1), WordFileImage(io.BytesIO(b"i"), "x")],
        [WordFileImage(io.BytesIO(b"i"), "x"), WordFileImage(io.BytesIO(b"j"), "x")],
    ],
    ids=["tags", "tag-and-image", "images"],
)
def test_duplicate_identifier_raises_word_file_error_before_anything_is_sent(recorder, components):
    template = Template(b"t")
    with pytest.raises(WordFileError, match="^There are two equal tags: x$"):
        word._create_fill_word_file_request_body(template, components)
    assert recorder.log == [] and template.reads == 0


def test_invalid_identifier_wins_over_a_later_duplicate(recorder):
    components = [WordFileTag("9", 1), WordFileTag("x", 1), WordFileTag("x", 2)]
    with pytest.raises(ValueError, match="identifier is invalid"):
        word._create_fill_word_file_request_body(io.BytesIO(b"t"), components)


def test_replaced_validator_is_used_at_call_time(recorder, monkeypatch):
    seen = []
    monkeypatch.setattr(word, "_validate_jinja_identifier", lambda identifier: seen.append(identifier) or 1)
    word._create_fill_word_file_request_body(io.BytesIO(b"t"), [WordFileTag("not valid", 1)])
    assert seen == ["not valid"]


class BrokenTemplate(io.BytesIO):
    def read(self, *args):
        raise OSError("cannot read template")


def _missing_environment():
    raise EnvironmentError("Environment is not set")


def _no_result_urls(recorder, monkeypatch):
    recorder.urls = RESULT_URLS[:2]


@pytest.mark.parametrize(
    ("template", "setup", "error", "log"),
    [
        (BrokenTemplate(b"t"), lambda r, m: None, OSError, []),
        (io.BytesIO(b"t"), lambda r, m: m.setattr(word, "API", _missing_environment), OSError, []),
        (io.BytesIO(b"t"), _no_result_urls, ValueError, ["API()", "upload", "urls", "released"]),
    ],
    ids=["template-unreadable", "no-environment", "two-result-urls"],
)
def test_failures_reach_the_caller_with_the_client_released(recorder, monkeypatch, template, setup, error, log):
    setup(recorder, monkeypatch)
    with pytest.raises(error):
        word._create_fill_word_file_request_body(template, [WordFileTag("x", 1)])
    assert recorder.log == log


def test_unencodable_tag_value_fails_before_the_upload(recorder):
    with pytest.raises(TypeError):
        word._create_fill_word_file_request_body(io.BytesIO(b"t"), [WordFileTag("x", object())])
    assert recorder.log == ["API()", "released"]


def test_job_document_stream_is_entered_as_a_context(recorder, monkeypatch):
    entered = io.BytesIO(b"{}")

    class Opened:
        def __enter__(self):
            return entered

        def __exit__(self, *exc):
            recorder.log.append("closed")

    class OneFile:
        @staticmethod
        def from_data(text):
            return type("F", (), {"open_binary": lambda self: Opened()})()

    monkeypatch.setattr(word, "File", OneFile)
    word._create_fill_word_file_request_body(io.BytesIO(b"t"), [])
    assert recorder.documents == ["{}"]
    assert recorder.log == ["API()", "upload", "closed", "urls", "released"]


# -- the add-on call and the two render calls ---------------------------------------


def test_addon_call_passes_path_body_timeout_and_error_mapping(recorder):
    assert word._call_fill_word_file_addon(BODY) is None
    (entry,) = recorder.log
    assert entry == ("addon", ("fillwordfile/v3/jobs/", BODY), {"timeout": 60, "error_mapping": {
        "TemplateSyntaxError": WordFileError}})
    assert entry[2]["error_mapping"]["TemplateSyntaxError"] is WordFileError


def test_render_word_file_returns_the_result_file_unread(recorder):
    filled = word.render_word_file(io.BytesIO(b"t"), [WordFileTag("x", 1)])
    assert filled.getvalue_binary() == b"filled 1"
    assert recorder.log[-1] == ("from_url", (RESULT_URLS[2],), {})
    assert [e if isinstance(e, str) else e[0] for e in recorder.log] == [
        "API()", "upload", "urls", "released", "addon", "from_url",
    ]


def test_template_render_runs_a_new_job_each_time(recorder, tmp_path):
    path = tmp_path / "t.docx"
    path.write_bytes(b"template")
    word_file_template = WordFileTemplate.from_path(path, [WordFileTag("x", 1)])
    assert word_file_template._file.tell() == len(b"template")

    first = word_file_template.render()
    second = word_file_template.render()

    assert (first.file_content, second.file_content) == (b"filled 1", b"filled 2")
    assert word_file_template.result is second
    assert [base64.b64decode(recorder.document(i)["file_content"]) for i in (0, 1)] == [b"template"] * 2


def test_failed_addon_job_leaves_the_result_as_it_was(recorder):
    word_file_template = WordFileTemplate(io.BytesIO(b"t"), [])
    recorder.addon_error = WordFileError("unexpected '}'")
    with pytest.raises(WordFileError, match="unexpected"):
        word_file_template.render()
    with pytest.raises(WordFileError, match="^Render template first before trying to get results$"):
        word_file_template.result
    recorder.addon_error = None
    done = word_file_template.render()
    recorder.addon_error = TimeoutError("too slow")
    with pytest.raises(TimeoutError):
        word_file_template.render()
    assert word_file_template.result is done


def test_template_keeps_the_given_objects():
    stream, components = io.BytesIO(b"t"), []
    word_file_template = WordFileTemplate(stream, components)
    assert vars(word_file_template) == {"_file": stream, "_components": components, "_result": None}
    assert word_file_template._components is components


@pytest.mark.parametrize(
    ("make", "outcome"),
    [
        (lambda: WordFileResult(file_content=b"doc").file_content, b"doc"),
        (lambda: WordFileResult(file_content=b"").file_content, b""),
        (lambda: WordFileResult().file_content, ValueError("This result does not have file_content")),
        (lambda: WordFileResult(b"doc"), TypeError()),
    ],
    ids=["content", "empty", "none", "positional"],
)
def test_result_content(make, outcome):
    if isinstance(outcome, Exception):
        with pytest.raises(type(outcome)) as caught:
            make()
        if outcome.args:
            assert str(caught.value) == str(outcome)
    else:
        assert make() == outcome


def test_result_property_has_no_setter():
    with pytest.raises(AttributeError):
        WordFileResult(file_content=b"x").file_content = b"y"
