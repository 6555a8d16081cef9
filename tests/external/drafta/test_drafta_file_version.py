"""DraftaFileVersion: the data class, its properties and the download of its content
through a signed object-storage address."""

import dataclasses

import pytest
from fake_vendor import TOKEN
from fake_vendor import version_record

from zervan._vendor.requests.exceptions import HTTPError

DOWNLOAD_FAILED = "Request to get a short-lived download URL from Drafta Platform Services failed"


def test_is_a_data_class_of_the_token_and_the_record(drafta):
    cls = drafta.DraftaFileVersion
    fields = dataclasses.fields(cls)
    assert [(f.name, f.type, f.repr) for f in fields] == [("_access_token", "str", False), ("_data", "dict", True)]
    assert cls.__annotations__ == {"_access_token": "str", "_data": "dict"}
    assert dataclasses.is_dataclass(cls) and cls.__module__ == "zervan.external.drafta"

    by_position = cls("secret-token", {"id": "v1"})
    by_keyword = cls(_access_token="secret-token", _data={"id": "v1"})
    assert by_position == by_keyword
    assert by_position != cls("other", {"id": "v1"})
    assert repr(by_position) == "DraftaFileVersion(_data={'id': 'v1'})"
    assert "secret-token" not in repr(by_position) and "secret-token" not in str(by_position)
    with pytest.raises(TypeError, match="unhashable"):
        {by_position}
    with pytest.raises(TypeError):
        cls(_data={})


@pytest.mark.parametrize(
    ("data", "member", "expected"),
    [
        pytest.param({"id": "urn:v1"}, "urn", "urn:v1", id="urn"),
        pytest.param({"attributes": {"name": "a.rvt"}}, "attributes", {"name": "a.rvt"}, id="attributes"),
        pytest.param(version_record("v", "https://x/oss/v2/buckets/b/objects/o"), "storage_url",
                     "https://x/oss/v2/buckets/b/objects/o", id="storage-url"),
        pytest.param({}, "storage_url", None, id="no-relationships"),
        pytest.param({"relationships": {"storage": {"meta": {}}}}, "storage_url", None, id="no-link"),
    ],
)
def test_properties_read_the_record(drafta, data, member, expected):
    assert getattr(drafta.DraftaFileVersion(TOKEN, data), member) == expected


@pytest.mark.parametrize(
    ("member", "message"),
    [("urn", "Could not obtain URN (id)"), ("attributes", "Could not obtain attributes")],
)
def test_missing_members_raise_value_error_from_the_key_error(drafta, member, message):
    with pytest.raises(ValueError) as raised:
        getattr(drafta.DraftaFileVersion(TOKEN, {}), member)
    assert str(raised.value) == message
    assert isinstance(raised.value.__cause__, KeyError)


def test_a_null_member_on_the_storage_path_passes_its_type_error(drafta):
    version = drafta.DraftaFileVersion(TOKEN, {"relationships": {"storage": None}})
    with pytest.raises(TypeError):
        version.storage_url
    with pytest.raises(TypeError):
        version.get_file()


def test_get_file_downloads_the_content_through_a_signed_address(drafta, vendor, spy):
    href = vendor.stored_object("wip.dm", "abc.rvt", b"\x00content\xff")
    version = drafta.DraftaFileVersion(TOKEN, version_record("urn:v1", href))

    file = version.get_file()
    assert type(file) is drafta.File
    assert [r.path for r in vendor.requests] == ["/oss/v2/buckets/wip.dm/objects/abc.rvt/signeds3download"]
    assert file.getvalue_binary() == b"\x00content\xff"

    signed, download = vendor.requests
    assert signed.headers["Authorization"] == "Bearer " + TOKEN
    assert download.target == "/store/wip.dm/abc.rvt?signature=s1"
    assert "Authorization" not in download.headers
    assert spy.calls[0][2] == {"headers": {"Authorization": "Bearer " + TOKEN}, "timeout": 10}

    vendor.clear()
    version.get_file()
    assert len(vendor.requests) == 1, "every call asks for a new signed address"


@pytest.mark.parametrize(
    ("href", "cause"),
    [
        pytest.param(None, "Could not obtain storage URL", id="no-storage-url"),
        pytest.param("https://x/oss/v2/objects/o", "Could not extract bucket_key from storage URL", id="no-bucket"),
        pytest.param("https://x/oss/v2/buckets/b/", "Could not extract object_key from storage URL", id="no-object"),
    ],
)
def test_get_file_without_a_usable_storage_address_sends_nothing(drafta, vendor, href, cause):
    version = drafta.DraftaFileVersion(TOKEN, version_record("urn:v1", href))
    with pytest.raises(ValueError, match=DOWNLOAD_FAILED) as raised:
        version.get_file()
    assert type(raised.value.__cause__) is ValueError
    assert str(raised.value.__cause__) == cause
    assert vendor.requests == []


@pytest.mark.parametrize(
    ("answer", "cause"),
    [
        pytest.param({"status": 403, "json": {}}, HTTPError, id="error-status"),
        pytest.param({"body": "<html>"}, ValueError, id="not-json"),
        pytest.param({"json": {"status": "complete"}}, KeyError, id="no-url"),
    ],
)
def test_get_file_wraps_a_failed_signed_address_request(drafta, vendor, answer, cause):
    vendor.route_absolute("GET", "/oss/v2/buckets/b/objects/o/signeds3download", **answer)
    version = drafta.DraftaFileVersion(TOKEN, version_record("urn:v1", "https://x/oss/v2/buckets/b/objects/o"))
    with pytest.raises(ValueError, match=DOWNLOAD_FAILED) as raised:
        version.get_file()
    assert isinstance(raised.value.__cause__, cause)


def test_get_file_lets_the_errors_of_the_file_value_through(drafta, vendor):
    vendor.route_absolute("GET", "/oss/v2/buckets/b/objects/o/signeds3download", json={"url": "ftp://x/o"})
    version = drafta.DraftaFileVersion(TOKEN, version_record("urn:v1", "https://x/oss/v2/buckets/b/objects/o"))
    with pytest.raises(ValueError, match="only http and https") as raised:
        version.get_file()
    assert raised.value.__cause__ is None
