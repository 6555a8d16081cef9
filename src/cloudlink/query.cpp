#include "cloudlink/query.hpp"

#include "cloudlink/names.hpp"

namespace zervan::cloudlink {

namespace {
constinit rt::Id k_workspace_id{"workspace_id"};
constinit rt::Id k_token_type{"_token_type"};
constinit rt::Id k_privileged_query_params{"_privileged_query_params"};
}  // namespace

py::object workspace_fallback(const rt::Call& call, py::handle workspace_id) {
    py::object workspace = rt::truthy(workspace_id) ? py::reinterpret_borrow<py::object>(workspace_id)
                                                    : rt::getattr(call.global(k_Context), k_workspace_id);
    if (!rt::truthy(workspace)) {
        rt::raise(PyExc_ValueError, "`workspace_id` is required if API is initiated outside of a ZERVAN app.");
    }
    return workspace;
}

void check_privileged(const rt::Call&, py::handle self, py::handle privileged) {
    if (!rt::truthy(privileged)) {
        return;
    }
    if (!rt::truthy(rt::compare(rt::getattr(self, k_token_type), py::str("app_token"), Py_EQ))) {
        rt::raise(PyExc_ValueError, "Can only use `privileged=True` within the context of the app.");
    }
}

py::object privileged_query(py::handle self, py::handle privileged) {
    return rt::getattr(self, k_privileged_query_params)(privileged);
}

}  // namespace zervan::cloudlink
