"""Kinds, signatures, annotations (as text), defaults and documentation of every member."""

import abc
import inspect

import pytest

import zervan.external.word as word

W = word
MEMBERS = [
    # (owner, name, kind, signature, documented)
    (W.WordFileComponent, "__init__", "function", "(self, identifier: 'str')", False),
    (W.WordFileComponent, "_serialize", "function", "(self) -> 'dict'", False),
    (W.WordFileTag, "__init__", "function", "(self, identifier: 'str', value: 'object')", True),
    (W.WordFileTag, "_serialize", "function", "(self) -> 'dict'", False),
    (W.WordFileImage, "__init__", "function",
     "(self, file: 'BinaryIO', identifier: 'str', width: 'int' = None, height: 'int' = None)", True),
    (W.WordFileImage, "_get_file_content", "staticmethod", "(file: 'BinaryIO') -> 'str'", True),
    (W.WordFileImage, "from_path", "classmethod",
     "(cls, file_path: 'Union[str, bytes, os.PathLike]', identifier: 'str', width: 'int' = None, "
     "height: 'int' = None) -> \"'WordFileImage'\"", True),
    (W.WordFileImage, "_serialize", "function", "(self) -> 'dict'", False),
    (W.WordFileResult, "__init__", "function", "(self, *, file_content: 'bytes' = None)", False),
    (W.WordFileResult, "file_content", "property", "(self) -> 'bytes'", False),
    (W.WordFileTemplate, "__init__", "function",
     "(self, file: 'BytesIO', components: 'List[WordFileComponent]')", True),
    (W.WordFileTemplate, "from_path", "classmethod",
     "(cls, file_path: 'Union[str, bytes, os.PathLike]', components: 'List[WordFileComponent]') "
     "-> \"'WordFileTemplate'\"", True),
    (W.WordFileTemplate, "render", "function", "(self) -> 'WordFileResult'", True),
    (W.WordFileTemplate, "result", "property", "(self) -> 'WordFileResult'", False),
    (W, "render_word_file", "function",
     "(template: 'BinaryIO', components: 'List[WordFileComponent]') -> 'File'", True),
    (W, "_create_fill_word_file_request_body", "function",
     "(template: 'BinaryIO', components: 'List[WordFileComponent]') -> 'dict'", True),
    (W, "_call_fill_word_file_addon", "function", "(body: 'dict') -> 'None'", False),
]


def _function(owner, name, kind):
    raw = vars(owner)[name]
    if kind == "property":
        assert isinstance(raw, property) and raw.fset is None
        return raw.fget
    if kind != "function":
        assert type(raw).__name__ == kind
        return raw.__func__
    return raw


@pytest.mark.parametrize(
    ("owner", "name", "kind", "signature", "documented"),
    MEMBERS,
    ids=[f"{getattr(m[0], '__qualname__', 'module')}.{m[1]}" for m in MEMBERS],
)
def test_member(owner, name, kind, signature, documented):
    function = _function(owner, name, kind)
    assert str(inspect.signature(function)) == signature
    assert all(isinstance(text, str) for text in function.__annotations__.values())
    assert (function.__doc__ is not None) == documented
    if documented:
        assert "::version(" not in function.__doc__


@pytest.mark.parametrize(
    ("function", "defaults", "kwdefaults"),
    [
        (W.WordFileImage.__init__, (None, None), None),
        (W.WordFileImage.from_path.__func__, (None, None), None),
        (W.WordFileResult.__init__, None, {"file_content": None}),
    ],
    ids=["image-init", "image-from-path", "result-init"],
)
def test_defaults(function, defaults, kwdefaults):
    assert function.__defaults__ == defaults
    assert function.__kwdefaults__ == kwdefaults


@pytest.mark.parametrize(
    ("cls", "bases", "documented"),
    [
        (W.WordFileComponent, (abc.ABC,), True),
        (W.WordFileTag, (W.WordFileComponent,), True),
        (W.WordFileImage, (W.WordFileComponent,), True),
        (W.WordFileResult, (object,), False),
        (W.WordFileTemplate, (object,), True),
    ],
    ids=lambda v: getattr(v, "__name__", None),
)
def test_classes(cls, bases, documented):
    assert cls.__bases__ == bases
    assert cls.__module__ == "zervan.external.word"
    assert (cls.__doc__ is not None) == documented


def test_documentation_states_the_promises_app_code_relies_on():
    image_doc = W.WordFileImage.__doc__
    assert "aspect ratio" in image_doc and "native size" in image_doc
    assert "render_word_file" in W.WordFileTemplate.__doc__ and ".doc)" in W.WordFileTemplate.__doc__
    assert "mocked" in W.render_word_file.__doc__ and "WordFileError" in W.render_word_file.__doc__
    assert "mocked" in W.WordFileTemplate.render.__doc__
    assert "duplicate" in W._create_fill_word_file_request_body.__doc__
