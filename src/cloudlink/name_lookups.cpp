// Ids found by name: the first app or entity type, walked page by page, whose name
// equals the one asked for exactly. The server's search only narrows the pages.
#include "cloudlink/client.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

/// The `id` of the first item of `walk` whose `name` equals `wanted`; ValueError
/// "<kind> '<wanted>' does not exist" from None when the walk ends without one.
py::object find_id(py::handle walk, py::handle wanted, const char* kind) {
    for (py::handle item : rt::each(walk)) {
        if (rt::truthy(rt::compare(rt::getattr(item, "name"_id), wanted, Py_EQ))) {
            return rt::getattr(item, "id"_id);
        }
    }
    rt::raise_from(PyExc_ValueError,
                   rt::concat({py::str(kind), py::str(" '"), rt::str_of(wanted), py::str("' does not exist")}),
                   py::none());
}

}  // namespace

py::object request_app_id(rt::Call& call) {
    auto [self, app_name] = call.args<2>();
    py::object walk = rt::call_with({call.global("_iter_paginated_response"_id),
                                    {rt::getattr(self, "_request_apps"_id)}, {{"search"_id, app_name}}});
    return find_id(walk, app_name, "App");
}

py::object request_entity_type_id(rt::Call& call) {
    auto [self, workspace_id, entity_type_name] = call.args<3>();
    py::object walk = rt::call_with({call.global("_iter_paginated_response"_id),
                                    {rt::getattr(self, "_request_entity_types"_id)},
                                    {{"workspace_id"_id, workspace_id}}});
    return find_id(walk, entity_type_name, "Entity type");
}

}  // namespace zervan::cloudlink
