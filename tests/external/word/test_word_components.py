"""The template components: what each contributes to the tag map, how images are
read, and the abstract base."""

import base64
import io

import pytest
from word_support import bmp, gif, png

import zervan.external.word as word
from zervan.external.word import WordFileComponent, WordFileImage, WordFileTag


@pytest.mark.parametrize(
    ("value", "expected"),
    [(1, 1), ("text", "text"), (None, None), ([1, "a"], [1, "a"]), ({"k": True}, {"k": True})],
    ids=["int", "str", "none", "list", "mapping"],
)
def test_tag_entry_holds_the_value_unchanged(value, expected):
    assert WordFileTag("x", value)._serialize() == {"x": {"value": expected}}


@pytest.mark.parametrize(
    ("content", "width", "height"),
    [(png(), 300, None), (gif(), None, 40), (bmp(), 10, 20), (b"", None, None)],
    ids=["png-width", "gif-height", "bmp-both", "empty"],
)
def test_image_entry_keys_in_order_with_base64_content(content, width, height):
    entry = WordFileImage(io.BytesIO(content), "img", width, height)._serialize()
    assert list(entry) == ["img"]
    assert list(entry["img"].items()) == [
        ("value", base64.b64encode(content).decode("ascii")),
        ("type", "image"),
        ("width", width),
        ("height", height),
    ]
    assert isinstance(entry["img"]["value"], str)


def test_three_bytes_give_four_base64_characters():
    assert WordFileImage(io.BytesIO(b"\x00\xff\x10"), "i", width=300)._serialize() == {
        "i": {"value": "AP8Q", "type": "image", "width": 300, "height": None}
    }


def test_entries_are_built_anew_from_the_current_attributes():
    tag = WordFileTag("a", 1)
    first = tag._serialize()
    first["a"]["value"] = "changed"
    tag.identifier, tag.value = "b", 2
    assert tag._serialize() == {"b": {"value": 2}}
    image = WordFileImage(io.BytesIO(b"abc"), "i")
    image.width = 5
    assert image._serialize()["i"]["width"] == 5


@pytest.mark.parametrize("start", [0, 2, 5], ids=["start", "middle", "end"])
def test_image_is_read_whole_and_the_stream_left_where_it_was(start):
    stream = io.BytesIO(b"12345")
    stream.seek(start)
    image = WordFileImage(stream, "i")
    assert base64.b64decode(image.file_content) == b"12345"
    assert stream.tell() == start
    assert not stream.closed


def test_image_keeps_no_stream():
    stream = io.BytesIO(b"abc")
    image = WordFileImage(stream, "i")
    stream.close()
    assert image.file_content == "YWJj"
    assert vars(image) == {"identifier": "i", "file_content": "YWJj", "width": None, "height": None}


class FailingRead(io.BytesIO):
    def read(self, *args):
        raise OSError("disk gone")


class TextRead(io.BytesIO):
    def read(self, *args):
        return "text"


@pytest.mark.parametrize(
    ("stream", "error"), [(FailingRead(b"abc"), OSError), (TextRead(b"abc"), TypeError)], ids=["read-fails", "text"]
)
def test_unreadable_image_stream_raises_at_once(stream, error):
    stream.seek(2)
    with pytest.raises(error):
        WordFileImage(stream, "i")
    if error is OSError:
        assert stream.tell() == 0  # the position is given back only after a successful read


def test_image_uses_the_content_reader_looked_up_on_the_instance():
    class Upper(WordFileImage):
        @staticmethod
        def _get_file_content(file):
            return "custom"

    assert Upper(io.BytesIO(b"abc"), "i").file_content == "custom"


def test_from_path_reads_the_file_and_closes_it(tmp_path, monkeypatch):
    path = tmp_path / "logo.gif"
    path.write_bytes(gif())
    opened = []
    real_open = open

    def recording_open(*args, **kwargs):
        opened.append(real_open(*args, **kwargs))
        return opened[-1]

    monkeypatch.setattr(word, "open", recording_open, raising=False)

    class Logo(WordFileImage):
        pass

    image = Logo.from_path(path, "logo", 30, height=None)
    assert type(image) is Logo
    assert base64.b64decode(image.file_content) == gif()
    assert (image.identifier, image.width, image.height) == ("logo", 30, None)
    assert [f.mode for f in opened] == ["rb"] and opened[0].closed


def test_from_path_of_a_missing_file_raises_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        WordFileImage.from_path(tmp_path / "missing.png", "i")


def test_identifier_is_not_checked_by_the_component():
    assert WordFileTag("1 not valid", 1).identifier == "1 not valid"


# -- the abstract base --------------------------------------------------------------


def test_base_has_exactly_two_abstract_methods():
    assert WordFileComponent.__abstractmethods__ == frozenset({"__init__", "_serialize"})
    with pytest.raises(TypeError):
        WordFileComponent("x")


class OnlyInit(WordFileComponent):
    def __init__(self, identifier):
        super().__init__(identifier)


class Both(OnlyInit):
    def _serialize(self):
        return super()._serialize()


def test_subclass_must_override_both_and_the_base_serialize_raises_bare():
    with pytest.raises(TypeError):
        OnlyInit("x")
    component = Both("x")
    assert component.identifier == "x"
    with pytest.raises(NotImplementedError) as caught:
        component._serialize()
    assert caught.value.args == ()


@pytest.mark.parametrize(
    ("call", "pattern"),
    [
        (lambda: WordFileTag("x"), "value"),
        (lambda: WordFileTag("x", 1, 2), "positional"),
        (lambda: WordFileImage(io.BytesIO(), "i", wide=1), "wide"),
        (lambda: WordFileImage(io.BytesIO(), "i", 1, width=2), "multiple values"),
    ],
    ids=["missing", "too-many", "unknown-keyword", "repeated"],
)
def test_wrong_arguments_raise_type_error(call, pattern):
    with pytest.raises(TypeError, match=pattern):
        call()
