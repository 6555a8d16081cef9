"""Chat-field exchange requests: a page of a conversation and an answer written into it."""

import pytest
import zervan.errors as errors
from client_doubles import client, doubles  # noqa: F401

EXCHANGES = "workspaces/3/entities/4/chatfield_exchanges/"
RECORDS = [
    {"prompt": [{"text": "Newest?"}], "response": [{"text": ""}]},
    {"prompt": [{"text": "Oldest?"}], "response": [{"text": "Yes."}]},
]


def _list(api, **overrides):
    kwargs = {"workspace_id": 3, "entity_id": 4, "limit": 100, "offset": 0, "latest_exchange_id": 21}
    return api._list_conversation_exchanges(**{**kwargs, **overrides})


@pytest.mark.parametrize("token", ["app-tok", "zrvn-personal"])
def test_page_request_and_result(cl, api_env, doubles, token):
    api = cl.API(token=token)
    api_env.route("GET", EXCHANGES, json={"count": 7, "results": RECORDS, "next": None})
    count, exchanges = _list(api)
    (request,) = api_env.requests
    assert request.query == [("limit", "100"), ("offset", "0"), ("latest_exchange", "21")]
    assert count == 7 and [e.record for e in exchanges] == RECORDS
    assert doubles.named("_ConversationExchange.from_json") == [((r,), {}) for r in RECORDS]


def test_empty_conversation(client, api_env):
    api_env.route("GET", EXCHANGES, json={"count": 0, "results": []})
    assert _list(client) == (0, [])


def test_pages_are_memoized_and_not_refreshed_by_an_update(client, api_env):
    api_env.route("GET", EXCHANGES, json={"count": 2, "results": RECORDS})
    api_env.route("PATCH", EXCHANGES + "21/", json={})
    first = _list(client)
    client._update_conversation_exchange("Done", workspace_id=3, entity_id=4, exchange_id=21)
    assert _list(client) is first
    assert _list(client, offset=100) is not first
    assert [r.method for r in api_env.requests] == ["GET", "PATCH", "GET"]


@pytest.mark.parametrize(
    ("status", "error", "args"),
    [
        (403, errors.ResourceNotFoundError,
         ("Could not obtain chat-field exchanges within entity 4, workspace 3, or you do not have permission to access",)),
        (404, errors.ResourceNotFoundError,
         ("Could not obtain chat-field exchanges within entity 4, workspace 3, or you do not have permission to access",)),
        (201, errors.InternalError, ()),
        (500, errors.InternalError, ()),
    ],
)
def test_page_failures_store_nothing(client, api_env, ctx, status, error, args):
    api_env.route("GET", EXCHANGES, status=status, json={})
    with pytest.raises(error) as info:
        _list(client)
    assert type(info.value) is error and info.value.args == args and info.value.__cause__ is None
    assert len(ctx.api_local_cache) == 0


@pytest.mark.parametrize(
    "answer", [{"results": []}, {"count": 1, "results": [{"prompt": []}]}], ids=["no-count", "bad-record"]
)
def test_malformed_page_raises_key_error(cl, client, api_env, monkeypatch, answer):
    # The real record reader: a missing key of a record surfaces as KeyError.
    class Exchange:
        @classmethod
        def from_json(cls, record):
            return cls, record["prompt"], record["response"]

    monkeypatch.setattr(cl, "_ConversationExchange", Exchange)
    api_env.route("GET", EXCHANGES, json=answer)
    with pytest.raises(KeyError):
        _list(client)


@pytest.mark.parametrize("message", ["The answer is 42.", "", 42, ["not", "text"]])
def test_update_body(client, api_env, message):
    api_env.route("PATCH", EXCHANGES + "21/", json={})
    assert client._update_conversation_exchange(message, workspace_id=3, entity_id=4, exchange_id=21) is None
    (request,) = api_env.requests
    assert request.query == [] and request.json() == {"response": [{"text": message}]}


UPDATE_MESSAGE = "Could not update chat-field exchange with id 21 within entity 4, workspace 3"


@pytest.mark.parametrize(
    ("status", "error", "args"),
    [
        (400, errors.BadRequestError, (UPDATE_MESSAGE,)),
        (403, errors.ResourceNotFoundError, (UPDATE_MESSAGE + ", or you do not have permission to access",)),
        (404, errors.ResourceNotFoundError, (UPDATE_MESSAGE + ", or you do not have permission to access",)),
        (204, errors.InternalError, ()),
        (500, errors.InternalError, ()),
    ],
)
def test_update_failures(client, api_env, status, error, args):
    api_env.route("PATCH", EXCHANGES + "21/", status=status, json=None if status == 204 else {})
    with pytest.raises(error) as info:
        client._update_conversation_exchange("x", workspace_id=3, entity_id=4, exchange_id=21)
    assert type(info.value) is error and info.value.args == args and info.value.__context__ is None
    assert len(api_env.requests) == 1


def test_update_needs_keyword_ids(client):
    with pytest.raises(TypeError):
        client._update_conversation_exchange("x", 3, 4, 21)
