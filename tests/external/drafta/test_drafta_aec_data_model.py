"""_AECDataModelAPI: the two GraphQL documents, their variables and the request that
posts them, over loopback."""

import pytest
from fake_vendor import TOKEN
from fake_platform import Answer

from zervan._vendor.requests.exceptions import HTTPError

HUBS_QUERY = "\n".join(
    [
        "query GetHubs($pagination: PaginationInput) {",
        "  hubs(pagination: $pagination) {",
        "    results {",
        "      id",
        "    }",
        "    pagination {",
        "      cursor",
        "    }",
        "  }",
        "}",
    ]
)

ELEMENT_GROUPS_QUERY = "\n".join(
    [
        "query GetElementGroupsByHub($hubId: ID!, $filter: ElementGroupFilterInput, $pagination: PaginationInput) {",
        "  elementGroupsByHub(hubId: $hubId, filter: $filter, pagination: $pagination) {",
        "    results {",
        "      id",
        "    }",
        "    pagination {",
        "      cursor",
        "    }",
        "  }",
        "}",
    ]
)


def test_the_documents_are_exact():
    assert (len(HUBS_QUERY), len(ELEMENT_GROUPS_QUERY)) == (150, 257)


@pytest.fixture
def answered(vendor):
    vendor.graphql({"data": {"ok": True}})
    return vendor


def _sent(vendor):
    [request] = vendor.requests
    return request


@pytest.mark.parametrize(
    ("kwargs", "pagination"),
    [
        pytest.param({}, {}, id="first-page"),
        pytest.param({"cursor": "c1"}, {"cursor": "c1"}, id="cursor"),
        pytest.param({"limit": 5}, {"limit": 5}, id="limit"),
        pytest.param({"limit": 5, "cursor": "c1"}, {"cursor": "c1", "limit": 5}, id="both"),
        pytest.param({"limit": 0, "cursor": ""}, {}, id="falsy-values-left-out"),
    ],
)
def test_get_hubs_posts_its_document_and_pagination(drafta, answered, spy, kwargs, pagination):
    result = drafta._AECDataModelAPI.get_hubs(region="EMEA", access_token=TOKEN, **kwargs)

    assert result == {"data": {"ok": True}}
    request = _sent(answered)
    assert (request.method, request.target) == ("POST", "/aec/graphql")
    assert request.json() == {"query": HUBS_QUERY, "variables": {"pagination": pagination}}
    assert list(request.json()) == ["query", "variables"]
    [(verb, args, sent)] = spy.calls
    assert (verb, args) == ("post", (answered.root + "/aec/graphql",))
    assert list(sent) == ["headers", "json", "timeout"]
    assert list(sent["headers"].items()) == [("Authorization", "Bearer " + TOKEN), ("Region", "EMEA")]
    assert sent["timeout"] == 10


@pytest.mark.parametrize(
    ("kwargs", "variables"),
    [
        pytest.param({}, {"hubId": "h1", "pagination": {}}, id="no-filter"),
        pytest.param({"file_urn": ""}, {"hubId": "h1", "pagination": {}}, id="empty-urn-no-filter"),
        pytest.param(
            {"file_urn": "urn:adsk.wip:dm.lineage:x"},
            {"hubId": "h1", "pagination": {}, "filter": {"query": "metadata.fileUrn=='urn:adsk.wip:dm.lineage:x'"}},
            id="filter",
        ),
        pytest.param({"limit": 5, "cursor": None}, {"hubId": "h1", "pagination": {"limit": 5}}, id="limit"),
        pytest.param({"limit": 0, "cursor": "c2"}, {"hubId": "h1", "pagination": {"cursor": "c2"}}, id="cursor"),
    ],
)
def test_get_element_groups_by_hub_posts_its_document_and_variables(drafta, answered, kwargs, variables):
    drafta._AECDataModelAPI.get_element_groups_by_hub(hub_id="h1", region="US", access_token=TOKEN, **kwargs)

    body = _sent(answered).json()
    assert body == {"query": ELEMENT_GROUPS_QUERY, "variables": variables}
    assert list(body["variables"]) == list(variables)
    assert _sent(answered).headers["Region"] == "US"


@pytest.mark.parametrize(
    ("kwargs", "message"),
    [
        pytest.param({"limit": 5, "cursor": "c"}, "Cannot provide both limit and cursor", id="limit-and-cursor"),
        pytest.param({"file_urn": "x' or 'a'=='a"}, "cannot be used in a filter", id="quote"),
        pytest.param({"file_urn": "x\\'"}, "cannot be used in a filter", id="backslash"),
        pytest.param({"file_urn": "x\n"}, "cannot be used in a filter", id="line-feed"),
        pytest.param({"file_urn": "x\x85"}, "cannot be used in a filter", id="c1-control"),
    ],
)
def test_element_group_queries_that_cannot_be_sent_are_refused_before_any_request(drafta, vendor, kwargs, message):
    with pytest.raises(ValueError, match=message) as raised:
        drafta._AECDataModelAPI.get_element_groups_by_hub(hub_id="h1", region="US", access_token=TOKEN, **kwargs)
    assert raised.value.__cause__ is None
    assert vendor.requests == []


@pytest.mark.parametrize("variables", [None, {}], ids=["none", "empty"])
def test_send_request_leaves_out_empty_variables(drafta, answered, variables):
    args = ("query Q { x }", "EMEA", TOKEN) + (() if variables is None else (variables,))
    assert drafta._AECDataModelAPI._send_request(*args) == {"data": {"ok": True}}
    assert _sent(answered).json() == {"query": "query Q { x }"}


@pytest.mark.parametrize(
    ("answer", "error"),
    [
        pytest.param(Answer(status=401, json={"errors": []}), HTTPError, id="error-status"),
        pytest.param(Answer(status=200, body="not json"), ValueError, id="not-json"),
    ],
)
def test_send_request_failures_reach_the_caller_unchanged(drafta, vendor, answer, error):
    vendor.graphql(answer)
    with pytest.raises(error):
        drafta._AECDataModelAPI.get_hubs(region="EMEA", access_token=TOKEN)


def test_graphql_errors_of_a_successful_answer_are_not_inspected(drafta, vendor):
    vendor.graphql({"errors": [{"message": "bad"}]})
    assert drafta._AECDataModelAPI.get_hubs(region="EMEA", access_token=TOKEN) == {"errors": [{"message": "bad"}]}


def test_queries_go_through_the_class_so_subclasses_take_effect(drafta):
    sent = []

    class Recording(drafta._AECDataModelAPI):
        @classmethod
        def _send_request(cls, *args):
            sent.append(args)
            return {"recorded": True}

        @staticmethod
        def _get_pagination_variable(**kwargs):
            return {"from": kwargs}

    assert Recording.get_hubs(region="r", access_token="t", cursor="c") == {"recorded": True}
    assert sent == [(HUBS_QUERY, "r", "t", {"pagination": {"from": {"limit": None, "cursor": "c"}}})]
