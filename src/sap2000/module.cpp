// zervan.external.sap2000.enums: the module entry and its top level. Every class is
// an IntEnum made from one row of the table, the way a class statement makes it.
#include <string>

#include "runtime/runtime.hpp"
#include "sap2000/table.hpp"

namespace zervan::sap2000 {

namespace {

namespace py = pybind11;
namespace rt = zervan::rt;

constinit rt::Id k_prepare{"__prepare__"};
constinit rt::Id k_module{"__module__"};
constinit rt::Id k_qualname{"__qualname__"};
constinit rt::Id k_doc{"__doc__"};

py::str class_doc(const char* name) {
    return py::str(std::string(" ::version(14.32.0)\n\n    SAP2000 OAPI ``") + name +
                   "`` values, mirroring the CSiAPIv1 names so code reads\n    like the OAPI docs. ");
}

/// `class <name>(IntEnum): <member> = <value> ...`. The members go in through the
/// namespace's own item assignment: the enum namespace records each name and its
/// place as it is assigned, and settles members and aliases from that record.
py::object enum_class(rt::TopLevel& m, py::handle int_enum, const Enumeration& row) {
    py::str name = rt::intern(row.name);
    py::tuple bases = py::make_tuple(int_enum);
    py::type metaclass = py::type::of(int_enum);
    py::object ns = rt::getattr(metaclass, k_prepare)(name, bases);
    rt::set_item(ns, k_module, m.get("__name__"));
    rt::set_item(ns, k_qualname, name);
    rt::set_item(ns, k_doc, class_doc(row.name));
    for (const EnumMember& member : row.members) {
        rt::set_item(ns, rt::intern(member.name), py::int_(member.value));
    }
    return metaclass(name, bases, ns);
}

void top_level(rt::TopLevel& m) {
    m.import_from("enum", 0, {"IntEnum"});

    py::list all;
    for (const Enumeration& row : enumerations) {
        all.append(rt::intern(row.name));
    }
    m.set("__all__", all);

    py::object int_enum = m.get("IntEnum");
    for (const Enumeration& row : enumerations) {
        m.set(row.name, enum_class(m, int_enum, row));
    }
}

const rt::ModuleDef enums_module{"enums", "zervan.external.sap2000.enums", top_level,
                                 "OAPI enum values, generated from SAP2000 27.1.0 (Ultimate)."};

}  // namespace

}  // namespace zervan::sap2000

PyMODINIT_FUNC PyInit_enums() {
    return zervan::rt::init_module(zervan::sap2000::enums_module);
}
