/*
 * Turns a `Request` into one method call on a session of the runtime context, and offers small
 * helpers to read the response. `send` chooses the URL, the session and the keywords, then returns
 * the response without looking at its status. Callers check that themselves, with
 * `status_differs`, `status_in` or the response's own methods, before decoding it through
 * `answer_json`.
 */
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

py::object send(const rt::Call& call, py::handle client, const Request& request) {
    // A given URL wins outright: neither the client's host nor `path` is read, so `path` may then
    // be null.
    py::object url = request.url ? request.url : rt::add(rt::getattr(client, "host"_id), request.path);
    const rt::Id& session_name = request.session == Session::WithRetries ? "session_with_retries"_id : "session"_id;
    py::object session = rt::getattr(call.global("_Context"_id), session_name);

    py::dict keywords;
    // Null members are left out of the call altogether, so the session method's own defaults
    // apply.
    if (request.params) {
        rt::set_item(keywords, "params"_id, request.params);
    }
    // Own headers replace the client's and are not merged with them.
    rt::set_item(keywords, "headers"_id, request.headers ? request.headers : rt::getattr(client, "_headers"_id));
    if (request.json) {
        rt::set_item(keywords, "json"_id, request.json);
    }
    if (request.data) {
        rt::set_item(keywords, "data"_id, request.data);
    }
    rt::set_item(keywords, "timeout"_id, call.global("_REQUEST_TIMEOUT"_id));
    return rt::call(rt::getattr(session, request.verb), py::make_tuple(url), keywords);
}

bool status_differs(py::handle response, long expected) {
    return rt::truthy(rt::compare(rt::getattr(response, "status_code"_id), py::int_(expected), Py_NE));
}

py::object answer_json(py::handle response) {
    return rt::call_with({rt::getattr(response, "json"_id), {}});
}

bool status_in(py::handle response, std::initializer_list<long> codes) {
    // The status is read once and compared with each code in turn; an empty list gives false.
    py::object status = rt::getattr(response, "status_code"_id);
    for (long code : codes) {
        if (rt::truthy(rt::compare(status, py::int_(code), Py_EQ))) {
            return true;
        }
    }
    return false;
}

}  // namespace zervan::cloudlink
