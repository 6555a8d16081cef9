// What the resource classes share: the warning that opens the documentation of
// every class app code receives but must not build, lines of the composed
// docstrings, the constructor step that stores its arguments, the field-by-field
// __eq__, and the class name a representation opens with.
#pragma once

#include <initializer_list>

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

inline constexpr const char* kDoNotInstantiate =
    ".. warning:: Do not instantiate this class directly, it is created by the API.";

/// Lines that the composed docstrings of several members share: the first is
/// followed by " child entities.", " sibling entities." or " root entities.".
inline constexpr const char* kIncludeParamsLine = ":param include_params: True to include the parameters of the";
inline constexpr const char* kEntityTypeNamesLine =
    ":param entity_type_names: Only filters the entities of the defined type(s) (default = None, returns all).\n";

/// `self._api = api` and then each field from the bound arguments that follow it,
/// in the order of the signature.
void store(rt::Call& call, std::initializer_list<const rt::Id*> fields);

/// `isinstance(other, cls) and self.f == other.f and ...` as __eq__ writes it:
/// NotImplemented for another class, else the first false comparison or the last.
py::object fields_equal(py::handle self, py::handle other, py::handle cls,
                        std::initializer_list<const rt::Id*> fields);

/// `obj.__class__.__name__`, so a subclass shows its own name.
py::object class_name(py::handle obj);

}  // namespace zervan::cloudlink
