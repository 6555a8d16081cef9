// Bodies of the client's members, defined in the file of their concern and listed in
// the member table of _API (client.cpp).
#pragma once

#include <initializer_list>
#include <vector>

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

// current_user.cpp
py::object get_current_user(rt::Call& call);
// Raises ValueError for a status other than 200. Otherwise it returns what `User._from_json` makes
// of the client and the parsed body.
py::object request_current_user(rt::Call& call);

// facade.cpp
py::object get_workspaces(rt::Call& call);
py::object get_workspace(rt::Call& call);
py::object get_entity(rt::Call& call);
py::object get_entity_type(rt::Call& call);
py::object get_entity_types(rt::Call& call);
py::object get_root_entities(rt::Call& call);
py::object get_entity_parent(rt::Call& call);
py::object get_entity_children(rt::Call& call);
py::object get_entity_siblings(rt::Call& call);
// Shares its name with the body of `Entity.compute` in entity.cpp. That one sits in an unnamed
// namespace, so the two stay separate functions at link time.
py::object entity_compute(rt::Call& call);
py::object get_entity_revisions(rt::Call& call);
py::object get_entities_by_type(rt::Call& call);
py::object get_conversation(rt::Call& call);

// query.cpp
py::object entity_query_params(rt::Call& call);
py::object privileged_query_params(rt::Call& call);

// reads.cpp
py::object request_apps(rt::Call& call);
py::object request_workspace(rt::Call& call);
py::object request_workspaces(rt::Call& call);
// `Entity._resolve` keeps the result of the client's `_request_entity` and later tests its
// `_last_saved_params`: None there means that the params still have to be read.
py::object request_entity(rt::Call& call);
py::object request_entity_type(rt::Call& call);
// `Entity._resolve` calls the client's `_request_parent_entity` with the child's id as
// `entity_id`. It then passes the `id` of the result to the next call when the walk goes further
// up.
py::object request_parent_entity(rt::Call& call);
py::object request_children_entities(rt::Call& call);
py::object request_sibling_entities(rt::Call& call);
py::object request_root_entities(rt::Call& call);
py::object request_entity_revisions(rt::Call& call);
py::object request_entity_types(rt::Call& call);
py::object request_entities_by_type(rt::Call& call);

// name_lookups.cpp
py::object request_app_id(rt::Call& call);
py::object request_entity_type_id(rt::Call& call);

// mutations.cpp
py::object create_child_entity(rt::Call& call);
// `Entity.delete` calls the client's `delete_entity` with the id by position, and with
// `privileged` and `workspace_id` by keyword.
py::object delete_entity(rt::Call& call);
// `Entity.set_params` passes the id first and the params second, both by position, so their order
// matters to that caller.
py::object set_entity_params(rt::Call& call);
py::object rename_entity(rt::Call& call);
/// `from .parametrization import <names>`, made at every call.
std::vector<py::object> from_parametrization(const rt::Call& call, std::initializer_list<const rt::Id*> names);

// entity_file.cpp
py::object get_entity_file(rt::Call& call);
py::object generate_upload_url(rt::Call& call);

// temporary_files.cpp
py::object generate_temporary_file_urls(rt::Call& call);
py::object upload_temporary_file(rt::Call& call);
py::object get_file_resource(rt::Call& call);
py::object get_file_by_source_id(rt::Call& call);

// jobs.cpp
py::object create_entity_job(rt::Call& call);
py::object get_job(rt::Call& call);

// chat.cpp
py::object list_conversation_exchanges(rt::Call& call);
py::object update_conversation_exchange(rt::Call& call);

// oauth2.cpp
py::object oauth2_integration_rotate_access_token(rt::Call& call);

}  // namespace zervan::cloudlink
