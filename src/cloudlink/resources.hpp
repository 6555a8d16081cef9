// What the resource classes share: the warning that opens the documentation of
// every class app code receives but must not build, the composed docstrings and
// their shared lines, and the small steps their bodies share.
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

/// `value == text`, as the interpreter compares.
bool equals(py::handle value, const char* text);

/// `self._api.<name>`: the client's method, read now.
py::object client_method(py::handle self, const rt::Id& name);

/// A docstring composed while the class is made: `head`, the description of the
/// privileged parameter as the module holds it then, and a line break.
constexpr rt::Doc privileged_doc(const char* head) {
    return {head, "_PRIVILEGED_PARAM_DESCRIPTION", "\n"};
}

}  // namespace zervan::cloudlink
