"""Every import line of a docstring example of the six modules names something that
exists in the installed package."""

from __future__ import annotations

import importlib
import inspect
import re

import pytest
from native_modules import MODULES


IMPORT_LINE = re.compile(r"^\s*((?:from\s+[\w.]+\s+)?import\s+[\w., ]+)$")


def documented(module):
    """(where, docstring) of the module, its own functions and classes, and their members."""
    yield module.__name__, module.__doc__
    for name, value in vars(module).items():
        if getattr(value, "__module__", None) != module.__name__:
            continue
        yield f"{module.__name__}.{name}", value.__doc__
        if isinstance(value, type):
            for member_name, member in vars(value).items():
                if isinstance(member, (staticmethod, classmethod)):
                    member = member.__func__
                if isinstance(member, property) or inspect.isroutine(member):
                    yield f"{module.__name__}.{name}.{member_name}", member.__doc__


def import_lines():
    lines = []
    for module_name in MODULES:
        for where, doc in documented(importlib.import_module(module_name)):
            for line in (doc or "").splitlines():
                match = IMPORT_LINE.match(line)
                if match:
                    lines.append(pytest.param(match.group(1), id=f"{where}: {match.group(1)}"))
    return lines


LINES = import_lines()


def test_the_examples_have_import_lines():
    # The DraftaFile example imports OAuth2Integration; the API examples import API.
    assert any("OAuth2Integration" in line.values[0] for line in LINES)
    assert any(line.values[0] == "from zervan.cloudlink import API" for line in LINES)


@pytest.mark.parametrize("line", LINES)
def test_an_import_line_of_an_example_runs(line):
    exec(line, {})
