// Query rules: the workspace and entity fallbacks, the privileged rule, and the two
// builders of query mappings that the entity reads share.
#include "cloudlink/query.hpp"

#include "cloudlink/client.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

// Tests truthiness, not None, so an empty string or 0 falls back just as None does. _Context is
// looked up only on that path, at call time; an explicit id never touches it.
py::object context_fallback(const rt::Call& call, py::handle value, const rt::Id& attribute) {
    if (rt::truthy(value)) {
        return py::reinterpret_borrow<py::object>(value);
    }
    return rt::getattr(call.global("_Context"_id), attribute);
}
}  // namespace

py::object workspace_or_context(const rt::Call& call, py::handle workspace_id) {
    return context_fallback(call, workspace_id, "workspace_id"_id);
}

py::object entity_or_context(const rt::Call& call, py::handle entity_id) {
    return context_fallback(call, entity_id, "entity_id"_id);
}

void require_workspace(py::handle workspace_id) {
    if (!rt::truthy(workspace_id)) {
        rt::raise(PyExc_ValueError, "`workspace_id` is required if API is initiated outside of a ZERVAN app.");
    }
}

void require_entity(py::handle entity_id) {
    if (!rt::truthy(entity_id)) {
        rt::raise(PyExc_ValueError, "`entity_id` is required if API is initiated outside of a ZERVAN app.");
    }
}

py::object workspace_fallback(const rt::Call& call, py::handle workspace_id) {
    // The fallback has to come before the test: testing the argument itself would refuse a call
    // whose id is supplied by the context.
    py::object resolved = workspace_or_context(call, workspace_id);
    require_workspace(resolved);
    return resolved;
}

void privileged_rule(py::handle client, py::handle privileged) {
    if (!rt::truthy(privileged)) {
        return;
    }
    // The token type is read only for a truthy flag, so a client with another kind of token passes
    // with `privileged=False`.
    if (rt::truthy(rt::compare(rt::getattr(client, "_token_type"_id), py::str("app_token"), Py_NE))) {
        rt::raise(PyExc_ValueError, "Can only use `privileged=True` within the context of the app.");
    }
}

py::object privileged_query(py::handle client, py::handle privileged) {
    return rt::call_with({rt::getattr(client, "_privileged_query_params"_id), {privileged}});
}

py::object query_word(py::handle value) {
    // True becomes "True" and then "true"; None would become "none" rather than being left out.
    return rt::call_with({rt::getattr(rt::str_of(value), "lower"_id), {}});
}

// --- the builders, members of _API -----------------------------------------------

py::object entity_query_params(rt::Call& call) {
    auto [self, include_params, privileged, entity_type_names, limit, offset] = call.args<6>();
    // Both tests are against None, so offset 0 without a limit is refused just like offset 20.
    if (!offset.is_none() && limit.is_none()) {
        rt::raise(PyExc_TypeError, "Not possible to use offset is not None together with limit is None");
    }
    py::dict query;
    // One flag fills two keys: include_params=True gives properties "true" and param_types "true".
    py::object word = query_word(include_params);
    rt::set_item(query, "properties"_id, word);
    rt::set_item(query, "param_types"_id, word);
    // Only None leaves the key out. An empty filter would be stored, but `read` answers that case
    // before it builds a query.
    if (!entity_type_names.is_none()) {
        rt::set_item(query, "entity_type"_id, entity_type_names);
    }
    if (!limit.is_none()) {
        rt::set_item(query, "limit"_id, limit);
    }
    if (!offset.is_none()) {
        rt::set_item(query, "offset"_id, offset);
    }
    // The privileged pair comes last, from the instance's own builder.
    rt::call_with({rt::getattr(query, "update"_id), {privileged_query(self, privileged)}});
    return query;
}

// Takes the flag alone, without the client, so the attribute that privileged_query calls must not
// bind the instance as an extra argument.
py::object privileged_query_params(rt::Call& call) {
    auto [privileged] = call.args<1>();
    py::dict query;
    rt::set_item(query, "privileged"_id, query_word(privileged));
    return query;
}

}  // namespace zervan::cloudlink
