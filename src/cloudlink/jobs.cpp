// Computation jobs: start one on an entity, read a job's record. Both go through the
// session without retries, so a job is never started twice by one call.
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace {
constinit rt::Id k_Job{"Job"};
}  // namespace

py::object create_entity_job(rt::Call& call) {
    auto [self, workspace_id, entity_id, method_name, params, timeout] = call.args<6>();
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace_id)
                       .literal("/entities/")
                       .segment(entity_id)
                       .literal("/jobs/")
                       .str();
    py::object serialize_params = from_parametrization(call, {"_serialize_params"})[0];
    py::dict body;
    body["params"] = serialize_params(params);
    body["method_name"] = method_name;
    if (rt::truthy(timeout)) {
        body["timeout"] = timeout;
    }
    py::object response = send(call, self, {k_post, Session::Single, path, {}, body});
    if (status_differs(response, 201)) {
        py::object detail = rt::getattr(answer_json(response), k_get)("detail");
        rt::raise(call.global(k_ComputeError),
                  rt::concat({py::str("Computation job could not be created (details: "), rt::format(detail),
                              py::str(")")}));
    }
    return call.global(k_Job)(self, workspace_id, answer_json(response)["uid"]);
}

py::object get_job(rt::Call& call) {
    auto [self, job_id] = call.args<2>();
    py::str path = rt::UrlPath().literal("jobs/").segment(job_id).literal("/").str();
    py::object response = send(call, self, {k_get, Session::Single, path});
    if (!status_differs(response, 200)) {
        return answer_json(response);
    }
    if (status_in(response, {403, 404})) {
        rt::raise(call.global(k_ResourceNotFoundError),
                  rt::concat({py::str("Could not obtain job with id "), rt::format(job_id),
                              py::str(", or you do not have permission to access")}));
    }
    rt::raise_class(call.global(k_InternalError));
}

}  // namespace zervan::cloudlink
