"""The members of the entity, workspace and list classes: order, kinds, signatures and documentation."""

import inspect

import pytest

import zervan.cloudlink as cl

P, CM = property, classmethod
IMPLICIT = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__hash__"}
LIST_MEMBERS = [("__init__", None), ("__len__", None), ("__getitem__", None), ("__iter__", None), ("_resolve", None)]

# class -> members in definition order with their kind (None: a plain function)
MEMBERS = {
    cl._ResolvedEntity: [("__init__", None), ("__repr__", None), ("from_json", CM), ("last_saved_params", P),
                         ("last_saved_summary", P)],
    cl.EntityRevision: [("__init__", None), ("__repr__", None), ("_from_json", CM)],
    cl.Entity: [("__init__", None), ("__repr__", None), ("_from_resolved", CM), ("name", P), ("entity_type", P),
                ("id", P), ("last_saved_params", P), ("last_saved_summary", P), ("parent", None),
                ("children", None), ("siblings", None), ("get_file", None), ("create_child", None),
                ("revisions", None), ("delete", None), ("set_params", None), ("rename", None), ("_resolve", None),
                ("compute", None)],
    cl.Workspace: [("__init__", None), ("__repr__", None), ("__eq__", None), ("_from_json", CM),
                   ("get_root_entities", None), ("get_entity", None), ("get_entity_types", None),
                   ("get_entity_type", None), ("entity_compute", None)],
    cl.EntityList: LIST_MEMBERS,
    cl.EntityRevisionList: LIST_MEMBERS,
    cl.EntityTypeList: LIST_MEMBERS,
    cl.WorkspaceList: LIST_MEMBERS,
}
CLASSES = list(MEMBERS)


def ids(value):
    return value.__name__ if isinstance(value, type) else None


@pytest.mark.parametrize("cls", CLASSES, ids=ids)
def test_classes_are_plain_module_classes(cls):
    assert type(cls) is type and cls.__bases__ == (object,)
    assert (cls.__module__, cls.__qualname__) == ("zervan.cloudlink", cls.__name__)
    assert not hasattr(cls, "__slots__")


@pytest.mark.parametrize(("cls", "members"), MEMBERS.items(), ids=ids)
def test_members_in_definition_order_with_their_kinds(cls, members):
    assert [name for name in vars(cls) if name not in IMPLICIT] == [name for name, _ in members]
    for name, kind in members:
        member = vars(cls)[name]
        if kind is None:
            assert type(member).__name__ == "function" and member.__qualname__ == f"{cls.__name__}.{name}"
        else:
            assert type(member) is kind


def function(cls, name):
    member = vars(cls)[name]
    return member.fget if isinstance(member, property) else getattr(member, "__func__", member)


def list_signatures(item, init, resolve):
    return {"__init__": init, "__len__": "(self) -> 'int'", "__getitem__": f"(self, index: 'int') -> '{item}'",
            "__iter__": f"(self) -> 'Iterator[{item}]'", "_resolve": resolve.replace("X", item)}


KW = "include_params: 'bool' = True, entity_type_names: 'List[str]' = None, privileged: 'bool' = False"
SIGNATURES = {
    cl._ResolvedEntity: {
        "__init__": "(self, api: \"'_API'\", name: 'str', id_: 'int', entity_type: 'EntityType', "
                    "params: 'Munch' = None, summary: 'Munch' = None)",
        "__repr__": "(self) -> 'str'",
        "from_json": "(cls, response_json: 'dict', *, api: \"'_API'\", workspace_id: 'int') -> \"'_ResolvedEntity'\"",
        "last_saved_params": "(self) -> 'Munch'",
        "last_saved_summary": "(self) -> 'Munch'",
    },
    cl.EntityRevision: {
        "__init__": "(self, api: \"'_API'\", id_: 'int', params: 'Munch', created_date: 'datetime.datetime', "
                    "previous_revision_id: 'Optional[int]' = None)",
        "__repr__": "(self) -> 'str'",
        "_from_json": "(cls, response_json: 'dict', *, api: \"'_API'\", workspace_id: 'int', entity_id: 'int') "
                      "-> \"'EntityRevision'\"",
    },
    cl.Entity: {
        "__init__": "(self, api: \"'_API'\", workspace_id: 'int', origin_id: 'int', "
                    "operations: 'List[Tuple[str, bool]]', resolved: '_ResolvedEntity' = None)",
        "__repr__": "(self) -> 'str'",
        "_from_resolved": "(cls, resolved: '_ResolvedEntity', *, workspace_id: 'int') -> \"'Entity'\"",
        "name": "(self) -> 'str'",
        "entity_type": "(self) -> 'EntityType'",
        "id": "(self) -> 'int'",
        "last_saved_params": "(self) -> 'Munch'",
        "last_saved_summary": "(self) -> 'Munch'",
        "parent": "(self, *, privileged: 'bool' = False) -> \"'Entity'\"",
        "children": f"(self, *, {KW}) -> \"'EntityList'\"",
        "siblings": f"(self, *, {KW}) -> \"'EntityList'\"",
        "get_file": "(self) -> 'File'",
        "create_child": "(self, entity_type_name: 'str', name: 'str', *, params: 'Union[dict, Munch]' = None, "
                        "privileged: 'bool' = False, **kwargs: 'Any') -> \"'Entity'\"",
        "revisions": "(self) -> \"'EntityRevisionList'\"",
        "delete": "(self, *, privileged: 'bool' = False) -> 'None'",
        "set_params": "(self, params: 'Union[dict, Munch]', *, privileged: 'bool' = False) -> \"'Entity'\"",
        "rename": "(self, name: 'str', *, privileged: 'bool' = False) -> \"'Entity'\"",
        "_resolve": "(self, *, include_params: 'bool') -> '_ResolvedEntity'",
        "compute": "(self, method_name: 'str', *, params: 'Union[dict, Munch]', timeout: 'int' = None) -> 'dict'",
    },
    cl.Workspace: {
        "__init__": "(self, api: \"'_API'\", id_: 'int', name: 'str', description: 'str', visibility: 'str', "
                    "created_at: 'str', updated_at: 'str', is_archived: 'bool', app: 'Optional[dict]', "
                    "app_version: 'Optional[dict]', labels: 'List[dict]', **kwargs: 'Any')",
        "__repr__": "(self) -> 'str'",
        "__eq__": "(self, other: 'object') -> 'bool'",
        "_from_json": "(cls, api: \"'_API'\", response_json: 'dict') -> \"'Workspace'\"",
        "get_root_entities": "(self, *, include_params: 'bool' = True, entity_type_names: 'List[str]' = None, "
                             "privileged: 'bool' = False) -> \"'EntityList'\"",
        "get_entity": "(self, id_: 'int', privileged: 'bool' = False) -> 'Entity'",
        "get_entity_types": "(self) -> \"'EntityTypeList'\"",
        "get_entity_type": "(self, id_: 'int') -> 'EntityType'",
        "entity_compute": "(self, *, entity_id: 'int', method_name: 'str', params: 'Union[dict, Munch]', "
                          "timeout: 'int' = None) -> 'dict'",
    },
    cl.EntityList: list_signatures(
        "Entity",
        "(self, api: \"'_API'\", workspace_id: 'int', relation: 'str', origin: 'Optional[Entity]', "
        "entity_type_names: 'Optional[List[str]]', include_params: 'bool', *, privileged: 'bool' = False)",
        "(self, *, include_params: 'bool', limit: 'int', offset: 'int') -> 'Tuple[int, List[X]]'"),
    cl.EntityRevisionList: list_signatures(
        "EntityRevision", "(self, api: \"'_API'\", entity: 'Entity', *, privileged: 'bool' = False)",
        "(self, *, limit: 'int', offset: 'int', **kwargs: 'Any') -> 'Tuple[int, List[X]]'"),
    cl.EntityTypeList: list_signatures(
        "EntityType", "(self, api: \"'_API'\", workspace_id: 'int')",
        "(self, *, limit: 'int', offset: 'int') -> 'Tuple[int, List[X]]'"),
    cl.WorkspaceList: list_signatures(
        "Workspace", "(self, api: \"'_API'\", app_name: 'str' = None, include_archived: 'bool' = False)",
        "(self, *, limit: 'int', offset: 'int', **kwargs: 'Any') -> 'Tuple[int, List[X]]'"),
}


@pytest.mark.parametrize(
    ("cls", "name", "signature"),
    [pytest.param(cls, name, text, id=f"{cls.__name__}.{name}")
     for cls, members in SIGNATURES.items() for name, text in members.items()],
)
def test_signatures_annotations_and_defaults(cls, name, signature):
    func = function(cls, name)
    assert str(inspect.signature(func)) == signature
    assert all(type(text) is str for text in func.__annotations__.values())
    assert func.__module__ == "zervan.cloudlink"


def test_defaults_are_made_once_at_definition():
    assert cl.Entity.__init__.__defaults__ == (None,)
    assert cl.Entity.children.__kwdefaults__ == {"include_params": True, "entity_type_names": None,
                                                 "privileged": False}
    assert cl.WorkspaceList.__init__.__defaults__ == (None, False)
    assert cl.Workspace.get_entity.__defaults__ == (False,) and cl.Workspace.get_entity.__kwdefaults__ is None
    assert cl.EntityRevision.__init__.__defaults__ == (None,)


def test_signatures_cover_every_member():
    assert {cls: list(sigs) for cls, sigs in SIGNATURES.items()} == {
        cls: [name for name, _ in members] for cls, members in MEMBERS.items()}


# -- documentation ----------------------------------------------------------------

PRIVILEGED = cl._PRIVILEGED_PARAM_DESCRIPTION
A = ":param include_params: True to include the parameters of the {} entities.\n"
B = ":param entity_type_names: Only filters the entities of the defined type(s) (default = None, returns all).\n"


def may_not_show(member, cause="memoization."):
    return (".. warning:: Be aware that changes made using this method might not be reflected in subsequent API "
            f"calls (e.g. \n    {member}) within the same job because of {cause}\n")


COMPOSED = {
    (cl.Entity, "parent"): " Get the parent of the entity.\n",
    (cl.Entity, "children"): " Get the child entities.\n\n" + A.format("child") + B,
    (cl.Entity, "siblings"): " Get the sibling entities.\n\n" + A.format("sibling") + B,
    (cl.Entity, "create_child"): (
        " Create a child entity with given name and type.\n\n"
        ".. warning:: It is currently not possible to create a file-type entity\n"
        + may_not_show("API.get_entity_children", "internal caching.") + "\n"
        ":param entity_type_name: type of the entity to be created (type must be a child-type of the parent "
        "entity).\n"
        ":param name: name of the entity to be created.\n"
        ":param params: params to be stored on the newly created entity.\n"),
    (cl.Entity, "delete"): " Delete the entity.\n\n",
    (cl.Entity, "set_params"): (
        " Create a new revision of the entity, storing given params.\n\n" + may_not_show("Entity.last_saved_params")
        + "\n:param params: params to be stored on the newly created entity revision.\n"),
    (cl.Entity, "rename"): (
        " Rename the entity (creates a revision).\n\n" + may_not_show("Entity.name")
        + "\n:param name: name of the newly created entity revision.\n"),
    (cl.Workspace, "get_root_entities"): " Get the root entities.\n\n" + A.format("root") + B,
    (cl.Workspace, "get_entity"): " Get the entity with given id.\n\n:param id_: entity_id\n",
}


@pytest.mark.parametrize(("member", "head"), COMPOSED.items(), ids=lambda v: v[1] if isinstance(v, tuple) else None)
def test_composed_docstrings(member, head):
    cls, name = member
    assert vars(cls)[name].__doc__ == head + PRIVILEGED + "\n"


LEN_DOC = "Do a paginated request to retrieve the count"
GETITEM_DOC = "Do a paginated request to retrieve with specific limit and offset to retrieve the resource at an index"
ITER_DOC = "Create an iterator of a paginated request"


@pytest.mark.parametrize(
    ("member", "doc"),
    [
        ((cl.Entity, "name"), "Name of the entity."),
        ((cl.Entity, "entity_type"), "EntityType of the entity."),
        ((cl.Entity, "id"), "id of the entity."),
        ((cl.Entity, "last_saved_params"), " Get the params of the last saved entity revision. "),
        ((cl.Entity, "last_saved_summary"), " Get the summary of the last saved entity revision. "),
        ((cl.Workspace, "get_entity_types"), " Get the entity types in the workspace. "),
        ((cl.Workspace, "get_entity_type"), " Get the entity type with given id in the workspace. "),
    ]
    + [((cls, name), doc) for cls in (cl.EntityRevisionList, cl.EntityTypeList, cl.WorkspaceList)
       for name, doc in (("__len__", LEN_DOC), ("__getitem__", GETITEM_DOC), ("__iter__", ITER_DOC))]
    + [((cls, name), None) for cls, name in [
        (cl._ResolvedEntity, "__repr__"), (cl._ResolvedEntity, "from_json"), (cl._ResolvedEntity, "last_saved_params"),
        (cl._ResolvedEntity, "last_saved_summary"), (cl.EntityRevision, "__repr__"), (cl.EntityRevision, "_from_json"),
        (cl.Entity, "__init__"), (cl.Entity, "__repr__"), (cl.Entity, "_from_resolved"), (cl.Entity, "_resolve"),
        (cl.Workspace, "__repr__"), (cl.Workspace, "__eq__"), (cl.Workspace, "_from_json")]]
    + [((cls, name), None) for cls in (cl.EntityList, cl.EntityRevisionList, cl.EntityTypeList, cl.WorkspaceList)
       for name in ("__init__", "_resolve")]
    + [((cl.EntityList, name), None) for name in ("__len__", "__getitem__", "__iter__")],
    ids=lambda v: f"{v[0].__name__}.{v[1]}" if isinstance(v, tuple) else None,
)
def test_member_docstrings(member, doc):
    cls, name = member
    assert vars(cls)[name].__doc__ == doc


@pytest.mark.parametrize(
    ("func", "words"),
    [
        (cl._ResolvedEntity.__init__, ["deserialized"]),
        (cl.EntityRevision.__init__, [":param params:", ":param created_date:", ":param previous_revision_id:"]),
        (cl.Entity.get_file, ["File", ":raises ValueError:"]),
        (cl.Entity.revisions, ["revisions"]),
        (cl.Entity.compute, [":param params:", ":param timeout:", "view-method, button-method, step-method or "
                                                                  "preprocess-method"]),
        (cl.Workspace.entity_compute, [":param entity_id:", ":param method_name:", ":param params:",
                                       ":param timeout:", ":return:"]),
        (cl.Workspace.__init__, [f":param {name}:" for name in inspect.signature(cl.Workspace.__init__).parameters
                                 if name not in ("self", "kwargs")]),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_written_docstrings_document_their_parameters(func, words):
    for word in words:
        assert word in func.__doc__


@pytest.mark.parametrize("func", [cl.Entity.compute, cl.Workspace.entity_compute], ids=lambda f: f.__qualname__)
def test_compute_carries_its_version_tag(func):
    assert func.__doc__.startswith(" ::version(v14.12.0)\n\n")


WARNING = ".. warning:: Do not instantiate this class directly, it is created by the API."


@pytest.mark.parametrize(
    ("cls", "tag", "item"),
    [(cl.EntityList, None, "Entity"), (cl.EntityRevisionList, None, "EntityRevision"),
     (cl.EntityTypeList, "v14.9.0", "EntityType"), (cl.WorkspaceList, "v14.9.0", "Workspace")],
    ids=ids,
)
def test_list_class_docstrings(cls, tag, item):
    doc = cls.__doc__
    assert doc.startswith(f" ::version({tag})\n\n" if tag else "\n")
    assert WARNING in doc and f"Object which resembles a list of {item} objects." in doc
    assert "[0]" in doc and "[-1]" in doc and "len(" in doc and "for " in doc
    assert ("::version" in doc) is bool(tag)


def test_other_class_docstrings():
    assert cl._ResolvedEntity.__doc__ == (
        " Entity that has been resolved through a get-request. Can be done both with or without params. ")
    for cls in (cl.EntityRevision, cl.Entity):
        assert cls.__doc__.strip() == WARNING
    doc = cl.Workspace.__doc__
    assert doc.startswith(" ::version(v14.9.0)\n\n") and WARNING in doc
    assert "Can be used to fetch additional data within the given workspace." in doc
    assert "get_workspace(" in doc and "get_root_entities()" in doc and "get_entity_types()" in doc
