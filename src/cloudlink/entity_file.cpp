// The file stored on an entity (a File reading from a temporary download URL) and an
// upload URL for an entity type.
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/query.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

py::object get_entity_file(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    if (Py_TYPE(entity_id.ptr()) != &PyLong_Type) {
        rt::raise(PyExc_TypeError,
                  rt::concat({py::str("Incorrect entity id '"), rt::format(entity_id), py::str("' (must be integer)")}));
    }
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace)
                       .literal("/entities/")
                       .segment(entity_id)
                       .literal("/download/")
                       .str();
    py::object response = send(call, self, {k_get, Session::WithRetries, path, privileged_query(self, privileged)});
    if (status_differs(response, 200)) {
        rt::raise(PyExc_ValueError,
                  rt::concat({py::str("Entity with id "), rt::format(entity_id), py::str(" does not have a file.")}));
    }
    py::object url = answer_json(response)["temporary_download_url"];
    return rt::getattr(call.global(k_File), k_from_url)(url);
}

py::object generate_upload_url(rt::Call& call) {
    auto [self, entity_type_name, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    py::object entity_type_id = rt::getattr(self, k_request_entity_type_id)(workspace, entity_type_name);
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace)
                       .literal("/entity_types/")
                       .segment(entity_type_id)
                       .literal("/upload/")
                       .str();
    py::object response = send(call, self, {k_post, Session::WithRetries, path, privileged_query(self, privileged)});
    if (status_differs(response, 200)) {
        rt::raise_class(call.global(k_InternalError));
    }
    return answer_json(response);
}

}  // namespace zervan::cloudlink
