// How the client sends a request: every request of the client goes through `send`.
//
// URL = client.host + path (plain concatenation, the path built with rt::UrlPath);
// one call of the runtime context's session, read at this moment, with the client's
// headers, the module's _REQUEST_TIMEOUT and, where the request has them, a query
// and a JSON body. `send` catches nothing: session and JSON errors reach the caller
// unchanged.
#pragma once

#include <initializer_list>

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

enum class Session {
    WithRetries,  // _Context.session_with_retries
    Single,       // _Context.session: sent once, never repeated
};

struct Request {
    const rt::Id& verb;  // the session method: get, post, patch or delete
    Session session;
    py::object path;     // relative to the client's host
    py::object params = {};  // the query mapping, or null
    py::object json = {};    // the body, or null
    // The temporary-file upload alone: a full URL that the platform handed out, a
    // body sent as `data` and headers of its own in place of the client's.
    py::object url = {};      // replaces host + path when set
    py::object data = {};     // the body object, or null
    py::object headers = {};  // null: the client's headers
};

/// Sends `request` for `client` and returns the response.
py::object send(const rt::Call& call, py::handle client, const Request& request);

/// `response.status_code != expected`, as the interpreter compares.
bool status_differs(py::handle response, long expected);

/// `response.json()`: the decoded answer.
py::object answer_json(py::handle response);

/// `response.status_code in codes`.
bool status_in(py::handle response, std::initializer_list<long> codes);

}  // namespace zervan::cloudlink
