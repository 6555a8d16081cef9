"""Chat conversations: the history as messages, and the answer written at once or streamed."""

import inspect
import sys
import typing

import pytest
from clock_support import FakeClock

import zervan.cloudlink as cl
from zervan.errors import BadRequestError

IDS = {"workspace_id": 3, "entity_id": 42}
UPDATE_KEYWORDS = {"workspace_id": 3, "entity_id": 42, "exchange_id": 31}


def exchange(prompt, *response):
    return {"prompt": [{"text": prompt}], "response": [{"text": text} for text in response]}


class FakeClient:
    """Serves the exchanges newest first in pages and records every call.

    `update_takes` moves the clock on by that many seconds during each update.
    """

    def __init__(self, exchanges=(), clock=None, update_takes=0.0, update_error=None):
        self.exchanges = list(exchanges)
        self.clock = clock
        self.update_takes = update_takes
        self.update_error = update_error
        self.pages = []
        self.updates = []

    def _list_conversation_exchanges(self, *args, **kwargs):
        self.pages.append((args, kwargs))
        start, stop = kwargs["offset"], kwargs["offset"] + kwargs["limit"]
        items = [cl._ConversationExchange.from_json(dict(e)) for e in self.exchanges[start:stop]]
        return len(self.exchanges), items

    def _update_conversation_exchange(self, *args, **kwargs):
        self.updates.append((args, kwargs))
        if self.clock is not None:
            self.clock.advance(self.update_takes)
        if self.update_error is not None:
            raise self.update_error


def conversation(client, latest=31):
    return cl.ChatConversation(api=client, latest_exchange_id=latest, **IDS)


def sent(client):
    """The texts of the updates, after checking that each had the conversation's keywords."""
    assert all(args_kwargs[1] == UPDATE_KEYWORDS and len(args_kwargs[0]) == 1 for args_kwargs in client.updates)
    return [args[0] for args, _ in client.updates]


@pytest.fixture
def clock(monkeypatch):
    clock = FakeClock()
    monkeypatch.setattr(cl, "time", clock)
    return clock


# -- the history -------------------------------------------------------------------


def messages(*pairs):
    roles = ["user", "assistant"] * len(pairs)
    return [{"role": role, "content": text} for role, text in zip(roles, [t for p in pairs for t in p])]


@pytest.mark.parametrize(
    ("newest_first", "expected"),
    [
        pytest.param([exchange("and now?"), exchange("hi", "hello")],
                     messages(("hi", "hello")) + [{"role": "user", "content": "and now?"}],
                     id="latest-unanswered"),
        pytest.param([exchange("and now?", "done"), exchange("hi", "hello")],
                     messages(("hi", "hello"), ("and now?", "done")), id="latest-answered"),
        pytest.param([exchange("again", "ok"), exchange("hi")], messages(("hi", ""), ("again", "ok")),
                     id="earlier-empty-answer-kept"),
        pytest.param([exchange("q", "first part", "second part")], messages(("q", "first part")),
                     id="first-part-only"),
        pytest.param([exchange("q", "")], [{"role": "user", "content": "q"}], id="empty-text-answer-dropped"),
        pytest.param([], [], id="no-exchange"),
    ],
)
def test_messages_run_oldest_first(newest_first, expected):
    client = FakeClient(newest_first)
    assert conversation(client).get_messages() == expected
    assert client.pages == [((), {**IDS, "latest_exchange_id": 31, "limit": 100, "offset": 0})]


def test_every_page_is_fetched_on_every_call():
    newest_first = [exchange(f"q{n}", f"a{n}") for n in range(149, -1, -1)]
    client = FakeClient(newest_first)
    chat = conversation(client)
    for _ in range(2):
        result = chat.get_messages()
        assert len(result) == 300
        assert result[:2] == messages(("q0", "a0")) and result[-2:] == messages(("q149", "a149"))
    assert [kwargs["offset"] for _, kwargs in client.pages] == [0, 100, 0, 100]


def test_message_dicts_hold_role_then_content():
    (user, assistant) = cl._ConversationExchange.from_json(exchange("q", "a")).to_llm_format()
    assert list(user) == list(assistant) == ["role", "content"]


def test_listing_is_lazy_and_goes_through_the_module_pager(monkeypatch):
    client = FakeClient([exchange("q", "a")])
    exchanges = conversation(client)._list_exchanges()
    assert client.pages == []
    assert [e.prompt for e in exchanges] == [[{"text": "q"}]]

    seen = []
    monkeypatch.setattr(cl, "_iter_paginated_response", lambda f, **kwargs: seen.append((f, kwargs)) or iter([]))
    assert conversation(client).get_messages() == []
    assert seen == [(client._list_conversation_exchanges, {**IDS, "latest_exchange_id": 31})]


def test_history_errors_pass_unchanged():
    class Failing(FakeClient):
        def _list_conversation_exchanges(self, **kwargs):
            raise BadRequestError("nope")

    with pytest.raises(BadRequestError, match="^nope$"):
        conversation(Failing()).get_messages()


# -- one exchange ------------------------------------------------------------------


def test_exchange_keeps_both_lists_and_leaves_the_json_unchanged():
    data = {"prompt": [{"text": "q"}], "response": [], "id": 9}
    record = cl._ConversationExchange.from_json(data)
    assert vars(record) == {"prompt": [{"text": "q"}], "response": []}
    assert record.prompt is data["prompt"] and record.response is data["response"]
    assert data == {"prompt": [{"text": "q"}], "response": [], "id": 9}


@pytest.mark.parametrize(
    ("make", "error"),
    [
        pytest.param(lambda: cl._ConversationExchange.from_json({"prompt": []}), KeyError, id="no-response"),
        pytest.param(lambda: cl._ConversationExchange.from_json({"response": []}), KeyError, id="no-prompt"),
        pytest.param(lambda: cl._ConversationExchange([], []).to_llm_format(), IndexError, id="empty-prompt"),
        pytest.param(lambda: cl._ConversationExchange([{}], []).to_llm_format(), KeyError, id="part-without-text"),
    ],
)
def test_exchange_errors(make, error):
    with pytest.raises(error):
        make()


# -- writing the answer ------------------------------------------------------------


def pieces_at(clock, *timed):
    """Yields each piece after moving the clock on by the seconds given with it."""
    for delay, piece in timed:
        clock.advance(delay)
        yield piece


@pytest.mark.parametrize(
    ("response", "update_takes", "expected"),
    [
        pytest.param("Hello", 0.0, ["Hello"], id="text"),
        pytest.param("", 0.0, [""], id="empty-text"),
        pytest.param(type("Text", (str,), {})("sub"), 0.0, ["sub"], id="str-subclass"),
        pytest.param([], 0.0, [""], id="no-pieces"),
        pytest.param(["a", "b", "c"], 0.0, ["a", "abc"], id="fast-pieces"),
        pytest.param([1, 2], 0.0, ["1", "12"], id="pieces-made-text"),
        pytest.param(lambda c: pieces_at(c, (0, "a"), (0.6, "b")), 0.0, ["a", "ab", "ab"], id="slow-pieces"),
        pytest.param(lambda c: pieces_at(c, (0, "a"), (0.25, "b"), (0.25, "c"), (0.125, "d")), 0.0,
                     ["a", "abc", "abcd"], id="exactly-half-a-second"),
        # The interval counts from the end of an update: "b" comes 0.8 s after the
        # first update began but only 0.4 s after it ended.
        pytest.param(lambda c: pieces_at(c, (0, "a"), (0.4, "b"), (0.15, "c")), 0.4, ["a", "abc", "abc"],
                     id="counted-from-the-end-of-an-update"),
    ],
)
def test_answer_updates(clock, response, update_takes, expected):
    client = FakeClient(clock=clock, update_takes=update_takes)
    if callable(response):
        response = response(clock)
    assert conversation(client)._set_response(response) is None
    assert sent(client) == expected


def test_updates_go_through_the_client_with_its_keywords(clock):
    client = FakeClient(clock=clock)
    cl.ChatConversation(api=client, workspace_id=8, entity_id=9, latest_exchange_id=10)._set_response("x")
    assert client.updates == [(("x",), {"workspace_id": 8, "entity_id": 9, "exchange_id": 10})]


NOT_A_RESPONSE = "^Provided response is not a valid string, or string iterable$"


class Broken(Exception):
    pass


def failing_pieces():
    yield "a"
    raise Broken("stream lost")


class Unprintable:
    def __str__(self):
        raise Broken("no text")


@pytest.mark.parametrize(
    ("response", "cause", "expected_updates"),
    [
        pytest.param(42, None, [], id="not-iterable"),
        pytest.param(None, None, [], id="none"),
        pytest.param(failing_pieces(), Broken, ["a"], id="iterable-fails"),
        pytest.param([Unprintable()], Broken, [], id="piece-without-text"),
    ],
)
def test_bad_responses_raise_value_error(clock, response, cause, expected_updates):
    client = FakeClient(clock=clock)
    with pytest.raises(ValueError, match=NOT_A_RESPONSE) as failure:
        conversation(client)._set_response(response)
    if cause is None:
        assert failure.value.__cause__ is None
        assert failure.value.__suppress_context__ is True
        assert isinstance(failure.value.__context__, TypeError)
    else:
        assert type(failure.value.__cause__) is cause
    assert sent(client) == expected_updates


def test_interrupts_are_not_wrapped(clock):
    def interrupted():
        yield "a"
        raise KeyboardInterrupt

    client = FakeClient(clock=clock)
    with pytest.raises(KeyboardInterrupt):
        conversation(client)._set_response(interrupted())
    assert sent(client) == ["a"]


def test_a_failing_update_ends_the_stream_unchanged(clock):
    taken = []

    def pieces():
        for piece in "abc":
            taken.append(piece)
            yield piece

    client = FakeClient(clock=clock, update_error=BadRequestError("Could not update"))
    with pytest.raises(BadRequestError, match="^Could not update$") as failure:
        conversation(client)._set_response(pieces())
    assert failure.value.__cause__ is None
    assert taken == ["a"]


def pieces_then_return(value):
    yield "a"
    return value


@pytest.mark.parametrize(
    ("response", "stop_value"),
    [
        pytest.param(lambda: [], None, id="no-pieces"),
        pytest.param(lambda: ["a", "b"], None, id="pieces"),
        pytest.param(lambda: pieces_then_return("done"), "done", id="generator-returns-a-value"),
    ],
)
def test_the_last_update_runs_while_the_end_of_the_pieces_is_handled(clock, response, stop_value):
    """The last update is made in the handler of the StopIteration that ended the
    pieces (the iterator's own): the update sees it, and its error has it as context."""
    handled = []

    class Client(FakeClient):
        def _update_conversation_exchange(self, *args, **kwargs):
            handled.append(sys.exception())
            if handled[-1] is not None:
                raise BadRequestError("Could not update")

    with pytest.raises(BadRequestError) as failure:
        conversation(Client(clock=clock))._set_response(response())
    *before, stop = handled
    assert before == [None] * len(before)
    assert type(stop) is StopIteration and stop.value == stop_value
    assert failure.value.__context__ is stop
    assert sys.exception() is None


# -- the handle ------------------------------------------------------------------


def test_construction_stores_the_ids_and_sends_nothing():
    client = FakeClient()
    chat = conversation(client)
    assert vars(chat) == {"_api": client, "_workspace_id": 3, "_entity_id": 42, "_latest_exchange_id": 31}
    assert list(vars(chat)) == ["_api", "_workspace_id", "_entity_id", "_latest_exchange_id"]
    assert client.pages == client.updates == []


@pytest.mark.parametrize(
    ("cls", "text"),
    [(cl.ChatConversation, "ChatConversation(latest_exchange_id=31)"),
     (type("Thread", (cl.ChatConversation,), {}), "Thread(latest_exchange_id=31)")],
    ids=["class", "subclass"],
)
def test_representation(cls, text):
    chat = cls(api=None, workspace_id=1, entity_id=2, latest_exchange_id=31)
    assert repr(chat) == str(chat) == text


def test_arguments_are_keyword_only():
    with pytest.raises(TypeError):
        cl.ChatConversation(None, 1, 2, 3)


# -- definitions -------------------------------------------------------------------

IMPLICIT = ("__module__", "__doc__", "__dict__", "__weakref__")


@pytest.mark.parametrize(
    ("cls", "members"),
    [
        (cl._ConversationExchange, [("__init__", "function"), ("from_json", "classmethod"),
                                    ("to_llm_format", "function")]),
        (cl.ChatConversation, [("__init__", "function"), ("__repr__", "function"), ("get_messages", "function"),
                               ("_set_response", "function"), ("_list_exchanges", "function")]),
    ],
    ids=lambda v: getattr(v, "__name__", None),
)
def test_members_in_definition_order(cls, members):
    def kind(member):
        return "classmethod" if isinstance(member, classmethod) else "function"

    assert [(name, kind(member)) for name, member in vars(cls).items() if name not in IMPLICIT] == members


@pytest.mark.parametrize(
    ("func", "signature"),
    [
        (cl._ConversationExchange.__init__, "(self, prompt: 'list[dict]', response: 'list[dict]')"),
        (cl._ConversationExchange.from_json.__func__,
         "(cls, response_json: 'dict[str, list[dict]]') -> \"'_ConversationExchange'\""),
        (cl._ConversationExchange.to_llm_format, "(self) -> 'list[dict[str, str]]'"),
        (cl.ChatConversation.__init__,
         "(self, *, api: \"'_API'\", workspace_id: 'int', entity_id: 'int', latest_exchange_id: 'int')"),
        (cl.ChatConversation.__repr__, "(self) -> 'str'"),
        (cl.ChatConversation.get_messages, "(self) -> 'list[dict[str, str]]'"),
        (cl.ChatConversation._set_response, "(self, response: 'Union[Iterable[str], str]') -> 'None'"),
        (cl.ChatConversation._list_exchanges, "(self) -> 'Iterator[_ConversationExchange]'"),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_signatures(func, signature):
    assert str(inspect.signature(func)) == signature
    assert func.__module__ == "zervan.cloudlink"
    assert func.__qualname__.split(".")[0] in ("_ConversationExchange", "ChatConversation")


def test_type_hints_resolve_in_the_module():
    assert typing.get_type_hints(cl.ChatConversation._list_exchanges) == {
        "return": typing.Iterator[cl._ConversationExchange]}
    assert typing.get_type_hints(cl.ChatConversation._set_response) == {
        "response": typing.Union[typing.Iterable[str], str], "return": type(None)}


def test_documentation():
    assert cl._ConversationExchange.__doc__ is None
    assert cl.ChatConversation.__doc__.startswith(" ::version(v14.21.0)\n\n")
    assert ".. warning:: Do not instantiate this class directly, it is created by the API." in (
        cl.ChatConversation.__doc__)
    doc = cl.ChatConversation.get_messages.__doc__
    assert doc.startswith(" Get the full history of the conversation as a list of messages.")
    assert "{'role': str, 'content': str}" in doc and "'user'" in doc and "'assistant'" in doc
    undocumented = [cl._ConversationExchange.__init__, cl._ConversationExchange.from_json,
                    cl._ConversationExchange.to_llm_format, cl.ChatConversation.__init__,
                    cl.ChatConversation.__repr__, cl.ChatConversation._set_response,
                    cl.ChatConversation._list_exchanges]
    assert [f.__qualname__ for f in undocumented if f.__doc__ is not None] == []
