// Entity mutations: create a child, delete, store new params, rename. The four take
// the same steps: workspace fallback, privileged rule, the member's own checks, then
// one request whose row below gives verb, session, path, accepted statuses and refusal.
#include "cloudlink/client.hpp"
#include "cloudlink/query.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

// One row of fixed data per mutation, read by `mutate`. `verb` and `refused` are references, so
// the ids they are bound to must outlive the row.
struct Mutation {
    const rt::Id& verb;
    // Chosen per row and not derivable from the verb: create and rename both post, yet only create
    // uses `Session::Single`.
    Session session;
    // Brings its own leading slash, since the id before it ends without one. With workspace 3 and
    // entity 7, the tail "/rename/" gives "workspaces/3/entities/7/rename/".
    const char* tail;        // the path after "workspaces/<ws>/entities/<id>"
    long success;
    long also_success;       // a second accepted status, or 0
    // Held as a name and looked up in the module's globals only when the error is raised, so it
    // must match one imported from `errors`.
    const rt::Id& refused;   // the error raised for 403 and 404
    const char* refusal;     // its message, followed by the id when `names_id`
    bool names_id;
    bool returns_entity;     // else None
};

const Mutation kCreate{.verb = "post"_id,
                       .session = Session::Single,
                       .tail = "/entities/",
                       .success = 200,
                       .also_success = 0,
                       .refused = "EntityCreateError"_id,
                       .refusal = "Could not create entity",
                       .names_id = false,
                       .returns_entity = true};
const Mutation kDelete{.verb = "delete"_id,
                       .session = Session::WithRetries,
                       .tail = "/",
                       .success = 200,
                       .also_success = 204,
                       .refused = "EntityDeleteError"_id,
                       .refusal = "Could not delete entity with id ",
                       .names_id = true,
                       .returns_entity = false};
const Mutation kSetParams{.verb = "patch"_id,
                          .session = Session::WithRetries,
                          .tail = "/",
                          .success = 200,
                          .also_success = 0,
                          .refused = "EntityReviseError"_id,
                          .refusal = "Could not create a new revision for entity with id ",
                          .names_id = true,
                          .returns_entity = true};
const Mutation kRename{.verb = "post"_id,
                       .session = Session::WithRetries,
                       .tail = "/rename/",
                       .success = 200,
                       .also_success = 0,
                       .refused = "EntityReviseError"_id,
                       .refusal = "Could not rename entity with id ",
                       .names_id = true,
                       .returns_entity = true};

// For delete, 200 and 204 both pass. A row whose second status is 0 is decided by `success` alone,
// because the zero test stops the second comparison.
bool accepted(py::handle response, const Mutation& m) {
    return !status_differs(response, m.success) || (m.also_success != 0 && !status_differs(response, m.also_success));
}

/// Sends the mutation of the entity `entity_id` and returns its result: a handle that
/// already holds the entity of the answer, or None. The URL is built first, each id
/// one path segment, then the body by `make_body` (a null object for none).
template <class MakeBody>
py::object mutate(const rt::Call& call, py::handle self, const Mutation& m, py::handle workspace,
                  py::handle entity_id, py::handle privileged, MakeBody make_body) {
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace)
                       .literal("/entities/")
                       .segment(entity_id)
                       .literal(m.tail)
                       .str();
    // Runs before anything is sent, so an exception while the body is built leaves the entity
    // untouched.
    py::object body = make_body();
    py::object response = send(call, self, {m.verb, m.session, path, privileged_query(self, privileged), body});
    // Every status outside the row's accepted ones ends in an exception: 403 and 404 raise the
    // row's own error, anything else, such as 500, raises `InternalError`.
    if (!accepted(response, m)) {
        if (status_in(response, {403, 404})) {
            // Deleting entity 7 gives "Could not delete entity with id 7, or you do not have
            // permission"; create leaves the id out, as the one at hand is the parent's.
            py::str id = m.names_id ? rt::format(entity_id) : py::str("");
            rt::raise(call.global(m.refused),
                      rt::concat({py::str(m.refusal), id, py::str(", or you do not have permission")}));
        }
        rt::raise_class(call.global("InternalError"_id));
    }
    // Must come before the answer is parsed: a 204 reply to a delete carries no JSON.
    if (!m.returns_entity) {
        return py::none();
    }
    // The answer is first parsed into a `_ResolvedEntity`, then wrapped in an `Entity`; both steps
    // get the workspace the request was sent to.
    py::object resolved = rt::call_with({rt::getattr(call.global("_ResolvedEntity"_id), "from_json"_id),
                                        {answer_json(response)}, {{"api"_id, self}, {"workspace_id"_id, workspace}}});
    return rt::call_with({rt::getattr(call.global("Entity"_id), "_from_resolved"_id), {resolved},
                         {{"workspace_id"_id, workspace}}});
}

/// Raises `error` for the first key of `blacklist` under which `params` holds a
/// truthy value.
void refuse_blacklisted(const rt::Call& call, py::handle blacklist, py::handle params, const rt::Id& error) {
    // `params` must have a `get` method, so None fails here. A listed key that is absent, or holds
    // None, 0 or an empty string, is let through.
    py::object get = rt::getattr(params, "get"_id);
    for (py::handle key : rt::each(blacklist)) {
        if (rt::truthy(rt::call_with({get, {key}}))) {
            rt::raise(call.global(error),
                      rt::concat({py::str("Not allowed to use '"), rt::format(key), py::str("' as param on an entity.")}));
        }
    }
}

}  // namespace

// Imports the names from the sibling module `parametrization` at call time and returns them in the
// order asked for, so callers index the result: here [0] is the serializer and [1] the blacklist.
std::vector<py::object> from_parametrization(const rt::Call& call, std::initializer_list<const rt::Id*> names) {
    py::tuple fromlist(names.size());
    size_t i = 0;
    for (const rt::Id* name : names) {
        fromlist[i++] = name->get();
    }
    py::object module = rt::import_module(call.globals(), "parametrization", fromlist, 1);
    std::vector<py::object> values;
    for (py::handle name : fromlist) {
        values.push_back(rt::import_from(module, name));
    }
    return values;
}

py::object create_child_entity(rt::Call& call) {
    auto [self, parent_entity_id, entity_type_name, name, params, privileged, workspace_id, kwargs] = call.args<8>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    auto parametrization = from_parametrization(call, {&"_serialize_params"_id, &"_PARAMS_BLACKLIST"_id});
    // Missing or empty params skip the check, which needs a mapping, and are serialized below as
    // an empty dict.
    if (rt::truthy(params)) {
        refuse_blacklisted(call, parametrization[1], params, "EntityCreateError"_id);
    }

    py::dict body;
    rt::set_item(body, "name"_id, name);
    // Resolves the type name within the same workspace before the create is sent, so a failure
    // here means no entity is created.
    rt::set_item(body, "entity_type"_id,
                 rt::call_with({rt::getattr(self, "_request_entity_type_id"_id), {workspace, entity_type_name}}));
    rt::set_item(body, "properties"_id,
                 rt::call_with({parametrization[0],
                                {rt::truthy(params) ? py::reinterpret_borrow<py::object>(params) : py::dict()}}));
    // `filename` is the only keyword taken from `kwargs`, and it is left out of the body when
    // absent or empty.
    py::object filename = rt::call_with({rt::getattr(kwargs, "get"_id), {"filename"_id.get()}});
    if (rt::truthy(filename)) {
        rt::set_item(body, "filename"_id, filename);
    }
    // The path holds the parent's id, and the new child is posted under it. The body is already
    // complete, so the lambda only hands it over.
    return mutate(call, self, kCreate, workspace, parent_entity_id, privileged, [&] { return body; });
}

py::object delete_entity(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    return mutate(call, self, kDelete, workspace, entity_id, privileged, [] { return py::object(); });
}

py::object set_entity_params(rt::Call& call) {
    auto [self, entity_id, params, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    auto parametrization = from_parametrization(call, {&"_serialize_params"_id, &"_PARAMS_BLACKLIST"_id});
    // Unlike in create, this runs unconditionally, so `params` has to be a mapping; an empty one
    // passes.
    refuse_blacklisted(call, parametrization[1], params, "EntityReviseError"_id);

    // The params are serialised once the URL is built, so a bad id is refused first.
    return mutate(call, self, kSetParams, workspace, entity_id, privileged, [&] {
        py::dict body;
        rt::set_item(body, "properties"_id, rt::call_with({parametrization[0], {params}}));
        return body;
    });
}

py::object rename_entity(rt::Call& call) {
    auto [self, entity_id, name, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);

    py::dict body;
    rt::set_item(body, "name"_id, name);
    return mutate(call, self, kRename, workspace, entity_id, privileged, [&] { return body; });
}

}  // namespace zervan::cloudlink
