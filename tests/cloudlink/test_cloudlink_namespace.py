"""What the top level of zervan.cloudlink leaves in its namespace.

Imports, constants, definition order, and the kinds, defaults, annotations and
documentation of the members that exist so far.
"""

import collections
import datetime
import functools
import hashlib
import inspect
import json
import logging
import os
import time
import typing
import warnings

import munch
import pytest

import zervan.core
import zervan.errors
import zervan.cloudlink as cl

STDLIB_MODULES = [datetime, functools, hashlib, json, logging, os, time, warnings]
TYPING_NAMES = [
    "Optional", "Callable", "Any", "Tuple", "cast", "Dict", "List",
    "BinaryIO", "TextIO", "Iterator", "Union", "Sequence", "Type", "Iterable",
]
CORE_NAMES = [
    "_Context", "File", "_MultipartEncoder", "_get_requests_headers",
    "_get_requests_user_agent_header", "_url_slash", "Color", "_get_view_result_types",
    "_get_button_result_types", "_Result", "_get_wait_times_for_stepwise_polling",
]
ERROR_NAMES = [
    "EntityNotFoundError", "InternalError", "EntityCreateError", "EntityDeleteError",
    "EntityReviseError", "ResourceNotFoundError", "PermissionDeniedError", "ComputeError",
    "BadRequestError", "PreconditionFailedError",
]
CONSTANT_NAMES = ["logger", "_DEFAULT_PAGINATION_LIMIT", "_REQUEST_TIMEOUT", "_PRIVILEGED_PARAM_DESCRIPTION"]
DEFINITION_NAMES = [
    "_serialize_target", "_memoize", "_iter_paginated_response",
    "FileResource", "_FileResource",
    "User", "Label", "App", "AppVersion", "EntityType", "_ResolvedEntity", "EntityRevision", "Entity",
    "Workspace", "EntityList", "EntityRevisionList", "EntityTypeList", "WorkspaceList",
    "Job", "_ConversationExchange", "ChatConversation",
    "_API", "API",
]
RECORDS = [cl.User, cl.Label, cl.App, cl.AppVersion, cl.EntityType]

PRIVILEGED_LINES = [
    ":param privileged: bypass the user access restrictions managed by the admin of an application.",
    "",
    "    .. warning:: If not used properly, (confidential) information which SHOULD NOT be accessible"
    " by a user may",
    "      leak (for instance by including data in a view). Please consider the following when using"
    " this flag:",
    "",
    "      - Make sure the app's admin is aware that the code circumvents certain permissions at"
    " specific places.",
    "      - Make sure to test the implementation thoroughly, to ensure no confidential data is leaked.",
    "",
    "    API calls can only bypass the restrictions if the key `enable_privileged_api` is set to true"
    " in zervan.config.toml. ",
    "    This is to provide an additional layer of security / awareness. Restrictions can only be"
    " bypassed when using",
    "    the API module within a ZERVAN app and within the context of the current workspace.",
]

DO_NOT_INSTANTIATE = ".. warning:: Do not instantiate this class directly, it is created by the API."

PUBLIC_METHODS_IN_INIT_DOC = [
    "get_workspace", "get_workspaces", "get_entity_type", "get_entity_types", "get_entity",
    "get_entities_by_type", "get_root_entities", "get_entity_parent", "get_entity_children",
    "get_entity_siblings", "get_entity_revisions", "get_entity_file", "get_current_user",
    "create_child_entity", "delete_entity", "rename_entity", "set_entity_params",
]


# -- imports and constants ------------------------------------------------------


def test_namespace_holds_the_bindings_in_definition_order():
    names = list(vars(cl))
    start = names.index("datetime")
    expected = (
        [m.__name__ for m in STDLIB_MODULES]
        + ["OrderedDict"]
        + TYPING_NAMES
        + CORE_NAMES
        + ERROR_NAMES
        + ["Munch"]
        + CONSTANT_NAMES
        + DEFINITION_NAMES
    )
    assert names[start:] == expected
    assert all(n.startswith("__") and n.endswith("__") for n in names[:start])


@pytest.mark.parametrize(
    ("name", "expected"),
    [(m.__name__, m) for m in STDLIB_MODULES]
    + [("OrderedDict", collections.OrderedDict), ("Munch", munch.Munch)]
    + [(n, getattr(typing, n)) for n in TYPING_NAMES]
    + [(n, getattr(zervan.core, n)) for n in CORE_NAMES]
    + [(n, getattr(zervan.errors, n)) for n in ERROR_NAMES],
)
def test_imported_names_are_the_source_objects(name, expected):
    assert getattr(cl, name) is expected


def test_numeric_constants_and_logger():
    assert cl._DEFAULT_PAGINATION_LIMIT == 100 and type(cl._DEFAULT_PAGINATION_LIMIT) is int
    assert cl._REQUEST_TIMEOUT == 10 and type(cl._REQUEST_TIMEOUT) is int
    assert cl.logger is logging.getLogger("zervan.cloudlink")


def test_privileged_description_text_is_exact():
    expected = "\n" + "".join(line + "\n" for line in PRIVILEGED_LINES)
    text = cl._PRIVILEGED_PARAM_DESCRIPTION
    assert text == expected
    assert len(text) == 847
    assert text.startswith("\n") and text.endswith("\n")


# -- classes --------------------------------------------------------------------


def test_api_derives_from_the_client_alone():
    assert cl.API.__mro__ == (cl.API, cl._API, object)
    assert [c.__bases__ for c in RECORDS + [cl._API]] == [(object,)] * 6


@pytest.mark.parametrize("cls", RECORDS + [cl._API, cl.API], ids=lambda c: c.__name__)
def test_classes_are_plain_module_classes(cls):
    assert type(cls) is type
    assert cls.__module__ == "zervan.cloudlink"
    assert cls.__qualname__ == cls.__name__
    assert not hasattr(cls, "__slots__")
    assert "__dict__" in vars(cls) or cls is cl.API


# Members of each class body, in definition order; the client lists only the
# members that exist so far, so further ones may follow.
@pytest.mark.parametrize(
    ("cls", "members"),
    [
        (cl.User, ["__init__", "_from_json", "__eq__", "full_name"]),
        (cl.Label, ["__init__", "_from_json", "__repr__", "__eq__"]),
        (cl.App, ["__init__", "_from_json", "__repr__", "__eq__"]),
        (cl.AppVersion, ["__init__", "_from_json", "__repr__", "__eq__"]),
        (cl.EntityType, ["__init__", "_from_json", "__repr__", "__eq__"]),
        (cl.API, ["__init__"]),
    ],
    ids=lambda v: v.__name__ if isinstance(v, type) else None,
)
def test_class_bodies_hold_only_their_members(cls, members):
    implicit = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__", "__hash__"}
    assert [k for k in vars(cls) if k not in implicit] == members


def test_client_members_come_first_in_definition_order():
    implicit = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__"}
    own = [k for k in vars(cl._API) if k not in implicit]
    assert own[:5] == ["__init__", "_token_type", "__del__", "get_current_user", "_get_current_user"]


@pytest.mark.parametrize(
    ("cls", "name", "kind"),
    [(c, "_from_json", classmethod) for c in RECORDS]
    + [(cl.User, "full_name", property), (cl._API, "_token_type", property)],
)
def test_member_kinds(cls, name, kind):
    assert type(vars(cls)[name]) is kind


@pytest.mark.parametrize(
    ("cls", "name"),
    [(c, n) for c in RECORDS for n in ("__init__", "__eq__")]
    + [(c, "__repr__") for c in RECORDS[1:]]
    + [(cl._API, n) for n in ("__init__", "__del__", "get_current_user", "_get_current_user")]
    + [(cl.API, "__init__")],
)
def test_plain_members_bind_to_the_instance(cls, name):
    member = vars(cls)[name]
    assert not isinstance(member, (classmethod, staticmethod, property))
    holder = object.__new__(cls)
    bound = getattr(holder, name)
    assert bound.__self__ is holder
    assert bound.__func__ is member


def test_records_are_unhashable():
    api = object()
    samples = [
        cl.User(api, id_=1, first_name="a", last_name="b", email="c", job_title="d"),
        cl.Label(api, 1, "n", "d", "abc"),
        cl.App(api, 1, "n"),
        cl.AppVersion(api, 1, "t", "s", "a", "1", "3.11", "2024"),
        cl.EntityType(api, 1, "Beam"),
    ]
    for record in samples:
        assert type(record).__hash__ is None
        with pytest.raises(TypeError, match="unhashable"):
            hash(record)


# -- functions: names, defaults, annotations, documentation ---------------------

WRAPPER_ANNOTATIONS = {"args": "Any", "kwargs": "Any", "return": "Any"}


def _meta(func, qualname, annotations, defaults=None):
    return pytest.param(func, qualname, annotations, defaults, id=qualname)


@pytest.mark.parametrize(
    ("func", "qualname", "annotations", "defaults"),
    [
        _meta(cl._serialize_target, "_serialize_target",
              {"fun": "Callable", "args": "tuple", "kwargs": "dict", "return": "str"}),
        _meta(cl._memoize, "_memoize", {"fun": "Callable", "return": "Callable"}),
        _meta(cl._iter_paginated_response, "_iter_paginated_response",
              {"f": "Callable[..., Tuple[int, Sequence[Any]]]", "kwargs": "Any",
               "return": "Iterator[Any]"}),
        _meta(cl._API.__init__, "_API.__init__", {"token": "str", "host": "str"}),
        _meta(cl._API._token_type.fget, "_API._token_type", {"return": "str"}),
        _meta(cl._API.__del__, "_API.__del__", {"return": "None"}),
        _meta(cl.API.get_current_user, "_API.get_current_user", {"return": "User"}),
        _meta(cl.API._get_current_user, "_memoize.<locals>.wrapped_fun", WRAPPER_ANNOTATIONS),
        _meta(cl.API.__init__, "API.__init__",
              {"environment": "Optional[str]", "token": "Optional[str]", "return": "None"},
              (None, None)),
        _meta(cl.User.__init__, "User.__init__",
              {"api": "'_API'", "id_": "int", "first_name": "str", "last_name": "str",
               "email": "str", "job_title": "str", "_kwargs": "Any", "return": "None"}),
        _meta(cl.Label.__init__, "Label.__init__",
              {"api": "'_API'", "id_": "int", "name": "str", "description": "str", "color": "str",
               "_kwargs": "Any", "return": "None"}),
        _meta(cl.App.__init__, "App.__init__",
              {"api": "'_API'", "id_": "int", "name": "str", "_kwargs": "Any", "return": "None"}),
        _meta(cl.AppVersion.__init__, "AppVersion.__init__",
              {"api": "'_API'", "id_": "int", "tag": "str", "status": "str", "app_type": "str",
               "sdk_version": "str", "python_version": "str", "created_at": "str",
               "_kwargs": "Any", "return": "None"}),
        _meta(cl.EntityType.__init__, "EntityType.__init__",
              {"api": "'_API'", "id_": "int", "class_name": "str", "_kwargs": "Any"}),
        _meta(cl.User.__eq__, "User.__eq__", {"other": "Any", "return": "bool"}),
        _meta(cl.User.full_name.fget, "User.full_name", {"return": "str"}),
    ]
    + [_meta(c._from_json.__func__, f"{c.__name__}._from_json",
             {"api": "'_API'", "response_json": "dict", "return": f"'{c.__name__}'"})
       for c in RECORDS]
    + [_meta(c.__eq__, f"{c.__name__}.__eq__", {"other": "object", "return": "bool"})
       for c in RECORDS[1:]]
    + [_meta(c.__repr__, f"{c.__name__}.__repr__", {"return": "str"}) for c in RECORDS[1:]],
)
def test_function_metadata(func, qualname, annotations, defaults):
    assert func.__qualname__ == qualname
    assert func.__name__ == qualname.rpartition(".")[2]
    assert func.__module__ == "zervan.cloudlink"
    assert func.__annotations__ == annotations
    assert list(func.__annotations__) == list(annotations)
    assert all(type(text) is str for text in func.__annotations__.values())
    assert func.__defaults__ == defaults
    assert func.__kwdefaults__ is None


def test_memoized_member_is_the_wrapper():
    member = vars(cl._API)["_get_current_user"]
    assert cl.API._get_current_user is member
    assert member.__name__ == "wrapped_fun"
    assert member.__qualname__ == "_memoize.<locals>.wrapped_fun"
    assert member.__doc__ is None


@pytest.mark.parametrize(
    ("func", "signature"),
    [
        (cl._serialize_target, "(fun: 'Callable', args: 'tuple', kwargs: 'dict') -> 'str'"),
        (cl._memoize, "(fun: 'Callable') -> 'Callable'"),
        (cl._iter_paginated_response,
         "(f: 'Callable[..., Tuple[int, Sequence[Any]]]', **kwargs: 'Any') -> 'Iterator[Any]'"),
        (cl.API.__init__,
         "(self, environment: 'Optional[str]' = None, token: 'Optional[str]' = None) -> 'None'"),
        (cl._API.__init__, "(self, token: 'str', host: 'str')"),
        (cl.API._get_current_user, "(*args: 'Any', **kwargs: 'Any') -> 'Any'"),
        (cl.API.get_current_user, "(self) -> 'User'"),
        (cl.User.__init__,
         "(self, api: \"'_API'\", *, id_: 'int', first_name: 'str', last_name: 'str', email: 'str', "
         "job_title: 'str', **_kwargs: 'Any') -> 'None'"),
        (cl.Label.__init__,
         "(self, api: \"'_API'\", id_: 'int', name: 'str', description: 'str', color: 'str', "
         "**_kwargs: 'Any') -> 'None'"),
        (cl.EntityType.__init__, "(self, api: \"'_API'\", id_: 'int', class_name: 'str', **_kwargs: 'Any')"),
        (cl.App._from_json, "(api: \"'_API'\", response_json: 'dict') -> \"'App'\""),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_signatures_show_the_real_parameters(func, signature):
    assert str(inspect.signature(func)) == signature


@pytest.mark.parametrize(
    ("func", "hints"),
    [
        (cl.API.__init__,
         {"environment": typing.Optional[str], "token": typing.Optional[str], "return": type(None)}),
        (cl.API.get_current_user, {"return": cl.User}),
        (cl.API._get_current_user, {"args": typing.Any, "kwargs": typing.Any, "return": typing.Any}),
        (cl._iter_paginated_response,
         {"f": typing.Callable[..., typing.Tuple[int, typing.Sequence[typing.Any]]],
          "kwargs": typing.Any, "return": typing.Iterator[typing.Any]}),
        (cl.User._from_json, {"api": cl._API, "response_json": dict, "return": cl.User}),
        (cl.EntityType.__init__, {"api": cl._API, "id_": int, "class_name": str, "_kwargs": typing.Any}),
        (cl.User.full_name.fget, {"return": str}),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_type_hints_resolve_in_the_module(func, hints):
    assert typing.get_type_hints(func) == hints


@pytest.mark.parametrize(
    ("func", "doc"),
    [
        (cl.API.get_current_user, " Get the current user in the environment."),
        (cl.User.full_name, " User's full name (first name + last name). "),
        (cl.API.__init__,
         "\n" + "".join(f"        .. automethod:: {name}\n" for name in PUBLIC_METHODS_IN_INIT_DOC)),
        (cl._iter_paginated_response, None),
        (cl._API.__init__, None),
        (cl._API.__del__, None),
        (cl._API._token_type, None),
        (cl.API._get_current_user, None),
    ]
    + [(c._from_json, None) for c in RECORDS]
    + [(c.__eq__, None) for c in RECORDS]
    + [(c.__repr__, None) for c in RECORDS[1:]],
    ids=lambda v: getattr(v, "__qualname__", None) or getattr(getattr(v, "fget", None), "__qualname__", None),
)
def test_member_documentation(func, doc):
    assert func.__doc__ == doc


def test_helper_documentation():
    assert "does not add path of function (only used on _API)" in cl._serialize_target.__doc__
    assert "adds `api_instance` key to serialize object" in cl._serialize_target.__doc__
    memo_doc = cl._memoize.__doc__
    assert memo_doc.startswith(" Inspired by utils.memoize, specialized for use on _API methods.")
    for difference in (
        "should only be used on _API class",
        "works on non-serializable results",
        "only in memory cache",
        "should only last during job",
    ):
        assert difference in memo_doc
    assert "keyword" in memo_doc and "positional" in memo_doc


def test_class_documentation():
    assert cl._API.__doc__ is None
    assert cl.API.__doc__.startswith(
        " Starting point of making an API call to, for example, retrieve properties of an entity."
    )
    assert "Can be initialized:" in cl.API.__doc__
    assert cl.API.__doc__.count("**(new in v14.9.0)**") == 2
    assert cl.User.__doc__.startswith(" User information.")
    for cls in (cl.Label, cl.App, cl.AppVersion):
        assert cls.__doc__.startswith(" ::version(v14.9.0)\n\n")
    for cls in RECORDS:
        assert DO_NOT_INSTANTIATE in cls.__doc__
    assert "::version" not in cl.User.__doc__ + cl.EntityType.__doc__


@pytest.mark.parametrize("cls", RECORDS, ids=lambda c: c.__name__)
def test_constructor_documents_its_parameters(cls):
    doc = cls.__init__.__doc__
    assert ":param id_:" in doc
    for name in inspect.signature(cls.__init__).parameters:
        if name not in ("self", "api", "_kwargs"):
            assert f":param {name}:" in doc
