// Calling a class made by a class statement of ours: `cls(...)` as type.__call__
// does it, without the argument tuple and keyword dict that the interpreter builds
// for a class it calls.
#pragma once

#include <pybind11/pybind11.h>

namespace zervan::rt {

namespace py = pybind11;

/// Gives `cls` the direct call when it is a plain class (metaclass `type`) with an
/// `__init__` of its own; any other class keeps the interpreter's call.
void use_direct_call(py::handle cls);

}  // namespace zervan::rt
