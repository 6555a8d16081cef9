// Chat-field exchanges: one page of a conversation, newest exchange first, and the
// response text written into one exchange.
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace {

constinit rt::Id k_ConversationExchange{"_ConversationExchange"};
constinit rt::Id k_BadRequestError{"BadRequestError"};

/// "workspaces/<workspace_id>/entities/<entity_id>/chatfield_exchanges/".
rt::UrlPath exchanges_path(py::handle workspace_id, py::handle entity_id) {
    rt::UrlPath path;
    path.literal("workspaces/").segment(workspace_id).literal("/entities/").segment(entity_id);
    path.literal("/chatfield_exchanges/");
    return path;
}

}  // namespace

py::object list_conversation_exchanges(rt::Call& call) {
    auto [self, workspace_id, entity_id, limit, offset, latest_exchange_id] = call.args<6>();
    py::dict query;
    query["limit"] = limit;
    query["offset"] = offset;
    query["latest_exchange"] = latest_exchange_id;
    py::object response =
        send(call, self, {k_get, Session::WithRetries, exchanges_path(workspace_id, entity_id).str(), query});
    if (status_differs(response, 200)) {
        if (status_in(response, {403, 404})) {
            rt::raise(call.global(k_ResourceNotFoundError),
                      rt::concat({py::str("Could not obtain chat-field exchanges within entity "), rt::format(entity_id),
                                  py::str(", workspace "), rt::format(workspace_id),
                                  py::str(", or you do not have permission to access")}));
        }
        rt::raise_class(call.global(k_InternalError));
    }
    py::object answer = answer_json(response);
    py::object count = answer["count"];
    py::object from_json = rt::getattr(call.global(k_ConversationExchange), k_from_json);
    py::list exchanges;
    for (py::handle element : py::iter(answer["results"])) {
        exchanges.append(from_json(element));
    }
    return py::make_tuple(count, exchanges);
}

py::object update_conversation_exchange(rt::Call& call) {
    auto [self, message, workspace_id, entity_id, exchange_id] = call.args<5>();
    py::dict text;
    text["text"] = message;
    py::list items;
    items.append(text);
    py::dict body;
    body["response"] = items;

    py::str path = exchanges_path(workspace_id, entity_id).segment(exchange_id).literal("/").str();
    py::object response = send(call, self, {k_patch, Session::WithRetries, path, {}, body});
    if (!status_differs(response, 200)) {
        return py::none();
    }
    py::str what = rt::concat({py::str("Could not update chat-field exchange with id "), rt::format(exchange_id),
                               py::str(" within entity "), rt::format(entity_id), py::str(", workspace "),
                               rt::format(workspace_id)});
    if (status_in(response, {400})) {
        rt::raise(call.global(k_BadRequestError), what);
    }
    if (status_in(response, {403, 404})) {
        rt::raise(call.global(k_ResourceNotFoundError),
                  rt::concat({what, py::str(", or you do not have permission to access")}));
    }
    rt::raise_class(call.global(k_InternalError));
}

}  // namespace zervan::cloudlink
