"""_DataManagementAPI: ids taken from URLs, and the five GET requests of the vendor's
data-management and object-storage APIs, sent over loopback."""

import pytest
from fake_vendor import TOKEN

from zervan._vendor.requests.exceptions import HTTPError

FILE_URL = "https://drafta.example/hub/projects/P1/folders/F/items/urn%3Aitem%23x?viewer=1"


@pytest.mark.parametrize(
    ("url", "category", "expected"),
    [
        pytest.param(FILE_URL, "projects", "P1", id="project-before-folders"),
        pytest.param(FILE_URL, "items", "urn%3Aitem%23x", id="escapes-kept-as-written"),
        pytest.param("https://x/projects/P/items/I", "items", "I", id="at-the-end"),
        pytest.param("https://x/projects/P/items/", "items", None, id="nothing-after-the-category"),
        pytest.param("https://x/items//a/items/?b", "items", None, id="every-one-followed-by-slash-or-query"),
        pytest.param("https://x/items//a/items/I2", "items", "I2", id="first-one-with-an-id"),
        pytest.param("https://x/projects/A/x/projects/B", "projects", "A", id="leftmost-wins"),
        pytest.param("https://x/items/I#frag/more", "items", "I#frag", id="fragment-belongs-to-the-id"),
        pytest.param("https://x/myitems/I", "items", None, id="category-must-be-a-whole-segment"),
        pytest.param("", "items", None, id="empty-url"),
    ],
)
def test_extraction(drafta, url, category, expected):
    dm = drafta._DataManagementAPI
    assert dm._extract_element_id_from_url(url=url, element_category=category) == expected
    by_category = {
        "projects": dm.extract_project_id_from_url,
        "items": dm.extract_item_id_from_url,
    }
    assert by_category[category](url) == expected


def test_bucket_and_object_keys_come_from_a_storage_address(drafta):
    dm = drafta._DataManagementAPI
    href = "https://x/oss/v2/buckets/wip.dm.prod/objects/abc.rvt?x=1"
    assert dm.extract_bucket_key_from_url(href) == "wip.dm.prod"
    assert dm.extract_object_key_from_url(href) == "abc.rvt"


def test_extractors_call_the_shared_extraction_through_cls(drafta):
    calls = []

    class Recording(drafta._DataManagementAPI):
        @staticmethod
        def _extract_element_id_from_url(**kwargs):
            calls.append(kwargs)
            return "found"

    assert Recording.extract_object_key_from_url("u") == "found"
    assert calls == [{"element_category": "objects", "url": "u"}]
    assert list(calls[0]) == ["element_category", "url"]


def test_extraction_of_a_non_text_url_raises_the_type_error_of_re(drafta):
    with pytest.raises(TypeError):
        drafta._DataManagementAPI.extract_item_id_from_url(42)


# -- requests ------------------------------------------------------------------------

REQUESTS = [
    pytest.param(
        "get_item_tip", {"project_id": "P1", "item_id": "I1"}, "/data/v1/projects/P1/items/I1/tip", id="item-tip"
    ),
    pytest.param(
        "get_signed_s3_url",
        {"bucket_key": "b.1", "object_key": "o.rvt"},
        "/oss/v2/buckets/b.1/objects/o.rvt/signeds3download",
        id="signed-download",
    ),
    pytest.param("get_hubs", {}, "/project/v1/hubs", id="hubs"),
    pytest.param("get_hub", {"hub_id": "h1"}, "/project/v1/hubs/h1", id="hub"),
    pytest.param(
        "get_project", {"hub_id": "h1", "project_id": "P1"}, "/project/v1/hubs/h1/projects/P1", id="project"
    ),
]


@pytest.mark.parametrize(("name", "ids", "target"), REQUESTS)
def test_request_sends_one_get_with_the_bearer_token_and_returns_the_body(drafta, vendor, spy, name, ids, target):
    vendor.route_absolute("GET", target, json={"answer": name})
    result = getattr(drafta._DataManagementAPI, name)(**ids, access_token=TOKEN)

    assert result == {"answer": name}
    [request] = vendor.requests
    assert (request.method, request.target, request.body) == ("GET", target, b"")
    assert request.headers["Authorization"] == "Bearer " + TOKEN
    [(verb, args, kwargs)] = spy.calls
    assert (verb, args) == ("get", (vendor.root + target,))
    assert list(kwargs) == ["headers", "timeout"]
    assert kwargs == {"headers": {"Authorization": "Bearer " + TOKEN}, "timeout": 10}


@pytest.mark.parametrize(
    ("answer", "error"),
    [
        pytest.param({"status": 404, "json": {"reason": "gone"}}, HTTPError, id="error-status"),
        pytest.param({"status": 200, "body": "<html>"}, ValueError, id="not-json"),
    ],
)
@pytest.mark.parametrize(("name", "ids", "target"), REQUESTS)
def test_request_failures_reach_the_caller_unchanged(drafta, vendor, name, ids, target, answer, error):
    vendor.route_absolute("GET", target, **answer)
    with pytest.raises(error):
        getattr(drafta._DataManagementAPI, name)(**ids, access_token=TOKEN)


@pytest.mark.parametrize(
    ("item_id", "sent"),
    [
        pytest.param("urn%3Aadsk.wip%3Adm.lineage%3Aab-C_d", "urn%3Aadsk.wip%3Adm.lineage%3Aab-C_d", id="escaped-urn"),
        pytest.param("urn:adsk.wip:dm.lineage:x", "urn%3Aadsk.wip%3Adm.lineage%3Ax", id="unescaped-urn"),
        pytest.param("I#x", "I%23x", id="hash"),
        pytest.param("a%2F..%2Fb", "a%2F..%2Fb", id="escaped-slash-stays-in-the-segment"),
        pytest.param("a%3fb", "a%3Fb", id="escaped-question-mark"),
        pytest.param("100%", "100%25", id="lone-percent"),
        pytest.param("%zz", "%25zz", id="percent-without-hex"),
        pytest.param("caf%C3%A9", "caf%C3%A9", id="utf8-escape"),
        pytest.param("café", "caf%C3%A9", id="non-ascii"),
    ],
)
def test_ids_reach_the_vendor_as_one_segment_meaning_what_the_url_meant(drafta, vendor, item_id, sent):
    vendor.route_absolute("GET", f"/data/v1/projects/P1/items/{sent}/tip", json={"data": {}})
    drafta._DataManagementAPI.get_item_tip(project_id="P1", item_id=item_id, access_token=TOKEN)
    assert [r.target for r in vendor.requests] == [f"/data/v1/projects/P1/items/{sent}/tip"]


@pytest.mark.parametrize(
    "hub_id",
    [
        pytest.param("", id="empty"),
        pytest.param("..", id="dot-dot"),
        pytest.param("%2E%2E", id="escaped-dot-dot"),
        pytest.param(".", id="dot"),
        pytest.param("%FF", id="escape-that-is-not-utf8"),
    ],
)
def test_ids_that_would_name_another_resource_are_refused_before_any_request(drafta, vendor, hub_id):
    with pytest.raises(ValueError):
        drafta._DataManagementAPI.get_project(hub_id=hub_id, project_id="P1", access_token=TOKEN)
    assert vendor.requests == []


@pytest.mark.parametrize(
    ("token", "error"),
    [
        pytest.param(None, TypeError, id="none"),
        pytest.param(b"tok", TypeError, id="bytes"),
        pytest.param("secret\r\nX-Other: 1", ValueError, id="line-break"),
        pytest.param("secret\x00", ValueError, id="nul"),
    ],
)
def test_unusable_tokens_are_refused_before_any_request_without_showing_them(drafta, vendor, token, error):
    with pytest.raises(error) as raised:
        drafta._DataManagementAPI.get_hubs(access_token=token)
    assert "secret" not in str(raised.value)
    assert vendor.requests == []


def test_addresses_are_read_through_cls_at_every_call(drafta, vendor, monkeypatch):
    vendor.route_absolute("GET", "/elsewhere/hubs", json={"data": []})

    class Elsewhere(drafta._DataManagementAPI):
        PROJECT_BASE_URL = vendor.root + "/elsewhere"

    monkeypatch.setattr(drafta, "_BASE_URL", "https://rebinding.example")  # read only while the class was made
    assert Elsewhere.get_hubs(access_token=TOKEN) == {"data": []}
    assert [r.path for r in vendor.requests] == ["/elsewhere/hubs"]


@pytest.mark.parametrize(
    ("name", "call"),
    [
        pytest.param("get_hubs", lambda dm: dm.get_hubs("t"), id="positional"),
        pytest.param("get_hub", lambda dm: dm.get_hub(access_token="t"), id="missing-keyword"),
        pytest.param("get_hubs", lambda dm: dm.get_hubs(access_token="t", region="r"), id="unknown-keyword"),
    ],
)
def test_argument_errors_are_the_interpreters(drafta, vendor, name, call):
    with pytest.raises(TypeError, match=name):
        call(drafta._DataManagementAPI)
    assert vendor.requests == []
