// The client's read requests. Every one is a GET through the session with retries
// with the same shape: guards, path, query, a table of refused statuses, and a
// result built from the answer (one record, or a page of them). Each read below is
// only its description; `read` is the one function that sends them all.
#include <functional>
#include <initializer_list>

#include "cloudlink/client.hpp"
#include "cloudlink/query.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
using namespace rt::literals;

namespace {




// Starts with a comma because it follows an id: "Could not find entity with id 7, or you do not
// have permission to access".
const char* const kNoAccess = ", or you do not have permission to access";

/// A piece of a path or a message: fixed text, or a value written as `format(value, "")`.
struct Piece {
    // Both constructors are implicit so that a braced list can mix literals and Python values. A
    // piece owns neither: the text and the object must outlive it.
    Piece(const char* text) : text(text) {}
    Piece(py::handle value) : value(value) {}
    const char* text = nullptr;
    // Meaningful only when `text` is null; the builders test `text` to tell the two kinds apart.
    py::handle value;
};
using Pieces = std::initializer_list<Piece>;

/// Statuses that a read maps to a typed error (a module global) with its message.
struct Failure {
    std::initializer_list<long> statuses;
    // Only the name is held here; the class is looked up in the module's globals when the error is
    // raised.
    const rt::Id& error;
    Pieces message;
};

/// What one read asks of `read`, in the order `read` uses it.
struct Read {
    const char* token_refusal = nullptr;  // set: only a personal access token may read, else this refusal
    // Set means a non-null handle, not a truthy flag: a Python False is still passed to the rule,
    // which then returns at once.
    py::handle privileged = {};           // set: the privileged rule on this flag
    py::handle type_filter = {};          // set: an empty entity type filter answers the empty page
    // This list and the ones in `failures` do not own their elements. The arrays are temporaries
    // of the expression that calls `read`, so a Read must not be copied and kept for later use.
    Pieces path = {};
    // A callable rather than a finished dict, so that nothing is built when a guard raises or an
    // empty filter ends the read. That matters most in request_workspaces, whose query sends
    // requests of its own.
    std::function<py::object()> query = {};  // none: no query
    std::initializer_list<Failure> failures = {};
    bool print_other_failures = false;  // shows the refused response on standard output
    // Required in practice: `read` calls it for each record of a 200 answer, and calling an empty
    // std::function throws std::bad_function_call.
    std::function<py::object(py::handle)> item = {};  // the result made of one record
    bool page = false;                                // the answer is a page of records
};

// Pieces are joined in order with no separator added, so the literals carry the slashes:
// "workspaces/", 5, "/entities/", 9, "/siblings/" gives workspaces/5/entities/9/siblings/.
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
    return rt::join(parts);
}

/// A status other than 200: the read's typed error for it, else InternalError.
[[noreturn]] void refuse(const rt::Call& call, py::handle response, const Read& read) {
    py::object status = rt::getattr(response, "status_code"_id);
    // The first entry that lists the status wins, so a status repeated in a later entry would have
    // no effect there.
    for (const Failure& failure : read.failures) {
        for (long code : failure.statuses) {
            if (rt::truthy(rt::compare(status, py::int_(code), Py_EQ))) {
                // The message is formatted only here, once a status has matched; a successful read
                // never formats its pieces.
                rt::raise(call.global(failure.error), build_message(failure.message));
            }
        }
    }
    // Reached only when no entry matched. For the root entities a 500 is printed and then raised
    // as InternalError, while a 403 raises its typed error and prints nothing.
    if (read.print_other_failures) {
        rt::call_with({call.global("print"_id), {response, rt::getattr(response, "text"_id)}});
    }
    rt::raise_class(call.global("InternalError"_id));
}

// The null test must come first, since reads without a filter leave the handle unset and there is
// no object to measure. None means no filter and the request goes out; an empty list means that no
// type is wanted, so nothing can match.
bool empty_filter(py::handle type_filter) {
    if (!type_filter || type_filter.is_none()) {
        return false;
    }
    return rt::length(type_filter) == 0;
}

// The order of the steps is part of the behaviour: both guards raise before anything is sent, the
// path is built before the query, and the query runs just before the request. Reordering them
// changes which error a caller sees when several apply.
py::object read(const rt::Call& call, py::handle self, const Read& read) {
    // The comparison is exact, so a client holding an app token is refused here too.
    if (read.token_refusal &&
        rt::truthy(rt::compare(rt::getattr(self, "_token_type"_id), py::str("zrvn_access_token"), Py_NE))) {
        rt::raise(call.global("PermissionDeniedError"_id), read.token_refusal);
    }
    if (read.privileged) {
        privileged_rule(self, read.privileged);
    }
    // Comes after the privileged rule, so a flag the client may not use still raises when the
    // filter is empty. The result has the same (count, items) shape as a real page, and no request
    // is sent.
    if (empty_filter(read.type_filter)) {
        return py::make_tuple(0, py::list());
    }
    py::object path = build_path(read.path);
    // Without a query callable this stays a null object, not an empty dict.
    py::object query = read.query ? read.query() : py::object();
    py::object response = send(call, self, {.verb = "get"_id,
                                            .session = Session::WithRetries,
                                            .path = path,
                                            .params = query});
    // Anything but 200 is refused, other 2xx statuses included. request_parent_entity depends on
    // this to turn a 204 into an error instead of parsing its body.
    if (status_differs(response, 200)) {
        refuse(call, response, read);
    }
    py::object answer = rt::call_with({rt::getattr(response, "json"_id), {}});
    if (!read.page) {
        return read.item(answer);
    }
    // Passed on as the server gave it, not computed from `items`. PageWalk takes this pair as its
    // total and its page: with count 250 and limit 100 it reads offsets 0, 100 and 200, then stops
    // because 300 is not below 250.
    py::object count = rt::get_item(answer, "count"_id);
    py::list items;
    for (py::handle record : rt::each(rt::get_item(answer, "results"_id))) {
        // The server's order is kept. An exception from one record abandons the whole page; no
        // partial result is returned.
        items.append(read.item(record));
    }
    return py::make_tuple(count, items);
}

// --- results ------------------------------------------------------------------------

/// `_ResolvedEntity.from_json(record, api=self, workspace_id=workspace_id)`.
auto resolved_entity(const rt::Call& call, py::handle self, py::handle workspace_id) {
    // Holds `call` by reference and the handles without owning them, so the callable is valid only
    // while the request method that made it is running. `read` uses it within that time.
    return [&call, self, workspace_id](py::handle record) {
        return rt::call_with({rt::getattr(call.global("_ResolvedEntity"_id), "from_json"_id), {record},
                             {{"api"_id, self}, {"workspace_id"_id, workspace_id}}});
    };
}

/// `<record class>._from_json(self, record)`.
auto record_of(const rt::Call& call, const rt::Id& cls, py::handle self) {
    // `cls` is captured by reference as well, so the Id passed in must outlive the callable. The
    // class is looked up again for each record.
    return [&call, &cls, self](py::handle record) {
        return rt::call_with({rt::getattr(call.global(cls), "_from_json"_id), {self, record}});
    };
}

/// `self._entity_query_params(**keywords)`.
py::object entity_query(py::handle self, std::initializer_list<rt::Keyword> keywords) {
    // Goes through the client's attribute rather than calling the C++ builder directly, so a
    // replacement set on the instance or its class is honoured. Keywords not given here are left
    // to that method's defaults.
    return rt::call_with({rt::getattr(self, "_entity_query_params"_id), {}, keywords});
}

/// The query of a single entity: the two flags.
auto flags_query(py::handle self, py::handle include_params, py::handle privileged) {
    // Captures by copy because the parameters are gone once this function returns; references to
    // them would dangle. The copied handles still own nothing and rely on the caller's arguments
    // staying alive.
    return [=] { return entity_query(self, {{"include_params"_id, include_params}, {"privileged"_id, privileged}}); };
}

/// The query of a page of entities under a type filter.
auto filtered_query(py::handle self, py::handle include_params, py::handle privileged, py::handle entity_type_names,
                    py::handle limit, py::handle offset) {
    // By copy for the same reason as in flags_query. A None limit or offset is passed along and
    // dropped later by the query builder, which also raises for an offset without a limit.
    return [=] {
        return entity_query(self, {{"include_params"_id, include_params},
                                   {"privileged"_id, privileged},
                                   {"entity_type_names"_id, entity_type_names},
                                   {"limit"_id, limit},
                                   {"offset"_id, offset}});
    };
}

/// The "limit" and "offset" pairs that start the queries of the plain page reads.
py::dict page_query(py::handle limit, py::handle offset) {
    py::dict query;
    // Stored unconditionally, unlike in entity_query_params: a None limit or offset stays in the
    // dict as None.
    rt::set_item(query, "limit"_id, limit);
    rt::set_item(query, "offset"_id, offset);
    return query;
}

/// Children and siblings: one page of the entities related to an entity.
py::object related_entities(rt::Call& call, const char* relation, const char* refusal) {
    auto [self, workspace_id, entity_id, entity_type_names, include_params, privileged, limit, offset] =
        call.args<8>();
    // `relation` follows the entity id directly, so it must begin and end with a slash. 403 and
    // 404 share one error and message, so the caller cannot tell a missing entity from a forbidden
    // one.
    return read(call, self,
                {.privileged = privileged,
                 .type_filter = entity_type_names,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, relation},
                 .query = filtered_query(self, include_params, privileged, entity_type_names, limit, offset),
                 .failures = {{{403, 404}, "EntityNotFoundError"_id, {refusal, entity_id, kNoAccess}}},
                 .item = resolved_entity(call, self, workspace_id),
                 .page = true});
}

}  // namespace

// --- entities -----------------------------------------------------------------------

py::object request_entity(rt::Call& call) {
    auto [self, workspace_id, entity_id, include_params, privileged] = call.args<5>();
    // No type filter and no page: the answer itself is the record, and the result is a single
    // entity instead of a (count, items) pair.
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, "/"},
                 .query = flags_query(self, include_params, privileged),
                 .failures = {{{403, 404}, "EntityNotFoundError"_id,
                               {"Could not find entity with id ", entity_id, kNoAccess}}},
                 .item = resolved_entity(call, self, workspace_id)});
}

py::object request_parent_entity(rt::Call& call) {
    auto [self, workspace_id, entity_id, include_params, privileged] = call.args<5>();
    // 204 means that the entity exists without a parent, and it lands in the failure table because
    // only 200 counts as success. The three statuses raise the same class and differ only in their
    // message.
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entities/", entity_id, "/parent/"},
                 .query = flags_query(self, include_params, privileged),
                 .failures = {{{204}, "EntityNotFoundError"_id, {"Entity ", entity_id, " has no parent"}},
                              {{403}, "EntityNotFoundError"_id,
                               {"Not permitted to access parent of entity with id ", entity_id}},
                              {{404}, "EntityNotFoundError"_id, {"Entity ", entity_id, " not found"}}},
                 .item = resolved_entity(call, self, workspace_id)});
}

py::object request_children_entities(rt::Call& call) {
    // Children live under the entity's own "/entities/", so entity 9 of workspace 5 is read at
    // workspaces/5/entities/9/entities/.
    return related_entities(call, "/entities/", "Could not find children of entity with id ");
}

py::object request_sibling_entities(rt::Call& call) {
    return related_entities(call, "/siblings/", "Could not find siblings of entity with id ");
}

py::object request_root_entities(rt::Call& call) {
    auto [self, workspace_id, entity_type_names, include_params, privileged, limit, offset] = call.args<7>();
    // Only 403 has a typed error. A 404 raises InternalError here, unlike in the reads of a single
    // entity, after the response has been printed.
    return read(call, self,
                {.privileged = privileged,
                 .type_filter = entity_type_names,
                 .path = {"workspaces/", workspace_id, "/entities/"},
                 .query = filtered_query(self, include_params, privileged, entity_type_names, limit, offset),
                 .failures = {{{403}, "EntityNotFoundError"_id,
                               {"Could not find root entities, or you do not have permission to access"}}},
                 .print_other_failures = true,
                 .item = resolved_entity(call, self, workspace_id),
                 .page = true});
}

py::object request_entities_by_type(rt::Call& call) {
    auto [self, workspace_id, entity_type_id, include_params, privileged, limit, offset] = call.args<7>();
    // The type is part of the path, so neither the filter nor its empty-page shortcut applies.
    // With no failure table, any status but 200 raises InternalError.
    return read(call, self,
                {.privileged = privileged,
                 .path = {"workspaces/", workspace_id, "/entity_types/", entity_type_id, "/entities/"},
                 .query = [&] {
                     // Capturing by reference is enough in this lambda: it runs inside `read`,
                     // while this method's variables are still alive.
                     return entity_query(self, {{"include_params"_id, include_params},
                                                {"privileged"_id, privileged},
                                                {"limit"_id, limit},
                                                {"offset"_id, offset}});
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
                     // Built by hand because revisions take "param_types" without the "properties"
                     // key that entity_query_params would add. Limit and offset are also stored
                     // when they are None, and an offset without a limit is not refused.
                     rt::set_item(query, "param_types"_id, query_word(include_params));
                     rt::set_item(query, "limit"_id, limit);
                     rt::set_item(query, "offset"_id, offset);
                     // Merged last, so the pair from the client's builder replaces any equal key
                     // set above.
                     rt::call_with({rt::getattr(query, "update"_id), {privileged_query(self, privileged)}});
                     return query;
                 },
                 .failures = {{{403, 404}, "EntityNotFoundError"_id,
                               {"Could not obtain revisions of entity with id ", entity_id, kNoAccess}}},
                 .item = [&](py::handle record) {
                     // The workspace and entity ids come from the request's arguments, not from
                     // the record. The client goes in as keyword `api`, unlike in record_of, which
                     // passes it first by position.
                     return rt::call_with({rt::getattr(call.global("EntityRevision"_id), "_from_json"_id),
                                           {record},
                                           {{"api"_id, self},
                                            {"workspace_id"_id, workspace_id},
                                            {"entity_id"_id, entity_id}}});
                 },
                 .page = true});
}

// --- entity types -------------------------------------------------------------------

py::object request_entity_type(rt::Call& call) {
    auto [self, workspace_id, entity_type_id] = call.args<3>();
    // Has no privileged flag and no query, so the path is all that identifies the request.
    return read(call, self,
                {.path = {"workspaces/", workspace_id, "/entity_types/", entity_type_id, "/"},
                 .failures = {{{403, 404}, "ResourceNotFoundError"_id,
                               {"Could not find entity type with id ", entity_type_id, kNoAccess}}},
                 .item = record_of(call, "EntityType"_id, self)});
}

py::object request_entity_types(rt::Call& call) {
    auto [self, workspace_id, limit, offset] = call.args<4>();
    // Serves as the page function of the entity type lookup, which passes `workspace_id`, `limit`
    // and `offset` by keyword and unpacks exactly two values. Changing those names or the pair
    // breaks the lookup.
    return read(call, self,
                {.path = {"workspaces/", workspace_id, "/entity_types/"},
                 .query = [&] { return page_query(limit, offset); },
                 .item = record_of(call, "EntityType"_id, self),
                 .page = true});
}

// --- apps and workspaces ------------------------------------------------------------

py::object request_apps(rt::Call& call) {
    auto [self, limit, offset, search] = call.args<4>();
    // Also a page function, for the app lookup, which sends the wanted name as `search` and then
    // compares names itself; the search only has to keep the right app among the results.
    return read(call, self,
                {.path = {"apps/"},
                 .query = [&] {
                     py::dict query = page_query(limit, offset);
                     // Tested against None, so an empty search string is still sent.
                     if (!search.is_none()) {
                         rt::set_item(query, "search"_id, search);
                     }
                     return query;
                 },
                 .item = record_of(call, "App"_id, self),
                 .page = true});
}

py::object request_workspace(rt::Call& call) {
    auto [self, workspace_id] = call.args<2>();
    // The token is checked before the path is built, so a client without a personal access token
    // gets PermissionDeniedError without any request.
    return read(call, self,
                {.token_refusal = "Cannot retrieve workspace(s) without a token. Please initialize the API class "
                                  "with a `token` argument.",
                 .path = {"workspaces/", workspace_id, "/"},
                 .failures = {{{403, 404}, "ResourceNotFoundError"_id,
                               {"Could not find workspace with id ", workspace_id, kNoAccess}}},
                 .item = record_of(call, "Workspace"_id, self)});
}

py::object request_workspaces(rt::Call& call) {
    auto [self, limit, offset, include_archived, app_name] = call.args<5>();
    // The token guard also protects the app lookup inside the query: a refused client sends no app
    // requests either.
    return read(call, self,
                {.token_refusal = "Cannot retrieve workspace(s) without a token. Please initialize the API class "
                                  "with a token argument.",
                 .path = {"workspaces/"},
                 .query = [&] {
                     py::dict query = page_query(limit, offset);
                     rt::set_item(query, "include_archived"_id, include_archived);
                     // Truthiness, so None and an empty string both mean no app filter and cost no
                     // lookup.
                     if (rt::truthy(app_name)) {
                         // Sends the app pages the lookup needs before the workspaces request.
                         py::object app_id = rt::call_with({rt::getattr(self, "_request_app_id"_id), {app_name}});
                         // The query carries the app's id, not its name. If no app has that name,
                         // the lookup's ValueError leaves `read` before the workspaces request is
                         // sent.
                         rt::set_item(query, "app"_id, app_id);
                     }
                     return query;
                 },
                 .failures = {{{403}, "PermissionDeniedError"_id,
                               {"You do not have permission to access this resource (with the specified "
                                "parameters)."}}},
                 .item = record_of(call, "Workspace"_id, self),
                 .page = true});
}

}  // namespace zervan::cloudlink
