// zervan.external.quaywall: the module entry and its top level, statement by statement.
#include "quaywall/analysis.hpp"

namespace zervan::quaywall {

namespace {

void top_level(rt::TopLevel& m) {
    m.import("base64");
    m.import_from("io", 0, {"BytesIO"});
    m.import_from("typing", 0, {"Optional", "cast", "Union"});
    // The class defined last needs `ExternalProgram` bound by now, because its base is looked up
    // by name in the module namespace.
    m.import_from("external_program", 1, {"ExternalProgram", "_JobContent", "_dseries_exception_map"});
    m.import_from("external_program", 1, {"_get_dseries_file_body"});
    // Level 2 climbs from `zervan.external` to `zervan.core`; level 1 stays in `zervan.external`.
    m.import_from("core", 2, {"File"});
    m.set("__all__", rt::list_of(py::make_tuple("QuaywallAnalysis")));
    m.def_class(quaywall_analysis_class);
}

const rt::ModuleDef quaywall_module{
    .short_name = "quaywall",
    .full_name = "zervan.external.quaywall",
    .top_level = top_level,
};

}  // namespace

}  // namespace zervan::quaywall

// The import system looks this symbol up as `PyInit_` plus the module name's last part, so both
// must change together.
PyMODINIT_FUNC PyInit_quaywall() {
    return zervan::rt::init_module(zervan::quaywall::quaywall_module);
}
