// The argument rules most request methods run first, and the query of the
// privileged flag. They raise before anything is built or sent.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

/// `workspace_id or _Context.workspace_id`; ValueError when that is still falsy.
py::object workspace_fallback(const rt::Call& call, py::handle workspace_id);

/// The two halves of the fallback, for a method that resolves both of its ids
/// before it tests either: the value, or the runtime context's when it is falsy...
py::object workspace_or_context(const rt::Call& call, py::handle workspace_id);
py::object entity_or_context(const rt::Call& call, py::handle entity_id);

/// ... and the tests, each a ValueError when its id is falsy.
void require_workspace(py::handle workspace_id);
void require_entity(py::handle entity_id);

/// A truthy `privileged` needs a client with an app token; ValueError otherwise.
/// A falsy one is not looked at further.
void privileged_rule(py::handle client, py::handle privileged);

/// `client._privileged_query_params(privileged)`, through the instance.
py::object privileged_query(py::handle client, py::handle privileged);

/// `str(value).lower()`: how booleans are written in the platform's queries.
py::object query_word(py::handle value);

}  // namespace zervan::cloudlink
