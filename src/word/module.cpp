// zervan.external.word: the module entry and its top level, statement by statement.
#include "word/definitions.hpp"

namespace zervan::word {

namespace {

// Fills the module's namespace in a fixed order: imports, `__all__`, classes, then functions. The
// function bodies look up `API`, `File`, `json` and other imported names while they run, so
// removing one here surfaces as a failing call and not as a build error.
void top_level(rt::TopLevel& m) {
    for (const char* name : {"base64", "json", "os"}) {
        m.import(name);
    }
    m.import_from("abc", 0, {"ABC", "abstractmethod"});
    m.import_from("io", 0, {"BytesIO"});
    m.import_from("typing", 0, {"List", "Optional", "Union", "BinaryIO"});
    m.import_from("zervan.cloudlink", 0, {"API"});
    m.import_from("zervan.core", 0, {"_post_on_addon_endpoint", "File"});
    m.import_from("zervan.errors", 0, {"WordFileError"});
    m.import_from("zervan.utils", 0, {"_validate_jinja_identifier"});

    // The two underscore helpers bound further down are left out, so a star import does not bring
    // them in.
    py::list all;
    for (const char* name : {"render_word_file", "WordFileComponent", "WordFileImage", "WordFileResult",
                             "WordFileTag", "WordFileTemplate"}) {
        all.append(py::str(name));
    }
    m.set("__all__", all);

    for (const rt::ClassDef* cls : {&component_class, &tag_class, &image_class, &result_class, &template_class}) {
        m.def_class(*cls);
    }
    for (const rt::FunctionDef* function : {&render_word_file_def, &create_request_body_def, &call_addon_def}) {
        m.def(*function);
    }
}

const rt::ModuleDef word_module{
    .short_name = "word",
    .full_name = "zervan.external.word",
    .top_level = top_level,
};

}  // namespace

}  // namespace zervan::word

// CPython finds this entry point by `PyInit_` plus the last part of the module's dotted name.
PyMODINIT_FUNC PyInit_word() {
    return zervan::rt::init_module(zervan::word::word_module);
}
