"""The line between the modules and the runtime, held by a scan of the C++ sources.

Module code (every folder of src/ but the runtime's) reaches the interpreter only
through `rt::` verbs and `py::object`: no C API call, no reference counted by hand,
no name made from literal text while a call runs, no `rt::Id` of its own (every name
is `"x"_id` from the runtime's one registry), no attribute set past `rt::set_attr`,
and no pybind11 call that reports a Python error with its own `error_already_set`
(which normalises the exception where it is raised and formats it when that fails)
or a failed conversion with its own RuntimeError (`cast`): calls go through
`rt::call_with`, `len`, `repr` and the like through their verbs, and text through
`rt::utf8`, `rt::ascii`, `rt::code_points` and `rt::from_utf8`.
Across all of src/, no name text is declared as an `rt::Id` twice.

The scan reads code only: comments and the text inside string and character literals
(docstrings, messages) are blanked first, lengths and line breaks kept.
"""

from __future__ import annotations

import re
from collections import defaultdict
from collections.abc import Iterator, Mapping
from pathlib import Path

import pytest

SRC = Path(__file__).resolve().parents[2] / "src"
SUFFIXES = {".cpp", ".hpp", ".h", ".cc"}

# Folders of src/ that are not module code, each with its reason.
NOT_MODULE_CODE = {
    # The line runs around it: the C API, reference counts and the registry live here.
    "runtime": "the layer that owns the C API",
    # Test code written in C++, built only with ZERVAN_RUNTIME_PROBE=ON and installed for
    # no one: it hands the runtime's pieces to tests/runtime and stands in for the Python
    # code around them (`a + b` as a method body, the collector's Py_VISIT in a
    # generator's traverse). Tests may reach the interpreter any way they need; its
    # names still count in the check that no name is declared twice.
    "runtime_probe": "test code that drives the runtime directly",
}

# The named exceptions to the rules, blanked before the rules run.
EXCEPTIONS = {
    # The interpreter finds a module's entry by this name, declared with its own macro.
    "module entry": re.compile(r"\bPyMODINIT_FUNC\s+PyInit_\w+\s*\("),
}

RULES = {
    "C API call": re.compile(r"\b_?Py[A-Z_]\w*\s*\("),
    "reference counted by hand": re.compile(
        r"\bPy_X?(?:INCREF|DECREF|NewRef|CLEAR|SETREF)\b"
        r"|\.(?:inc_ref|dec_ref|release)\s*\(\s*\)"
        r"|\breinterpret_steal\b"
    ),
    "name made from text per call": re.compile(r'\.attr\s*\(\s*"'),
    "subscript with literal text": re.compile(r'\[\s*"'),
    "Id of its own": re.compile(r'\bId\s+\w+\s*[{(]|\bId\s*[{(]\s*"'),
    "attribute set past rt::set_attr": re.compile(r"\b(?:py|pybind11)::setattr\b"),
    "pybind11's own error": re.compile(
        r"(?<!\(\*)\)\s*\("  # a call on an expression: `rt::getattr(obj, name)(arg)`
        r"|\b(?:py|pybind11)::(?:len|repr|getattr|hasattr|iter|isinstance)\s*\("
        r"|\b(?:py|pybind11)::(?:module_|error_already_set)\b"
        r"|\.cast\s*<|\b(?:py|pybind11)::cast\s*<"  # a failed conversion is pybind11's RuntimeError
    ),
}

# An `rt::Id` declared with its text: `[constinit] [rt::]Id name{"text"}`.
DECLARATION = re.compile(r'\bId\s+\w+\s*[{(]\s*"')
STRING = re.compile(r'"((?:\\.|[^"\\\n])*)"')

LITERALS = re.compile(
    r"//[^\n]*"  # a comment to the end of the line
    r"|/\*.*?\*/"  # a block comment
    r'|\bR"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"'  # a raw string
    r'|"(?:\\.|[^"\\\n])*"'  # a string
    r"|(?<![\w'])'(?:\\.|[^'\\\n])+'",  # a character; a ' after a digit separates digits
    re.S,
)


def _blank(text: str) -> str:
    return re.sub(r"[^\n]", " ", text)


def _masked(match: re.Match[str]) -> str:
    text = match.group()
    if text.startswith("/"):
        return _blank(text)
    opening = text.index("(") + 1 if text.startswith("R") else 1
    closing = len(text) - len(match.group("delim") or "") - 2 if text.startswith("R") else len(text) - 1
    return text[:opening] + re.sub(r"[^\n]", "x", text[opening:closing]) + text[closing:]


def code_view(source: str) -> str:
    """The source with comments blanked and the text of every literal masked."""
    return LITERALS.sub(_masked, source)


def _line(text: str, offset: int) -> int:
    return text.count("\n", 0, offset) + 1


def findings(source: str) -> list[tuple[int, str]]:
    """(line, rule) for each place where `source` crosses the line."""
    code = code_view(source)
    for pattern in EXCEPTIONS.values():
        code = pattern.sub(lambda match: _blank(match.group()), code)
    return sorted(
        (_line(code, match.start()), rule) for rule, pattern in RULES.items() for match in pattern.finditer(code)
    )


def declared_names(source: str) -> Iterator[tuple[str, int]]:
    """(text, line) of each `rt::Id` declared with its text."""
    for match in DECLARATION.finditer(code_view(source)):
        yield STRING.match(source, match.end() - 1).group(1), _line(source, match.start())


def declared_twice(sources: Mapping[str, str]) -> dict[str, list[str]]:
    """Each name text declared more than once, with the places ("file:line")."""
    places = defaultdict(list)
    for name, source in sources.items():
        for text, line in declared_names(source):
            places[text].append(f"{name}:{line}")
    return {text: where for text, where in places.items() if len(where) > 1}


def sources_under(folder: Path) -> dict[str, str]:
    return {
        str(path.relative_to(SRC)): path.read_text(encoding="utf-8")
        for path in sorted(folder.rglob("*"))
        if path.suffix in SUFFIXES
    }


MODULE_FOLDERS = sorted(path.name for path in SRC.iterdir() if path.is_dir() and path.name not in NOT_MODULE_CODE)


# --- the sources --------------------------------------------------------------------------


@pytest.mark.parametrize("folder", MODULE_FOLDERS)
def test_module_code_stays_above_the_runtime(folder):
    crossings = [
        f"{name}:{line}: {rule}: {source.splitlines()[line - 1].strip()}"
        for name, source in sources_under(SRC / folder).items()
        for line, rule in findings(source)
    ]
    assert not crossings, "\n".join(crossings)


def test_no_name_text_is_declared_twice():
    twice = declared_twice(sources_under(SRC))
    assert not twice, "\n".join(f"{text!r}: {', '.join(where)}" for text, where in sorted(twice.items()))


# --- the scan itself ----------------------------------------------------------------------


@pytest.mark.parametrize(
    ("snippet", "rule"),
    [
        ("PyObject_GetAttr(obj.ptr(), name.ptr());", "C API call"),
        ("auto slot = _PyObject_GetDictPtr(obj.ptr());", "C API call"),
        ("int ok = ::PyObject_IsInstance (a, b);", "C API call"),
        ("Py_INCREF(value);", "reference counted by hand"),
        ("Py_XDECREF(module);", "reference counted by hand"),
        ("Py_CLEAR(cache);", "reference counted by hand"),
        ("return py::make_tuple(a, b).release().ptr();", "reference counted by hand"),
        ("handle.inc_ref();", "reference counted by hand"),
        ("auto item = py::reinterpret_steal<py::object>(next);", "reference counted by hand"),
        ('session.attr("get")(url);', "name made from text per call"),
        ('body["query"] = query;', "subscript with literal text"),
        ('return response[ "json" ];', "subscript with literal text"),
        ('constinit rt::Id k_json{"json"};', "Id of its own"),
        ('inline constinit rt::Id k_url{"url"};', "Id of its own"),
        ('static const zervan::rt::Id name("name");', "Id of its own"),
        ('call.global(rt::Id("super"));', "Id of its own"),
        ('py::setattr(self, "_url", url);', "attribute set past rt::set_attr"),
        ("pybind11::setattr(self, name, url);", "attribute set past rt::set_attr"),
        ('rt::getattr(response, "json"_id)();', "pybind11's own error"),
        ('call.global("time"_id) (start);', "pybind11's own error"),
        ("size_t n = py::len(items);", "pybind11's own error"),
        ("return py::repr(name);", "pybind11's own error"),
        ("if (py::isinstance(value, cls)) {", "pybind11's own error"),
        ("} catch (py::error_already_set& error) {", "pybind11's own error"),
        ('py::module_::import("json");', "pybind11's own error"),
        ("std::string host = name.cast<std::string>();", "pybind11's own error"),
        ("md5_hex(py::cast<std::string>(text), hex);", "pybind11's own error"),
    ],
)
def test_each_rule_catches_its_crossing(snippet, rule):
    source = f"// a file\nnamespace x {{\n{snippet}\n}}\n"
    assert (3, rule) in findings(source)


@pytest.mark.parametrize(
    "snippet",
    [
        '// PyObject_GetAttr(obj, name), obj.attr("x"), body["query"] and Py_INCREF(x) in a comment',
        '/* py::setattr(self, "x", v);\n   constinit rt::Id k_x{"x"}; */',
        'const char* const kDoc = R"( Example::\n\n        files=["results.txt"]\n        Py_DECREF(x) )";',
        'const char* const kDoc = R"doc( a )" inside, then Py_INCREF(x) and body["q"] )doc";',
        'rt::raise(PyExc_ValueError, "PyErr_Occurred() and [\\"x\\"] in a message");',
        "char quote = '\"'; long n = 1'000'000; pair[0] = quote;",
        'rt::getattr(obj, "json"_id);',
        'rt::set_item(body, "query"_id, rt::get_item(answer, "query"_id));',
        'rt::set_attr(self, "_url"_id, url);',
        "PyMODINIT_FUNC PyInit_drafta() {",
        "rt::compare(a, b, Py_EQ); rt::raise(PyExc_ValueError, message);",
        "Py_ssize_t size = 0; const rt::Id& name = key; Pyramid(size);",
        "rt::getattr_named(source, name);",
        "rt::call_with({rt::getattr(response, \"json\"_id), {}});",
        "using Reader = py::dict (*)(py::handle self);",
        "if (py::isinstance<py::int_>(index)) {",
        "auto size = static_cast<size_t>(n); rt::utf8(text);",
    ],
)
def test_comments_literals_and_verbs_are_not_flagged(snippet):
    assert findings(f"namespace x {{\n{snippet}\n}}\n") == []


def test_a_name_declared_in_two_files_is_found_with_both_places():
    sources = {
        "a.cpp": 'constinit rt::Id k_json{"json"};\nconstinit rt::Id k_url{"url"};\n',
        "b.cpp": '// constinit rt::Id k_url{"url"};\n\nconstinit Id k_json_method{"json"};\n',
        "c.cpp": 'rt::getattr(response, "json"_id);\nconst char* doc = "Id k_url{\\"url\\"}";\n',
    }
    assert declared_twice(sources) == {"json": ["a.cpp:1", "b.cpp:3"]}
