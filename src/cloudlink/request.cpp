#include "cloudlink/request.hpp"

#include "cloudlink/names.hpp"

namespace zervan::cloudlink {

namespace {
constinit rt::Id k_json_answer{"json"};
}  // namespace

py::object send(const rt::Call& call, py::handle client, const Request& request) {
    py::object url = request.url ? request.url
                                 : rt::steal_or_throw(PyNumber_Add(rt::getattr(client, k_host).ptr(), request.path.ptr()));
    const rt::Id& session_name = request.session == Session::WithRetries ? k_session_with_retries : k_session;
    py::object session = rt::getattr(call.global(k_Context), session_name);

    py::dict keywords;
    if (request.params) {
        keywords["params"] = request.params;
    }
    keywords["headers"] = request.headers ? request.headers : rt::getattr(client, k_headers_attr);
    if (request.json) {
        keywords["json"] = request.json;
    }
    if (request.data) {
        keywords["data"] = request.data;
    }
    keywords["timeout"] = call.global(k_REQUEST_TIMEOUT);
    return rt::call(rt::getattr(session, request.verb), py::make_tuple(url), keywords);
}

bool status_differs(py::handle response, long expected) {
    return rt::truthy(rt::compare(rt::getattr(response, k_status_code), py::int_(expected), Py_NE));
}

py::object answer_json(py::handle response) {
    return rt::getattr(response, k_json_answer)();
}

bool status_in(py::handle response, std::initializer_list<long> codes) {
    py::object status = rt::getattr(response, k_status_code);
    for (long code : codes) {
        if (rt::truthy(rt::compare(status, py::int_(code), Py_EQ))) {
            return true;
        }
    }
    return false;
}

}  // namespace zervan::cloudlink
