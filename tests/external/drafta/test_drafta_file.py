"""DraftaFile: ids from its URL; its hub, region, latest version and AEC data model
element group asked of the fake vendor, each once per handle and token."""

import pytest
from fake_vendor import TOKEN
from fake_platform import Answer
from fake_vendor import aec_hubs_page, element_groups, version_record

from zervan._vendor.requests.exceptions import HTTPError

URL = "https://drafta.example/docs/projects/P1/folders/F1/items/urn%3AI1?viewer=1"
HUB = {"id": "h1", "attributes": {"region": "EMEA"}}
OTHER_TOKEN = "tok-2"


@pytest.fixture
def file(drafta):
    return drafta.DraftaFile(URL)


@pytest.fixture
def hub_known(vendor):
    """The data-management hub h1 holds the project P1."""
    vendor.hubs(HUB)
    vendor.project("h1", "P1")
    return vendor


def _paths(vendor):
    return [r.path for r in vendor.requests]


def _assert_chain(exc, expected):
    """`exc` and the causes below it are instances of the expected kinds, with the
    expected messages where one is given (None: any message)."""
    links = []
    while exc is not None:
        links.append(exc)
        exc = exc.__cause__
    assert len(links) == len(expected), links
    for link, (kind, message) in zip(links, expected):
        assert isinstance(link, kind), links
        if message is not None:
            assert str(link) == message


# -- from the URL --------------------------------------------------------------------


def test_ids_come_from_the_url_at_every_read(drafta, file):
    assert (file.url, file.project_id, file.urn) == (URL, "P1", "urn%3AI1")
    file._url = "https://x/projects/P2/items/I2"
    assert (file.project_id, file.urn) == ("P2", "I2")
    assert vars(drafta.DraftaFile("not a url"))["_url"] == "not a url"


@pytest.mark.parametrize(
    ("url", "member", "message"),
    [
        pytest.param("https://x/projects/P1/folders/F", "urn", "Could not extract urn (item id) from URL", id="urn"),
        pytest.param("https://x/items/I1", "project_id", "Could not extract project id from URL", id="project"),
    ],
)
def test_a_url_without_the_id_fails_only_when_it_is_read(drafta, url, member, message):
    file = drafta.DraftaFile(url)
    with pytest.raises(ValueError) as raised:
        getattr(file, member)
    _assert_chain(raised.value, [(ValueError, message)])


# -- hub -----------------------------------------------------------------------------


def test_hub_search_skips_hubs_without_id_or_without_the_project(file, vendor):
    vendor.hubs({"name": "no id"}, {"id": ""}, {"id": "hB"}, {"id": "hC", "attributes": {"region": "US"}})
    vendor.project("hB", "P1", status=404)
    vendor.project("hC", "P1")

    assert file.get_hub_id(TOKEN) == "hC"
    assert _paths(vendor) == ["/project/v1/hubs", "/project/v1/hubs/hB/projects/P1", "/project/v1/hubs/hC/projects/P1"]
    assert all(r.headers["Authorization"] == "Bearer " + TOKEN for r in vendor.requests)
    vendor.clear()
    assert (file.get_region(TOKEN), file.get_hub_id(TOKEN)) == ("US", "hC")
    assert vendor.requests == []


HUB_FAILURES = [
    pytest.param(
        lambda v: v.hubs(status=500), URL, [(ValueError, "Request to get hubs from Drafta Platform Services failed"),
                                            (HTTPError, None)],
        id="hubs-error-status",
    ),
    pytest.param(
        lambda v: v.route_absolute("GET", "/project/v1/hubs", json={"results": []}), URL,
        [(ValueError, "Request to get hubs from Drafta Platform Services failed"), (KeyError, "'data'")],
        id="hubs-without-data",
    ),
    pytest.param(
        lambda v: (v.hubs(HUB), v.project("h1", "P1", body="<html>")), URL,
        [(ValueError, "Request to get project from Drafta Platform Services failed"), (ValueError, None)],
        id="project-not-json",
    ),
    pytest.param(
        lambda v: v.hubs(HUB), "https://x/items/I1",
        [(ValueError, "Request to get project from Drafta Platform Services failed"),
         (ValueError, "Could not extract project id from URL")],
        id="no-project-id-in-url",
    ),
    pytest.param(
        lambda v: (v.hubs(HUB, {"id": "h2"}), v.project("h1", "P1", status=403), v.project("h2", "P1", status=500)),
        URL, [(ValueError, "No hub found")],
        id="no-hub-holds-the-project",
    ),
    pytest.param(lambda v: v.hubs(), URL, [(ValueError, "No hub found")], id="no-hubs"),
]


@pytest.mark.parametrize(("script", "url", "chain"), HUB_FAILURES)
@pytest.mark.parametrize(
    ("member", "wrapper"),
    [("_get_hub", None), ("get_hub_id", "Could not obtain hub id"), ("get_region", "Could not obtain hub region")],
)
def test_hub_failures(drafta, vendor, script, url, chain, member, wrapper):
    script(vendor)
    file = drafta.DraftaFile(url)
    with pytest.raises(ValueError) as raised:
        getattr(file, member)(TOKEN)
    _assert_chain(raised.value, ([(ValueError, wrapper)] if wrapper else []) + chain)
    assert file._hub is None


@pytest.mark.parametrize(
    ("hub", "error"),
    [
        pytest.param({"id": "h1"}, KeyError, id="no-attributes"),
        pytest.param({"id": "h1", "attributes": {}}, KeyError, id="no-region"),
    ],
)
def test_a_hub_without_region_raises_a_bare_key_error(file, vendor, hub, error):
    vendor.hubs(hub)
    vendor.project("h1", "P1")
    with pytest.raises(error) as raised:
        file.get_region(TOKEN)
    assert raised.value.__cause__ is None
    assert file.get_hub_id(TOKEN) == "h1"


# -- latest version ------------------------------------------------------------------


def test_latest_version_is_fetched_once_per_token(drafta, file, vendor):
    record = version_record("urn:v3", None, displayName="a.rvt")
    vendor.item_tip("P1", "urn%3AI1", record)

    version = file.get_latest_version(TOKEN)
    assert version == drafta.DraftaFileVersion(TOKEN, record)
    assert file.get_latest_version(TOKEN) is version
    assert [r.target for r in vendor.requests] == ["/data/v1/projects/P1/items/urn%3AI1/tip"]

    other = file.get_latest_version(OTHER_TOKEN)
    assert other is not version and other._access_token == OTHER_TOKEN
    assert vendor.requests[-1].headers["Authorization"] == "Bearer " + OTHER_TOKEN
    assert file.get_latest_version(OTHER_TOKEN) is other
    assert len(vendor.requests) == 2


LATEST_VERSION_FAILED = (ValueError, "Request to get latest item version from Drafta Platform Services failed")


@pytest.mark.parametrize(
    ("url", "answer", "cause"),
    [
        pytest.param("https://x/items/I1", None, (ValueError, "Could not extract project id from URL"), id="no-project"),
        pytest.param("https://x/projects/P1", None, (ValueError, "Could not extract urn (item id) from URL"),
                     id="no-item"),
        pytest.param(URL, {"status": 404, "json": {}}, (HTTPError, None), id="error-status"),
        pytest.param(URL, {"body": "<html>"}, (ValueError, None), id="not-json"),
        pytest.param(URL, {"json": {"included": []}}, (KeyError, "'data'"), id="no-data"),
    ],
)
def test_latest_version_failures_keep_the_cache(drafta, vendor, url, answer, cause):
    if answer is not None:
        vendor.item_tip("P1", "urn%3AI1", **answer)
    file = drafta.DraftaFile(url)
    with pytest.raises(ValueError) as raised:
        file.get_latest_version(TOKEN)
    _assert_chain(raised.value, [LATEST_VERSION_FAILED, cause])
    if answer is None:
        assert vendor.requests == []
    assert file._latest_version is None


def test_content_of_the_latest_version_end_to_end(file, vendor):
    href = vendor.stored_object("wip.dm", "I1.rvt", b"model bytes")
    vendor.item_tip("P1", "urn%3AI1", version_record("urn:v1", href))
    assert file.get_latest_version(TOKEN).get_file().getvalue_binary() == b"model bytes"


# -- AEC data model element group ----------------------------------------------------


def test_element_group_search_walks_every_hub_page_then_asks_each_hub(file, hub_known):
    hub_known.graphql(
        aec_hubs_page(["a1", "a2"], "c1"),
        aec_hubs_page([], "c2"),
        aec_hubs_page(["a3"], None),
        element_groups(),  # a1: none for this file
        element_groups({"id": "eg-1"}, {"id": "eg-2"}),  # a2
    )

    assert file.get_aec_data_model_element_group_id(TOKEN) == "eg-1"

    assert _paths(hub_known) == ["/project/v1/hubs", "/project/v1/hubs/h1/projects/P1"] + ["/aec/graphql"] * 5
    bodies = hub_known.graphql_requests()
    assert [b["variables"]["pagination"] for b in bodies[:3]] == [{}, {"cursor": "c1"}, {"cursor": "c2"}]
    assert [b["variables"] for b in bodies[3:]] == [
        {"hubId": hub_id, "pagination": {}, "filter": {"query": "metadata.fileUrn=='urn%3AI1'"}}
        for hub_id in ("a1", "a2")
    ]
    assert all(r.headers["Region"] == "EMEA" for r in hub_known.requests[2:])

    hub_known.clear()
    assert file.get_aec_data_model_element_group_id(TOKEN) == "eg-1"
    assert (file.get_hub_id(TOKEN), file.get_region(TOKEN)) == ("h1", "EMEA")
    assert hub_known.requests == []


def test_an_empty_cursor_ends_the_hub_walk(file, hub_known):
    hub_known.graphql(aec_hubs_page(["a1"], ""), element_groups({"id": "eg"}))
    assert file.get_aec_data_model_element_group_id(TOKEN) == "eg"
    assert len(hub_known.graphql_requests()) == 2


def test_the_hub_walk_stops_at_its_page_cap(drafta, file, hub_known, monkeypatch):
    cursors = []

    def endless_pages(cls, *, region, access_token, cursor=None, limit=None):
        cursors.append(cursor)
        return aec_hubs_page(["a1"], f"c{len(cursors)}")

    monkeypatch.setattr(drafta._AECDataModelAPI, "get_hubs", classmethod(endless_pages))
    with pytest.raises(ValueError, match="Request to get AEC Data Model hubs") as raised:
        file.get_aec_data_model_element_group_id(TOKEN)
    assert "after 1000 pages" in str(raised.value.__cause__)
    assert len(cursors) == 1000 and cursors[:3] == [None, "c1", "c2"]
    assert hub_known.graphql_requests() == []


def test_hubs_without_an_element_group_are_skipped_and_an_id_less_record_is_not_cached(file, hub_known):
    page = aec_hubs_page(["a1", "a2", "a3", "a4"], None)
    page["data"]["hubs"]["results"].insert(0, {"name": "hub without id"})
    hub_known.graphql(
        page,
        Answer(status=500, json={}),  # a1
        {"data": {}},  # a2
        element_groups({"name": "no id"}),  # a3
        element_groups({"id": "eg-4"}),  # a4
    )
    assert file.get_aec_data_model_element_group_id(TOKEN) == "eg-4"
    assert [b["variables"]["hubId"] for b in hub_known.graphql_requests()[1:]] == ["a1", "a2", "a3", "a4"]
    assert file._aec_data_model_element_group == {"id": "eg-4"}


def test_a_malformed_element_group_answer_passes_the_interpreters_error(file, hub_known):
    hub_known.graphql(aec_hubs_page(["a1"], None), {"data": {"elementGroupsByHub": None}})
    with pytest.raises(TypeError):
        file.get_aec_data_model_element_group_id(TOKEN)
    assert file._aec_data_model_element_group is None


EG_FAILURES = [
    pytest.param([aec_hubs_page([], None)], (ValueError, "AEC Data Model Element Group ID not found"), None,
                 id="no-aec-hubs"),
    pytest.param([aec_hubs_page(["a1"], None), element_groups()],
                 (ValueError, "AEC Data Model Element Group ID not found"), None, id="no-results"),
    pytest.param([Answer(status=500, json={})],
                 (ValueError, "Request to get AEC Data Model hubs from Drafta Platform Services failed"), HTTPError,
                 id="hubs-error-status"),
    pytest.param([{"data": {"hubs": {"results": []}}}],
                 (ValueError, "Request to get AEC Data Model hubs from Drafta Platform Services failed"), KeyError,
                 id="hubs-page-without-pagination"),
    pytest.param([Answer(body="<html>")], (ValueError, None), None, id="hubs-page-not-json-passes-unwrapped"),
    pytest.param([aec_hubs_page(["a1"], None), Answer(body="<html>")],
                 (ValueError, "Request to get AEC Data Model element groups from Drafta Platform Services failed"),
                 ValueError, id="element-groups-not-json"),
]


@pytest.mark.parametrize(("answers", "error", "cause"), EG_FAILURES)
def test_element_group_failures(file, hub_known, answers, error, cause):
    hub_known.graphql(*answers)
    with pytest.raises(ValueError) as raised:
        file.get_aec_data_model_element_group_id(TOKEN)
    _assert_chain(raised.value, [error] + ([(cause, None)] if cause else []))
    assert file._aec_data_model_element_group is None


def test_an_item_id_missing_from_the_url_is_reported_as_a_failed_element_group_request(drafta, hub_known):
    hub_known.graphql(aec_hubs_page(["a1"], None))
    file = drafta.DraftaFile("https://x/projects/P1/folders/F1")
    with pytest.raises(ValueError, match="element groups") as raised:
        file.get_aec_data_model_element_group_id(TOKEN)
    assert str(raised.value.__cause__) == "Could not extract urn (item id) from URL"


def test_region_failures_reach_the_element_group_caller_unchanged(file, vendor):
    vendor.hubs(status=500)
    with pytest.raises(ValueError, match="^Could not obtain hub region$"):
        file.get_aec_data_model_element_group_id(TOKEN)
    assert _paths(vendor) == ["/project/v1/hubs"]


def test_another_token_asks_again_and_never_sees_the_first_answer(file, hub_known):
    hub_known.graphql(aec_hubs_page(["a1"], None), element_groups({"id": "eg"}))
    file.get_aec_data_model_element_group_id(TOKEN)
    hub_known.clear()
    hub_known.graphql(aec_hubs_page(["a1"], None), element_groups({"id": "eg"}))

    assert file.get_aec_data_model_element_group_id(OTHER_TOKEN) == "eg"
    assert _paths(hub_known) == ["/project/v1/hubs", "/project/v1/hubs/h1/projects/P1", "/aec/graphql", "/aec/graphql"]
    assert {r.headers["Authorization"] for r in hub_known.requests} == {"Bearer " + OTHER_TOKEN}


def test_another_token_that_is_refused_gets_the_refusal_not_the_cache(file, hub_known):
    file.get_hub_id(TOKEN)
    hub_known.hubs(status=401)
    with pytest.raises(ValueError, match="Could not obtain hub id"):
        file.get_hub_id(OTHER_TOKEN)
    assert file.get_hub_id(TOKEN) == "h1"
