"""The .pyi stubs of the extension modules: generated from the modules and checked against them.

tools/generate_stubs.py writes the stubs; these tests fail when the committed stubs differ
from what it makes of the installed modules, when stubtest finds a stub that does not match
its module, when `mypy --strict` or pyright's strict mode reads the README's examples (and
the cases below) other than expected through the stubs and the annotations of the package's
Python modules, and when pyright's `--verifytypes` finds a type of the package it does not
fully know.
"""

from __future__ import annotations

import ast
import base64
import difflib
import importlib
import importlib.util
import inspect
import json
import os
import re
import shlex
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
MYPY_CONFIG = HERE / "stubs_mypy.ini"
ALLOWLIST = HERE / "stubtest_allowlist.txt"
REGENERATE = "python3 tools/generate_stubs.py"


def _load_generator():
    spec = importlib.util.spec_from_file_location("generate_stubs", REPO / "tools" / "generate_stubs.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


generator = _load_generator()


def _run(args: list[str], cwd: Path, cache: Path) -> subprocess.CompletedProcess[str]:
    """A tool run in a fresh interpreter, its mypy cache in this run's own directory."""
    return subprocess.run(
        [sys.executable, *args],
        cwd=cwd,
        env={**os.environ, "MYPY_CACHE_DIR": str(cache)},
        capture_output=True,
        text=True,
        timeout=300,
    )


def test_committed_stubs_are_what_the_installed_modules_generate(tmp_path):
    # Generated in a fresh interpreter: no other test has touched the modules there.
    code = "import json, generate_stubs as g; print(json.dumps({name: g.generate(name) for name in g.MODULES}))"
    result = _run(["-c", code], REPO / "tools", tmp_path / "cache")
    assert result.returncode == 0, result.stderr
    generated = json.loads(result.stdout)

    differing = []
    for name, text in generated.items():
        path = generator.stub_path(name)
        committed = path.read_text(encoding="utf-8") if path.exists() else ""
        if committed != text:
            relative = path.relative_to(REPO).as_posix()
            diff = difflib.unified_diff(
                committed.splitlines(), text.splitlines(), f"{relative} (committed)", f"{relative} (generated)",
                lineterm="",
            )
            differing.append(f"{relative} differs from the stub of {name}:\n" + "\n".join(list(diff)[:40]))
    if differing:
        pytest.fail(
            f"Regenerate the stubs with `{REGENERATE}` (after installing the current build) and commit them.\n\n"
            + "\n\n".join(differing),
            pytrace=False,
        )


def test_install_carries_the_stubs_and_py_typed():
    for name in generator.MODULES:
        binary = Path(importlib.util.find_spec(name).origin)
        stub = binary.parent / (name.rpartition(".")[2] + ".pyi")
        assert stub.is_file(), f"{name} is installed without its stub {stub}"
        assert stub.read_text(encoding="utf-8") == generator.stub_path(name).read_text(encoding="utf-8"), (
            f"{stub} is not the committed stub: install the package again"
        )
    package = Path(importlib.util.find_spec("zervan").origin).parent
    assert (package / "py.typed").is_file()


def test_stubtest_finds_every_stub_true_to_its_module(tmp_path):
    result = _run(
        ["-m", "mypy.stubtest", "--mypy-config-file", str(MYPY_CONFIG), "--allowlist", str(ALLOWLIST),
         *generator.MODULES],
        tmp_path, tmp_path / "cache",
    )
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize(
    "text",
    ["", "plain", " leading blank\n    indented\n", 'ends in a quote"', 'three """ quotes', '""""', "back\\slash",
     "\\", "tab\there", "carriage\rreturn", "\\n is not a line break", "ünïcode"],
    ids=repr,
)
def test_docstring_literal_gives_back_the_text(text):
    assert ast.literal_eval(generator.docstring_literal(text)) == text


@pytest.mark.parametrize(
    ("value", "literal"),
    [(None, "None"), (False, "False"), (0, "0"), (15, "15"), (1.5, "1.5"), ("", "''"), (".shd", "'.shd'"),
     (b"x", "b'x'"), ((1, "a"), "(1, 'a')"), (float("nan"), "..."), (float("inf"), "..."), (Path("x"), "...")],
    ids=repr,
)
def test_default_is_written_as_a_literal_only_when_it_gives_the_same_value(value, literal):
    assert generator.value_literal(value) == literal


def _is_type_check_only(node: ast.stmt) -> bool:
    """Whether a stub's class exists only for type checkers, with no module defining it."""
    return isinstance(node, ast.ClassDef) and any(
        isinstance(decorator, ast.Name) and decorator.id == "type_check_only" for decorator in node.decorator_list)


def _stub_scopes(tree: ast.Module) -> dict[tuple[str, ...], ast.AST]:
    """Every class and function of a stub by its dotted path, but for the classes that
    exist only for type checkers."""
    scopes: dict[tuple[str, ...], ast.AST] = {}

    def walk(body: list[ast.stmt], path: tuple[str, ...]) -> None:
        for node in body:
            if _is_type_check_only(node):
                continue
            if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
                scopes.setdefault(path + (node.name,), node)  # a property's getter, not its setter
            if isinstance(node, ast.ClassDef):
                walk(node.body, path + (node.name,))

    walk(tree.body, ())
    return scopes


def _defined_routines(module) -> dict[tuple[str, ...], object]:
    """The functions, methods, properties and classes the module's statements define."""
    found: dict[tuple[str, ...], object] = {}

    def walk(namespace: dict, path: tuple[str, ...], owner: type | None) -> None:
        for name, value in namespace.items():
            function = value.__func__ if isinstance(value, (staticmethod, classmethod)) else value
            function = function.fget if isinstance(function, property) else function
            if isinstance(function, type):
                if function.__module__ == module.__name__ and function.__qualname__ == ".".join(path + (name,)):
                    found[path + (name,)] = function
                    walk(vars(function), path + (name,), function)
            elif callable(function) and getattr(function, "__module__", None) == module.__name__:
                if owner is not None and inspect.isfunction(function) and owner.__dict__.get("__dataclass_fields__"):
                    continue  # written by @dataclass, which the stub names instead
                found[path + (name,)] = function

    walk(vars(module), (), None)
    return found


@pytest.mark.parametrize("module_name", generator.MODULES)
def test_stub_has_every_definition_with_its_docstring(module_name):
    module = importlib.import_module(module_name)
    tree = ast.parse(generator.stub_path(module_name).read_text(encoding="utf-8"))
    scopes = _stub_scopes(tree)
    assert ast.get_docstring(tree, clean=False) == module.__doc__
    routines = _defined_routines(module)
    missing = sorted(".".join(path) for path in routines.keys() - scopes.keys())
    assert not missing, f"defined by {module_name} but not in its stub: {missing}"
    extra = sorted(".".join(path) for path in scopes.keys() - routines.keys())
    assert not extra, f"in the stub of {module_name} but not defined by it: {extra}"
    for path, node in scopes.items():
        runtime = routines[path]
        if getattr(runtime, "__name__", path[-1]) != path[-1]:
            continue  # a memoized method: the stub gives the method's own docstring
        assert ast.get_docstring(node, clean=False) == runtime.__doc__, ".".join(path)


def test_memoized_members_keep_the_signatures_of_the_methods_they_wrap():
    tree = ast.parse(generator.stub_path("zervan.cloudlink").read_text(encoding="utf-8"))
    api = _stub_scopes(tree)[("_API",)]
    request_entity = next(n for n in api.body if isinstance(n, ast.FunctionDef) and n.name == "_request_entity")
    assert [a.arg for a in request_entity.args.kwonlyargs] == [
        "workspace_id", "entity_id", "include_params", "privileged"
    ]
    wrappers = [n.name for n in api.body if isinstance(n, ast.FunctionDef) and n.args.vararg is not None]
    assert wrappers == []


# Code an app writes against the stubs, and the first error `mypy --strict` must report in it
# (None: none).
TYPE_CHECK_CASES = {
    "good_code": (
        """
        from io import BytesIO
        from typing import Any

        from zervan.cloudlink import API, Entity, EntityList, Workspace
        from zervan.core import File
        from zervan.external.drafta import DraftaFile, DraftaFileVersion
        from zervan.external.framix.framix import FramixAnalysis, connect, eUnits as FramixUnits
        from zervan.external.quaywall import QuaywallAnalysis
        from zervan.external.sap2000.enums import eUnits
        from zervan.external.word import WordFileTag, render_word_file

        api = API(environment="dev.example.com", token="token")
        entity: Entity = api.get_entity(1, privileged=True, workspace_id=None)
        children: EntityList = entity.children(include_params=False, entity_type_names=["Part"])
        name: str = entity.name
        for child in children:
            child.rename("new name", privileged=False)
        unit: int = eUnits.kN_m_C + FramixUnits.kN_m_C
        tag = WordFileTag("x", 1)
        version: DraftaFileVersion = DraftaFile("https://example.com/f").get_latest_version("token")
        analysis = QuaywallAnalysis(BytesIO(b"input"))
        analysis.execute(timeout=300)
        output: BytesIO | File | None = analysis.get_output_file(".shd", as_file=True)
        shd: BytesIO | None = analysis.get_output_file()
        err: File | None = analysis.get_output_file(".err", as_file=True)
        as_file = False
        either: BytesIO | File | None = analysis.get_output_file(".shd", as_file=as_file)
        if shd is not None and err is not None:
            content: bytes = shd.getvalue() + err.getvalue_binary()
        script = FramixAnalysis(script=File.from_data("print(1)"), output_filenames=["results.txt"])
        results: BytesIO | None = script.get_output_file("results.txt")
        user = api.get_current_user()
        user_fields: tuple[int, str, str, str, str, str] = (
            user.id, user.first_name, user.last_name, user.email, user.job_title, user.full_name)
        workspace: Workspace = api.get_workspace(7)
        archived: bool = workspace.is_archived
        labels: list[str] = [label.name for label in workspace.labels]
        app_name: str | None = workspace.app.name if workspace.app is not None else None
        revision_params: Any = entity.revisions()[0].params
        sizes: dict[str, int] = {"size": 3}
        entity.set_params(sizes)
        entity.set_params(entity.last_saved_params)
        part: Entity = entity.create_child("Part", "p", params={"size": 3})
        computed: dict[Any, Any] = entity.compute("calc", params={"size": 3})
        type_name: str = entity.entity_type.name
        with connect(timeout=60) as sap:
            point: Any = sap.SapModel.PointObj.GetCoordCartesian("1")
        def calculate(params: Any, **kwargs: Any) -> File:
            with open("template.docx", "rb") as template:
                return render_word_file(template, [tag])
        """,
        None,
    ),
    # Results that are JSON objects, paths of each kind and the components of a colour: a
    # type checker that reads any of them as partly unknown reports their uses in strict mode.
    "json_objects_paths_and_colours": (
        """
        import os
        from pathlib import Path

        from zervan.cloudlink import API, Job
        from zervan.external.drafta import DraftaFile
        from zervan.external.word import WordFileImage, WordFileTemplate

        api = API(environment="dev.example.com", token="token")
        entity = api.get_entity(1, workspace_id=7)
        computed = entity.compute("calc", params={"size": 3})
        total = computed["total"]
        workspace = api.get_workspace(7)
        from_workspace = workspace.entity_compute(entity_id=1, method_name="calc", params={})
        from_client = api.entity_compute(workspace_id=7, entity_id=1, method_name="calc", params={})
        upload = api.generate_upload_url("Part", workspace_id=7)
        upload_fields = list(upload.items())

        def wait(job: Job) -> None:
            outcome = job.get_result(timeout=5)
            print(outcome.keys(), from_workspace.get("total"), from_client | outcome)

        attributes = DraftaFile("https://example.com/f").get_latest_version("token").attributes
        for key, value in attributes.items():
            print(key, value)

        class BytesPath:
            def __fspath__(self) -> bytes:
                return b"logo.png"

        images = [WordFileImage.from_path("logo.png", "a"), WordFileImage.from_path(b"logo.png", "b"),
                  WordFileImage.from_path(Path("logo.png"), "c"), WordFileImage.from_path(BytesPath(), "d")]
        template = WordFileTemplate.from_path(os.fsencode("template.docx"), images)
        color = workspace.labels[0].color
        shade = color.r + color.g + color.b
        """,
        None,
    ),
    # Saved params and summaries as an app reads them: every read gives text keys and values
    # of any type, and each stays a Munch, which a type checker narrows by isinstance.
    "saved_params_read": (
        """
        from typing import Any

        from munch import Munch  # pyright: ignore[reportMissingTypeStubs]

        from zervan.cloudlink import Entity

        def width(entity: Entity) -> float:
            params = entity.last_saved_params
            a = params["geometry"]
            b = params.geometry
            c = params.get("width")
            d = params.get("depth", 0)
            for key, value in params.items():
                print(key.upper(), value)
            for key in params:
                print(key.upper())
            keys = list(params.keys())
            values = list(params.values())
            print(keys, values, len(params), "width" in params, b, d)
            return float(a) + float(c or 0)

        def keep(params: Munch) -> None:
            print(params)

        def revisions(entity: Entity, fallback: int) -> None:
            summary = entity.last_saved_summary
            keep(summary)
            plain: dict[str, Any] = summary.toDict()
            first = entity.revisions()[0].params
            keep(first)
            either = first if plain else fallback
            if isinstance(either, Munch):
                print(either.toDict()["mass"])
        """,
        None,
    ),
    "saved_params_key_used_as_a_number": (
        "from zervan.cloudlink import API\nkey: int = next(iter(API().get_entity(1).last_saved_params))",
        'Incompatible types in assignment (expression has type "str", variable has type "int")',
    ),
    # Saved params edited and saved back, as an app's step does. Each edit is typed as it is
    # at run time: `copy()` and `|=` keep the Munch, `|` makes a plain dict, and none gives
    # Any, which `mypy --strict` refuses where a function returns a declared type. Defaults
    # go under the saved values with `{**defaults, **params}`, as the README says to.
    "saved_params_edited_and_saved": (
        """
        from typing import Any, Mapping

        from zervan.cloudlink import API, Entity

        DEFAULTS: dict[str, Any] = {"width": 1.0, "depth": 0.5}

        def edited(entity: Entity, scale: float) -> Mapping[str, Any]:
            params = entity.last_saved_params.copy()
            params["width"] = float(params["width"]) * scale
            params.depth = params.width / 2
            params.update(DEFAULTS)
            params.update([("height", 2.0), ("label", "beam")])
            params.update(height=3.0)
            params.update(DEFAULTS, label="column")
            stale = params.pop("stale")
            older = params.pop("older", None)
            size = params.setdefault("size", 3)
            params.setdefault("colour")
            for key, value in DEFAULTS.items():
                params.setdefault(key, value)
            params |= {"size": size}
            params |= [("older", older)]
            print(stale, params.height, sorted(params.keys()))
            return params

        def merged(entity: Entity) -> dict[str, Any]:
            params = entity.last_saved_summary | DEFAULTS
            params["mass"] = 1
            return params

        def with_defaults(entity: Entity) -> dict[str, Any]:
            return {**DEFAULTS, **entity.last_saved_params}

        def save(api: API, entity: Entity) -> None:
            entity.set_params(edited(entity, 2.0))
            entity.set_params(merged(entity))
            entity.set_params(with_defaults(entity))
            first = entity.revisions()[0].params.copy()
            first.update(entity.last_saved_params)
            api.set_entity_params(entity.id, first, workspace_id=7)
            api.set_entity_params(entity.id, first | DEFAULTS, workspace_id=7)
        """,
        None,
    ),
    # `|` makes a plain dict at run time, which has no attribute access.
    "saved_params_merged_with_or_read_as_a_munch": (
        "from zervan.cloudlink import API\n"
        "merged = API().get_entity(1).last_saved_params | {'width': 2.0}\nprint(merged.width)",
        '"dict[str, Any]" has no attribute "width"',
    ),
    # Saved params have text keys: saving them refuses any other key with a TypeError.
    "saved_params_updated_with_number_keys": (
        "from zervan.cloudlink import API\nsizes = {1: 2.0}\nAPI().get_entity(1).last_saved_params.update(sizes)",
        'Argument 1 to "update" of "_TypedMunch" has incompatible type "dict[int, float]"',
    ),
    "wrong_keyword": ("from zervan.cloudlink import API\nAPI().get_entity(1, workspace=2)",
                      'Unexpected keyword argument "workspace" for "get_entity" of "_API"'),
    "wrong_argument_type": ('from zervan.cloudlink import API\nAPI().get_entity("1")',
                            'Argument 1 to "get_entity" of "_API" has incompatible type "str"; expected "int"'),
    "keyword_only_given_by_position": ("from zervan.cloudlink import API\nAPI().get_entity(1, True)",
                                       'Too many positional arguments for "get_entity" of "_API"'),
    "wrong_use_of_a_result": ("from zervan.cloudlink import API\nn: int = API().get_entity(1).name",
                              'Incompatible types in assignment (expression has type "str", variable has type "int")'),
    "property_called": ("from zervan.cloudlink import API\nAPI().get_entity(1).name()",
                        '"str" not callable'),
    "memoized_member_missing_keyword": (
        "from zervan.cloudlink import API\nAPI()._request_entity(workspace_id=1, entity_id=2, include_params=True)",
        'Missing named argument "privileged" for "_request_entity" of "_API"',
    ),
    "unknown_enum_member": ("from zervan.external.sap2000.enums import eUnits\neUnits.kN_m",
                            '"type[eUnits]" has no attribute "kN_m"'),
    "wrong_type_inside_an_untyped_function": (
        "from zervan.external.word import render_word_file\n"
        "def f(params):  # type: ignore[no-untyped-def]\n"
        "    render_word_file(b'', [])",
        'Argument 1 to "render_word_file" has incompatible type "bytes"; expected "BinaryIO"',
    ),
    "attribute_of_the_wrong_type": ("from zervan.cloudlink import API\nn: str = API().get_current_user().id",
                                    'Incompatible types in assignment (expression has type "int", variable has type "str")'),
    "unknown_attribute": ("from zervan.cloudlink import API\nAPI().get_workspace(7).title",
                          '"Workspace" has no attribute "title"'),
    "output_stream_read_as_a_file": (
        "from io import BytesIO\nfrom zervan.external.quaywall import QuaywallAnalysis\n"
        "out = QuaywallAnalysis(BytesIO()).get_output_file('.shd')\n"
        "if out is not None:\n    out.getvalue_binary()",
        '"BytesIO" has no attribute "getvalue_binary"',
    ),
    "output_file_read_as_a_stream": (
        "from io import BytesIO\nfrom zervan.external.quaywall import QuaywallAnalysis\n"
        "out = QuaywallAnalysis(BytesIO()).get_output_file('.err', as_file=True)\n"
        "if out is not None:\n    out.getvalue()",
        '"File" has no attribute "getvalue"',
    ),
    "output_used_without_a_check": (
        "from io import BytesIO\nfrom zervan.external.quaywall import QuaywallAnalysis\n"
        "QuaywallAnalysis(BytesIO()).get_output_file().getvalue()",
        'Item "None" of "BytesIO | None" has no attribute "getvalue"',
    ),
    "timeout_as_text": (
        "from io import BytesIO\nfrom zervan.external.quaywall import QuaywallAnalysis\n"
        "QuaywallAnalysis(BytesIO()).execute(timeout='300')",
        'Argument "timeout" to "execute" of "ExternalProgram" has incompatible type "str"; expected "float"',
    ),
    "script_as_text": (
        "from zervan.external.framix.framix import FramixAnalysis\nFramixAnalysis(script='print(1)')",
        'Argument "script" to "FramixAnalysis" has incompatible type "str"; expected "File | BytesIO | None"',
    ),
    "output_filenames_as_text": (
        "from zervan.core import File\nfrom zervan.external.framix.framix import FramixAnalysis\n"
        "FramixAnalysis(script=File.from_data('print(1)'), output_filenames='results.txt')",
        'Argument "output_filenames" to "FramixAnalysis" has incompatible type "str"',
    ),
    "params_as_a_list": ("from zervan.cloudlink import API\nAPI().get_entity(1).set_params([('size', 3)])",
                         'Argument 1 to "set_params" of "Entity" has incompatible type "list[tuple[str, int]]"; '
                         'expected "Mapping[str, Any]"'),
    "params_as_a_number": ("from zervan.cloudlink import API\nAPI().get_entity(1).set_params(42)",
                           'Argument 1 to "set_params" of "Entity" has incompatible type "int"'),
    "params_as_text": ("from zervan.cloudlink import API\nAPI().get_entity(1).compute('calc', params='size=3')",
                       'Argument "params" to "compute" of "Entity" has incompatible type "str"'),
    "child_params_as_a_list": (
        "from zervan.cloudlink import API\nAPI().get_entity(1).create_child('Beam', 'b', params=[1, 2])",
        'Argument "params" to "create_child" of "Entity" has incompatible type "list[int]"; '
        'expected "Mapping[str, Any] | None"',
    ),
    "client_params_as_text": ("from zervan.cloudlink import API\nAPI().set_entity_params(1, 'size', workspace_id=2)",
                              'Argument 2 to "set_entity_params" of "_API" has incompatible type "str"'),
    "file_from_a_number": ("from zervan.core import File\nFile.from_data(1)",
                           'Argument 1 to "from_data" of "File" has incompatible type "int"'),
    # A list the call only reads: one built beforehand whose items are of a subtype is taken,
    # and so is a tuple; a list of other items is refused.
    "prebuilt_lists_of_a_subtype": (
        """
        from io import BytesIO

        from zervan.cloudlink import API, EntityList
        from zervan.core import File
        from zervan.external.word import WordFileTag, WordFileTemplate, render_word_file

        tags = [WordFileTag("a", 1), WordFileTag("b", 2)]
        with open("template.docx", "rb") as template:
            filled: File = render_word_file(template, tags)
        in_memory = WordFileTemplate(BytesIO(b"docx"), tags)
        from_path: WordFileTemplate = WordFileTemplate.from_path("template.docx", tags)

        class TypeName(str):
            pass

        names = [TypeName("Beam"), TypeName("Column")]
        children: EntityList = API().get_entity(1).children(entity_type_names=names)
        roots: EntityList = API().get_root_entities(entity_type_names=("Beam", "Column"))
        """,
        None,
    ),
    "numbers_as_components": (
        "from io import BytesIO\nfrom zervan.external.word import render_word_file\n"
        "render_word_file(BytesIO(), [1, 2])",
        'List item 0 has incompatible type "int"; expected "WordFileComponent"',
    ),
    **{
        f"prebuilt_text_list_as_components_of_{name}": (
            "from io import BytesIO\nfrom zervan.external.word import WordFileTemplate, render_word_file\n"
            f"names = ['a', 'b']\n{call}",
            f'Argument 2 to {callee} has incompatible type "list[str]"; expected "Sequence[WordFileComponent]"',
        )
        for name, call, callee in [
            ("render_word_file", "render_word_file(BytesIO(), names)", '"render_word_file"'),
            ("the_template", "WordFileTemplate(BytesIO(), names)", '"WordFileTemplate"'),
            ("from_path", "WordFileTemplate.from_path('template.docx', names)", '"from_path" of "WordFileTemplate"'),
        ]
    },
    "prebuilt_number_list_as_entity_type_names": (
        "from zervan.cloudlink import API\nnames = [1, 2]\nAPI().get_entity(1).children(entity_type_names=names)",
        'Argument "entity_type_names" to "children" of "Entity" has incompatible type "list[int]"; '
        'expected "Sequence[str] | None"',
    ),
}


def _readme_examples() -> dict[str, str]:
    """Every ```python block of README.md, by the line its code starts on."""
    text = (REPO / "README.md").read_text(encoding="utf-8")
    return {
        f"README_md_line_{text.count(chr(10), 0, match.start(1)) + 1}": match.group(1)
        for match in re.finditer(r"^```python[ \t]*\n(.*?)^```", text, re.MULTILINE | re.DOTALL)
    }


def _write_app_code(directory: Path) -> dict[str, str | None]:
    """The README's examples and the cases above as modules in `directory`; the error mypy
    must report first in each, by module name (None: none)."""
    sources = _readme_examples()
    expected: dict[str, str | None] = dict.fromkeys(sources)
    for name, (code, error) in TYPE_CHECK_CASES.items():
        sources[name] = textwrap.dedent(code)
        expected[name] = error
    for name, code in sources.items():
        (directory / f"{name}.py").write_text(code, encoding="utf-8")
    return expected


def _where(name: str, number: int) -> str:
    """Where line `number` of the module `name` written by `_write_app_code` comes from."""
    readme = re.fullmatch(r"README_md_line_(\d+)", name)
    return f"README.md line {int(readme.group(1)) + number - 1}" if readme else f"line {number}"


def test_mypy_reads_the_readme_examples_and_the_cases_as_expected(tmp_path):
    expected = _write_app_code(tmp_path)

    result = _run(
        ["-m", "mypy", "--config-file", str(MYPY_CONFIG), "--strict", "--no-error-summary", "--no-pretty",
         *sorted(f"{name}.py" for name in expected)],
        tmp_path, tmp_path / "cache",
    )
    assert result.returncode in (0, 1), f"mypy failed to run:\n{result.stdout}{result.stderr}"
    errors: dict[str, list[str]] = {}
    for line in result.stdout.splitlines():
        match = re.match(r"(\w+)\.py:(\d+): error: (.*)", line)
        if match:
            name, number, message = match.groups()
            errors.setdefault(name, []).append(f"{_where(name, int(number))}: {message}")

    wrong = []
    for name, error in expected.items():
        found = errors.get(name, [])
        if error is None and found:
            wrong.append(f"{name}: expected no error, mypy says {found}")
        elif error is not None and not (found and error in found[0]):
            wrong.append(f"{name}: expected {error!r}, mypy says {found}")
    assert not wrong, "\n".join(wrong)


# The error pyright's strict mode must report in each case above that mypy finds wrong: the
# rule (the kind of error) and a part of its message, in pyright's own words. pyright reports
# every error it finds on a line, in the order of the columns, so the expected one must be
# among those of the case rather than first.
def _not_assignable(argument: str, parameter: str, expected: str, function: str) -> tuple[str, str]:
    return ("reportArgumentType", f'Argument of type "{argument}" cannot be assigned to parameter "{parameter}" '
                                  f'of type "{expected}" in function "{function}"')


PYRIGHT_ERRORS: dict[str, tuple[str, str]] = {
    "saved_params_key_used_as_a_number": (
        "reportAssignmentType", 'Type "str" is not assignable to declared type "int"'),
    "saved_params_merged_with_or_read_as_a_munch": (
        "reportAttributeAccessIssue", 'Cannot access attribute "width" for class "Dict[str, Any]"'),
    "saved_params_updated_with_number_keys": (
        "reportCallIssue", 'No overloads for "update" match the provided arguments'),
    "wrong_keyword": ("reportCallIssue", 'No parameter named "workspace"'),
    "wrong_argument_type": _not_assignable("Literal['1']", "id_", "int", "get_entity"),
    "keyword_only_given_by_position": ("reportCallIssue", "Expected 1 positional argument"),
    "wrong_use_of_a_result": ("reportAssignmentType", 'Type "str" is not assignable to declared type "int"'),
    "property_called": ("reportCallIssue", 'Object of type "str" is not callable'),
    "memoized_member_missing_keyword": ("reportCallIssue", 'Argument missing for parameter "privileged"'),
    "unknown_enum_member": ("reportAttributeAccessIssue", 'Cannot access attribute "kN_m" for class "type[eUnits]"'),
    "wrong_type_inside_an_untyped_function": _not_assignable(
        'Literal[b""]', "template", "BinaryIO", "render_word_file"),
    "attribute_of_the_wrong_type": ("reportAssignmentType", 'Type "int" is not assignable to declared type "str"'),
    "unknown_attribute": ("reportAttributeAccessIssue", 'Cannot access attribute "title" for class "Workspace"'),
    "output_stream_read_as_a_file": (
        "reportAttributeAccessIssue", 'Cannot access attribute "getvalue_binary" for class "BytesIO"'),
    "output_file_read_as_a_stream": ("reportAttributeAccessIssue", 'Cannot access attribute "getvalue" for class "File"'),
    "output_used_without_a_check": ("reportOptionalMemberAccess", '"getvalue" is not a known attribute of "None"'),
    "timeout_as_text": _not_assignable("Literal['300']", "timeout", "float", "execute"),
    "script_as_text": _not_assignable("Literal['print(1)']", "script", "File | BytesIO | None", "__init__"),
    "output_filenames_as_text": _not_assignable(
        "Literal['results.txt']", "output_filenames", "list[str] | tuple[str, ...] | None", "__init__"),
    "params_as_a_list": _not_assignable("list[tuple[str, int]]", "params", "Mapping[str, Any]", "set_params"),
    "params_as_a_number": _not_assignable("Literal[42]", "params", "Mapping[str, Any]", "set_params"),
    "params_as_text": _not_assignable("Literal['size=3']", "params", "Mapping[str, Any]", "compute"),
    "child_params_as_a_list": _not_assignable("list[int]", "params", "Mapping[str, Any] | None", "create_child"),
    "client_params_as_text": _not_assignable("Literal['size']", "params", "Mapping[str, Any]", "set_entity_params"),
    "file_from_a_number": ("reportArgumentType", 'Argument of type "Literal[1]" cannot be assigned to parameter "data"'),
    "numbers_as_components": _not_assignable(
        "list[int]", "components", "Sequence[WordFileComponent]", "render_word_file"),
    **{
        f"prebuilt_text_list_as_components_of_{name}": _not_assignable(
            "list[str]", "components", "Sequence[WordFileComponent]", function)
        for name, function in [("render_word_file", "render_word_file"), ("the_template", "__init__"),
                               ("from_path", "from_path")]
    },
    "prebuilt_number_list_as_entity_type_names": _not_assignable(
        "list[int]", "entity_type_names", "Sequence[str] | None", "children"),
}


def _pyright(args: list[str], directory: Path, stubs: Path | None = None) -> dict:
    """The JSON report of one pyright run (basedpyright, with the node that pip installed) in `directory`.

    pyright runs `python3` to learn where the interpreter imports from, and `--verifytypes`
    takes no `--pythonpath`: it runs the first `python3` on PATH. So PATH leads first to a
    `python3` that runs the interpreter of these tests (a venv's interpreter only knows its
    venv when run by its own path); `stubs`, if given, is a directory of stub packages that
    this interpreter imports from before its own. Node loads none of our modules, so it runs
    without the sanitizer runtime that the suite's sanitizer pass preloads into every process.
    """
    interpreter = directory / "interpreter"
    interpreter.mkdir()
    (interpreter / "python3").write_text(f'#!/bin/sh\nexec {shlex.quote(sys.executable)} "$@"\n', encoding="utf-8")
    (interpreter / "python3").chmod(0o755)
    env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    env["PATH"] = os.pathsep.join([str(interpreter), env.get("PATH", "")])
    if stubs is not None:
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(stubs), env.get("PYTHONPATH")]))
    result = subprocess.run(
        [sys.executable, "-m", "basedpyright", "--outputjson", *args],
        cwd=directory, env=env, capture_output=True, text=True, timeout=300,
    )
    try:
        return json.loads(result.stdout)
    except json.JSONDecodeError:
        pytest.fail(f"pyright failed to run (exit {result.returncode}):\n{result.stdout}{result.stderr}", pytrace=False)


def test_pyright_strict_reads_the_readme_examples_and_the_cases_as_expected(tmp_path):
    expected_by_mypy = _write_app_code(tmp_path)
    unmatched = sorted(name for name, error in expected_by_mypy.items() if (error is None) == (name in PYRIGHT_ERRORS))
    assert not unmatched, f"give PYRIGHT_ERRORS the error of each case that has a mypy error, and only those: {unmatched}"
    (tmp_path / "pyrightconfig.json").write_text(json.dumps({"typeCheckingMode": "strict"}), encoding="utf-8")

    report = _pyright([], tmp_path)
    errors: dict[str, list[tuple[str, str]]] = {}
    for diagnostic in report["generalDiagnostics"]:
        if diagnostic["severity"] in ("error", "warning"):
            name = Path(diagnostic["file"]).stem
            where = _where(name, diagnostic["range"]["start"]["line"] + 1)
            message = " ".join(diagnostic["message"].split())
            rule = diagnostic.get("rule", "")
            errors.setdefault(name, []).append((rule, f"{where}: {message} ({rule})"))

    wrong = []
    for name in expected_by_mypy:
        found = errors.get(name, [])
        said = [message for _, message in found]
        if name not in PYRIGHT_ERRORS and found:
            wrong.append(f"{name}: expected no error, pyright says {said}")
        elif name in PYRIGHT_ERRORS:
            rule, text = PYRIGHT_ERRORS[name]
            if not any(found_rule == rule and text in message for found_rule, message in found):
                wrong.append(f"{name}: expected {rule} {text!r}, pyright says {said}")
    assert not wrong, "\n".join(wrong)


# munch ships no types. With --ignoreexternal, pyright reads each name of such a package as
# Any, yet it counts a class derived from one as unknown, since its base is no class it
# knows: the stubs' `_TypedMunch`, and every type that reaches one. For that run munch's
# `Munch` is typed as pyright reads it from munch's source, a dict of any keys and values,
# so that what the run judges is the package's own types.
MUNCH_AS_PYRIGHT_READS_IT = """\
from typing import Any, Dict

class Munch(Dict[Any, Any]): ...
"""


def test_pyright_knows_every_type_of_the_package(tmp_path):
    stubs = tmp_path / "stubs"
    (stubs / "munch-stubs").mkdir(parents=True)
    (stubs / "munch-stubs" / "__init__.pyi").write_text(MUNCH_AS_PYRIGHT_READS_IT, encoding="utf-8")
    report = _pyright(["--verifytypes", "zervan", "--ignoreexternal"], tmp_path, stubs)
    completeness = report["typeCompleteness"]
    unknown = [
        ": ".join([symbol["name"], *(" ".join(d["message"].split()) for d in symbol["diagnostics"]
                                     if d["severity"] == "error")])
        for symbol in completeness["symbols"]
        if not symbol["isTypeKnown"] or symbol["isTypeAmbiguous"]
    ]
    assert not unknown and completeness["completenessScore"] == 1, (
        f"pyright knows {completeness['completenessScore']:.1%} of the package's types; not fully known:\n"
        + "\n".join(unknown)
    )


class _BytesPath:
    """A path that is an os.PathLike[bytes]."""

    def __init__(self, path: bytes) -> None:
        self._path = path

    def __fspath__(self) -> bytes:
        return self._path


# Each kind of path the stubs let `from_path` take: str | bytes | os.PathLike[str] | os.PathLike[bytes].
PATH_KINDS = {"str": str, "bytes": os.fsencode, "PathLike[str]": Path,
              "PathLike[bytes]": lambda text: _BytesPath(os.fsencode(text))}


@pytest.mark.parametrize("make_path", PATH_KINDS.values(), ids=PATH_KINDS.keys())
def test_from_path_opens_each_kind_of_path_the_stubs_name(tmp_path, make_path):
    from zervan.external.word import WordFileImage, WordFileTemplate

    file = tmp_path / "file"
    file.write_bytes(b"content")
    assert base64.b64decode(WordFileImage.from_path(make_path(str(file)), "logo").file_content) == b"content"
    assert WordFileTemplate.from_path(make_path(str(file)), [])._file.getvalue() == b"content"


# The package's own Python modules, which apps call and the stubs import from.
PACKAGE_MODULES = (
    "zervan.core", "zervan.errors", "zervan.parametrization", "zervan.utils", "zervan.external",
    "zervan.external.external_program", "zervan.external.python", "zervan.external._worker",
    "zervan.external._csi", "zervan.external.framix", "zervan.external.framix.enums", "zervan.external.sap2000",
)


def test_the_package_modules_are_typed_for_mypy_strict(tmp_path):
    # Read from the worktree; the modules they import (the stubs among them) are not judged here.
    config = tmp_path / "mypy.ini"
    config.write_text(MYPY_CONFIG.read_text(encoding="utf-8").replace(
        "[mypy]\n", "[mypy]\nfollow_imports = silent\nfollow_imports_for_stubs = True\n", 1), encoding="utf-8")
    modules = [argument for name in PACKAGE_MODULES for argument in ("-m", name)]
    result = _run(
        ["-m", "mypy", "--config-file", str(config), "--strict", "--no-error-summary", *modules],
        REPO / "python", tmp_path / "cache",
    )
    assert result.returncode == 0, result.stdout + result.stderr
