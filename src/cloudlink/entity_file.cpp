// The file stored on an entity (a File reading from a temporary download URL) and an
// upload URL for an entity type.
#include "cloudlink/client.hpp"
#include "cloudlink/query.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

/// `type(value) is int`.
bool is_exact_int(py::handle value) {
    // Compares the type objects themselves, so a subclass of int does not pass: for True the type
    // is `bool`, and the answer is false, while 12 gives true.
    return py::type::handle_of(value).is(py::type::handle_of(py::int_(0)));
}

}  // namespace

// Runs in two steps: one request asks for a download URL, then `File.from_url` turns that URL into
// the object returned. The content itself is not part of the JSON answer read here.
py::object get_entity_file(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    // Tested before the path is built, so an id such as "12" or True ends in a TypeError and no
    // download request goes out.
    if (!is_exact_int(entity_id)) {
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
    py::object response = send(call, self, {.verb = "get"_id,
                                            .session = Session::WithRetries,
                                            .path = path,
                                            .params = privileged_query(self, privileged)});
    // Any other status that gets this far ends in the same ValueError, so the message alone does
    // not tell a caller why the file could not be had.
    if (status_differs(response, 200)) {
        rt::raise(PyExc_ValueError,
                  rt::concat({py::str("Entity with id "), rt::format(entity_id), py::str(" does not have a file.")}));
    }
    py::object url = rt::get_item(answer_json(response), "temporary_download_url"_id);
    // `File` is looked up as a module global at each call, so a replaced class takes effect.
    return rt::call_with({rt::getattr(call.global("File"_id), "from_url"_id), {url}});
}

py::object generate_upload_url(rt::Call& call) {
    auto [self, entity_type_name, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    // The path needs the type's id while the caller gives its name, so the id is asked for first.
    // This comes after the privileged check, so a refused flag costs no lookup.
    py::object entity_type_id =
        rt::call_with({rt::getattr(self, "_request_entity_type_id"_id), {workspace, entity_type_name}});
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace)
                       .literal("/entity_types/")
                       .segment(entity_type_id)
                       .literal("/upload/")
                       .str();
    py::object response = send(call, self, {.verb = "post"_id,
                                            .session = Session::WithRetries,
                                            .path = path,
                                            .params = privileged_query(self, privileged)});
    if (status_differs(response, 200)) {
        rt::raise_class(call.global("InternalError"_id));
    }
    // The parsed answer goes back whole; no key of it is read or checked here.
    return answer_json(response);
}

}  // namespace zervan::cloudlink
