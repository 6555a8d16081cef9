"""The client's write, file, job, chat and OAuth2 members as the class defines them."""

import inspect
import re

import pytest

import zervan.cloudlink as cl

WS = "workspace_id: 'int' = None"
PRIV = "privileged: 'bool' = False"

# name, signature (None: a memoized wrapper), own docstring (None: none or composed)
MEMBERS = [
    ("get_entity_file", f"(self, entity_id: 'int', *, {PRIV}, {WS}) -> 'File'"),
    ("create_child_entity",
     f"(self, parent_entity_id: 'int', entity_type_name: 'str', name: 'str', *, "
     f"params: 'Union[dict, Munch]' = None, {PRIV}, {WS}, **kwargs: 'Any') -> 'Entity'"),
    ("delete_entity", f"(self, entity_id: 'int', *, {PRIV}, {WS}) -> 'None'"),
    ("set_entity_params", f"(self, entity_id: 'int', params: 'Union[dict, Munch]', *, {PRIV}, {WS}) -> 'Entity'"),
    ("rename_entity", f"(self, entity_id: 'int', name: 'str', *, {PRIV}, {WS}) -> 'Entity'"),
    ("generate_upload_url", f"(self, entity_type_name: 'str', *, {PRIV}, {WS}) -> 'dict'"),
    ("_generate_temporary_file_urls",
     "(self, file_name: 'str' = '', view_type: 'str' = None) -> 'Tuple[str, dict, str]'"),
    ("_upload_temporary_file",
     "(self, file: 'BinaryIO', file_name: 'str' = '', view_type: 'str' = None) -> 'str'"),
    ("_get_file_resource", None),
    ("_get_file_by_source_id", "(self, *, workspace_id: 'int', source_id: 'int') -> 'File'"),
    ("_create_entity_job",
     "(self, workspace_id: 'int', entity_id: 'int', method_name: 'str', params: 'Union[dict, Munch]', "
     "timeout: 'int' = None) -> 'Job'"),
    ("_get_job", "(self, job_id: 'int') -> 'dict'"),
    ("_list_conversation_exchanges", None),
    ("_update_conversation_exchange",
     "(self, message: 'str', *, workspace_id: 'int', entity_id: 'int', exchange_id: 'int') -> 'None'"),
    ("_oauth2_integration_rotate_access_token", "(self, integration_name: 'str') -> 'str'"),
]


def test_members_follow_each_other_in_definition_order():
    own = list(vars(cl._API))
    positions = [own.index(name) for name, _ in MEMBERS]
    assert positions == sorted(positions)


@pytest.mark.parametrize(("name", "signature"), MEMBERS, ids=[m[0] for m in MEMBERS])
def test_member_kind_and_signature(name, signature):
    member = vars(cl._API)[name]
    assert type(member) is type(cl._API.get_current_user)  # a plain function, no descriptor wrapper
    assert member.__module__ == "zervan.cloudlink"
    if signature is None:
        assert (member.__name__, member.__doc__) == ("wrapped_fun", None)
        assert member.__annotations__ == {"args": "Any", "kwargs": "Any", "return": "Any"}
        return
    assert member.__qualname__ == "_API." + name
    assert str(inspect.signature(member)) == signature
    assert all(type(text) is str for text in member.__annotations__.values())


@pytest.mark.parametrize(
    ("name", "defaults", "kwdefaults"),
    [
        ("get_entity_file", None, {"privileged": False, "workspace_id": None}),
        ("create_child_entity", None, {"params": None, "privileged": False, "workspace_id": None}),
        ("_generate_temporary_file_urls", ("", None), None),
        ("_upload_temporary_file", ("", None), None),
        ("_create_entity_job", (None,), None),
        ("_update_conversation_exchange", None, None),
    ],
)
def test_defaults(name, defaults, kwdefaults):
    member = getattr(cl.API, name)
    assert (member.__defaults__, member.__kwdefaults__) == (defaults, kwdefaults)


@pytest.mark.parametrize(
    ("name", "doc"),
    [
        ("_get_file_by_source_id", " Retrieve the File by its source id. No request required. "),
        ("_get_file_resource", None),
        ("_list_conversation_exchanges", None),
        ("_create_entity_job", None),
        ("_get_job", None),
        ("_update_conversation_exchange", None),
        ("_oauth2_integration_rotate_access_token", None),
    ],
)
def test_plain_documentation(name, doc):
    assert getattr(cl.API, name).__doc__ == doc


@pytest.mark.parametrize(
    ("name", "opening", "lines"),
    [
        ("_generate_temporary_file_urls", " Generate temporary upload and download url required for file upload.",
         [":param file_name:", ":param view_type:", ":return:"]),
        ("_upload_temporary_file",
         " The file is uploaded using a temporary upload link and a temporary download url is returned.",
         [":param file:", ":param file_name:", ":param view_type:"]),
    ],
)
def test_temporary_file_documentation(name, opening, lines):
    doc = getattr(cl.API, name).__doc__
    assert doc.startswith(opening + "\n\n")
    assert re.findall(r"^\s*(:\w+(?: \w+)?:)", doc, re.MULTILINE) == lines
    assert '"web"' in doc and "text/html" in doc


WORKSPACE_LINE = (":param workspace_id: (optional) Provide id if you want to access resource from outside the "
                  "context of the app")


def _memo_warning(example):
    return [".. warning:: Be aware that changes made using this method might not be reflected in subsequent API "
            "calls (e.g. ", f"    {example}) within the same job because of memoization."]


COMPOSED = [
    ("get_entity_file", ["Get the file of the entity with given id.", "",
                         ":param entity_id: id of the entity to get the file from.", WORKSPACE_LINE]),
    ("create_child_entity",
     ["Create a child entity with given name and type from parent entity with given id.", "",
      ".. warning:: It is currently not possible to create a file-type entity",
      *_memo_warning("API.get_entity_children"), "",
      ":param parent_entity_id: id of the parent entity to create the child from.",
      ":param entity_type_name: type of the entity to be created (type must be a child-type of the parent entity).",
      ":param name: name of the entity to be created.",
      ":param params: params to be stored on the newly created entity.", WORKSPACE_LINE]),
    ("delete_entity", ["Delete the entity with given id.", "",
                       ":param entity_id: id of the entity to be deleted.", WORKSPACE_LINE]),
    ("set_entity_params",
     ["Create a new revision of the entity with given id, storing given params.", "",
      *_memo_warning("Entity.last_saved_params"), "",
      ":param entity_id: id of the entity to create a revision for.",
      ":param params: params to be stored on the newly created entity revision.", WORKSPACE_LINE]),
    ("rename_entity",
     ["Rename the entity with given id (creates a revision).", "", *_memo_warning("Entity.name"), "",
      ":param entity_id: id of the entity to rename.", ":param name: name of the newly created entity revision."]),
]


@pytest.mark.parametrize(("name", "head_lines"), COMPOSED, ids=[c[0] for c in COMPOSED])
def test_composed_documentation(name, head_lines):
    head = " " + "\n".join(head_lines) + "\n"
    tail = "\n"
    if name == "get_entity_file":
        tail = "\n\n:return: File object (SourceType.URL)\n:raises ValueError: if file does not have a file associated with it.\n"
    assert getattr(cl.API, name).__doc__ == head + cl._PRIVILEGED_PARAM_DESCRIPTION + tail


def test_upload_url_documentation():
    doc = cl.API.generate_upload_url.__doc__
    head, _, rest = doc.partition(cl._PRIVILEGED_PARAM_DESCRIPTION)
    assert rest == "\n"
    assert head.startswith(" Generate a URL to enable the uploading of a file along with the creation of \n"
                           "a child entity.\n\n.. warning::")
    assert "was introduced to mitigate the use of hard-coded backend endpoints in app code" in head
    assert "highly discouraged" in head
    assert head.endswith(":param entity_type_name: entity type to generate a URL for.\n" + WORKSPACE_LINE + "\n")
    assert "::version" not in doc
