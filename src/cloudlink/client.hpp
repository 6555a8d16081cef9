// Bodies of the client's members, defined in the file of their concern and listed in
// the member table of _API (client.cpp).
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

// current_user.cpp
py::object get_current_user(rt::Call& call);
py::object request_current_user(rt::Call& call);

}  // namespace zervan::cloudlink
