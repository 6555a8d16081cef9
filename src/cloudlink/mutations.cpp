// Entity mutations: create a child, delete, store new params, rename. One frame for
// the four: workspace fallback, privileged rule, the member's own checks, then one
// request whose row below gives verb, session, path, accepted statuses and refusal.
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/query.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace {

constinit rt::Id k_EntityCreateError{"EntityCreateError"};
constinit rt::Id k_EntityDeleteError{"EntityDeleteError"};
constinit rt::Id k_EntityReviseError{"EntityReviseError"};

struct Mutation {
    const rt::Id& verb;
    Session session;
    const char* tail;        // the path after "workspaces/<ws>/entities/<id>"
    long success;
    long also_success;       // a second accepted status, or 0
    const rt::Id& refused;   // the error raised for 403 and 404
    const char* refusal;     // its message, followed by the id when `names_id`
    bool names_id;
    bool returns_entity;     // else None
};

const Mutation kCreate{k_post, Session::Single, "/entities/", 200, 0,
                       k_EntityCreateError, "Could not create entity", false, true};
const Mutation kDelete{k_delete, Session::WithRetries, "/", 200, 204,
                       k_EntityDeleteError, "Could not delete entity with id ", true, false};
const Mutation kSetParams{k_patch, Session::WithRetries, "/", 200, 0,
                          k_EntityReviseError, "Could not create a new revision for entity with id ", true, true};
const Mutation kRename{k_post, Session::WithRetries, "/rename/", 200, 0,
                       k_EntityReviseError, "Could not rename entity with id ", true, true};

bool accepted(py::handle response, const Mutation& m) {
    return !status_differs(response, m.success) || (m.also_success != 0 && !status_differs(response, m.also_success));
}

/// Sends the mutation of the entity `entity_id` and returns its result: a handle that
/// already holds the entity of the answer, or None.
py::object mutate(const rt::Call& call, py::handle self, const Mutation& m, py::handle workspace,
                  py::handle entity_id, py::handle privileged, py::object body = {}) {
    py::str path = rt::UrlPath()
                       .literal("workspaces/")
                       .segment(workspace)
                       .literal("/entities/")
                       .segment(entity_id)
                       .literal(m.tail)
                       .str();
    py::object response = send(call, self, {m.verb, m.session, path, privileged_query(self, privileged), body});
    if (!accepted(response, m)) {
        if (status_in(response, {403, 404})) {
            py::str id = m.names_id ? rt::format(entity_id) : py::str("");
            rt::raise(call.global(m.refused),
                      rt::concat({py::str(m.refusal), id, py::str(", or you do not have permission")}));
        }
        rt::raise_class(call.global(k_InternalError));
    }
    if (!m.returns_entity) {
        return py::none();
    }
    py::object resolved = rt::call_with(rt::getattr(call.global(k_ResolvedEntity), k_from_json),
                                        {answer_json(response)}, {{kw::api, self}, {kw::workspace_id, workspace}});
    return rt::call_with(rt::getattr(call.global(k_Entity), k_from_resolved), {resolved},
                         {{kw::workspace_id, workspace}});
}

/// Raises `error` for the first key of `blacklist` under which `params` holds a
/// truthy value.
void refuse_blacklisted(const rt::Call& call, py::handle blacklist, py::handle params, const rt::Id& error) {
    py::object get = rt::getattr(params, k_get);
    for (py::handle key : py::iter(blacklist)) {
        if (rt::truthy(get(key))) {
            rt::raise(call.global(error),
                      rt::concat({py::str("Not allowed to use '"), rt::format(key), py::str("' as param on an entity.")}));
        }
    }
}

}  // namespace

std::vector<py::object> from_parametrization(const rt::Call& call, std::initializer_list<const char*> names) {
    py::tuple fromlist(names.size());
    size_t i = 0;
    for (const char* name : names) {
        fromlist[i++] = rt::intern(name);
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
    auto parametrization = from_parametrization(call, {"_serialize_params", "_PARAMS_BLACKLIST"});
    if (rt::truthy(params)) {
        refuse_blacklisted(call, parametrization[1], params, k_EntityCreateError);
    }

    py::dict body;
    body["name"] = name;
    body["entity_type"] = rt::getattr(self, k_request_entity_type_id)(workspace, entity_type_name);
    body["properties"] = parametrization[0](rt::truthy(params) ? py::reinterpret_borrow<py::object>(params) : py::dict());
    py::object filename = rt::getattr(kwargs, k_get)("filename");
    if (rt::truthy(filename)) {
        body["filename"] = filename;
    }
    return mutate(call, self, kCreate, workspace, parent_entity_id, privileged, body);
}

py::object delete_entity(rt::Call& call) {
    auto [self, entity_id, privileged, workspace_id] = call.args<4>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    return mutate(call, self, kDelete, workspace, entity_id, privileged);
}

py::object set_entity_params(rt::Call& call) {
    auto [self, entity_id, params, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);
    auto parametrization = from_parametrization(call, {"_serialize_params", "_PARAMS_BLACKLIST"});
    refuse_blacklisted(call, parametrization[1], params, k_EntityReviseError);

    py::dict body;
    body["properties"] = parametrization[0](params);
    return mutate(call, self, kSetParams, workspace, entity_id, privileged, body);
}

py::object rename_entity(rt::Call& call) {
    auto [self, entity_id, name, privileged, workspace_id] = call.args<5>();
    py::object workspace = workspace_fallback(call, workspace_id);
    privileged_rule(self, privileged);

    py::dict body;
    body["name"] = name;
    return mutate(call, self, kRename, workspace, entity_id, privileged, body);
}

}  // namespace zervan::cloudlink
