// zervan.cloudlink: the module entry and its top level, statement by statement.
#include "cloudlink/definitions.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

// The split into three literals keeps one space at the end of the toml line, just before the
// explicit newline; the compiler joins them into one string, which starts with a newline as well.
const char* const kPrivilegedParamDescription = R"(
:param privileged: bypass the user access restrictions managed by the admin of an application.

    .. warning:: If not used properly, (confidential) information which SHOULD NOT be accessible by a user may
      leak (for instance by including data in a view). Please consider the following when using this flag:

      - Make sure the app's admin is aware that the code circumvents certain permissions at specific places.
      - Make sure to test the implementation thoroughly, to ensure no confidential data is leaked.

    API calls can only bypass the restrictions if the key `enable_privileged_api` is set to true in zervan.config.toml. )"
    "\n"
    R"(    This is to provide an additional layer of security / awareness. Restrictions can only be bypassed when using
    the API module within a ZERVAN app and within the context of the current workspace.
)";

// Runs the module body in order, and the order matters: later statements read back names that
// earlier ones bound, as with `warnings` and `logging`.
void top_level(rt::TopLevel& m) {
    // These names must stay bound after import too: `_serialize_target` looks up `json` and
    // `hashlib` in the module's globals on every call.
    for (const char* name : {"datetime", "functools", "hashlib", "json", "logging", "os", "time", "warnings"}) {
        m.import(name);
    }
    m.import_from("collections", 0, {"OrderedDict"});
    m.import_from("typing", 0,
                  {"Optional", "Callable", "Any", "Tuple", "cast", "Dict", "List", "BinaryIO", "TextIO", "Iterator",
                   "Union", "Sequence", "Type", "Iterable"});
    // Level 1 makes this a relative import from the enclosing package, while the 0 used above is
    // an absolute one. `_memoize` reads `_Context` when it is applied to a function, so this has
    // to run before any method is wrapped.
    m.import_from("core", 1,
                  {"_Context", "File", "_MultipartEncoder", "_get_requests_headers", "_get_requests_user_agent_header",
                   "_url_slash", "Color", "_get_view_result_types", "_get_button_result_types", "_Result",
                   "_get_wait_times_for_stepwise_polling"});
    m.import_from("errors", 1,
                  {"EntityNotFoundError", "InternalError", "EntityCreateError", "EntityDeleteError",
                   "EntityReviseError", "ResourceNotFoundError", "PermissionDeniedError", "ComputeError",
                   "BadRequestError", "PreconditionFailedError"});
    py::object warnings = m.get("warnings");
    // `catch_warnings` restores the previous filters on exit, so "ignore" covers the import of
    // `munch` and does not leak into the rest of the process. The filter has to be set inside the
    // block for that to hold.
    rt::with_block(rt::call_with({rt::getattr(warnings, "catch_warnings"_id), {}}), [&] {
        rt::call_with({rt::getattr(warnings, "simplefilter"_id), {py::str("ignore")}});
        m.import_from("munch", 0, {"Munch"});
    });
    m.set("logger", rt::call_with({rt::getattr(m.get("logging"), "getLogger"_id), {m.get("__name__")}}));
    m.set("_DEFAULT_PAGINATION_LIMIT", py::int_(100));
    m.set("_REQUEST_TIMEOUT", py::int_(10));
    m.set("_PRIVILEGED_PARAM_DESCRIPTION", py::str(kPrivilegedParamDescription));

    m.def(serialize_target_def);
    m.def(memoize_def);
    m.def(iter_paginated_response_def);

    // Classes are created in list order, so one that needs another while it is being defined must
    // come after it.
    for (const rt::ClassDef* cls : {&file_resource_class, &file_record_class,
                                    &user_class, &label_class, &app_class, &app_version_class, &entity_type_class,
                                    &resolved_entity_class, &entity_revision_class, &entity_class, &workspace_class,
                                    &entity_list_class, &entity_revision_list_class, &entity_type_list_class,
                                    &workspace_list_class,
                                    &job_class, &conversation_exchange_class, &chat_conversation_class,
                                    &api_base_class, &api_class}) {
        m.def_class(*cls);
    }
}

const rt::ModuleDef cloudlink_module{
    .short_name = "cloudlink",
    .full_name = "zervan.cloudlink",
    .top_level = top_level,
};

}  // namespace

}  // namespace zervan::cloudlink

// Python finds an extension's entry point as `PyInit_` plus the last part of the module name, so
// this symbol has to change together with `short_name`.
PyMODINIT_FUNC PyInit_cloudlink() {
    return zervan::rt::init_module(zervan::cloudlink::cloudlink_module);
}
