// Docstrings of the client's public reads. The composed ones are heads: the class
// body appends _PRIVILEGED_PARAM_DESCRIPTION and a line break to each.
#pragma once

namespace zervan::cloudlink::docs {

// Parameter lines that several heads share.
#define ZERVAN_INCLUDE_PARAMS_LINE(entities) \
    ":param include_params: True to include the parameters of the " entities "\n"
// A macro rather than a constant, because adjacent string literals are joined at compile time
// while `const char*` values cannot be. The line break at the end belongs to the text, so the next
// parameter line starts on a line of its own.
#define ZERVAN_TYPE_NAMES_LINE \
    ":param entity_type_names: Only filters the entities of the defined type(s) (default = None, returns all).\n"
// Also used for the `workspace_line` constant further down, which keeps the text available after
// the macros are undefined at the end of the header.
#define ZERVAN_WORKSPACE_LINE \
    ":param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app\n"

// `inline` lets several source files include this header and share one definition. The raw string
// keeps its line breaks and its eight-space indentation as part of the docstring, so reindenting
// this text changes what `help()` has to work with.
inline constexpr const char* get_workspaces = R"( ::version(v14.9.0)

        Get the workspaces in the environment. (Requires a `token` to be set on the API class)

        :param app_name: (optional) only the workspaces of the app with this name.
        :param include_archived: also the archived workspaces. Only permitted for Organization Admins.

        Example:

        .. code-block:: python

            api = API(token=os.environ["TOKEN"])
            for workspace in api.get_workspaces():
                for entity in workspace.get_root_entities():
                    params = entity.last_saved_params
        )";

// The raw string ends with a line break and the indentation of the closing line, which are part of
// the text as well.
inline constexpr const char* get_workspace = R"( ::version(v14.9.0)

        Get the workspace with given id.  (Requires a `token` to be set on the API class)

        :param id_: id of the workspace.
        )";

// The workspace line is written out here because macros are not expanded inside a raw string. A
// change to ZERVAN_WORKSPACE_LINE therefore has to be repeated by hand in this text and in the one
// for the entity types.
inline constexpr const char* get_entity_type = R"( ::version(v14.9.0)

        Get the entity type with given id.

        :param id_: id of the entity type.
        :param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app
        )";

inline constexpr const char* get_entity_types = R"( ::version(v14.9.0)

        Get the entity types.

        :param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app
        )";

// The 15 seconds named here match the default in the signature of `Job.get_result`, which applies
// when no timeout is given. The two have to be changed together.
inline constexpr const char* entity_compute = R"( ::version(v14.12.0)

        Run a callable entity controller method (view-method, button-method, step-method or preprocess-method) and
        return the result.

        :param workspace_id: id of the workspace of the entity.
        :param entity_id: id of the entity to run the method on.
        :param method_name: name of the controller method to run.
        :param params: params to run the method with.
        :param timeout: (optional) maximum duration of the computation in seconds (default: 15 seconds to wait).
        :return: the result of the computation.
        )";

// Ends with a line break, so that text appended to it begins on a new line.
inline constexpr const char* get_entity = " Get the entity with given id.\n"
                                          "\n"
                                          ":param id_: entity_id\n";

// The macro argument is itself a literal and merges with its neighbours: the first parameter line
// reads ":param include_params: True to include the parameters of the root entities." and a line
// break. The argument brings its own full stop.
inline constexpr const char* get_root_entities = " Get the root entities.\n"
                                                 "    \n" ZERVAN_INCLUDE_PARAMS_LINE("root entities.")
                                                     ZERVAN_TYPE_NAMES_LINE ZERVAN_WORKSPACE_LINE;

// The empty line separates the summary from the parameter lines, as reStructuredText needs for a
// field list.
inline constexpr const char* get_entity_parent = " Get the parent entity of the entity with given id.\n"
                                                 "\n" ZERVAN_WORKSPACE_LINE;

// The order of the macros is the order of the lines in the docstring: the parameters line first,
// then the type filter.
inline constexpr const char* get_entity_children = " Get the child entities of the entity with given id.\n"
                                                   "\n" ZERVAN_INCLUDE_PARAMS_LINE("child entities.")
                                                       ZERVAN_TYPE_NAMES_LINE;

// Uses the three shared lines in the same order as the root entities do, with only the noun
// replaced.
inline constexpr const char* get_entity_siblings = " Get the sibling entities of the entity with given id.\n"
                                                   "\n" ZERVAN_INCLUDE_PARAMS_LINE("sibling entities.")
                                                       ZERVAN_TYPE_NAMES_LINE ZERVAN_WORKSPACE_LINE;

inline constexpr const char* get_entity_revisions = " Get all revisions of the entity with given id.\n"
                                                    "\n"
                                                    ":param entity_id: id of the entity to get the revisions from.\n";

// The type name has a line of its own, since it is required here and selects the type, while the
// shared type line describes an optional filter.
inline constexpr const char* get_entities_by_type = " Get all entities of the given type.\n"
                                                    "\n"
                                                    ":param entity_type_name: entity type to get all entities for.\n"
                                                    ZERVAN_WORKSPACE_LINE;

/// The workspace line, also for the docstrings of the client's writes.
inline constexpr const char* workspace_line = ZERVAN_WORKSPACE_LINE;

#undef ZERVAN_INCLUDE_PARAMS_LINE
#undef ZERVAN_TYPE_NAMES_LINE
#undef ZERVAN_WORKSPACE_LINE

}  // namespace zervan::cloudlink::docs
