"""What the generated stubs take from here rather than from the modules.

ATTRIBUTES: the instance attributes the stubs declare, with their types.

The modules set these attributes in their constructors and record no type for them,
so tools/generate_stubs.py takes the names and types from here and writes them into
each class of the stub, before its methods. Each type is written as the stub spells
it, in the stub module's own namespace (unquoted forward references are fine in a
stub).

Every public attribute an instance holds is listed, and of the private ones only
those that code outside the class reads: the client `_api` that every object of the
platform client keeps and hands on, the three attributes of a client (together its
memo identity), and the workspace of an entity handle that the revision list reads.

tests/package/test_stub_attributes.py builds an instance of every class below and
fails when this table misses a public attribute, names one the instance does not
hold, or gives a type the instance's value does not have.

OVERLOADS: the calls whose return type a flag chooses (see below).

PARAMETER_TYPES: the parameter types the stubs write in place of the ones the modules
record (see below).

TYPE_ARGUMENTS: the type arguments the stubs give a bare class wherever the modules write
it in an annotation (see below).

RESULT_CLASSES and STUB_ONLY_CLASSES: the class the stubs give a value the modules hand
out, in place of a class whose reads a type checker cannot type, and that class's text
(see below).
"""

from __future__ import annotations

_RECORD = {"_api": "_API", "id": "int"}

ATTRIBUTES: dict[str, dict[str, dict[str, str]]] = {
    "zervan.cloudlink": {
        "FileResource": {"_api": "_API | None"},
        "_FileResource": {"source_id": "int", "scope": "str", "entity_id": "int | None", "filename": "str"},
        "User": {**_RECORD, "first_name": "str", "last_name": "str", "email": "str", "job_title": "str"},
        "Label": {**_RECORD, "name": "str", "description": "str", "color": "Color"},
        "App": {**_RECORD, "name": "str"},
        "AppVersion": {
            **_RECORD, "tag": "str", "status": "str", "app_type": "str", "sdk_version": "str",
            "python_version": "str", "created_at": "str",
        },
        "EntityType": {**_RECORD, "name": "str"},
        "_ResolvedEntity": {"_api": "_API", "name": "str", "id": "int", "entity_type": "EntityType"},
        "EntityRevision": {
            **_RECORD, "params": "Munch", "created_date": "datetime.datetime", "previous_revision_id": "int | None",
        },
        "Entity": {"_api": "_API", "_workspace_id": "int"},
        "Workspace": {
            **_RECORD, "name": "str", "description": "str", "visibility": "str", "created_at": "str",
            "updated_at": "str", "is_archived": "bool", "app": "App | None", "app_version": "AppVersion | None",
            "labels": "list[Label]",
        },
        "EntityList": {"_api": "_API"},
        "EntityRevisionList": {"_api": "_API"},
        "EntityTypeList": {"_api": "_API"},
        "WorkspaceList": {"_api": "_API"},
        "Job": {**_RECORD},
        "_ConversationExchange": {"prompt": "list[dict]", "response": "list[dict]"},
        "ChatConversation": {"_api": "_API"},
        "_API": {"_headers": "dict[str, str]", "host": "str", "_token": "str"},
    },
    "zervan.external.word": {
        "WordFileComponent": {"identifier": "str"},
        "WordFileTag": {"value": "Any"},
        "WordFileImage": {"file_content": "str", "width": "int | None", "height": "int | None"},
    },
    "zervan.external.quaywall": {
        "QuaywallAnalysis": {"input_file": "BytesIO | File"},
    },
}

# Calls whose return type a flag chooses: the stub gives each as these overloads, in
# this order, in place of the one signature the module records. Each entry is the
# signature text after the name, written in the stub module's namespace.
OVERLOADS: dict[str, dict[str, list[str]]] = {
    "zervan.external.quaywall": {
        "QuaywallAnalysis.get_output_file": [
            "(self, extension: str = '.shd', *, as_file: Literal[False] = False) -> BytesIO | None",
            "(self, extension: str = '.shd', *, as_file: Literal[True]) -> File | None",
            "(self, extension: str = '.shd', *, as_file: bool = False) -> BytesIO | File | None",
        ],
    },
}

# Parameter annotations the stubs write differently, by the annotation text the modules
# record. Each replacement is written in the stub module's namespace; names it does not
# bind are imported from typing. Return types and attributes keep what the modules record.
#
# munch ships no types, so a type checker reads `Munch` as Any and lets any value through
# where the parameters of an entity must go; they are read as a mapping with text keys
# (`.get` for the reserved keys, then every item), which these types require. Return types
# and attributes are a `Munch`, whose attribute access an app uses (see RESULT_CLASSES).
#
# A list that the call only reads is typed `Sequence`: `List` is invariant, so a type
# checker refuses a list the caller built beforehand whose items are a subtype (a
# `list[WordFileTag]` where `List[WordFileComponent]` is asked for). Every parameter with
# one of these texts only reads it: the components of a Word render (also kept by
# `WordFileTemplate` for its own later render), the steps of an `Entity` (kept and copied
# before a step is added), the label records of a `Workspace` (each made into a `Label`)
# and the entity type names of a filter (sent as the query's values). `list[dict]` stays:
# the prompt and response of `_ConversationExchange` are stored as they are given and
# handed out again as its `list[dict]` attributes.
#
# A path is opened with the builtin `open(path, "rb")`, which takes text, bytes and an
# `os.PathLike` of either; the modules record a bare `os.PathLike`, whose type argument a
# type checker would not know.
PARAMETER_TYPES: dict[str, str] = {
    "Union[dict, Munch]": "Mapping[str, Any]",
    "Munch": "Mapping[str, Any]",
    "List[WordFileComponent]": "Sequence[WordFileComponent]",
    "List[Tuple[str, bool]]": "Sequence[Tuple[str, bool]]",
    "List[dict]": "Sequence[dict]",
    "List[str]": "Sequence[str]",
    "Optional[List[str]]": "Optional[Sequence[str]]",
    "Union[str, bytes, os.PathLike]": "Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]",
}

# Bare classes in the annotations the modules record, and what the stubs write for each
# wherever it stands: a parameter, a return type, a dataclass field, an attribute of
# ATTRIBUTES, or inside a union, list or tuple there (after PARAMETER_TYPES, for a
# parameter). A type checker reads a bare `dict` as a dict of unknown keys and values, so
# in pyright's strict mode every use of such a result is an error. Every bare `dict` the
# modules write is a JSON object: a body the platform, the add-on or the vendor sends or
# answers, or a part or record of one, or the query parameters or keyword arguments of a
# call. Its keys are text and its values of any type.
TYPE_ARGUMENTS: dict[str, str] = {
    "dict": "Dict[str, Any]",
}

# Classes the modules hand out whose reads a type checker cannot type, and the class the
# stubs write for each in return types and attributes (also inside a union there), after
# TYPE_ARGUMENTS. Parameters keep PARAMETER_TYPES, and a dataclass field, also a parameter
# of the class, keeps what the modules record.
#
# munch ships no types: mypy reads a `Munch` as Any, and pyright reads it from munch's
# source as a `dict` of unknown keys and values, so in pyright's strict mode every read of
# saved params or a summary is an error. `_TypedMunch` is a `Munch` for both checkers (it
# goes where a `Munch` is asked for, and `isinstance` narrows it) whose reads give text
# keys and values of any type, as a JSON object's do. Its edits are typed as they behave at
# run time: `copy()` and `|=` give the Munch, `|` gives a plain dict (a Munch's `|` is
# dict's own), and `update`, `pop`, `setdefault` and `|=` take text keys. `update` takes a
# mapping, pairs or keywords as overloads, as typeshed writes it; `|=` takes a mapping or
# pairs as one union, since mypy refuses an overloaded `__ior__` beside a single `__or__`.
RESULT_CLASSES: dict[str, str] = {
    "Munch": "_TypedMunch",
}

# The text of each class of RESULT_CLASSES, written at the end of the stubs that use it,
# in the stub module's namespace (names it does not bind are imported from typing, or from
# `_typeshed`, the type checkers' own module, for `SupportsKeysAndGetItem`). Each is
# marked `type_check_only`: no module defines it, and no code may make one or test for it.
STUB_ONLY_CLASSES: dict[str, str] = {
    "_TypedMunch": '''
@type_check_only
class _TypedMunch(Munch):
    """A Munch as a type checker reads and edits it: text keys, values of any type. It
    exists only in these stubs: at run time the value is a plain Munch."""
    def __getattr__(self, k: str) -> Any: ...
    def __getitem__(self, k: str, /) -> Any: ...
    def get(self, k: str, d: Any = None) -> Any: ...
    def keys(self) -> KeysView[str]: ...
    def values(self) -> ValuesView[Any]: ...
    def items(self) -> ItemsView[str, Any]: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, k: object, /) -> bool: ...
    def toDict(self) -> Dict[str, Any]: ...
    def copy(self) -> _TypedMunch: ...
    @overload
    def update(self, m: SupportsKeysAndGetItem[str, Any], /, **kwargs: Any) -> None: ...
    @overload
    def update(self, m: Iterable[Tuple[str, Any]], /, **kwargs: Any) -> None: ...
    @overload
    def update(self, **kwargs: Any) -> None: ...
    @overload
    def pop(self, k: str, /) -> Any: ...
    @overload
    def pop(self, k: str, d: Any, /) -> Any: ...
    def setdefault(self, k: str, d: Any = None) -> Any: ...
    def __or__(self, value: Dict[str, Any], /) -> Dict[str, Any]: ...
    def __ior__(self, value: SupportsKeysAndGetItem[str, Any] | Iterable[Tuple[str, Any]], /) -> _TypedMunch: ...
''',
}
