"""Every class of the six modules is made as its class statement would make it.

The namespace a metaclass receives must hold the whole class body, in source order:
docstring, annotations, class attributes and members. A fresh interpreter puts a
recording metaclass under every base the modules take from elsewhere (PythonAnalysis,
_CSIConnection, ExternalProgram, ABC, IntEnum). A class without a base shows its
namespace in its own __dict__ (read by a stand-in of dataclasses.dataclass before that
decorator changes it): type() copies the namespace in order and follows it with
__dict__ and __weakref__, so anything set on the class later comes after them.
"""

from __future__ import annotations

import datetime
import io
import json
import subprocess
import sys
import textwrap

import pytest

import zervan.cloudlink as cl
from native_modules import MODULES
from zervan.external import drafta, quaywall, word


OBSERVE = r"""
import abc, dataclasses, enum, json

recorded = {}      # (module, class) -> the namespace keys the metaclass received
values = {}        # (module, class) -> its text values
subclass_hook = {} # class -> _integration as PythonAnalysis.__init_subclass__ saw it


def recording(meta):
    class Recording(meta):
        def __new__(mcls, name, bases, namespace, **kwargs):
            key = f"{namespace.get('__module__')}.{name}"
            recorded[key] = list(namespace)
            values[key] = {k: v for k, v in namespace.items() if isinstance(v, str) and not k.startswith("__")}
            return super().__new__(mcls, name, bases, namespace, **kwargs)

    return Recording


def stand_in(module, name, **body):
    base = getattr(module, name)

    class StandIn(base, metaclass=recording(type(base))):
        locals().update(body)

    StandIn.__name__ = StandIn.__qualname__ = name
    setattr(module, name, StandIn)
    return base


def init_subclass(cls, **kwargs):
    subclass_hook[cls.__name__] = vars(cls).get("_integration", "<missing>")


from zervan.external import _csi, external_program, python

stand_in(python, "PythonAnalysis", __init_subclass__=classmethod(init_subclass))
stand_in(_csi, "_CSIConnection")
stand_in(external_program, "ExternalProgram")

dataclass = dataclasses.dataclass
decorated = {}  # (module, class) -> its __dict__ when the class decorator got it
def recording_dataclass(cls):
    decorated[f"{cls.__module__}.{cls.__name__}"] = list(vars(cls))
    return dataclass(cls)
dataclasses.dataclass = recording_dataclass

import zervan.cloudlink, zervan.core, zervan.errors, zervan.utils
abc_base = stand_in(abc, "ABC")
import zervan.external.word
abc.ABC = abc_base
enum_base = stand_in(enum, "IntEnum")
import zervan.external.sap2000.enums
enum.IntEnum = enum_base
import zervan.external.drafta, zervan.external.quaywall, zervan.external.framix.framix
dataclasses.dataclass = dataclass

import sys
classes = {}
for module_name in MODULES:
    module = sys.modules[module_name]
    for name, value in vars(module).items():
        if isinstance(value, type) and value.__module__ == module_name:
            key = f"{module_name}.{name}"
            classes[key] = {"recorded": recorded.get(key), "vars": decorated.get(key, list(vars(value))),
                            "members": list(getattr(value, "__members__", ()))}
print(json.dumps({"classes": classes, "values": values, "subclass_hook": subclass_hook}))
"""

WARNING_ONLY = ["__doc__", "__init__", "__repr__", "_from_json"]
RECORD = ["__doc__", "__init__", "_from_json", "__repr__", "__eq__"]
LIST_VIEW = ["__doc__", "__init__", "__len__", "__getitem__", "__iter__", "_resolve"]

API_MEMBERS = [
    "__init__", "_token_type", "__del__", "get_current_user", "_get_current_user", "get_workspaces",
    "get_workspace", "get_entity", "get_entity_type", "get_entity_types", "get_root_entities",
    "get_entity_parent", "get_entity_children", "get_entity_siblings", "get_entity_file", "entity_compute",
    "create_child_entity", "get_entity_revisions", "delete_entity", "set_entity_params", "rename_entity",
    "get_entities_by_type", "generate_upload_url", "_get_conversation", "_entity_query_params",
    "_privileged_query_params", "_request_apps", "_request_workspace", "_request_workspaces", "_request_app_id",
    "_request_entity", "_request_entity_type", "_request_parent_entity", "_request_children_entities",
    "_request_sibling_entities", "_request_root_entities", "_request_entity_revisions", "_request_entity_types",
    "_request_entity_type_id", "_request_entities_by_type", "_generate_temporary_file_urls",
    "_upload_temporary_file", "_get_file_resource", "_get_file_by_source_id", "_create_entity_job", "_get_job",
    "_list_conversation_exchanges", "_update_conversation_exchange", "_oauth2_integration_rotate_access_token",
]

# The class body after __module__ (and __qualname__, which type() consumes), in
# source order. The enumerations are checked against their own member lists below.
BODIES = {
    "zervan.cloudlink.FileResource": ["__doc__", "__init__", "file", "filename", "open", "open_binary"],
    "zervan.cloudlink._FileResource": ["__init__", "_from_json"],
    "zervan.cloudlink.User": ["__doc__", "__init__", "_from_json", "__eq__", "full_name"],
    "zervan.cloudlink.Label": RECORD,
    "zervan.cloudlink.App": RECORD,
    "zervan.cloudlink.AppVersion": RECORD,
    "zervan.cloudlink.EntityType": RECORD,
    "zervan.cloudlink._ResolvedEntity": [
        "__doc__", "__init__", "__repr__", "from_json", "last_saved_params", "last_saved_summary",
    ],
    "zervan.cloudlink.EntityRevision": ["__doc__", "__init__", "__repr__", "_from_json"],
    "zervan.cloudlink.Entity": [
        "__doc__", "__init__", "__repr__", "_from_resolved", "name", "entity_type", "id", "last_saved_params",
        "last_saved_summary", "parent", "children", "siblings", "get_file", "create_child", "revisions", "delete",
        "set_params", "rename", "_resolve", "compute",
    ],
    "zervan.cloudlink.Workspace": [
        "__doc__", "__init__", "__repr__", "__eq__", "_from_json", "get_root_entities", "get_entity",
        "get_entity_types", "get_entity_type", "entity_compute",
    ],
    "zervan.cloudlink.EntityList": LIST_VIEW,
    "zervan.cloudlink.EntityRevisionList": LIST_VIEW,
    "zervan.cloudlink.EntityTypeList": LIST_VIEW,
    "zervan.cloudlink.WorkspaceList": LIST_VIEW,
    "zervan.cloudlink.Job": ["__doc__", "__init__", "__repr__", "__eq__", "get_result", "_parse_result"],
    "zervan.cloudlink._ConversationExchange": ["__init__", "from_json", "to_llm_format"],
    "zervan.cloudlink.ChatConversation": [
        "__doc__", "__init__", "__repr__", "get_messages", "_set_response", "_list_exchanges",
    ],
    "zervan.cloudlink._API": API_MEMBERS,
    "zervan.cloudlink.API": ["__doc__", "__init__"],
    "zervan.external.word.WordFileComponent": ["__doc__", "__init__", "_serialize"],
    "zervan.external.word.WordFileTag": ["__doc__", "__init__", "_serialize"],
    "zervan.external.word.WordFileImage": ["__doc__", "__init__", "_get_file_content", "from_path", "_serialize"],
    "zervan.external.word.WordFileResult": ["__init__", "file_content"],
    "zervan.external.word.WordFileTemplate": ["__doc__", "__init__", "from_path", "render", "result"],
    "zervan.external.drafta.DraftaFileVersion": [
        "__annotations__", "__doc__", "_access_token", "urn", "attributes", "storage_url", "get_file",
    ],
    "zervan.external.drafta.DraftaFile": [
        "__doc__", "__init__", "url", "urn", "project_id", "get_hub_id", "get_region", "get_latest_version",
        "get_aec_data_model_element_group_id", "_get_hub",
    ],
    "zervan.external.drafta._DataManagementAPI": [
        "__doc__", "PROJECT_BASE_URL", "DATA_BASE_URL", "OSS_BASE_URL", "_extract_element_id_from_url",
        "extract_project_id_from_url", "extract_item_id_from_url", "extract_bucket_key_from_url",
        "extract_object_key_from_url", "get_item_tip", "get_signed_s3_url", "get_hubs", "get_hub", "get_project",
    ],
    "zervan.external.drafta._AECDataModelAPI": [
        "__doc__", "GRAPHQL_URL", "_send_request", "get_hubs", "get_element_groups_by_hub",
        "_get_pagination_variable",
    ],
    "zervan.external.quaywall.QuaywallAnalysis": [
        "__doc__", "__init__", "_handle_execution_error", "_generate_job_content", "get_output_file",
    ],
    "zervan.external.framix.framix.FramixAnalysis": ["__doc__", "_integration"],
    "zervan.external.framix.framix.FramixConnection": ["__doc__"],
}

# What type() itself adds to a class without a base after the namespace is copied.
ADDED_BY_TYPE = {"__dict__", "__weakref__", "__doc__", "__hash__"}


@pytest.fixture(scope="module")
def observed():
    """What a fresh interpreter saw while it loaded the six modules."""
    code = f"MODULES = {MODULES!r}\n" + textwrap.dedent(OBSERVE)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def namespace(seen):
    """The body as the metaclass received it, after __module__."""
    if seen["recorded"] is not None:
        # Before __module__: what __prepare__ put there (an enumeration's
        # _generate_next_value_), as for a class statement.
        keys = seen["recorded"]
        start = keys.index("__module__")
        assert keys[start + 1] == "__qualname__"
        return [key for key in keys[start + 2:] if key != "__classcell__"]
    keys = seen["vars"]
    if "__dict__" in keys:
        # What follows __dict__ and __weakref__ was put there after the copy.
        end = keys.index("__dict__")
        assert keys[end + 1] == "__weakref__"
        assert set(keys[end:]) <= ADDED_BY_TYPE, keys[end:]
        keys = keys[:end]
    assert keys[0] == "__module__"
    return keys[1:]


def test_every_class_has_a_row(observed):
    classes = {name for name in observed["classes"] if not name.startswith("zervan.external.sap2000.")}
    assert classes == set(BODIES)
    assert sum(name.startswith("zervan.external.sap2000.") for name in observed["classes"]) == 50


@pytest.mark.parametrize("cls", sorted(BODIES))
def test_the_metaclass_receives_the_whole_body_in_source_order(observed, cls):
    assert namespace(observed["classes"][cls]) == BODIES[cls]


def test_every_enumeration_receives_its_docstring_and_members_in_order(observed):
    for cls, seen in observed["classes"].items():
        if cls.startswith("zervan.external.sap2000."):
            assert seen["recorded"] is not None, cls
            assert namespace(seen) == ["__doc__", *seen["members"]], cls


def test_a_base_sees_the_integration_tag_while_the_class_is_made(observed):
    assert observed["values"]["zervan.external.framix.framix.FramixAnalysis"] == {"_integration": "framix"}
    assert observed["subclass_hook"] == {"FramixAnalysis": "framix"}


def test_a_class_without_functions_gets_no_class_cell(observed):
    for cls in ("FramixAnalysis", "FramixConnection"):
        assert "__classcell__" not in observed["classes"][f"zervan.external.framix.framix.{cls}"]["recorded"]


# --- instance attributes: set by __init__ in the documented order --------------------


CLIENT = object()  # stored, never called
INSTANCES = [
    (lambda: cl.FileResource(1, 2, CLIENT), ["_api", "_workspace_id", "_source_id"]),
    (lambda: cl._FileResource(source_id=1, scope="entity", entity_id=2, filename="f"),
     ["source_id", "scope", "entity_id", "filename"]),
    (lambda: cl.User(CLIENT, id_=1, first_name="a", last_name="b", email="e", job_title="j"),
     ["_api", "id", "first_name", "last_name", "email", "job_title"]),
    (lambda: cl.Label(CLIENT, 1, "n", "d", "112233"), ["_api", "id", "name", "description", "color"]),
    (lambda: cl.App(CLIENT, 1, "n"), ["_api", "id", "name"]),
    (lambda: cl.AppVersion(CLIENT, 1, "t", "s", "a", "v", "p", "c"),
     ["_api", "id", "tag", "status", "app_type", "sdk_version", "python_version", "created_at"]),
    (lambda: cl.EntityType(CLIENT, 1, "n"), ["_api", "id", "name"]),
    (lambda: cl._ResolvedEntity(CLIENT, "n", 1, None),
     ["_api", "name", "id", "entity_type", "_last_saved_params", "_last_saved_summary"]),
    (lambda: cl.EntityRevision(CLIENT, 1, {}, datetime.datetime(2024, 3, 1)),
     ["_api", "id", "params", "created_date", "previous_revision_id"]),
    (lambda: cl.Entity(CLIENT, 1, 2, []), ["_api", "_workspace_id", "_origin_id", "_operations", "_resolved"]),
    (lambda: cl.Workspace(CLIENT, 1, "n", "d", "v", "c", "u", False, None, None, []),
     ["_api", "id", "name", "description", "visibility", "created_at", "updated_at", "is_archived", "app",
      "app_version", "labels"]),
    (lambda: cl.EntityList(CLIENT, 1, "children", CLIENT, ["Beam"], True, privileged=False),
     ["_api", "_workspace_id", "_relation", "_origin", "_include_params", "_entity_type_names", "_privileged"]),
    (lambda: cl.EntityRevisionList(CLIENT, None), ["_api", "_entity", "_privileged"]),
    (lambda: cl.EntityTypeList(CLIENT, 1), ["_api", "_workspace_id"]),
    (lambda: cl.WorkspaceList(CLIENT), ["_api", "_filters"]),
    (lambda: cl.Job(CLIENT, 1, 2), ["_api", "_workspace_id", "id"]),
    (lambda: cl._ConversationExchange([], []), ["prompt", "response"]),
    (lambda: cl.ChatConversation(api=CLIENT, workspace_id=1, entity_id=2, latest_exchange_id=3),
     ["_api", "_workspace_id", "_entity_id", "_latest_exchange_id"]),
    (lambda: cl.API("example.test", "token"), ["_headers", "host", "_token"]),
    (lambda: word.WordFileTag("x", 1), ["identifier", "value"]),
    (lambda: word.WordFileImage(io.BytesIO(b"abc"), "x"), ["identifier", "file_content", "width", "height"]),
    (lambda: word.WordFileResult(), ["_file_content"]),
    (lambda: word.WordFileTemplate(io.BytesIO(), []), ["_file", "_components", "_result"]),
    (lambda: drafta.DraftaFileVersion("t", {}), ["_access_token", "_data"]),
    # The caches are kept per token: each cache has its token beside it.
    (lambda: drafta.DraftaFile("u"),
     ["_url", "_latest_version", "_latest_version_token", "_hub", "_hub_token", "_aec_data_model_element_group",
      "_aec_data_model_element_group_token"]),
]


@pytest.mark.parametrize(("make", "expected"), INSTANCES, ids=[type(make()).__name__ for make, _ in INSTANCES])
def test_init_sets_the_instance_attributes_in_the_documented_order(make, expected):
    assert list(vars(make())) == expected


def test_quaywall_stores_its_input_after_the_base_initializer():
    attributes = list(vars(quaywall.QuaywallAnalysis(io.BytesIO(b"x"))))
    assert attributes[-1] == "input_file"
    assert len(attributes) > 1
