"""The components' `super().__init__(identifier)`: it reaches whatever comes next in
the MRO of the instance's type, read at call time, as the statement in Python does."""

import io

import pytest

import zervan.external.word as word
from zervan.external.word import WordFileComponent, WordFileImage, WordFileTag

MAKERS = {
    "tag": lambda cls: cls("x", 1),
    "image": lambda cls: cls(io.BytesIO(b"abc"), "x"),
}


@pytest.fixture(params=[(WordFileTag, "tag"), (WordFileImage, "image")], ids=["tag", "image"])
def component(request):
    """A component class and how to make one of it."""
    cls, kind = request.param
    return cls, MAKERS[kind]


class Recorder:
    """A callable with no `__get__`, called as it is found (no `self`)."""

    def __init__(self):
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)


def test_a_mixin_later_in_the_mro_is_called(component):
    cls, make = component

    class Mixin(WordFileComponent):
        def __init__(self, identifier):
            self.seen = ("mixin", identifier)
            super().__init__(identifier)

    made = make(type("Mixed", (cls, Mixin), {}))
    assert made.seen == ("mixin", "x") and made.identifier == "x"


@pytest.mark.parametrize(
    ("replacement", "expected"),
    [
        (lambda self, identifier: setattr(self, "identifier", identifier.upper()), "X"),
        (staticmethod(lambda identifier: None), None),
        (classmethod(lambda cls, identifier: None), None),
    ],
    ids=["function", "staticmethod", "classmethod"],
)
def test_a_replaced_base_constructor_is_the_one_called(component, monkeypatch, replacement, expected):
    cls, make = component
    monkeypatch.setattr(WordFileComponent, "__init__", replacement)
    assert getattr(make(cls), "identifier", None) == expected


def test_a_callable_without_get_is_called_without_self(component, monkeypatch):
    cls, make = component
    recorder = Recorder()
    monkeypatch.setattr(WordFileComponent, "__init__", recorder)
    make(cls)
    assert recorder.calls == [("x",)]


def test_the_module_global_super_is_read_at_call_time(component, monkeypatch):
    cls, make = component
    seen = []

    def recording_super(*args):
        seen.append(args[0])
        return super(*args)

    monkeypatch.setattr(word, "super", recording_super, raising=False)
    assert make(cls).identifier == "x"
    assert seen == [cls]


def test_without_the_base_constructor_object_init_is_next(monkeypatch):
    monkeypatch.delattr(WordFileComponent, "__init__")
    tag = WordFileTag.__new__(WordFileTag)
    with pytest.raises(TypeError, match="takes exactly one argument"):
        WordFileTag.__init__(tag, "x", 1)


def test_an_object_of_another_class_is_refused_by_super():
    with pytest.raises(TypeError, match="must be an instance or subtype of type"):
        WordFileTag.__init__(object(), "x", 1)
