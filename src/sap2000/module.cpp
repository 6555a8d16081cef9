// zervan.external.sap2000.enums: the module entry and its top level. Every class is
// an IntEnum made from one row of the table, the way a class statement makes it.
#include <string>

#include "runtime/runtime.hpp"
#include "sap2000/table.hpp"

namespace zervan::sap2000 {

namespace {

namespace py = pybind11;
namespace rt = zervan::rt;
using namespace rt::literals;

py::str class_doc(const char* name) {
    return py::str(std::string(" ::version(14.32.0)\n\n    SAP2000 OAPI ``") + name +
                   "`` values, mirroring the CSiAPIv1 names so code reads\n    like the OAPI docs. ");
}

/// What a class statement of the module needs from it: `IntEnum`, the module's
/// `__name__`, and `dict.__setitem__`.
struct ClassContext {
    py::object int_enum;
    py::object module_name;
    py::object dict_store;
};

/// `class <name>(IntEnum): <member> = <value> ...`.
///
/// A class statement stores `__module__`, `__qualname__` and the docstring through the
/// enum namespace's __setitem__, which stores a name of the `__x__` form as a plain dict
/// does (only `__order__` is renamed), so `dict.__setitem__` makes the same namespace
/// without three Python calls per class. The members go in through the namespace's own
/// item assignment: the enum namespace records each name and its place as it is
/// assigned, and settles members and aliases from that record.
py::object enum_class(const ClassContext& context, const Enumeration& row) {
    py::str name = rt::intern(row.name);
    py::tuple bases = py::make_tuple(context.int_enum);
    py::type metaclass = py::type::of(context.int_enum);
    py::object ns = rt::call_with({rt::getattr(metaclass, "__prepare__"_id), {name, bases}});
    rt::call_with({context.dict_store, {ns, "__module__"_id, context.module_name}});
    rt::call_with({context.dict_store, {ns, "__qualname__"_id, name}});
    rt::call_with({context.dict_store, {ns, "__doc__"_id, class_doc(row.name)}});
    for (const EnumMember& member : row.members) {
        rt::set_item(ns, rt::intern(member.name), py::int_(member.value));
    }
    return rt::call_with({metaclass, {name, bases, ns}});
}

void top_level(rt::TopLevel& m) {
    m.import_from("enum", 0, {"IntEnum"});

    py::list all;
    for (const Enumeration& row : enumerations) {
        all.append(rt::intern(row.name));
    }
    m.set("__all__", all);

    const ClassContext context{.int_enum = m.get("IntEnum"),
                               .module_name = m.get("__name__"),
                               .dict_store = rt::getattr(m.get("dict"), "__setitem__"_id)};
    for (const Enumeration& row : enumerations) {
        m.set(row.name, enum_class(context, row));
    }
}

const rt::ModuleDef enums_module{.short_name = "enums",
                                 .full_name = "zervan.external.sap2000.enums",
                                 .top_level = top_level,
                                 .doc = "OAPI enum values, generated from SAP2000 27.1.0 (Ultimate)."};

}  // namespace

}  // namespace zervan::sap2000

PyMODINIT_FUNC PyInit_enums() {
    return zervan::rt::init_module(zervan::sap2000::enums_module);
}
