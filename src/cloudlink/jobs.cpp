// Computation jobs: start one on an entity, read a job's record. Both go through the
// session without retries, so a job is never started twice by one call.
#include "cloudlink/client.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

py::object create_entity_job(rt::Call& call) {
    auto [self, workspace_id, entity_id, method_name, params, timeout] = call.args<6>();
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace_id)
                       .literal("/entities/")
                       .segment(entity_id)
                       .literal("/jobs/")
                       .str();
    // The helper takes a list of names and returns the matching objects in a container; one name
    // is asked for, hence element 0.
    py::object serialize_params = from_parametrization(call, {&"_serialize_params"_id})[0];
    py::dict body;
    // Params are serialized before the request, so a value that cannot be serialized fails while
    // no job exists yet.
    rt::set_item(body, "params"_id, rt::call_with({serialize_params, {params}}));
    rt::set_item(body, "method_name"_id, method_name);
    // The key is left out for None and for 0 alike, rather than being sent as null or zero.
    if (rt::truthy(timeout)) {
        rt::set_item(body, "timeout"_id, timeout);
    }
    py::object response = send(call, self, {.verb = "post"_id, .session = Session::Single, .path = path, .json = body});
    // A created job answers 201, so even a 200 counts as a failure here. `get` is used for the
    // detail so that an answer without that key still yields the ComputeError, with None as the
    // detail.
    if (status_differs(response, 201)) {
        py::object detail = rt::call_with({rt::getattr(answer_json(response), "get"_id), {"detail"_id.get()}});
        rt::raise(call.global("ComputeError"_id),
                  rt::concat({py::str("Computation job could not be created (details: "), rt::format(detail),
                              py::str(")")}));
    }
    // The job's `uid` becomes the handle's `id`, which polling uses. The workspace id goes along
    // because parsing the result needs it.
    return rt::call_with({call.global("Job"_id), {self, workspace_id, rt::get_item(answer_json(response), "uid"_id)}});
}

py::object get_job(rt::Call& call) {
    auto [self, job_id] = call.args<2>();
    py::str path = rt::UrlPath().literal("jobs/").segment(job_id).literal("/").str();
    py::object response = send(call, self, {.verb = "get"_id, .session = Session::Single, .path = path});
    if (!status_differs(response, 200)) {
        return answer_json(response);
    }
    // Both statuses give one error, whose text names both causes: the id may be unknown or access
    // denied.
    if (status_in(response, {403, 404})) {
        rt::raise(call.global("ResourceNotFoundError"_id),
                  rt::concat({py::str("Could not obtain job with id "), rt::format(job_id),
                              py::str(", or you do not have permission to access")}));
    }
    // Reached for every status that is neither 200, 403 nor 404.
    rt::raise_class(call.global("InternalError"_id));
}

}  // namespace zervan::cloudlink
