// OAuth2 integrations: rotate an integration's access token and return the new one.
// The token is returned and nowhere else: no message, log record or repr holds it.
#include "cloudlink/client.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

struct Refusal {
    long status;
    const rt::Id& error;
    const char* message;  // follows "Integration with name <repr of the name>"
};

const Refusal kRefusals[] = {
    {.status = 403, .error = "PermissionDeniedError"_id, .message = " needs login from user"},
    {.status = 404, .error = "ResourceNotFoundError"_id, .message = " not found"},
    {.status = 412,
     .error = "PreconditionFailedError"_id,
     .message = " not assigned to this app. Did you add the integration to the zervan.config.toml file?"},
};

}  // namespace

py::object oauth2_integration_rotate_access_token(rt::Call& call) {
    auto [self, integration_name] = call.args<2>();
    py::str path = rt::UrlPath()
                       .literal("integrations/oauth2/")
                       .segment(integration_name)
                       .literal("/rotate_access_token/")
                       .str();
    py::object response = send(call, self, {.verb = "post"_id, .session = Session::Single, .path = path});
    if (!status_differs(response, 200)) {
        return rt::get_item(answer_json(response), "access_token"_id);
    }
    for (const Refusal& refusal : kRefusals) {
        if (!status_differs(response, refusal.status)) {
            rt::raise(call.global(refusal.error), rt::concat({py::str("Integration with name "),
                                                              rt::repr(integration_name), py::str(refusal.message)}));
        }
    }
    rt::raise_class(call.global("InternalError"_id));
}

}  // namespace zervan::cloudlink
