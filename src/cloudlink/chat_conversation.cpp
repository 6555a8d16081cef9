// Chat fields: one exchange of a conversation (a prompt and its response) and the
// conversation handle that reads the history as messages and writes the answer of
// its latest exchange, at once or streamed.
#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

/// The shortest time between two updates of a streamed answer, in seconds.
constexpr double kStreamUpdateInterval = 0.5;

const char* const kNotAResponse = "Provided response is not a valid string, or string iterable";

// --- _ConversationExchange ----------------------------------------------------------

py::object exchange_init(rt::Call& call) {
    auto [self, prompt, response] = call.args<3>();
    rt::set_attr(self, "prompt"_id, prompt);
    rt::set_attr(self, "response"_id, response);
    return py::none();
}

py::object exchange_from_json(rt::Call& call) {
    auto [cls, response_json] = call.args<2>();
    py::object prompt = rt::get_item(response_json, "prompt"_id);
    py::object response = rt::get_item(response_json, "response"_id);
    return rt::call_with({cls, {prompt, response}});
}

/// {"role": role, "content": content}.
py::dict message(const rt::Id& role, py::handle content) {
    py::dict result;
    rt::set_item(result, "role"_id, role);
    rt::set_item(result, "content"_id, content);
    return result;
}

/// The first part of the prompt as the user's message and the first part of the
/// response (the empty text while there is none) as the assistant's.
py::object to_llm_format(rt::Call& call) {
    auto [self] = call.args<1>();
    py::dict user =
        message("user"_id, rt::get_item(rt::get_item(rt::getattr(self, "prompt"_id), py::int_(0)), "text"_id));
    py::object answer = py::str("");
    if (rt::truthy(rt::getattr(self, "response"_id))) {
        answer = rt::get_item(rt::get_item(rt::getattr(self, "response"_id), py::int_(0)), "text"_id);
    }
    py::list messages;
    messages.append(user);
    messages.append(message("assistant"_id, answer));
    return messages;
}

const rt::Member exchange_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, prompt: list[dict], response: list[dict])",
     .body = exchange_init},
    {.kind = Kind::ClassMethod,
     .name = "from_json",
     .signature = "(cls, response_json: dict[str, list[dict]]) -> '_ConversationExchange'",
     .body = exchange_from_json},
    {.kind = Kind::Method,
     .name = "to_llm_format",
     .signature = "(self) -> list[dict[str, str]]",
     .body = to_llm_format},
};

// --- ChatConversation ---------------------------------------------------------------

py::object conversation_init(rt::Call& call) {
    auto [self, api, workspace_id, entity_id, latest_exchange_id] = call.args<5>();
    rt::set_attr(self, "_api"_id, api);
    rt::set_attr(self, "_workspace_id"_id, workspace_id);
    rt::set_attr(self, "_entity_id"_id, entity_id);
    rt::set_attr(self, "_latest_exchange_id"_id, latest_exchange_id);
    return py::none();
}

py::object conversation_repr(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object name = rt::getattr(rt::getattr(self, "__class__"_id), "__name__"_id);
    return rt::concat({rt::format(name), py::str("(latest_exchange_id="),
                       rt::format(rt::getattr(self, "_latest_exchange_id"_id)), py::str(")")});
}

/// The messages of every exchange, oldest first. The last message is the answer to
/// the latest exchange; while that answer is still empty it is left out. A
/// conversation without any exchange has no messages.
py::object get_messages(rt::Call& call) {
    auto [self] = call.args<1>();
    py::list messages;
    py::list exchanges = rt::list_of(rt::call_with({rt::getattr(self, "_list_exchanges"_id), {}}));
    rt::call_with({rt::getattr(exchanges, "reverse"_id), {}});
    for (py::handle exchange : exchanges) {
        for (py::handle each : rt::each(rt::call_with({rt::getattr(exchange, "to_llm_format"_id), {}}))) {
            messages.append(each);
        }
    }
    if (messages.empty()) {
        return messages;
    }
    py::object last = messages[messages.size() - 1];
    py::object last_content = rt::get_item(last, "content"_id);
    if (rt::truthy(rt::compare(last_content, py::str(""), Py_EQ))) {
        rt::call_with({rt::getattr(messages, "pop"_id), {}});
    }
    return messages;
}

/// `chunk = str(next(response_it))` in a `try`: the next piece of the answer as
/// text, or a null object when the pieces have ended, with the StopIteration that
/// ended them in `stop` (its handler runs the last update). Any other failure of the
/// iterable or of the conversion that is an Exception becomes the ValueError of a bad
/// response, with that failure as its cause; what is not an Exception passes.
py::object next_piece(py::handle pieces, py::object& stop) {
    py::object failure;
    py::object piece = rt::try_except(PyExc_Exception, failure, [&]() -> py::object {
        return rt::str_of(rt::next_or_stop(pieces));
    });
    if (!failure) {
        return piece;
    }
    if (rt::isinstance(failure, PyExc_StopIteration)) {
        stop = std::move(failure);
        return {};
    }
    rt::Handling handling(failure);
    rt::raise_from(PyExc_ValueError, py::str(kNotAResponse), failure);
}

/// `iter(response)`, refused with the ValueError of a bad response (without a cause)
/// when the response is not iterable.
py::object pieces_of(py::handle response) {
    py::object not_iterable;
    py::object pieces = rt::try_except(PyExc_TypeError, not_iterable, [&] { return rt::iterate(response); });
    if (!not_iterable) {
        return pieces;
    }
    rt::Handling handling(not_iterable);
    rt::raise_from(PyExc_ValueError, py::str(kNotAResponse), py::none());
}

/// `time.time()` through the module global, so a replaced clock takes effect.
py::object now(const rt::Call& call) {
    return rt::call_with({rt::getattr(call.global("time"_id), "time"_id), {}});
}

/// Writes the answer of the latest exchange: a text at once; the pieces of an
/// iterable as they arrive, each update carrying the whole text so far, at most one
/// per interval counted from the end of the previous update, and always a last one
/// with the whole answer.
py::object set_response(rt::Call& call) {
    auto [self, response] = call.args<2>();
    py::object partial = rt::getattr(call.global("functools"_id), "partial"_id);
    py::object write = rt::getattr(rt::getattr(self, "_api"_id), "_update_conversation_exchange"_id);
    py::object update = rt::call_with({partial, {write},
                                      {{"workspace_id"_id, rt::getattr(self, "_workspace_id"_id)},
                                       {"entity_id"_id, rt::getattr(self, "_entity_id"_id)},
                                       {"exchange_id"_id, rt::getattr(self, "_latest_exchange_id"_id)}}});
    if (py::isinstance<py::str>(response)) {
        rt::call_with({update, {response}});
        return py::none();
    }
    py::object pieces = pieces_of(response);
    py::object text = py::str("");
    py::object last_update = py::float_(0.0);
    py::float_ interval(kStreamUpdateInterval);
    py::object stop;
    while (py::object piece = next_piece(pieces, stop)) {
        text = rt::add(text, piece);
        py::object since = rt::subtract(now(call), last_update);
        if (rt::truthy(rt::compare(since, interval, Py_LT))) {
            continue;
        }
        rt::call_with({update, {text}});
        last_update = now(call);
    }
    // The last update runs in the handler of the StopIteration.
    rt::Handling handling(stop);
    rt::call_with({update, {text}});
    return py::none();
}

py::object list_exchanges(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object paginate = call.global("_iter_paginated_response"_id);
    py::object page_function = rt::getattr(rt::getattr(self, "_api"_id), "_list_conversation_exchanges"_id);
    return rt::call_with({paginate, {page_function},
                         {{"workspace_id"_id, rt::getattr(self, "_workspace_id"_id)},
                          {"entity_id"_id, rt::getattr(self, "_entity_id"_id)},
                          {"latest_exchange_id"_id, rt::getattr(self, "_latest_exchange_id"_id)}}});
}

const rt::Member conversation_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, *, api: '_API', workspace_id: int, entity_id: int, latest_exchange_id: int)",
     .body = conversation_init},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = conversation_repr},
    {.kind = Kind::Method,
     .name = "get_messages",
     .signature = "(self) -> list[dict[str, str]]",
     .body = get_messages,
     .doc = R"( Get the full history of the conversation as a list of messages.

        Each message has the form {'role': str, 'content': str}, where 'role' is either 'user' or 'assistant' and
        'content' is the actual message.

        :returns: the messages, oldest first
        )"},
    {.kind = Kind::Method,
     .name = "_set_response",
     .signature = "(self, response: Union[Iterable[str], str]) -> None",
     .body = set_response},
    {.kind = Kind::Method,
     .name = "_list_exchanges",
     .signature = "(self) -> Iterator[_ConversationExchange]",
     .body = list_exchanges},
};

const std::string kConversationDoc = std::string(" ::version(v14.21.0)\n\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef conversation_exchange_class{
    .name = "_ConversationExchange", .doc = nullptr, .members = exchange_members};
const rt::ClassDef chat_conversation_class{
    .name = "ChatConversation", .doc = kConversationDoc.c_str(), .members = conversation_members};

}  // namespace zervan::cloudlink
