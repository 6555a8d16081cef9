// The public reads of the client: methods that resolve the workspace and return
// the lazy resource objects (which ask the client for data only when read), the two
// records read at once, and the computation that waits for its result.
#include "cloudlink/client.hpp"
#include "cloudlink/query.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

/// `self.get_entity(entity_id, privileged=privileged, workspace_id=workspace_id)`, the
/// handle every navigation method starts from.
py::object origin_handle(py::handle self, py::handle entity_id, py::handle privileged, py::handle workspace_id) {
    // Calls the method through the instance, so an override of `get_entity` in a subclass also
    // serves the navigation methods. The workspace id is passed on as given, None included,
    // because `get_entity` does the fallback itself.
    return rt::call_with({rt::getattr(self, "get_entity"_id), {entity_id},
                         {{"privileged"_id, privileged}, {"workspace_id"_id, workspace_id}}});
}

/// The handle's `children` or `siblings`, with the filters as given.
py::object related(rt::Call& call, const rt::Id& relation) {
    // The children and siblings reads have the same six parameters in the same order, which lets
    // one body serve both. A parameter added to one of them has to be added to the other, or they
    // can no longer share this unpacking.
    auto [self, entity_id, include_params, entity_type_names, privileged, workspace_id] = call.args<6>();
    py::object handle = origin_handle(self, entity_id, privileged, workspace_id);
    // `privileged` is passed a second time here: the handle took it for reaching the origin
    // entity, and this call takes it for the entities related to that origin.
    return rt::call_with({rt::getattr(handle, relation), {},
                         {{"include_params"_id, include_params},
                          {"entity_type_names"_id, entity_type_names},
                          {"privileged"_id, privileged}}});
}

}  // namespace

// Builds the view and returns it, with no workspace to resolve first. The two filters are kept by
// the list and travel with its page requests, so a filter the platform refuses shows up when the
// list is read, not here.
py::object get_workspaces(rt::Call& call) {
    auto [self, app_name, include_archived] = call.args<3>();
    return rt::call_with({call.global("WorkspaceList"_id), {},
                         {{"api"_id, self}, {"app_name"_id, app_name}, {"include_archived"_id, include_archived}}});
}

// The id goes to the request method as given: unlike the entity reads, this one has no fallback to
// the workspace of the context.
py::object get_workspace(rt::Call& call) {
    auto [self, id] = call.args<2>();
    return rt::call_with({rt::getattr(self, "_request_workspace"_id), {}, {{"workspace_id"_id, id}}});
}

// Makes a handle without asking for the entity, so an id that does not exist is not noticed at
// this point.
py::object get_entity(rt::Call& call) {
    auto [self, id, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    // A new list for each call, so two handles do not share their steps. `get_entity(5,
    // privileged=True)` starts with [("origin", True)].
    py::list operations;
    operations.append(py::make_tuple(py::str("origin"), privileged));
    return rt::call_with({call.global("Entity"_id), {},
                         {{"api"_id, self},
                          {"workspace_id"_id, workspace},
                          {"origin_id"_id, id},
                          {"operations"_id, operations}}});
}

py::object get_entity_type(rt::Call& call) {
    auto [self, id, workspace_id] = call.args<3>();
    py::object workspace = workspace_fallback(call, workspace_id);
    // Calls the request method directly rather than building a lazy object, so a failing lookup
    // surfaces in this call.
    return rt::call_with({rt::getattr(self, "_request_entity_type"_id), {},
                         {{"workspace_id"_id, workspace}, {"entity_type_id"_id, id}}});
}

// The workspace is settled now and stored in the view, so reading the list later does not depend
// on the context of that moment.
py::object get_entity_types(rt::Call& call) {
    auto [self, workspace_id] = call.args<2>();
    py::object workspace = workspace_fallback(call, workspace_id);
    return rt::call_with({call.global("EntityTypeList"_id), {}, {{"api"_id, self}, {"workspace_id"_id, workspace}}});
}

// The origin is None on purpose: the list's constructor accepts a None origin for the relations
// 'root' and 'types' and refuses any other pairing.
py::object get_root_entities(rt::Call& call) {
    auto [self, include_params, entity_type_names, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    return rt::call_with({call.global("EntityList"_id), {},
                         {{"api"_id, self},
                          {"workspace_id"_id, workspace},
                          {"relation"_id, py::str("root")},
                          {"origin"_id, py::none()},
                          {"entity_type_names"_id, entity_type_names},
                          {"include_params"_id, include_params},
                          {"privileged"_id, privileged}}});
}

py::object get_entity_parent(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    // The handle resolves the workspace; `parent` is then called on it with the same privileged
    // flag, which thus covers both the origin and the step up.
    py::object handle = origin_handle(self, entity_id, privileged, workspace_id);
    return rt::call_with({rt::getattr(handle, "parent"_id), {}, {{"privileged"_id, privileged}}});
}

py::object get_entity_children(rt::Call& call) {
    return related(call, "children"_id);
}

py::object get_entity_siblings(rt::Call& call) {
    return related(call, "siblings"_id);
}

// Blocks the caller: it creates the job, then polls through `get_result` until the job ends or the
// time is up. A failed or cancelled job reaches the caller as the error raised there.
py::object entity_compute(rt::Call& call) {
    auto [self, workspace_id, entity_id, method_name, params, timeout] = call.args<6>();
    // The five values are passed by position, in the order in which the job's creation unpacks
    // them. The workspace id gets no fallback from the context.
    py::object job = rt::call_with(
        {rt::getattr(self, "_create_entity_job"_id), {workspace_id, entity_id, method_name, params, timeout}});
    // The timeout is tested for truth, so 0 counts as not given, just like None, and the wait then
    // uses the 15 seconds of `Job.get_result`. A timeout of 60 is used twice: it goes into the
    // job's creation and also bounds the wait.
    py::object get_result = rt::getattr(job, "get_result"_id);
    // Without a timeout of its own the wait keeps the job's default bound.
    return rt::truthy(timeout) ? rt::call_with({get_result, {}, {{"timeout"_id, timeout}}})
                               : rt::call_with({get_result, {}});
}

py::object get_entity_revisions(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    // `revisions` is called without arguments, so the privileged flag takes effect through the
    // handle's origin step and is not given to the revisions call itself.
    return rt::call_with({rt::getattr(origin_handle(self, entity_id, privileged, workspace_id), "revisions"_id), {}});
}

py::object get_entities_by_type(rt::Call& call) {
    auto [self, entity_type_name, include_params, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    // Refused at once: the list would otherwise fail only when first read.
    privileged_rule(self, privileged);
    // The view expects a list of names and reads element 0 for this relation. Passing the bare
    // string "Beam" would make it look up a type called "B".
    py::list names;
    names.append(entity_type_name);
    // The client goes in by position as the `api` parameter; the other values are named.
    return rt::call_with({call.global("EntityList"_id), {self},
                         {{"workspace_id"_id, workspace},
                          {"relation"_id, py::str("types")},
                          {"origin"_id, py::none()},
                          {"entity_type_names"_id, names},
                          {"include_params"_id, include_params},
                          {"privileged"_id, privileged}}});
}

// Returns a conversation object bound to one workspace and one entity; the exchange id is handed
// over as given, without a check here.
py::object get_conversation(rt::Call& call) {
    auto [self, latest_exchange_id, workspace_id, entity_id] = call.args<4>();
    // Both ids fall back before either is tested; a missing workspace is reported first.
    py::object workspace = workspace_or_context(call, workspace_id);
    // An explicit id and one taken from the context are treated alike from here on: the checks
    // below look at the outcome of the fallback, not at the argument.
    py::object entity = entity_or_context(call, entity_id);
    require_workspace(workspace);
    require_entity(entity);
    return rt::call_with({call.global("ChatConversation"_id), {},
                         {{"api"_id, self},
                          {"workspace_id"_id, workspace},
                          {"entity_id"_id, entity},
                          {"latest_exchange_id"_id, latest_exchange_id}}});
}

}  // namespace zervan::cloudlink
