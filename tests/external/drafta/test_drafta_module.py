"""zervan.external.drafta as a module: its load, its namespace in order, and the kind,
signature, annotations and documentation of every member."""

import inspect
import json
import re

import pytest


def test_load_binds_the_namespace_in_source_order(run_python):
    result = run_python(
        """
        import json, sys
        import zervan.external
        package_alone = "zervan.external.drafta" not in sys.modules
        import dataclasses, re, textwrap, typing
        import zervan.core, zervan._vendor.requests.exceptions as http
        import zervan.external.drafta as m
        del sys.modules["zervan.external.drafta"]
        import zervan.external.drafta as again
        print(json.dumps({
            "package_alone": package_alone,
            "same_on_reimport": again is m,
            "names": [k for k in vars(m) if not k.startswith("__")],
            "dunders": {k: getattr(m, k) for k in ("__name__", "__package__", "__doc__")},
            "file": m.__file__ == m.__spec__.origin,
            "no_path": not hasattr(m, "__path__"),
            "no_all": not hasattr(m, "__all__"),
            "bound": [
                m.dataclasses is dataclasses, m.re is re, m.dedent is textwrap.dedent,
                m.HTTPError is http.HTTPError, m.Optional is typing.Optional,
                m._Context is zervan.core._Context, m.File is zervan.core.File,
            ],
            "base_url": m._BASE_URL,
            "modules": [getattr(m, c).__module__ for c in ("DraftaFileVersion", "DraftaFile",
                                                          "_DataManagementAPI", "_AECDataModelAPI")],
            "bases": [[b.__name__ for b in getattr(m, c).__bases__] for c in ("DraftaFile", "_DataManagementAPI",
                                                                               "_AECDataModelAPI")],
        }))
        """
    )
    assert result.returncode == 0, result.stderr
    out = json.loads(result.stdout.splitlines()[-1])
    assert out.pop("names") == [
        "dataclasses", "re", "dedent", "HTTPError", "Optional", "_Context", "File", "_BASE_URL",
        "DraftaFileVersion", "DraftaFile", "_DataManagementAPI", "_AECDataModelAPI",
    ]
    assert re.fullmatch(r"https://[A-Za-z0-9.-]+", out.pop("base_url"))
    assert out == {
        "package_alone": True,
        "same_on_reimport": True,
        "dunders": {"__name__": "zervan.external.drafta", "__package__": "zervan.external", "__doc__": None},
        "file": True,
        "no_path": True,
        "no_all": True,
        "bound": [True] * 7,
        "modules": ["zervan.external.drafta"] * 4,
        "bases": [["object"]] * 3,
    }


def test_addresses_are_made_from_the_base_url(drafta):
    base = drafta._BASE_URL
    dm, aec = drafta._DataManagementAPI, drafta._AECDataModelAPI
    assert (dm.PROJECT_BASE_URL, dm.DATA_BASE_URL, dm.OSS_BASE_URL, aec.GRAPHQL_URL) == (
        base + "/project/v1", base + "/data/v1", base + "/oss/v2", base + "/aec/graphql")


# -- members -------------------------------------------------------------------------

V26 = " ::version(v14.26.0)"

MEMBERS = [
    # class, member, kind, signature, annotations, docstring test
    ("_DataManagementAPI", "_extract_element_id_from_url", staticmethod,
     "(*, url: 'str', element_category: 'str') -> 'Optional[str]'", None),
    ("_DataManagementAPI", "extract_project_id_from_url", classmethod, "(url: 'str') -> 'Optional[str]'", None),
    ("_DataManagementAPI", "extract_item_id_from_url", classmethod, "(url: 'str') -> 'Optional[str]'", None),
    ("_DataManagementAPI", "extract_bucket_key_from_url", classmethod, "(url: 'str') -> 'Optional[str]'", None),
    ("_DataManagementAPI", "extract_object_key_from_url", classmethod, "(url: 'str') -> 'Optional[str]'", None),
    ("_DataManagementAPI", "get_item_tip", classmethod,
     "(*, project_id: 'str', item_id: 'str', access_token: 'str') -> 'dict'", "https://"),
    ("_DataManagementAPI", "get_signed_s3_url", classmethod,
     "(*, bucket_key: 'str', object_key: 'str', access_token: 'str') -> 'dict'", "https://"),
    ("_DataManagementAPI", "get_hubs", classmethod, "(*, access_token: 'str') -> 'dict'", "https://"),
    ("_DataManagementAPI", "get_hub", classmethod, "(*, hub_id: 'str', access_token: 'str') -> 'dict'", "https://"),
    ("_DataManagementAPI", "get_project", classmethod,
     "(*, hub_id: 'str', project_id: 'str', access_token: 'str') -> 'dict'", "https://"),
    ("_AECDataModelAPI", "_send_request", classmethod,
     "(query: 'str', region: 'str', access_token: 'str', variables: 'Optional[dict]' = None) -> 'dict'", None),
    ("_AECDataModelAPI", "get_hubs", classmethod,
     "(*, region: 'str', access_token: 'str', limit: 'int' = None, cursor: 'str' = None) -> 'dict'", "https://"),
    ("_AECDataModelAPI", "get_element_groups_by_hub", classmethod,
     "(*, hub_id: 'str', region: 'str', access_token: 'str', file_urn: 'Optional[str]' = None, "
     "limit: 'int' = None, cursor: 'str' = None) -> 'dict'", "https://"),
    ("_AECDataModelAPI", "_get_pagination_variable", staticmethod,
     "(*, limit: 'int' = None, cursor: 'str' = None) -> 'dict'", None),
    ("DraftaFileVersion", "urn", property, "(self) -> 'str'", "unique resource name"),
    ("DraftaFileVersion", "attributes", property, "(self) -> 'dict'", "attributes of this version"),
    ("DraftaFileVersion", "storage_url", property, "(self) -> 'Optional[str]'", V26),
    ("DraftaFileVersion", "get_file", None, "(self) -> 'File'", "Downloads the content"),
    ("DraftaFile", "__init__", None, "(self, url: 'str')", None),
    ("DraftaFile", "url", property, "(self) -> 'str'", "URL of the file"),
    ("DraftaFile", "urn", property, "(self) -> 'str'", V26),
    ("DraftaFile", "project_id", property, "(self) -> 'str'", V26),
    ("DraftaFile", "get_hub_id", None, "(self, access_token: 'str') -> 'str'", V26),
    ("DraftaFile", "get_region", None, "(self, access_token: 'str') -> 'str'", V26),
    ("DraftaFile", "get_latest_version", None, "(self, access_token: 'str') -> 'DraftaFileVersion'",
     ":param access_token:"),
    ("DraftaFile", "get_aec_data_model_element_group_id", None, "(self, access_token: 'str') -> 'str'", V26),
    ("DraftaFile", "_get_hub", None, "(self, access_token: 'str') -> 'dict'", None),
]


@pytest.mark.parametrize(("cls", "name", "kind", "signature", "doc"), MEMBERS, ids=[f"{c}.{n}" for c, n, *_ in MEMBERS])
def test_member_metadata(drafta, cls, name, kind, signature, doc):
    owner = getattr(drafta, cls)
    raw = vars(owner)[name]
    if kind is None:
        assert inspect.isfunction(raw) or type(raw).__name__ == "function"
        function = raw
    else:
        assert type(raw) is kind
        function = raw.fget if kind is property else raw.__func__
    assert str(inspect.signature(getattr(owner, name) if kind is not property else function)) == signature
    assert all(type(v) is str for v in function.__annotations__.values())
    assert function.__qualname__ == f"{cls}.{name}" and function.__module__ == "zervan.external.drafta"
    if kind is property:
        assert raw.fset is None
    if doc is None:
        assert function.__doc__ is None
    elif doc == V26:
        assert function.__doc__.startswith(V26 + "\n")
    else:
        assert doc in function.__doc__ and "::version" not in function.__doc__


def test_members_are_defined_in_order(drafta):
    for cls in ("_DataManagementAPI", "_AECDataModelAPI", "DraftaFileVersion", "DraftaFile"):
        expected = [name for owner, name, *_ in MEMBERS if owner == cls]
        defined = [name for name in vars(getattr(drafta, cls)) if name in expected]
        assert defined == expected


@pytest.mark.parametrize(
    ("cls", "start"),
    [
        ("DraftaFile", " ::version(v14.25.0)\n"),
        ("DraftaFileVersion", " ::version(v14.25.0)\n"),
        ("_DataManagementAPI", " https://"),
        ("_AECDataModelAPI", " https://"),
    ],
)
def test_class_documentation(drafta, cls, start):
    assert getattr(drafta, cls).__doc__.startswith(start)


def test_the_file_example_names_the_integration_and_every_call(drafta):
    doc = drafta.DraftaFile.__doc__
    for text in ('"drafta-integration"', "OAuth2Integration", "get_access_token()", "DraftaFileField",
                 "get_aec_data_model_element_group_id(", ".project_id", ".urn", "get_hub_id(", "get_region("):
        assert text in doc
