// Chat-field exchanges: one page of a conversation, newest exchange first, and the
// response text written into one exchange.
#include "cloudlink/client.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

/// "workspaces/<workspace_id>/entities/<entity_id>/chatfield_exchanges/".
rt::UrlPath exchanges_path(py::handle workspace_id, py::handle entity_id) {
    // The ids go in through segment and the fixed parts through literal: workspace 3 and entity 7
    // give "workspaces/3/entities/7/chatfield_exchanges/". The closing slash matters to the update
    // below, which appends the exchange id straight after it.
    rt::UrlPath path;
    path.literal("workspaces/").segment(workspace_id).literal("/entities/").segment(entity_id);
    path.literal("/chatfield_exchanges/");
    return path;
}

}  // namespace

py::object list_conversation_exchanges(rt::Call& call) {
    // The names match the signature of _list_conversation_exchanges in client.cpp by position,
    // limit and offset before latest_exchange_id, so a parameter moved there has to move here too.
    auto [self, workspace_id, entity_id, limit, offset, latest_exchange_id] = call.args<6>();
    py::dict query;
    rt::set_item(query, "limit"_id, limit);
    rt::set_item(query, "offset"_id, offset);
    rt::set_item(query, "latest_exchange"_id, latest_exchange_id);
    py::object response =
        send(call, self, {.verb = "get"_id,
                          .session = Session::WithRetries,
                          .path = exchanges_path(workspace_id, entity_id).str(),
                          .params = query});
    // 403 and 404 end in the same error, whose text leaves open whether the exchanges are absent
    // or forbidden. Other statuses that differ from 200 raise InternalError.
    if (status_differs(response, 200)) {
        if (status_in(response, {403, 404})) {
            rt::raise(call.global("ResourceNotFoundError"_id),
                      rt::concat({py::str("Could not obtain chat-field exchanges within entity "), rt::format(entity_id),
                                  py::str(", workspace "), rt::format(workspace_id),
                                  py::str(", or you do not have permission to access")}));
        }
        rt::raise_class(call.global("InternalError"_id));
    }
    py::object answer = answer_json(response);
    py::object count = rt::get_item(answer, "count"_id);
    py::object from_json = rt::getattr(call.global("_ConversationExchange"_id), "from_json"_id);
    py::list exchanges;
    for (py::handle element : rt::each(rt::get_item(answer, "results"_id))) {
        exchanges.append(rt::call_with({from_json, {element}}));
    }
    // The count is the one the service reports in its answer, not the length of this page.
    // list_exchanges hands this function to _iter_paginated_response as its page source.
    return py::make_tuple(count, exchanges);
}

py::object update_conversation_exchange(rt::Call& call) {
    auto [self, message, workspace_id, entity_id, exchange_id] = call.args<5>();
    // The body becomes {"response": [{"text": message}]}, the shape to_llm_format reads back as
    // response[0]["text"]. A streamed answer arrives here as the whole text so far, not as its
    // newest piece.
    py::dict text;
    rt::set_item(text, "text"_id, message);
    py::list items;
    items.append(text);
    py::dict body;
    rt::set_item(body, "response"_id, items);

    py::str path = exchanges_path(workspace_id, entity_id).segment(exchange_id).literal("/").str();
    py::object response = send(call, self, {.verb = "patch"_id,
                                            .session = Session::WithRetries,
                                            .path = path,
                                            .json = body});
    if (!status_differs(response, 200)) {
        return py::none();
    }
    // Built after the success return, so it is formatted for failures alone; 400 uses it as it is,
    // 403 and 404 add the permission clause.
    py::str what = rt::concat({py::str("Could not update chat-field exchange with id "), rt::format(exchange_id),
                               py::str(" within entity "), rt::format(entity_id), py::str(", workspace "),
                               rt::format(workspace_id)});
    if (status_in(response, {400})) {
        rt::raise(call.global("BadRequestError"_id), what);
    }
    if (status_in(response, {403, 404})) {
        rt::raise(call.global("ResourceNotFoundError"_id),
                  rt::concat({what, py::str(", or you do not have permission to access")}));
    }
    rt::raise_class(call.global("InternalError"_id));
}

}  // namespace zervan::cloudlink
