"""Filling a real .docx over loopback: temporary storage, multipart uploads, and an
add-on that fills the template with a real template engine."""

import io

import docx
import pytest
from fake_addon import ADDON_JOBS, TemporaryStorage, WordAddon
from word_support import docx_template, png

import zervan.core
from zervan.errors import WordFileError
from zervan.external.word import WordFileImage, WordFileTag, WordFileTemplate, render_word_file


TEMPLATE = ("Dear {{ name }},", "Project {{ project.code }} is {{ status }}.", "{{ logo }}")
LOGO = png(width=8, height=4)


@pytest.fixture
def addon(api_env, monkeypatch):
    monkeypatch.setattr(zervan.core._Context, "job_token", "job-token-1")
    monkeypatch.setattr(zervan.core, "_ADDON_POLL_INTERVAL", 0.01)
    storage = TemporaryStorage(api_env)
    word_addon = WordAddon(api_env)
    yield api_env, storage
    word_addon.join()


def components():
    return [
        WordFileTag("name", "Ada"),
        WordFileTag("project.code", "P-7"),
        WordFileTag("status", "done"),
        WordFileImage(io.BytesIO(LOGO), "logo", width=120),
    ]


def by_function(template, parts):
    filled = render_word_file(template, parts)
    assert isinstance(filled, zervan.core.File)
    return filled.getvalue_binary()


def by_template(template, parts):
    word_file_template = WordFileTemplate(io.BytesIO(template.read()), parts)
    result = word_file_template.render()
    assert word_file_template.result is result
    return result.file_content


@pytest.mark.parametrize("render", [by_function, by_template], ids=["render_word_file", "WordFileTemplate.render"])
def test_both_calls_fill_the_template_with_values_and_image(addon, render):
    platform, storage = addon
    content = render(io.BytesIO(docx_template(*TEMPLATE)), components())

    filled = docx.Document(io.BytesIO(content))
    texts = [p.text for p in filled.paragraphs]
    assert texts[:2] == ["Dear Ada,", "Project P-7 is done."]
    (shape,) = filled.inline_shapes
    assert shape.width == docx.shared.Pt(120)
    blip = shape._inline.graphic.graphicData.pic.blipFill.blip
    assert filled.part.related_parts[blip.embed].blob == LOGO

    sent = [(r.method, r.path) for r in platform.requests]
    assert sent[:4] == [
        ("POST", "storage/temporary_file/"),
        ("POST", "/uploads/t1/"),
        ("POST", "storage/temporary_file/"),
        ("POST", ADDON_JOBS),
    ]
    assert sent[-1] == ("GET", "/downloads/t2/")
    assert storage.requests == [{"file_name": ""}, {"file_name": ""}]
    upload = platform.requests[1]
    assert "Authorization" not in upload.headers
    job = platform.requests[3]
    assert job.headers["Authorization"] == "Bearer job-token-1"
    assert list(job.json()) == ["download_url", "result_upload_url", "result_upload_kwargs", "result_download_url"]


def test_render_word_file_leaves_the_download_to_the_caller(addon):
    platform, _ = addon
    filled = render_word_file(io.BytesIO(docx_template("{{ name }}")), [WordFileTag("name", "Ada")])
    assert ("GET", "/downloads/t2/") not in [(r.method, r.path) for r in platform.requests]
    assert docx.Document(filled.open_binary()).paragraphs[0].text == "Ada"


def test_template_syntax_error_arrives_as_word_file_error(addon, tmp_path):
    path = tmp_path / "broken.docx"
    path.write_bytes(docx_template("Dear {{ name ,"))
    word_file_template = WordFileTemplate.from_path(path, [WordFileTag("name", "Ada")])
    with pytest.raises(WordFileError) as caught:
        word_file_template.render()
    assert str(caught.value)  # the engine's own description of the fault
    with pytest.raises(WordFileError, match="Render template first before trying to get results"):
        word_file_template.result
