// The public face of the client: methods that resolve the workspace and hand out
// the lazy resource objects (which ask the client for data only when read), the two
// records read at once, and the computation that waits for its result.
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/query.hpp"

namespace zervan::cloudlink {

namespace {

constinit rt::Id k_EntityTypeList{"EntityTypeList"};
constinit rt::Id k_WorkspaceList{"WorkspaceList"};
constinit rt::Id k_ChatConversation{"ChatConversation"};

constinit rt::Id k_parent{"parent"};
constinit rt::Id k_children{"children"};
constinit rt::Id k_siblings{"siblings"};
constinit rt::Id k_revisions{"revisions"};
constinit rt::Id k_get_result{"get_result"};
constinit rt::Id k_request_workspace{"_request_workspace"};
constinit rt::Id k_request_entity_type{"_request_entity_type"};
constinit rt::Id k_create_entity_job{"_create_entity_job"};

constinit rt::Id k_origin_id{"origin_id"};
constinit rt::Id k_origin{"origin"};

/// `self.get_entity(entity_id, privileged=privileged, workspace_id=workspace_id)`, the
/// handle every navigation method starts from.
py::object origin_handle(py::handle self, py::handle entity_id, py::handle privileged, py::handle workspace_id) {
    return rt::call_with(rt::getattr(self, k_get_entity), {entity_id},
                         {{kw::privileged, privileged}, {kw::workspace_id, workspace_id}});
}

/// The handle's `children` or `siblings`, with the filters as given.
py::object related(rt::Call& call, const rt::Id& relation) {
    auto [self, entity_id, include_params, entity_type_names, privileged, workspace_id] = call.args<6>();
    py::object handle = origin_handle(self, entity_id, privileged, workspace_id);
    return rt::call_with(rt::getattr(handle, relation), {},
                         {{kw::include_params, include_params},
                          {kw::entity_type_names, entity_type_names},
                          {kw::privileged, privileged}});
}

}  // namespace

py::object get_workspaces(rt::Call& call) {
    auto [self, app_name, include_archived] = call.args<3>();
    return rt::call_with(call.global(k_WorkspaceList), {},
                         {{kw::api, self}, {kw::app_name, app_name}, {kw::include_archived, include_archived}});
}

py::object get_workspace(rt::Call& call) {
    auto [self, id] = call.args<2>();
    return rt::call_with(rt::getattr(self, k_request_workspace), {}, {{kw::workspace_id, id}});
}

py::object get_entity(rt::Call& call) {
    auto [self, id, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    py::list operations;
    operations.append(py::make_tuple(py::str("origin"), privileged));
    return rt::call_with(call.global(k_Entity), {},
                         {{kw::api, self}, {kw::workspace_id, workspace}, {k_origin_id, id}, {kw::operations, operations}});
}

py::object get_entity_type(rt::Call& call) {
    auto [self, id, workspace_id] = call.args<3>();
    py::object workspace = workspace_fallback(call, workspace_id);
    return rt::call_with(rt::getattr(self, k_request_entity_type), {},
                         {{kw::workspace_id, workspace}, {kw::entity_type_id, id}});
}

py::object get_entity_types(rt::Call& call) {
    auto [self, workspace_id] = call.args<2>();
    py::object workspace = workspace_fallback(call, workspace_id);
    return rt::call_with(call.global(k_EntityTypeList), {}, {{kw::api, self}, {kw::workspace_id, workspace}});
}

py::object get_root_entities(rt::Call& call) {
    auto [self, include_params, entity_type_names, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    return rt::call_with(call.global(k_EntityList), {},
                         {{kw::api, self},
                          {kw::workspace_id, workspace},
                          {kw::relation, py::str("root")},
                          {k_origin, py::none()},
                          {kw::entity_type_names, entity_type_names},
                          {kw::include_params, include_params},
                          {kw::privileged, privileged}});
}

py::object get_entity_parent(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    py::object handle = origin_handle(self, entity_id, privileged, workspace_id);
    return rt::call_with(rt::getattr(handle, k_parent), {}, {{kw::privileged, privileged}});
}

py::object get_entity_children(rt::Call& call) {
    return related(call, k_children);
}

py::object get_entity_siblings(rt::Call& call) {
    return related(call, k_siblings);
}

py::object entity_compute(rt::Call& call) {
    auto [self, workspace_id, entity_id, method_name, params, timeout] = call.args<6>();
    py::object job = rt::getattr(self, k_create_entity_job)(workspace_id, entity_id, method_name, params, timeout);
    py::object get_result = rt::getattr(job, k_get_result);
    // Without a timeout of its own the wait keeps the job's default bound.
    return rt::truthy(timeout) ? rt::call_with(get_result, {}, {{kw::timeout, timeout}}) : get_result();
}

py::object get_entity_revisions(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    return rt::getattr(origin_handle(self, entity_id, privileged, workspace_id), k_revisions)();
}

py::object get_entities_by_type(rt::Call& call) {
    auto [self, entity_type_name, include_params, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    // Refused at once: the list would otherwise fail only when first read.
    privileged_rule(self, privileged);
    py::list names;
    names.append(entity_type_name);
    return rt::call_with(call.global(k_EntityList), {self},
                         {{kw::workspace_id, workspace},
                          {kw::relation, py::str("types")},
                          {k_origin, py::none()},
                          {kw::entity_type_names, names},
                          {kw::include_params, include_params},
                          {kw::privileged, privileged}});
}

py::object get_conversation(rt::Call& call) {
    auto [self, latest_exchange_id, workspace_id, entity_id] = call.args<4>();
    // Both ids fall back before either is tested; a missing workspace is reported first.
    py::object workspace = workspace_or_context(call, workspace_id);
    py::object entity = entity_or_context(call, entity_id);
    require_workspace(workspace);
    require_entity(entity);
    return rt::call_with(call.global(k_ChatConversation), {},
                         {{kw::api, self},
                          {kw::workspace_id, workspace},
                          {kw::entity_id, entity},
                          {kw::latest_exchange_id, latest_exchange_id}});
}

}  // namespace zervan::cloudlink
