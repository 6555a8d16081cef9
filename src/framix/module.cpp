// zervan.external.framix.framix: the module entry and its top level, statement by statement.
#include "framix/connections.hpp"

namespace zervan::framix {

namespace {

using namespace rt::literals;

const char* const kEnums = "zervan.external.framix.enums";

/// `from <module> import *`: the names in the module's __all__, else its public names.
void import_star(rt::TopLevel& m, const char* module) {
    // The non-empty from-list makes the import return the enums module itself rather than the top
    // package `zervan`; level 0 makes it absolute.
    py::object source = rt::import_module(m.globals(), module, py::make_tuple("*"), 0);
    py::object no_all;
    py::object names = rt::try_except(PyExc_AttributeError, no_all, [&] { return rt::getattr(source, "__all__"_id); });
    // Tests for a null object, not for an empty list: a module whose `__all__` is empty exports
    // nothing and does not fall back to its public names.
    if (!names) {
        py::list public_names;
        for (py::handle name : rt::each(rt::getattr(source, "__dict__"_id))) {
            if (!rt::truthy(rt::call_with({rt::getattr(name, "startswith"_id), {py::str("_")}}))) {
                public_names.append(name);
            }
        }
        names = public_names;
    }
    for (py::handle name : rt::each(names)) {
        rt::set_item(m.globals(), name, rt::getattr_named(source, name));
    }
}

void top_level(rt::TopLevel& m) {
    // Runs first, so a later import or definition of the same name replaces the enum's binding.
    import_star(m, kEnums);
    py::object enums = rt::import_module(m.globals(), kEnums, py::make_tuple("__all__"), 0);
    m.set("_enum_names", rt::import_from(enums, "__all__"_id));
    m.import_from("zervan.external._csi", 0, {"_CSIConnection"});
    m.import_from("zervan.external._worker", 0, {"_WorkerSession"});
    m.import_from("zervan.external.python", 0, {"PythonAnalysis"});

    // A fresh list, so appending the enum names leaves the enums module's own `__all__` untouched.
    py::list all = rt::list_of(py::make_tuple("FramixAnalysis", "FramixConnection", "attach", "connect"));
    for (py::handle name : rt::each(m.get("_enum_names"))) {
        all.append(name);
    }
    m.set("__all__", all);

    // Both classes name their bases as text, so the imports above must already have bound them.
    m.def_class(framix_analysis_class);
    m.def_class(framix_connection_class);
    m.def(connect_def);
    m.def(attach_def);
}

const rt::ModuleDef framix_module{
    .short_name = "framix",
    .full_name = "zervan.external.framix.framix",
    .top_level = top_level,
};

}  // namespace

}  // namespace zervan::framix

// Python finds the entry by the last part of the module name, so the suffix must stay "framix".
PyMODINIT_FUNC PyInit_framix() {
    return zervan::rt::init_module(zervan::framix::framix_module);
}
