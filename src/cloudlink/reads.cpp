// The client's read requests. Every one is a GET through the session with retries
// with the same shape: guards, path, query, a table of refused statuses, and a
// result built from the answer (one record, or a page of them). Each read below is
// only its description; `read` is the one road they all travel.
#include <functional>
#include <initializer_list>

#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/query.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace {

constinit rt::Id k_EntityRevision{"EntityRevision"};
constinit rt::Id k_EntityNotFoundError{"EntityNotFoundError"};
constinit rt::Id k_print{"print"};

constinit rt::Id k_entity_query_params{"_entity_query_params"};
constinit rt::Id k_request_app_id{"_request_app_id"};
constinit rt::Id k_json_method{"json"};


const char* const kNoAccess = ", or you do not have permission to access";

/// A piece of a path or a message: fixed text, or a value written as `format(value, "")`.
struct Piece {
    Piece(const char* text) : text(text) {}
    Piece(py::handle value) : value(value) {}
    const char* text = nullptr;
    py::handle value;
};
using Pieces = std::initializer_list<Piece>;

/// Statuses that a read maps to a typed error (a module global) with its message.
struct Failure {
    std::initializer_list<long> statuses;
    const rt::Id& error;
    Pieces message;
};

/// What one read asks of the road, in the order the road uses it.
struct Read {
    const char* token_refusal = nullptr;  // set: only a personal access token may read, else this refusal
    py::handle privileged = {};           // set: the privileged rule on this flag
    py::handle type_filter = {};          // set: an empty entity type filter answers the empty page
    Pieces path = {};
    std::function<py::object()> query = {};  // none: no query
    std::initializer_list<Failure> failures = {};
    bool print_other_failures = false;  // shows the refused response on standard output
    std::function<py::object(py::handle)> item = {};  // the result made of one record
    bool page = false;                                // the answer is a page of records
};

py::object build_path(Pieces pieces) {
    rt::UrlPath path;
    for (const Piece& piece : pieces) {
        piece.text ? path.literal(piece.text) : path.segment(piece.value);
    }
    return path.str();
}

py::str build_message(Pieces pieces) {
    py::list parts;
    for (const Piece& piece : pieces) {
        parts.append(piece.text ? py::str(piece.text) : rt::format(piece.value));
    }
    return py::str("").attr("join")(parts);
}

/// A status other than 200: the read's typed error for it, else InternalError.
[[noreturn]] void refuse(const rt::Call& call, py::handle response, const Read& read) {
    py::object status = rt::getattr(response, k_status_code);
    for (const Failure& failure : read.failures) {
        for (long code : failure.statuses) {
            if (rt::truthy(rt::compare(status, py::int_(code), Py_EQ))) {
                rt::raise(call.global(failure.error), build_message(failure.message));
            }
        }
    }
    if (read.print_other_failures) {
        call.global(k_print)(response, rt::getattr(response, k_text));
    }
    rt::raise_class(call.global(k_InternalError));
}

bool empty_filter(py::handle type_filter) {
    if (!type_filter || type_filter.is_none()) {
        return false;
    }
    Py_ssize_t size = PyObject_Length(type_filter.ptr());
    if (size < 0) {
        rt::throw_current();
    }
    return size == 0;
}

py::object read(const rt::Call& call, py::handle self, const Read& read) {
    if (read.token_refusal &&
        rt::truthy(rt::compare(rt::getattr(self, k_token_type), py::str("zrvn_access_token"), Py_NE))) {
        rt::raise(call.global(k_PermissionDeniedError), read.token_refusal);
    }
    if (read.privileged) {
        privileged_rule(self, read.privileged);
    }
    if (empty_filter(read.type_filter)) {
        return py::make_tuple(0, py::list());
    }
    py::object path = build_path(read.path);
    py::object query = read.query ? read.query() : py::object();
    py::object response = send(call, self, {k_get, Session::WithRetries, path, query});
    if (status_differs(response, 200)) {
        refuse(call, response, read);
    }
    py::object answer = rt::getattr(response, k_json_method)();
    if (!read.page) {
        return read.item(answer);
    }
    py::object count = answer["count"];
    py::list items;
    for (py::handle record : py::iter(answer["results"])) {
        items.append(read.item(record));
    }
    return py::make_tuple(count, items);
}

// --- results ------------------------------------------------------------------------

/// `_ResolvedEntity.from_json(record, api=self, workspace_id=workspace_id)`.
auto resolved_entity(const rt::Call& call, py::handle self, py::handle workspace_id) {
    return [&call, self, workspace_id](py::handle record) {
        return rt::call_with(rt::getattr(call.global(k_ResolvedEntity), k_from_json), {record},
                             {{kw::api, self}, {kw::workspace_id, workspace_id}});
    };
}

/// `<record class>._from_json(self, record)`.
auto record_of(const rt::Call& call, const rt::Id& cls, py::handle self) {
    return [&call, &cls, self](py::handle record) {
        return rt::getattr(call.global(cls), k_from_json_private)(self, record);
    };
}

/// `self._entity_query_params(**keywords)`.
py::object entity_query(py::handle self, std::initializer_list<rt::Keyword> keywords) {
    return rt::call_with(rt::getattr(self, k_entity_query_params), {}, keywords);
}

/// The query of a single entity: the two flags.
auto flags_query(py::handle self, py::handle include_params, py::handle privileged) {
    return [=] { return entity_query(self, {{kw::include_params, include_params}, {kw::privileged, privileged}}); };
}

/// The query of a page of entities under a type filter.
auto filtered_query(py::handle self, py::handle include_params, py::handle privileged, py::handle entity_type_names,
                    py::handle limit, py::handle offset) {
    return [=] {
        return entity_query(self, {{kw::include_params, include_params},
                                   {kw::privileged, privileged},
                                   {kw::entity_type_names, entity_type_names},
                                   {kw::limit, limit},
                                   {kw::offset, offset}});
    };
}

/// The "limit" and "offset" pairs that start the queries of the plain page reads.
py::dict page_query(py::handle limit, py::handle offset) {
    py::dict query;
    query["limit"] = limit;
    query["offset"] = offset;
    return query;
}

/// Children and siblings: one page of the entities related to an entity.
py::object related_entities(rt::Call& call, const char* relation, const char* refusal) {
    auto [self, workspace_id, entity_id, entity_type_names, include_params, privileged, limit, offset] =
        call.args<8>();
    return read(call, self,
                {.privileged = privileged,
                 .type_filter = entity_type_names,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, relation},
                 .query = filtered_query(self, include_params, privileged, entity_type_names, limit, offset),
                 .failures = {{{403, 404}, k_EntityNotFoundError, {refusal, entity_id, kNoAccess}}},
                 .item = resolved_entity(call, self, workspace_id),
                 .page = true});
}

}  // namespace

// --- entities -----------------------------------------------------------------------

py::object request_entity(rt::Call& call) {
    auto [self, workspace_id, entity_id, include_params, privileged] = call.args<5>();
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, "/"},
                 .query = flags_query(self, include_params, privileged),
                 .failures = {{{403, 404}, k_EntityNotFoundError,
                               {"Could not find entity with id ", entity_id, kNoAccess}}},
                 .item = resolved_entity(call, self, workspace_id)});
}

py::object request_parent_entity(rt::Call& call) {
    auto [self, workspace_id, entity_id, include_params, privileged] = call.args<5>();
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, "/parent/"},
                 .query = flags_query(self, include_params, privileged),
                 .failures = {{{204}, k_EntityNotFoundError, {"Entity ", entity_id, " has no parent"}},
                              {{403}, k_EntityNotFoundError,
                               {"Not permitted to access parent of entity with id ", entity_id}},
                              {{404}, k_EntityNotFoundError, {"Entity ", entity_id, " not found"}}},
                 .item = resolved_entity(call, self, workspace_id)});
}

py::object request_children_entities(rt::Call& call) {
    return related_entities(call, "/entities/", "Could not find children of entity with id ");
}

py::object request_sibling_entities(rt::Call& call) {
    return related_entities(call, "/siblings/", "Could not find siblings of entity with id ");
}

py::object request_root_entities(rt::Call& call) {
    auto [self, workspace_id, entity_type_names, include_params, privileged, limit, offset] = call.args<7>();
    return read(call, self,
                {.privileged = privileged,
                 .type_filter = entity_type_names,
                 .path = {"workspaces/", workspace_id, "/entities/"},
                 .query = filtered_query(self, include_params, privileged, entity_type_names, limit, offset),
                 .failures = {{{403}, k_EntityNotFoundError,
                               {"Could not find root entities, or you do not have permission to access"}}},
                 .print_other_failures = true,
                 .item = resolved_entity(call, self, workspace_id),
                 .page = true});
}

py::object request_entities_by_type(rt::Call& call) {
    auto [self, workspace_id, entity_type_id, include_params, privileged, limit, offset] = call.args<7>();
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entity_types/", entity_type_id, "/entities/"},
                 .query = [&] {
                     return entity_query(self, {{kw::include_params, include_params},
                                                {kw::privileged, privileged},
                                                {kw::limit, limit},
                                                {kw::offset, offset}});
                 },
                 .item = resolved_entity(call, self, workspace_id),
                 .page = true});
}

py::object request_entity_revisions(rt::Call& call) {
    auto [self, workspace_id, entity_id, include_params, privileged, limit, offset] = call.args<7>();
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, "/revisions/"},
                 .query = [&] {
                     py::dict query;
                     query["param_types"] = query_word(include_params);
                     query["limit"] = limit;
                     query["offset"] = offset;
                     rt::getattr(query, k_update)(privileged_query(self, privileged));
                     return query;
                 },
                 .failures = {{{403, 404}, k_EntityNotFoundError,
                               {"Could not obtain revisions of entity with id ", entity_id, kNoAccess}}},
                 .item = [&](py::handle record) {
                     return rt::call_with(rt::getattr(call.global(k_EntityRevision), k_from_json_private), {record},
                                          {{kw::api, self}, {kw::workspace_id, workspace_id}, {kw::entity_id, entity_id}});
                 },
                 .page = true});
}

// --- entity types -------------------------------------------------------------------

py::object request_entity_type(rt::Call& call) {
    auto [self, workspace_id, entity_type_id] = call.args<3>();
    return read(call, self,
                {.path = {"workspaces/", workspace_id, "/entity_types/", entity_type_id, "/"},
                 .failures = {{{403, 404}, k_ResourceNotFoundError,
                               {"Could not find entity type with id ", entity_type_id, kNoAccess}}},
                 .item = record_of(call, k_EntityType, self)});
}

py::object request_entity_types(rt::Call& call) {
    auto [self, workspace_id, limit, offset] = call.args<4>();
    return read(call, self,
                {.path = {"workspaces/", workspace_id, "/entity_types/"},
                 .query = [&] { return page_query(limit, offset); },
                 .item = record_of(call, k_EntityType, self),
                 .page = true});
}

// --- apps and workspaces ------------------------------------------------------------

py::object request_apps(rt::Call& call) {
    auto [self, limit, offset, search] = call.args<4>();
    return read(call, self,
                {.path = {"apps/"},
                 .query = [&] {
                     py::dict query = page_query(limit, offset);
                     if (!search.is_none()) {
                         query["search"] = search;
                     }
                     return query;
                 },
                 .item = record_of(call, k_App, self),
                 .page = true});
}

py::object request_workspace(rt::Call& call) {
    auto [self, workspace_id] = call.args<2>();
    return read(call, self,
                {.token_refusal = "Cannot retrieve workspace(s) without a token. Please initialize the API class "
                                  "with a `token` argument.",
                 .path = {"workspaces/", workspace_id, "/"},
                 .failures = {{{403, 404}, k_ResourceNotFoundError,
                               {"Could not find workspace with id ", workspace_id, kNoAccess}}},
                 .item = record_of(call, k_Workspace, self)});
}

py::object request_workspaces(rt::Call& call) {
    auto [self, limit, offset, include_archived, app_name] = call.args<5>();
    return read(call, self,
                {.token_refusal = "Cannot retrieve workspace(s) without a token. Please initialize the API class "
                                  "with a token argument.",
                 .path = {"workspaces/"},
                 .query = [&] {
                     py::dict query = page_query(limit, offset);
                     query["include_archived"] = include_archived;
                     if (rt::truthy(app_name)) {
                         // Sends the app pages the lookup needs before the workspaces request.
                         query["app"] = rt::getattr(self, k_request_app_id)(app_name);
                     }
                     return query;
                 },
                 .failures = {{{403}, k_PermissionDeniedError,
                               {"You do not have permission to access this resource (with the specified "
                                "parameters)."}}},
                 .item = record_of(call, k_Workspace, self),
                 .page = true});
}

}  // namespace zervan::cloudlink
