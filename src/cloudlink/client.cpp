// The request client _API (host, headers and token; every request method) and its
// public subclass API, which resolves the host and the token.
#include <string>
#include <string_view>

#include "cloudlink/client.hpp"
#include "cloudlink/definitions.hpp"
#include "cloudlink/facade_docs.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_startswith{"startswith"};
constinit rt::Id k_clear{"clear"};
constinit rt::Id k_environ{"environ"};
constinit rt::Id k_init{"__init__"};

// --- _API ---------------------------------------------------------------------------

// Docstrings composed as head + _PRIVILEGED_PARAM_DESCRIPTION + tail when the class is made.
const char* const kPrivileged = "_PRIVILEGED_PARAM_DESCRIPTION";
const std::string kWorkspaceIdLine = docs::workspace_line;
const std::string kNoFileEntityWarning = ".. warning:: It is currently not possible to create a file-type entity\n";

/// The warning that a change may not show in later reads of the same job.
std::string memoization_warning(const char* example) {
    return std::string(".. warning:: Be aware that changes made using this method might not be reflected in "
                       "subsequent API calls (e.g. \n    ") +
           example + ") within the same job because of memoization.\n";
}

const std::string kGetEntityFileHead = " Get the file of the entity with given id.\n\n"
                                       ":param entity_id: id of the entity to get the file from.\n" +
                                       kWorkspaceIdLine;
const char* const kGetEntityFileTail =
    "\n\n:return: File object (SourceType.URL)\n:raises ValueError: if file does not have a file associated with it.\n";
const std::string kCreateChildEntityHead =
    " Create a child entity with given name and type from parent entity with given id.\n\n" + kNoFileEntityWarning +
    memoization_warning("API.get_entity_children") +
    "\n"
    ":param parent_entity_id: id of the parent entity to create the child from.\n"
    ":param entity_type_name: type of the entity to be created (type must be a child-type of the parent entity).\n"
    ":param name: name of the entity to be created.\n"
    ":param params: params to be stored on the newly created entity.\n" +
    kWorkspaceIdLine;
const std::string kDeleteEntityHead =
    " Delete the entity with given id.\n\n:param entity_id: id of the entity to be deleted.\n" + kWorkspaceIdLine;
const std::string kSetEntityParamsHead =
    " Create a new revision of the entity with given id, storing given params.\n\n" +
    memoization_warning("Entity.last_saved_params") +
    "\n"
    ":param entity_id: id of the entity to create a revision for.\n"
    ":param params: params to be stored on the newly created entity revision.\n" +
    kWorkspaceIdLine;
const std::string kRenameEntityHead = " Rename the entity with given id (creates a revision).\n\n" +
                                      memoization_warning("Entity.name") +
                                      "\n"
                                      ":param entity_id: id of the entity to rename.\n"
                                      ":param name: name of the newly created entity revision.\n";
const std::string kGenerateUploadUrlHead =
    " Generate a URL to enable the uploading of a file along with the creation of \na child entity.\n\n"
    ".. warning:: This method was introduced to mitigate the use of hard-coded backend endpoints in app code. Using\n"
    "    it for any other purpose is highly discouraged.\n"
    "\n"
    ":param entity_type_name: entity type to generate a URL for.\n" +
    kWorkspaceIdLine;

const char* const kGenerateTemporaryFileUrlsDoc = R"( Generate temporary upload and download url required for file upload.

        :param file_name: name under which the user downloads the file, including its extension
        :param view_type: how the platform serves the file; "web" serves it with the content type "text/html"
        :return: upload url, upload data (the form fields of the upload) and download url
        )";

const char* const kUploadTemporaryFileDoc =
    R"( The file is uploaded using a temporary upload link and a temporary download url is returned.

        :param file: binary stream of the file to upload
        :param file_name: name under which the user downloads the file, including its extension
        :param view_type: how the platform serves the file; "web" serves it with the content type "text/html"
        )";

py::object api_base_init(rt::Call& call) {
    auto [self, token, host] = call.args<3>();
    py::object headers = call.global(k_get_requests_headers)(token);
    py::setattr(self, k_headers_attr.get(), headers);
    py::setattr(self, k_host.get(), host);
    py::setattr(self, k_token_attr.get(), token);
    return py::none();
}

py::object token_type(rt::Call& call) {
    auto [self] = call.args<1>();
    bool personal = rt::truthy(rt::getattr(rt::getattr(self, k_token_attr), k_startswith)("zrvn"));
    return py::str(personal ? "zrvn_access_token" : "app_token");
}

py::object api_base_del(rt::Call& call) {
    py::object context = call.global(k_Context);
    // Outside a job, a client going away ends what its memoized reads may serve.
    if (!rt::truthy(rt::getattr(context, k_job_token))) {
        rt::getattr(rt::getattr(context, k_api_local_cache), k_clear)();
    }
    return py::none();
}

const rt::Member api_base_members[] = {
    {Kind::Method, "__init__", "(self, token: str, host: str)", api_base_init},
    {Kind::Property, "_token_type", "(self) -> str", token_type},
    {Kind::Method, "__del__", "(self) -> None", api_base_del},
    {Kind::Method, "get_current_user", "(self) -> User", get_current_user, nullptr, nullptr,
     {" Get the current user in the environment."}},
    {Kind::Decorated, "_get_current_user", "(self) -> User", request_current_user,
     " Retrieve information on the current user. ", "_memoize"},
    {Kind::Method, "get_workspaces",
     "(self, *, app_name: Optional[str] = None, include_archived: bool = False) -> WorkspaceList", get_workspaces,
     docs::get_workspaces},
    {Kind::Method, "get_workspace", "(self, id_: int) -> Workspace", get_workspace, docs::get_workspace},
    {Kind::Method, "get_entity", "(self, id_: int, *, privileged: bool = False, workspace_id: int = None) -> Entity",
     get_entity, nullptr, nullptr, privileged_doc(docs::get_entity)},
    {Kind::Method, "get_entity_type", "(self, id_: int, *, workspace_id: int = None) -> EntityType", get_entity_type,
     docs::get_entity_type},
    {Kind::Method, "get_entity_types", "(self, *, workspace_id: int = None) -> EntityTypeList", get_entity_types,
     docs::get_entity_types},
    {Kind::Method, "get_root_entities",
     "(self, *, include_params: bool = True, entity_type_names: List[str] = None, privileged: bool = False, "
     "workspace_id: int = None) -> EntityList",
     get_root_entities, nullptr, nullptr, privileged_doc(docs::get_root_entities)},
    {Kind::Method, "get_entity_parent",
     "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> Entity", get_entity_parent,
     nullptr, nullptr, privileged_doc(docs::get_entity_parent)},
    {Kind::Method, "get_entity_children",
     "(self, entity_id: int, *, include_params: bool = True, entity_type_names: List[str] = None, "
     "privileged: bool = False, workspace_id: int = None) -> EntityList",
     get_entity_children, nullptr, nullptr, privileged_doc(docs::get_entity_children)},
    {Kind::Method, "get_entity_siblings",
     "(self, entity_id: int, *, include_params: bool = True, entity_type_names: List[str] = None, "
     "privileged: bool = False, workspace_id: int = None) -> EntityList",
     get_entity_siblings, nullptr, nullptr, privileged_doc(docs::get_entity_siblings)},
    {Kind::Method, "get_entity_file", "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> File",
     get_entity_file, nullptr, nullptr, {kGetEntityFileHead.c_str(), kPrivileged, kGetEntityFileTail}},
    {Kind::Method, "entity_compute",
     "(self, *, workspace_id: int, entity_id: int, method_name: str, params: Union[dict, Munch], "
     "timeout: int = None) -> dict",
     entity_compute, docs::entity_compute},
    {Kind::Method, "create_child_entity",
     "(self, parent_entity_id: int, entity_type_name: str, name: str, *, params: Union[dict, Munch] = None, "
     "privileged: bool = False, workspace_id: int = None, **kwargs: Any) -> Entity",
     create_child_entity, nullptr, nullptr, privileged_doc(kCreateChildEntityHead.c_str())},
    {Kind::Method, "get_entity_revisions",
     "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> EntityRevisionList",
     get_entity_revisions, nullptr, nullptr, privileged_doc(docs::get_entity_revisions)},
    {Kind::Method, "delete_entity", "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> None",
     delete_entity, nullptr, nullptr, privileged_doc(kDeleteEntityHead.c_str())},
    {Kind::Method, "set_entity_params",
     "(self, entity_id: int, params: Union[dict, Munch], *, privileged: bool = False, workspace_id: int = None) "
     "-> Entity",
     set_entity_params, nullptr, nullptr, privileged_doc(kSetEntityParamsHead.c_str())},
    {Kind::Method, "rename_entity",
     "(self, entity_id: int, name: str, *, privileged: bool = False, workspace_id: int = None) -> Entity",
     rename_entity, nullptr, nullptr, privileged_doc(kRenameEntityHead.c_str())},
    {Kind::Method, "get_entities_by_type",
     "(self, entity_type_name: str, *, include_params: bool = True, privileged: bool = False, "
     "workspace_id: int = None) -> EntityList",
     get_entities_by_type, nullptr, nullptr, privileged_doc(docs::get_entities_by_type)},
    {Kind::Method, "generate_upload_url",
     "(self, entity_type_name: str, *, privileged: bool = False, workspace_id: int = None) -> dict",
     generate_upload_url, nullptr, nullptr, privileged_doc(kGenerateUploadUrlHead.c_str())},
    {Kind::Method, "_get_conversation",
     "(self, latest_exchange_id: int, *, workspace_id: int = None, entity_id: int = None) -> ChatConversation",
     get_conversation},
    {Kind::Method, "_entity_query_params",
     "(self, *, include_params: bool, privileged: bool, entity_type_names: List[str] = None, limit: int = None, "
     "offset: int = None) -> dict",
     entity_query_params},
    {Kind::StaticMethod, "_privileged_query_params", "(privileged: bool) -> dict", privileged_query_params},
    {Kind::Decorated, "_request_apps", "(self, *, limit: int, offset: int, search: str = None) -> Tuple[int, List[App]]",
     request_apps, nullptr, "_memoize"},
    {Kind::Decorated, "_request_workspace", "(self, *, workspace_id: int) -> Workspace", request_workspace, nullptr,
     "_memoize"},
    {Kind::Decorated, "_request_workspaces",
     "(self, *, limit: int, offset: int, include_archived: bool, app_name: Optional[str]) "
     "-> Tuple[int, List[Workspace]]",
     request_workspaces, nullptr, "_memoize"},
    {Kind::Method, "_request_app_id", "(self, app_name: str) -> int", request_app_id},
    {Kind::Decorated, "_request_entity",
     "(self, *, workspace_id: int, entity_id: int, include_params: bool, privileged: bool) -> _ResolvedEntity",
     request_entity, nullptr, "_memoize"},
    {Kind::Decorated, "_request_entity_type", "(self, *, workspace_id: int, entity_type_id: int) -> EntityType",
     request_entity_type, nullptr, "_memoize"},
    {Kind::Decorated, "_request_parent_entity",
     "(self, *, workspace_id: int, entity_id: int, include_params: bool, privileged: bool) -> _ResolvedEntity",
     request_parent_entity, nullptr, "_memoize"},
    {Kind::Decorated, "_request_children_entities",
     "(self, *, workspace_id: int, entity_id: int, entity_type_names: Optional[List[str]], include_params: bool, "
     "privileged: bool, limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
     request_children_entities, nullptr, "_memoize"},
    {Kind::Decorated, "_request_sibling_entities",
     "(self, *, workspace_id: int, entity_id: int, entity_type_names: Optional[List[str]], include_params: bool, "
     "privileged: bool, limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
     request_sibling_entities, nullptr, "_memoize"},
    {Kind::Decorated, "_request_root_entities",
     "(self, *, workspace_id: int, entity_type_names: Optional[List[str]], include_params: bool, privileged: bool, "
     "limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
     request_root_entities, nullptr, "_memoize"},
    {Kind::Decorated, "_request_entity_revisions",
     "(self, *, workspace_id: int, entity_id: int, include_params: bool, privileged: bool, limit: int, "
     "offset: int) -> Tuple[int, List[EntityRevision]]",
     request_entity_revisions, nullptr, "_memoize"},
    {Kind::Decorated, "_request_entity_types",
     "(self, *, workspace_id: int, limit: int, offset: int) -> Tuple[int, List[EntityType]]", request_entity_types,
     nullptr, "_memoize"},
    {Kind::Method, "_request_entity_type_id", "(self, workspace_id: int, entity_type_name: str) -> int",
     request_entity_type_id},
    {Kind::Decorated, "_request_entities_by_type",
     "(self, *, workspace_id: int, entity_type_id: int, include_params: bool, privileged: bool, limit: int, "
     "offset: int) -> Tuple[int, List[_ResolvedEntity]]",
     request_entities_by_type, nullptr, "_memoize"},
    {Kind::Method, "_generate_temporary_file_urls",
     "(self, file_name: str = '', view_type: str = None) -> Tuple[str, dict, str]", generate_temporary_file_urls,
     kGenerateTemporaryFileUrlsDoc},
    {Kind::Method, "_upload_temporary_file", "(self, file: BinaryIO, file_name: str = '', view_type: str = None) -> str",
     upload_temporary_file, kUploadTemporaryFileDoc},
    {Kind::Decorated, "_get_file_resource", "(self, *, workspace_id: int, source_id: int) -> _FileResource",
     get_file_resource, " Retrieve a File object based on the id. ", "_memoize"},
    {Kind::Method, "_get_file_by_source_id", "(self, *, workspace_id: int, source_id: int) -> File",
     get_file_by_source_id, " Retrieve the File by its source id. No request required. "},
    {Kind::Method, "_create_entity_job",
     "(self, workspace_id: int, entity_id: int, method_name: str, params: Union[dict, Munch], timeout: int = None) "
     "-> Job",
     create_entity_job},
    {Kind::Method, "_get_job", "(self, job_id: int) -> dict", get_job},
    {Kind::Decorated, "_list_conversation_exchanges",
     "(self, *, workspace_id: int, entity_id: int, limit: int, offset: int, latest_exchange_id: int) "
     "-> Tuple[int, List[_ConversationExchange]]",
     list_conversation_exchanges,
     " All latest exchange and all historical exchanges in the conversation, ordered from new to old. ", "_memoize"},
    {Kind::Method, "_update_conversation_exchange",
     "(self, message: str, *, workspace_id: int, entity_id: int, exchange_id: int) -> None",
     update_conversation_exchange},
    {Kind::Method, "_oauth2_integration_rotate_access_token", "(self, integration_name: str) -> str",
     oauth2_integration_rotate_access_token},
};

// --- API ----------------------------------------------------------------------------

bool host_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '-';
}

/// Whether `text` is a host name with an optional ":port", and nothing else that
/// could move the token to another host (a scheme, "@", "?", "#").
bool is_host_and_port(std::string_view text) {
    std::string_view host = text;
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        std::string_view port = text.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
    }
    if (host.empty()) {
        return false;
    }
    for (char ch : host) {
        if (!host_char(ch)) {
            return false;
        }
    }
    return true;
}

/// "https://" + environment without any "/" + "/api/".
py::object host_from_environment(py::handle environment) {
    py::str name = rt::format(rt::getattr(environment, k_replace)("/", ""));
    if (!is_host_and_port(std::string_view(name.cast<std::string>()))) {
        PyErr_Format(PyExc_ValueError,
                     "`environment` must be a host name with an optional port, such as 'x.example' or "
                     "'x.example:8443', not %R",
                     name.ptr());
        rt::throw_current();
    }
    return rt::concat({py::str("https://"), name, py::str("/api/")});
}

/// `_url_slash(os.environ[variable])`, or null with the lookup's KeyError in `missing`.
py::object host_from_variable(rt::Call& call, const char* variable, py::object& missing) {
    try {
        py::object environ = rt::getattr(call.global(k_os), k_environ);
        py::object value = rt::get_item(environ, py::str(variable));
        return call.global(k_url_slash)(value);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_KeyError)) {
            throw;
        }
        missing = error.value();
        return {};
    }
}

/// The host from ZERVAN_API_ENDPOINT, else from API_HOST, else EnvironmentError
/// raised from the failed lookup.
py::object host_from_process_environment(rt::Call& call) {
    py::object endpoint_missing;
    if (py::object host = host_from_variable(call, "ZERVAN_API_ENDPOINT", endpoint_missing)) {
        return host;
    }
    rt::Handling handling_endpoint(endpoint_missing);
    py::object host_missing;
    if (py::object host = host_from_variable(call, "API_HOST", host_missing)) {
        return host;
    }
    rt::Handling handling_host(host_missing);
    rt::raise_from(PyExc_OSError, py::str("Environment is not set"), host_missing);
}

py::object api_init(rt::Call& call) {
    auto [self, environment, token] = call.args<3>();
    py::object host = rt::truthy(environment) ? host_from_environment(environment)
                                              : host_from_process_environment(call);
    py::object resolved = py::reinterpret_borrow<py::object>(token);
    if (!rt::truthy(resolved)) {
        resolved = rt::getattr(call.global(k_Context), k_job_token);
    }
    if (resolved.is_none()) {
        rt::raise(PyExc_OSError, "Token is not set");
    }
    py::object parent = call.global(k_super)(call.defining_class(), self);
    rt::getattr(parent, k_init)(resolved, host);
    return py::none();
}

const char* const kApiDoc = R"( Starting point of making an API call to, for example, retrieve properties of an entity.

    Can be initialized:

    1. within a ZERVAN app without arguments: gives access to the data of the current workspace.
    2. **(new in v14.9.0)** within a ZERVAN app with a `token` argument: gives access to the data of the whole
       environment (across workspaces).
    3. **(new in v14.9.0)** outside a ZERVAN app with `token` and `environment` arguments: gives access to the data of
       the given environment.

    The permissions of the user (group) apply to every call made through this class. For example, a user with only
    'read-navigate' or 'read-basic' permission cannot read the params of an object, which requires 'read-all'.

    Example (1), within a ZERVAN app without arguments:

    .. code-block:: python

        from zervan.cloudlink import API

        api = API()
        entity = api.get_entity(1)
        parent = entity.parent()
        parent_params = parent.last_saved_params

    Example (2), within a ZERVAN app with a token:

    .. code-block:: python

        import os

        from zervan.cloudlink import API

        api = API(token=os.environ["TOKEN"])
        for workspace in api.get_workspaces():
            for entity in workspace.get_root_entities():
                params = entity.last_saved_params

    Example (3), outside a ZERVAN app:

    .. code-block:: python

        import os

        from zervan.cloudlink import API

        if __name__ == "__main__":
            api = API(token=os.environ["TOKEN"], environment="cloud.zervan.example")
            for workspace in api.get_workspaces():
                for entity in workspace.get_root_entities():
                    params = entity.last_saved_params
    )";

const char* const kApiInitDoc = R"(
        .. automethod:: get_workspace
        .. automethod:: get_workspaces
        .. automethod:: get_entity_type
        .. automethod:: get_entity_types
        .. automethod:: get_entity
        .. automethod:: get_entities_by_type
        .. automethod:: get_root_entities
        .. automethod:: get_entity_parent
        .. automethod:: get_entity_children
        .. automethod:: get_entity_siblings
        .. automethod:: get_entity_revisions
        .. automethod:: get_entity_file
        .. automethod:: get_current_user
        .. automethod:: create_child_entity
        .. automethod:: delete_entity
        .. automethod:: rename_entity
        .. automethod:: set_entity_params
)";

const rt::Member api_members[] = {
    {Kind::Method, "__init__", "(self, environment: Optional[str] = None, token: Optional[str] = None) -> None",
     api_init, kApiInitDoc},
};

}  // namespace

const rt::ClassDef api_base_class{"_API", nullptr, api_base_members};
const rt::ClassDef api_class{"API", kApiDoc, api_members, "_API"};

}  // namespace zervan::cloudlink
