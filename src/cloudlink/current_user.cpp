// The current user: the simplest request of the client, GET "users/current/".
#include "cloudlink/client.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
using namespace rt::literals;

namespace {
}  // namespace

py::object get_current_user(rt::Call& call) {
    auto [self] = call.args<1>();
    // The request is looked up on the instance, not called as a C++ function, so a replaced
    // `_get_current_user` takes effect here.
    return rt::call_with({rt::getattr(self, "_get_current_user"_id), {}});
}

py::object request_current_user(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object response = send(call, self, {.verb = "get"_id,
                                            .session = Session::WithRetries,
                                            .path = rt::UrlPath().literal("users/current/").str()});
    // The status is checked before the body is parsed, so an error reply raises this ValueError
    // and not a JSON error.
    if (status_differs(response, 200)) {
        rt::raise(PyExc_ValueError, "Could not retrieve current user.");
    }
    // `User` is looked up at call time, and the client goes in with the data.
    return rt::call_with({rt::getattr(call.global("User"_id), "_from_json"_id),
                          {self, rt::call_with({rt::getattr(response, "json"_id), {}})}});
}

}  // namespace zervan::cloudlink
