// Chat fields: one exchange of a conversation (a prompt and its response) and the
// conversation handle that reads the history as messages and writes the answer of
// its latest exchange, at once or streamed.
#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_prompt{"prompt"};
constinit rt::Id k_response{"response"};
constinit rt::Id k_role{"role"};
constinit rt::Id k_content{"content"};
constinit rt::Id k_user{"user"};
constinit rt::Id k_assistant{"assistant"};
constinit rt::Id k_entity_id_attr{"_entity_id"};
constinit rt::Id k_latest_exchange_id_attr{"_latest_exchange_id"};
constinit rt::Id k_exchange_id{"exchange_id"};
constinit rt::Id k_functools{"functools"};
constinit rt::Id k_partial{"partial"};
constinit rt::Id k_list_conversation_exchanges{"_list_conversation_exchanges"};
constinit rt::Id k_update_conversation_exchange{"_update_conversation_exchange"};
constinit rt::Id k_list_exchanges{"_list_exchanges"};
constinit rt::Id k_to_llm_format{"to_llm_format"};

/// The shortest time between two updates of a streamed answer, in seconds.
constexpr double kStreamUpdateInterval = 0.5;

const char* const kNotAResponse = "Provided response is not a valid string, or string iterable";

// --- _ConversationExchange ----------------------------------------------------------

py::object exchange_init(rt::Call& call) {
    auto [self, prompt, response] = call.args<3>();
    py::setattr(self, k_prompt.get(), prompt);
    py::setattr(self, k_response.get(), response);
    return py::none();
}

py::object exchange_from_json(rt::Call& call) {
    auto [cls, response_json] = call.args<2>();
    py::object prompt = rt::get_item(response_json, k_prompt);
    py::object response = rt::get_item(response_json, k_response);
    return cls(prompt, response);
}

/// {"role": role, "content": content}.
py::dict message(const rt::Id& role, py::handle content) {
    py::dict result;
    rt::set_item(result, k_role, role);
    rt::set_item(result, k_content, content);
    return result;
}

/// The first part of the prompt as the user's message and the first part of the
/// response (the empty text while there is none) as the assistant's.
py::object to_llm_format(rt::Call& call) {
    auto [self] = call.args<1>();
    py::dict user = message(k_user, rt::get_item(rt::get_item(rt::getattr(self, k_prompt), py::int_(0)), k_text));
    py::object answer = py::str("");
    if (rt::truthy(rt::getattr(self, k_response))) {
        answer = rt::get_item(rt::get_item(rt::getattr(self, k_response), py::int_(0)), k_text);
    }
    py::list messages;
    messages.append(user);
    messages.append(message(k_assistant, answer));
    return messages;
}

const rt::Member exchange_members[] = {
    {Kind::Method, "__init__", "(self, prompt: list[dict], response: list[dict])", exchange_init},
    {Kind::ClassMethod, "from_json", "(cls, response_json: dict[str, list[dict]]) -> '_ConversationExchange'",
     exchange_from_json},
    {Kind::Method, "to_llm_format", "(self) -> list[dict[str, str]]", to_llm_format},
};

// --- ChatConversation ---------------------------------------------------------------

py::object conversation_init(rt::Call& call) {
    auto [self, api, workspace_id, entity_id, latest_exchange_id] = call.args<5>();
    py::setattr(self, k_api_attr.get(), api);
    py::setattr(self, k_workspace_id_attr.get(), workspace_id);
    py::setattr(self, k_entity_id_attr.get(), entity_id);
    py::setattr(self, k_latest_exchange_id_attr.get(), latest_exchange_id);
    return py::none();
}

py::object conversation_repr(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object name = rt::getattr(rt::getattr(self, k_dunder_class), k_dunder_name);
    return rt::concat({rt::format(name), py::str("(latest_exchange_id="),
                       rt::format(rt::getattr(self, k_latest_exchange_id_attr)), py::str(")")});
}

/// The messages of every exchange, oldest first. The last message is the answer to
/// the latest exchange; while that answer is still empty it is left out. A
/// conversation without any exchange has no messages.
py::object get_messages(rt::Call& call) {
    auto [self] = call.args<1>();
    py::list messages;
    py::object exchanges = rt::steal_or_throw(PySequence_List(rt::getattr(self, k_list_exchanges)().ptr()));
    if (PyList_Reverse(exchanges.ptr()) < 0) {
        rt::throw_current();
    }
    for (py::handle exchange : exchanges) {
        for (py::handle each : rt::getattr(exchange, k_to_llm_format)()) {
            messages.append(each);
        }
    }
    Py_ssize_t count = PyList_GET_SIZE(messages.ptr());
    if (count == 0) {
        return messages;
    }
    py::object last_content = rt::get_item(PyList_GET_ITEM(messages.ptr(), count - 1), k_content);
    if (rt::truthy(rt::compare(last_content, py::str(""), Py_EQ))) {
        if (PyList_SetSlice(messages.ptr(), count - 1, count, nullptr) < 0) {
            rt::throw_current();
        }
    }
    return messages;
}

/// The next piece of the answer as text, or a null object when the pieces have
/// ended. A failure of the iterable or of the conversion becomes the ValueError of a
/// bad response, with that failure as its cause; what is not an Exception passes.
py::object next_piece(py::handle pieces) {
    PyObject* piece = PyIter_Next(pieces.ptr());
    if (piece != nullptr) {
        piece = PyObject_Str(py::reinterpret_steal<py::object>(piece).ptr());
        if (piece != nullptr) {
            return py::reinterpret_steal<py::object>(piece);
        }
    }
    if (!PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_StopIteration)) {
        PyErr_Clear();
        return {};
    }
    py::object failure = rt::take_error(PyExc_Exception);
    rt::Handling handling(failure);
    rt::raise_from(PyExc_ValueError, py::str(kNotAResponse), failure);
}

/// `iter(response)`, refused with the ValueError of a bad response (without a cause)
/// when the response is not iterable.
py::object pieces_of(py::handle response) {
    PyObject* pieces = PyObject_GetIter(response.ptr());
    if (pieces != nullptr) {
        return py::reinterpret_steal<py::object>(pieces);
    }
    py::object not_iterable = rt::take_error(PyExc_TypeError);
    rt::Handling handling(not_iterable);
    rt::raise_from(PyExc_ValueError, py::str(kNotAResponse), py::none());
}

/// `time.time()` through the module global, so a replaced clock takes effect.
py::object now(const rt::Call& call) {
    return rt::getattr(call.global(k_time), k_time)();
}

/// Writes the answer of the latest exchange: a text at once; the pieces of an
/// iterable as they arrive, each update carrying the whole text so far, at most one
/// per interval counted from the end of the previous update, and always a last one
/// with the whole answer.
py::object set_response(rt::Call& call) {
    auto [self, response] = call.args<2>();
    py::object partial = rt::getattr(call.global(k_functools), k_partial);
    py::object write = rt::getattr(rt::getattr(self, k_api_attr), k_update_conversation_exchange);
    py::object update = rt::call_with(partial, {write},
                                      {{kw::workspace_id, rt::getattr(self, k_workspace_id_attr)},
                                       {kw::entity_id, rt::getattr(self, k_entity_id_attr)},
                                       {k_exchange_id, rt::getattr(self, k_latest_exchange_id_attr)}});
    if (PyUnicode_Check(response.ptr())) {
        update(response);
        return py::none();
    }
    py::object pieces = pieces_of(response);
    py::object text = py::str("");
    py::object last_update = py::float_(0.0);
    py::float_ interval(kStreamUpdateInterval);
    while (py::object piece = next_piece(pieces)) {
        text = rt::steal_or_throw(PyNumber_Add(text.ptr(), piece.ptr()));
        py::object since = rt::steal_or_throw(PyNumber_Subtract(now(call).ptr(), last_update.ptr()));
        if (rt::truthy(rt::compare(since, interval, Py_LT))) {
            continue;
        }
        update(text);
        last_update = now(call);
    }
    update(text);
    return py::none();
}

py::object list_exchanges(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object paginate = call.global(k_iter_paginated_response);
    py::object page_function = rt::getattr(rt::getattr(self, k_api_attr), k_list_conversation_exchanges);
    return rt::call_with(paginate, {page_function},
                         {{kw::workspace_id, rt::getattr(self, k_workspace_id_attr)},
                          {kw::entity_id, rt::getattr(self, k_entity_id_attr)},
                          {kw::latest_exchange_id, rt::getattr(self, k_latest_exchange_id_attr)}});
}

const rt::Member conversation_members[] = {
    {Kind::Method, "__init__",
     "(self, *, api: '_API', workspace_id: int, entity_id: int, latest_exchange_id: int)", conversation_init},
    {Kind::Method, "__repr__", "(self) -> str", conversation_repr},
    {Kind::Method, "get_messages", "(self) -> list[dict[str, str]]", get_messages,
     R"( Get the full history of the conversation as a list of messages.

        Each message has the form {'role': str, 'content': str}, where 'role' is either 'user' or 'assistant' and
        'content' is the actual message.

        :returns: the messages, oldest first
        )"},
    {Kind::Method, "_set_response", "(self, response: Union[Iterable[str], str]) -> None", set_response},
    {Kind::Method, "_list_exchanges", "(self) -> Iterator[_ConversationExchange]", list_exchanges},
};

const std::string kConversationDoc = std::string(" ::version(v14.21.0)\n\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef conversation_exchange_class{"_ConversationExchange", nullptr, exchange_members};
const rt::ClassDef chat_conversation_class{"ChatConversation", kConversationDoc.c_str(), conversation_members};

}  // namespace zervan::cloudlink
