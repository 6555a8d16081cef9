// The current user: the simplest request of the client, GET "users/current/".
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace {
constinit rt::Id k_request_current_user{"_get_current_user"};
constinit rt::Id k_json_method{"json"};
}  // namespace

py::object get_current_user(rt::Call& call) {
    auto [self] = call.args<1>();
    return rt::getattr(self, k_request_current_user)();
}

py::object request_current_user(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object response = send(call, self, {k_get, Session::WithRetries, rt::UrlPath().literal("users/current/").str()});
    if (status_differs(response, 200)) {
        rt::raise(PyExc_ValueError, "Could not retrieve current user.");
    }
    return rt::getattr(call.global(k_User), k_from_json_private)(self, rt::getattr(response, k_json_method)());
}

}  // namespace zervan::cloudlink
