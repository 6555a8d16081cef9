"""zervan.utils: the identifier rule of template tags."""

import pytest

from zervan.utils import _validate_jinja_identifier


@pytest.mark.parametrize(
    ("identifier", "valid"),
    [
        ("x", True),
        ("_a1", True),
        ("Name_2", True),
        ("a.b", True),
        ("a._b.c9", True),
        ("1a", False),
        ("a b", False),
        ("a.", False),
        (".a", False),
        ("a..b", False),
        ("a.1", False),
        ("a-b", False),
        ("", False),
        ("a\n", False),
        ("ä", False),
        (b"a", False),
        (None, False),
    ],
    ids=repr,
)
def test_identifier_rule(identifier, valid):
    assert _validate_jinja_identifier(identifier) is valid
