// The guards most request methods run first, before anything is built or sent.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

/// The workspace a request works in: `workspace_id` when truthy, else the runtime
/// context's; ValueError when neither is set.
py::object workspace_fallback(const rt::Call& call, py::handle workspace_id);

/// Refuses a truthy `privileged` for a client whose token is not an app token.
void check_privileged(const rt::Call& call, py::handle self, py::handle privileged);

/// The privileged query, `self._privileged_query_params(privileged)`.
py::object privileged_query(py::handle self, py::handle privileged);

}  // namespace zervan::cloudlink
