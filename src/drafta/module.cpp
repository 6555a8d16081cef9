// zervan.external.drafta: the module entry and its top level, statement by statement.
#include "drafta/definitions.hpp"

#ifndef ZERVAN_DRAFTA_BASE_URL
#error "ZERVAN_DRAFTA_BASE_URL (the vendor's API base address) is set by the build"
#endif

namespace zervan::drafta {

namespace {

namespace py = pybind11;

void top_level(rt::TopLevel& m) {
    m.import("dataclasses");
    m.import("re");
    m.import_from("textwrap", 0, {"dedent"});
    m.import_from("zervan._vendor.requests.exceptions", 0, {"HTTPError"});
    m.import_from("typing", 0, {"Optional"});
    m.import_from("core", 2, {"_Context", "File"});
    // A deployment setting, chosen when the module is built.
    m.set("_BASE_URL", py::str(ZERVAN_DRAFTA_BASE_URL));

    for (const rt::ClassDef* cls : {&file_version_class, &file_class, &data_management_class, &aec_data_model_class}) {
        m.def_class(*cls);
    }
}

const rt::ModuleDef drafta_module{
    .short_name = "drafta",
    .full_name = "zervan.external.drafta",
    .top_level = top_level,
};

}  // namespace

}  // namespace zervan::drafta

PyMODINIT_FUNC PyInit_drafta() {
    return zervan::rt::init_module(zervan::drafta::drafta_module);
}
