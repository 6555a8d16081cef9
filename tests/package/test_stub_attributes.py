"""The attributes the stubs declare are the attributes instances hold.

One instance of every class of the extension modules is made the way an app gets it:
through the client against the fake platform, the Word add-on, the fake vendor and the
fake workers. Its attribute names (`vars()`) and its class's properties are compared
with what the stub of its class (and the stubs or sources of its bases in the package)
declares, and the types that tools/stub_attributes.py gives are checked against the
values the instance holds.
"""

from __future__ import annotations

import ast
import enum
import importlib
import inspect
import io
import types
import typing
from pathlib import Path

import munch
import pytest
from external.word.word_support import docx_template, png
from fake_addon import TemporaryStorage, WordAddon
from fake_vendor import FakeVendor, vendor_addresses, version_record

import zervan.core
from zervan.core import File

REPO = Path(__file__).resolve().parents[2]
STUBBED = ("zervan.cloudlink", "zervan.external.word", "zervan.external.drafta", "zervan.external.sap2000.enums",
           "zervan.external.quaywall", "zervan.external.framix.framix")


def _load_tables():
    spec = importlib.util.spec_from_file_location("stub_attributes", REPO / "tools" / "stub_attributes.py")
    tables = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tables)
    return tables


ATTRIBUTES = _load_tables().ATTRIBUTES


def _entity(id_, name):
    return {"id": id_, "name": name, "entity_type": 8, "entity_type_name": "Beam",
            "properties": {"length": 5.0}, "param_types": {}, "summary": {"mass": 1}}


WORKSPACE = {
    "id": 3, "name": "Bridges", "description": "", "visibility": "INTERNAL", "created_at": "2024-01-01",
    "updated_at": "2024-01-02", "is_archived": False, "app": {"id": 1, "name": "Bridge"},
    "app_version": {"id": 2, "tag": "v1", "status": "published", "app_type": "web", "sdk_version": "14",
                    "python_version": "3.11", "created_at": "2024-01-01"},
    "labels": [{"id": 4, "name": "Red", "description": "", "color": "#ff0000"}],
}
REVISION = {"id": 5, "properties": {"length": 4.0}, "param_types": {}, "created_at": "2024-03-01T10:20:30.5Z",
            "previous_revision_id": None}


def _cloudlink_instances(platform):
    from zervan import cloudlink as cl

    platform.route("GET", "users/current/", json={
        "id": 1, "first_name": "Ada", "last_name": "Lovelace", "email": "ada@example.com", "job_title": "Engineer"})
    platform.route("GET", "workspaces/", json={"count": 1, "results": [WORKSPACE]})
    platform.route("GET", "workspaces/3/entities/42/", json=_entity(42, "Beam 1"))
    platform.route("GET", "workspaces/3/entities/42/entities/", json={"count": 1, "results": [_entity(43, "Bolt")]})
    platform.route("GET", "workspaces/3/entities/42/revisions/", json={"count": 1, "results": [REVISION]})
    platform.route("GET", "workspaces/3/entity_types/", json={"count": 1, "results": [{"id": 8, "class_name": "Beam"}]})
    platform.route("GET", "workspaces/3/files/7/", json={"scope": "entity", "entity_id": 42, "filename": "a.txt"})
    platform.route("POST", "workspaces/3/entities/42/jobs/", status=201, json={"uid": 99})
    platform.route("GET", "workspaces/3/entities/42/chatfield_exchanges/", json={
        "count": 1, "results": [{"prompt": [{"text": "Why?"}], "response": [{"text": ""}]}]})

    api = cl.API(token="zrvn-personal")
    workspaces = api.get_workspaces()
    workspace = workspaces[0]
    entity = api.get_entity(42, workspace_id=3)
    entity.last_saved_params  # resolved: the handle now holds a _ResolvedEntity
    children = entity.children()
    revisions = entity.revisions()
    entity_types = api.get_entity_types(workspace_id=3)
    conversation = api._get_conversation(9, workspace_id=3, entity_id=42)
    _, exchanges = api._list_conversation_exchanges(
        workspace_id=3, entity_id=42, limit=100, offset=0, latest_exchange_id=9)
    return [
        api, cl._API("app-token", platform.api_url), api.get_current_user(), workspaces, workspace, workspace.app,
        workspace.app_version, workspace.labels[0], entity, entity._resolved, children, children[0], revisions,
        revisions[0], entity_types, entity_types[0], cl.FileResource(3, 7, api),
        api._get_file_resource(workspace_id=3, source_id=7), api._create_entity_job(3, 42, "calc", {}),
        conversation, exchanges[0],
    ]


def _word_instances(platform):
    from zervan.external.word import WordFileImage, WordFileTag, WordFileTemplate

    tag = WordFileTag("name", "Ada")
    image = WordFileImage(io.BytesIO(png()), "logo", width=120)
    template = WordFileTemplate(io.BytesIO(docx_template("Dear {{ name }},", "{{ logo }}")), [tag, image])
    return [tag, image, template, template.render()]


def _drafta_instances(vendor):
    from zervan.external.drafta import DraftaFile, _AECDataModelAPI, _DataManagementAPI

    vendor.project("h1", "p1")
    vendor.item_tip("p1", "item1", data=version_record("urn:version:1", vendor.stored_object("b1", "o1", b"x")))
    drafta_file = DraftaFile("https://drafta.example/projects/p1/folders/f1/items/item1")
    # The two request classes are used through their class methods; an instance holds nothing.
    return [drafta_file, drafta_file.get_latest_version("token"), _DataManagementAPI(), _AECDataModelAPI()]


def _worker_instances(worker):
    from zervan.external.framix.framix import FramixAnalysis, connect
    from zervan.external.quaywall import QuaywallAnalysis

    worker.run = lambda job: {".shd": b"design", "results.txt": b"12.5"}
    quaywall = QuaywallAnalysis(io.BytesIO(b"[QUAYWALL INPUT]"))
    quaywall.execute(timeout=300)
    framix = FramixAnalysis(script=File.from_data("print(1)"), files=[("m.fmx", File.from_data(b"\x00"))],
                            output_filenames=["results.txt"])
    framix.execute(timeout=300)
    with connect(timeout=60) as connection:
        pass
    return [quaywall, framix, connection]


def _enum_instances():
    from zervan.external.sap2000 import enums

    return [next(iter(value)) for value in vars(enums).values()
            if isinstance(value, enum.EnumType) and value.__module__ == enums.__name__]


@pytest.fixture
def instances(worker, monkeypatch):
    """One instance of every class of the stubbed modules that can have instances."""
    platform = worker.platform
    TemporaryStorage(platform)
    addon = WordAddon(platform)
    monkeypatch.setattr(zervan.core, "_ADDON_POLL_INTERVAL", 0.01)
    with FakeVendor() as vendor:
        for owner, name, address in vendor_addresses(vendor.root):
            monkeypatch.setattr(owner, name, address)
        made = (_cloudlink_instances(platform) + _word_instances(platform) + _drafta_instances(vendor)
                + _worker_instances(worker) + _enum_instances())
    addon.join()
    return {type(instance): instance for instance in made}


# -- what the stubs and sources declare -------------------------------------------------------------------


def _module_of(cls):
    return importlib.import_module(cls.__module__)


def _stub_class(cls) -> ast.ClassDef:
    module = _module_of(cls)
    if cls.__module__ in STUBBED:
        path = REPO / "python" / (cls.__module__.replace(".", "/") + ".pyi")
    else:
        path = Path(inspect.getsourcefile(module))
    tree = ast.parse(path.read_text(encoding="utf-8"))
    return next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == cls.__name__)


def _is_class_var(annotation: ast.expr) -> bool:
    target = annotation.value if isinstance(annotation, ast.Subscript) else annotation
    return getattr(target, "id", getattr(target, "attr", None)) == "ClassVar"


def _declared(cls) -> tuple[set[str], set[str]]:
    """(every name the class's stub or source declares, the instance attributes among them).

    In a stub an instance attribute is an annotated name; in a Python source it is also a
    name a method assigns to `self`, as a type checker reads it.
    """
    node = _stub_class(cls)
    names: set[str] = set()
    attributes: set[str] = set()
    for statement in node.body:
        if isinstance(statement, ast.AnnAssign) and isinstance(statement.target, ast.Name):
            names.add(statement.target.id)
            if not _is_class_var(statement.annotation) and statement.value is None:
                attributes.add(statement.target.id)
        elif isinstance(statement, ast.Assign):
            names.update(target.id for target in statement.targets if isinstance(target, ast.Name))
        elif isinstance(statement, (ast.FunctionDef, ast.ClassDef)):
            names.add(statement.name)
    if cls.__module__ not in STUBBED:
        for function in ast.walk(node):
            if isinstance(function, ast.FunctionDef) and function.args.args:
                self_name = function.args.args[0].arg
                for target in ast.walk(function):
                    if (isinstance(target, ast.Attribute) and isinstance(target.ctx, ast.Store)
                            and isinstance(target.value, ast.Name) and target.value.id == self_name):
                        names.add(target.attr)
                        attributes.add(target.attr)
    return names, attributes


def _package_classes(cls):
    """The class and its bases that the package defines (not object, ABC, IntEnum, ...)."""
    return [klass for klass in cls.__mro__ if klass.__module__.split(".")[0] == "zervan"]


def _properties(cls) -> set[str]:
    return {name for klass in _package_classes(cls) for name, value in vars(klass).items()
            if isinstance(value, property)}


def _stubbed_classes():
    classes = set()
    for module_name in STUBBED:
        module = importlib.import_module(module_name)
        classes.update(value for value in vars(module).values()
                       if isinstance(value, type) and value.__module__ == module_name and not inspect.isabstract(value))
    return classes


# -- the type of a value ---------------------------------------------------------------------------------


def _holds(value, hint) -> bool:
    """Whether `value` has the type `hint` (a class, Any, None, a union, or list/dict of those)."""
    if hint is typing.Any:
        return True
    if hint is None or hint is type(None):
        return value is None
    origin = typing.get_origin(hint)
    if origin in (typing.Union, types.UnionType):
        return any(_holds(value, member) for member in typing.get_args(hint))
    if origin in (list, dict):
        if not isinstance(value, origin):
            return False
        arguments = typing.get_args(hint)
        if origin is list:
            return not arguments or all(_holds(item, arguments[0]) for item in value)
        return not arguments or all(_holds(k, arguments[0]) and _holds(v, arguments[1]) for k, v in value.items())
    if origin is not None:
        return isinstance(value, origin)
    return isinstance(value, hint)


def _evaluate(text: str, cls):
    namespace = {**vars(typing), **vars(_module_of(cls))}
    return eval(text, namespace)  # noqa: S307  (type texts of our own table)


# -- the tests -------------------------------------------------------------------------------------------


def test_every_class_of_the_stubbed_modules_is_made(instances):
    assert not sorted(c.__qualname__ for c in _stubbed_classes() - instances.keys())
    tabled = {(module, name) for module, classes in ATTRIBUTES.items() for name in classes}
    made = {(cls.__module__, cls.__qualname__) for cls in instances}
    made |= {(base.__module__, base.__qualname__) for cls in instances for base in _package_classes(cls)}
    assert not sorted(tabled - made), "the attribute table names classes no instance has"


def test_the_stubs_declare_the_attributes_and_properties_instances_have(instances):
    wrong = []
    for cls, instance in sorted(instances.items(), key=lambda item: item[0].__qualname__):
        held = set(vars(instance)) if hasattr(instance, "__dict__") else set()
        properties = _properties(cls)
        tabled = {name for klass in _package_classes(cls)
                  for name in ATTRIBUTES.get(klass.__module__, {}).get(klass.__qualname__, {})}
        declared: set[str] = set()
        for klass in _package_classes(cls):
            names, attributes = _declared(klass)
            declared |= names
            if klass is cls or klass.__module__ in STUBBED:
                extra = sorted(attributes - held - set(dir(cls)))
                if extra:
                    wrong.append(f"{klass.__module__}.{klass.__qualname__} declares {extra}, "
                                 f"which an instance does not hold")
        public = {name for name in held | properties if not name.startswith("_")}
        missing = sorted((public | tabled) - declared)
        if missing:
            wrong.append(f"{cls.__module__}.{cls.__qualname__}: the stub does not declare {missing}")
    assert not wrong, "\n".join(wrong)


def test_the_table_gives_the_types_the_values_have(instances):
    wrong = []
    for cls, instance in instances.items():
        for klass in _package_classes(cls):
            for name, text in ATTRIBUTES.get(klass.__module__, {}).get(klass.__qualname__, {}).items():
                if name not in vars(instance):
                    continue  # reported by the test above
                value = vars(instance)[name]
                if not _holds(value, _evaluate(text, klass)):
                    wrong.append(f"{klass.__qualname__}.{name}: {text}, but holds {type(value).__name__}")
    assert not wrong, "\n".join(wrong)


@pytest.mark.parametrize(
    ("value", "text", "holds"),
    [(1, "int", True), (True, "int | None", True), (None, "int | None", True), ("1", "int | None", False),
     ([1, 2], "list[int]", True), ([1, "2"], "list[int]", False), ({"a": "b"}, "dict[str, str]", True),
     ({"a": 1}, "dict[str, str]", False), (object(), "Any", True), (munch.Munch(), "Munch", True)],
    ids=lambda value: type(value).__name__ if not isinstance(value, (str, bool)) else repr(value),
)
def test_the_type_check_of_a_value(value, text, holds):
    assert _holds(value, eval(text, {**vars(typing), "Munch": munch.Munch})) is holds
