/*
 * Small steps that the resource classes share: filling a new object, comparing two of them, and
 * reaching the client's methods. `store` leaves the client in `_api`, which `client_method` later
 * reads, so an object must be filled first.
 */
#include "cloudlink/resources.hpp"


namespace zervan::cloudlink {

using namespace rt::literals;

void store(rt::Call& call, std::initializer_list<const rt::Id*> fields) {
    py::handle self = call[0];
    rt::set_attr(self, "_api"_id, call[1]);
    // Slots 0 and 1 hold `self` and the client, so the fields start at 2. Two fields need four
    // bound arguments.
    size_t slot = 2;
    for (const rt::Id* field : fields) {
        rt::set_attr(self, *field, call[slot++]);
    }
}

py::object fields_equal(py::handle self, py::handle other, py::handle cls,
                        std::initializer_list<const rt::Id*> fields) {
    if (!rt::isinstance(other, cls)) {
        // NotImplemented lets the interpreter try the other operand's comparison before it settles
        // on unequal.
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    }
    // Stays null if `fields` is empty, so callers must name at least one.
    py::object result;
    for (const rt::Id* field : fields) {
        py::object mine = rt::getattr(self, *field);
        result = rt::compare(mine, rt::getattr(other, *field), Py_EQ);
        // Stops at the first difference; later fields are not read.
        if (!rt::truthy(result)) {
            break;
        }
    }
    return result;
}

py::object class_name(py::handle obj) {
    return rt::getattr(rt::getattr(obj, "__class__"_id), "__name__"_id);
}

bool equals(py::handle value, const char* text) {
    return rt::truthy(rt::compare(value, py::str(text), Py_EQ));
}

py::object client_method(py::handle self, const rt::Id& name) {
    return rt::getattr(rt::getattr(self, "_api"_id), name);
}

}  // namespace zervan::cloudlink
