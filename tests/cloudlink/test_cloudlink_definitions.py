"""The whole class namespace of zervan.cloudlink, checked against one table.

Every class with its members in definition order and their kinds; every member
of the client with its parameters, defaults, annotations and the shape of its
documentation. The finer points of single members live beside their behaviour
in the other test files; this file is the one place that sees all of them.
"""

import inspect

import pytest

import zervan.cloudlink as cl

CLASSES = [
    "FileResource", "_FileResource", "User", "Label", "App", "AppVersion", "EntityType",
    "_ResolvedEntity", "EntityRevision", "Entity", "Workspace", "EntityList", "EntityRevisionList",
    "EntityTypeList", "WorkspaceList", "Job", "_ConversationExchange", "ChatConversation", "_API", "API",
]

# Member kinds: p property, cm classmethod, sm staticmethod, m memoized, plain otherwise.
MEMBERS = {
    "FileResource": "__init__ file:p filename:p open open_binary",
    "_FileResource": "__init__ _from_json:cm",
    "User": "__init__ _from_json:cm __eq__ full_name:p",
    "Label": "__init__ _from_json:cm __repr__ __eq__",
    "App": "__init__ _from_json:cm __repr__ __eq__",
    "AppVersion": "__init__ _from_json:cm __repr__ __eq__",
    "EntityType": "__init__ _from_json:cm __repr__ __eq__",
    "_ResolvedEntity": "__init__ __repr__ from_json:cm last_saved_params:p last_saved_summary:p",
    "EntityRevision": "__init__ __repr__ _from_json:cm",
    "Entity": "__init__ __repr__ _from_resolved:cm name:p entity_type:p id:p last_saved_params:p "
    "last_saved_summary:p parent children siblings get_file create_child revisions delete set_params "
    "rename _resolve compute",
    "Workspace": "__init__ __repr__ __eq__ _from_json:cm get_root_entities get_entity get_entity_types "
    "get_entity_type entity_compute",
    "EntityList": "__init__ __len__ __getitem__ __iter__ _resolve",
    "EntityRevisionList": "__init__ __len__ __getitem__ __iter__ _resolve",
    "EntityTypeList": "__init__ __len__ __getitem__ __iter__ _resolve",
    "WorkspaceList": "__init__ __len__ __getitem__ __iter__ _resolve",
    "Job": "__init__ __repr__ __eq__ get_result _parse_result",
    "_ConversationExchange": "__init__ from_json:cm to_llm_format",
    "ChatConversation": "__init__ __repr__ get_messages _set_response _list_exchanges",
    "API": "__init__",
}

KINDS = {"p": property, "cm": classmethod, "sm": staticmethod}
IMPLICIT = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__hash__"}

# The client's members: (name, parameters after self, return annotation, documentation).
# Documentation: None, "tag:<version>" (opens with the version tag), "composed"
# (head + privileged description + tail), or the exact text.
_API_ROWS = [
    ("__init__", "token, host", None, None),
    ("_token_type", "property", "str", None),
    ("__del__", "", "None", None),
    ("get_current_user", "", "User", " Get the current user in the environment."),
    ("_get_current_user", "memoized", "User", None),
    ("get_workspaces", "*, app_name=None, include_archived=False", "WorkspaceList", "tag:v14.9.0"),
    ("get_workspace", "id_", "Workspace", "tag:v14.9.0"),
    ("get_entity", "id_, *, privileged=False, workspace_id=None", "Entity", "composed"),
    ("get_entity_type", "id_, *, workspace_id=None", "EntityType", "tag:v14.9.0"),
    ("get_entity_types", "*, workspace_id=None", "EntityTypeList", "tag:v14.9.0"),
    ("get_root_entities",
     "*, include_params=True, entity_type_names=None, privileged=False, workspace_id=None", "EntityList",
     "composed"),
    ("get_entity_parent", "entity_id, *, privileged=False, workspace_id=None", "Entity", "composed"),
    ("get_entity_children",
     "entity_id, *, include_params=True, entity_type_names=None, privileged=False, workspace_id=None",
     "EntityList", "composed"),
    ("get_entity_siblings",
     "entity_id, *, include_params=True, entity_type_names=None, privileged=False, workspace_id=None",
     "EntityList", "composed"),
    ("get_entity_file", "entity_id, *, privileged=False, workspace_id=None", "File", "composed"),
    ("entity_compute", "*, workspace_id, entity_id, method_name, params, timeout=None", "dict", "tag:v14.12.0"),
    ("create_child_entity",
     "parent_entity_id, entity_type_name, name, *, params=None, privileged=False, workspace_id=None, **kwargs",
     "Entity", "composed"),
    ("get_entity_revisions", "entity_id, *, privileged=False, workspace_id=None", "EntityRevisionList",
     "composed"),
    ("delete_entity", "entity_id, *, privileged=False, workspace_id=None", "None", "composed"),
    ("set_entity_params", "entity_id, params, *, privileged=False, workspace_id=None", "Entity", "composed"),
    ("rename_entity", "entity_id, name, *, privileged=False, workspace_id=None", "Entity", "composed"),
    ("get_entities_by_type", "entity_type_name, *, include_params=True, privileged=False, workspace_id=None",
     "EntityList", "composed"),
    ("generate_upload_url", "entity_type_name, *, privileged=False, workspace_id=None", "dict", "composed"),
    ("_get_conversation", "latest_exchange_id, *, workspace_id=None, entity_id=None", "ChatConversation", None),
    ("_entity_query_params",
     "*, include_params, privileged, entity_type_names=None, limit=None, offset=None", "dict", None),
    ("_privileged_query_params", "staticmethod", "dict", None),
    ("_request_apps", "memoized", "Tuple[int, List[App]]", None),
    ("_request_workspace", "memoized", "Workspace", None),
    ("_request_workspaces", "memoized", "Tuple[int, List[Workspace]]", None),
    ("_request_app_id", "app_name", "int", None),
    ("_request_entity", "memoized", "_ResolvedEntity", None),
    ("_request_entity_type", "memoized", "EntityType", None),
    ("_request_parent_entity", "memoized", "_ResolvedEntity", None),
    ("_request_children_entities", "memoized", "Tuple[int, List[_ResolvedEntity]]", None),
    ("_request_sibling_entities", "memoized", "Tuple[int, List[_ResolvedEntity]]", None),
    ("_request_root_entities", "memoized", "Tuple[int, List[_ResolvedEntity]]", None),
    ("_request_entity_revisions", "memoized", "Tuple[int, List[EntityRevision]]", None),
    ("_request_entity_types", "memoized", "Tuple[int, List[EntityType]]", None),
    ("_request_entity_type_id", "workspace_id, entity_type_name", "int", None),
    ("_request_entities_by_type", "memoized", "Tuple[int, List[_ResolvedEntity]]", None),
    ("_generate_temporary_file_urls", "file_name='', view_type=None", "Tuple[str, dict, str]",
     "start: Generate temporary upload and download url required for file upload."),
    ("_upload_temporary_file", "file, file_name='', view_type=None", "str",
     "start: The file is uploaded using a temporary upload link and a temporary download url is returned."),
    ("_get_file_resource", "memoized", "_FileResource", None),
    ("_get_file_by_source_id", "*, workspace_id, source_id", "File",
     " Retrieve the File by its source id. No request required. "),
    ("_create_entity_job", "workspace_id, entity_id, method_name, params, timeout=None", "Job", None),
    ("_get_job", "job_id", "dict", None),
    ("_list_conversation_exchanges", "memoized", "Tuple[int, List[_ConversationExchange]]", None),
    ("_update_conversation_exchange", "message, *, workspace_id, entity_id, exchange_id", "None", None),
    ("_oauth2_integration_rotate_access_token", "integration_name", "str", None),
]

ANNOTATIONS = {
    **dict.fromkeys(
        "id_ workspace_id entity_id parent_entity_id entity_type_id source_id job_id exchange_id "
        "latest_exchange_id limit offset timeout".split(), "int"),
    **dict.fromkeys("privileged include_params include_archived".split(), "bool"),
    **dict.fromkeys(
        "token host name entity_type_name method_name search file_name view_type message integration_name "
        "app_name".split(), "str"),
    "params": "Union[dict, Munch]",
    "entity_type_names": "List[str]",
    "kwargs": "Any",
    "file": "BinaryIO",
}


def _expected_signature(params, returns):
    parts = ["self"]
    for item in (p.strip() for p in params.split(",") if p.strip()):
        if item in ("*",):
            parts.append(item)
            continue
        stars = "**" if item.startswith("**") else ""
        name, _, default = item.lstrip("*").partition("=")
        text = f"{stars}{name}: {ANNOTATIONS[name]!r}"
        parts.append(text + (f" = {default}" if default else ""))
    return f"({', '.join(parts)})" + (f" -> {returns!r}" if returns else "")


def _members(cls):
    return [k for k in vars(cls) if k not in IMPLICIT]


def test_classes_in_definition_order():
    names = [n for n, v in vars(cl).items() if isinstance(v, type) and v.__module__ == "zervan.cloudlink"]
    assert names == CLASSES
    for name in CLASSES:
        cls = getattr(cl, name)
        assert type(cls) is type and cls.__qualname__ == name
        assert cls.__bases__ == ((cl._API,) if name == "API" else (object,))


@pytest.mark.parametrize("name", list(MEMBERS), ids=str)
def test_resource_class_members_and_kinds(name):
    cls = getattr(cl, name)
    expected = [item.partition(":") for item in MEMBERS[name].split()]
    assert _members(cls) == [member for member, _, _ in expected]
    for member, _, kind in expected:
        value = vars(cls)[member]
        if kind:
            assert type(value) is KINDS[kind], member
        else:
            assert inspect.isfunction(value) or type(value).__name__ == "function", member
            assert value.__qualname__ == f"{name}.{member}"
            assert value.__module__ == "zervan.cloudlink"


def test_client_members_in_definition_order():
    assert _members(cl._API) == [row[0] for row in _API_ROWS]


@pytest.mark.parametrize(("name", "params", "returns", "doc"), _API_ROWS, ids=[r[0] for r in _API_ROWS])
def test_client_member(name, params, returns, doc):
    member = vars(cl._API)[name]
    if params == "memoized":
        assert member.__name__ == "wrapped_fun" and member.__doc__ is None
        assert member.__qualname__ == "_memoize.<locals>.wrapped_fun"
        return
    if params == "property":
        assert type(member) is property
        return
    if params == "staticmethod":
        assert type(member) is staticmethod
        assert str(inspect.signature(member.__func__)) == "(privileged: 'bool') -> 'dict'"
        return
    assert member.__qualname__ == f"_API.{name}"
    signature = _expected_signature(params, returns)
    if name in ("_request_workspaces", "get_workspaces"):
        signature = signature.replace("app_name: 'str'", "app_name: 'Optional[str]'")
    assert str(inspect.signature(member)) == signature
    assert all(type(text) is str for text in member.__annotations__.values())

    text = member.__doc__
    if doc is None:
        assert text is None
    elif doc == "composed":
        assert text.startswith(" ") and cl._PRIVILEGED_PARAM_DESCRIPTION in text
        head, _, tail = text.partition(cl._PRIVILEGED_PARAM_DESCRIPTION)
        assert head.endswith("\n") and "::version" not in head
        assert tail == "\n" or name == "get_entity_file"
    elif doc.startswith("tag:"):
        assert text.startswith(f" ::version({doc[4:]})\n\n")
    elif doc.startswith("start:"):
        assert text.startswith(doc[6:])
    else:
        assert text == doc


def test_api_init_is_the_only_member_of_the_public_client():
    assert _members(cl.API) == ["__init__"]
    assert cl.API.__init__.__qualname__ == "API.__init__"
    assert cl.API.get_entity.__qualname__ == "_API.get_entity"


HEADS = {
    (cl.Entity, "parent"): "Get the parent of the entity.",
    (cl.Entity, "children"): "Get the child entities.",
    (cl.Entity, "siblings"): "Get the sibling entities.",
    (cl.Entity, "create_child"): "Create a child entity with given name and type.",
    (cl.Entity, "delete"): "Delete the entity.",
    (cl.Entity, "set_params"): "Create a new revision of the entity, storing given params.",
    (cl.Entity, "rename"): "Rename the entity (creates a revision).",
    (cl.Workspace, "get_root_entities"): "Get the root entities.",
    (cl.Workspace, "get_entity"): "Get the entity with given id.",
    (cl._API, "get_entity"): "Get the entity with given id.",
    (cl._API, "get_root_entities"): "Get the root entities.",
    (cl._API, "get_entity_parent"): "Get the parent entity of the entity with given id.",
    (cl._API, "get_entity_children"): "Get the child entities of the entity with given id.",
    (cl._API, "get_entity_siblings"): "Get the sibling entities of the entity with given id.",
    (cl._API, "get_entity_file"): "Get the file of the entity with given id.",
    (cl._API, "create_child_entity"):
        "Create a child entity with given name and type from parent entity with given id.",
    (cl._API, "get_entity_revisions"): "Get all revisions of the entity with given id.",
    (cl._API, "delete_entity"): "Delete the entity with given id.",
    (cl._API, "set_entity_params"): "Create a new revision of the entity with given id, storing given params.",
    (cl._API, "rename_entity"): "Rename the entity with given id (creates a revision).",
    (cl._API, "get_entities_by_type"): "Get all entities of the given type.",
    (cl._API, "generate_upload_url"):
        "Generate a URL to enable the uploading of a file along with the creation of ",
}


@pytest.mark.parametrize(("where", "head"), list(HEADS.items()), ids=[f"{c.__name__}.{n}" for c, n in HEADS])
def test_composed_docstrings(where, head):
    cls, name = where
    text = vars(cls)[name].__doc__
    assert text.startswith(" " + head)
    before, found, after = text.partition(cl._PRIVILEGED_PARAM_DESCRIPTION)
    assert found and before.endswith("\n")
    if name == "get_entity_file":
        assert after == (
            "\n\n:return: File object (SourceType.URL)\n"
            ":raises ValueError: if file does not have a file associated with it.\n"
        ) or after.endswith(":raises ValueError: if file does not have a file associated with it.\n")
    else:
        assert after == "\n"


@pytest.mark.parametrize(
    ("cls", "start"),
    [
        ("FileResource", " File resource stored in the file manager."),
        ("_ResolvedEntity",
         " Entity that has been resolved through a get-request. Can be done both with or without params. "),
        ("Workspace", " ::version(v14.9.0)\n\n"),
        ("EntityTypeList", " ::version(v14.9.0)\n\n"),
        ("WorkspaceList", " ::version(v14.9.0)\n\n"),
        ("Job", " ::version(v14.12.0)\n\n"),
        ("ChatConversation", " ::version(v14.21.0)\n\n"),
        ("API", " Starting point of making an API call"),
    ],
)
def test_class_docstrings(cls, start):
    assert getattr(cl, cls).__doc__.startswith(start)


def test_classes_without_docstring():
    assert [c for c in CLASSES if getattr(cl, c).__doc__ is None] == ["_FileResource", "_ConversationExchange", "_API"]
