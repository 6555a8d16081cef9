// The request client _API (host, headers and token; every request method) and its
// public subclass API, which resolves the host and the token.
#include <optional>
#include <string>
#include <string_view>

#include "cloudlink/client.hpp"
#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

// --- _API ---------------------------------------------------------------------------

py::object api_base_init(rt::Call& call) {
    auto [self, token, host] = call.args<3>();
    // The headers are derived from the token once, here. Assigning a new _token to a finished
    // client would leave _headers with the old one, so a change of token means a new client.
    py::object headers = rt::call_with({call.global("_get_requests_headers"_id), {token}});
    rt::set_attr(self, "_headers"_id, headers);
    rt::set_attr(self, "host"_id, host);
    // Kept beside the headers because _token_type inspects the raw token text later.
    rt::set_attr(self, "_token"_id, token);
    return py::none();
}

py::object token_type(rt::Call& call) {
    auto [self] = call.args<1>();
    // The kind is read off the token's first four characters, without a request: a token that
    // begins with "zrvn" gives "zrvn_access_token", and one that begins otherwise gives
    // "app_token". The token has to be a Python string, since its own startswith is called.
    bool personal =
        rt::truthy(rt::call_with({rt::getattr(rt::getattr(self, "_token"_id), "startswith"_id), {py::str("zrvn")}}));
    return py::str(personal ? "zrvn_access_token" : "app_token");
}

py::object api_base_del(rt::Call& call) {
    // Python also runs __del__ on an object whose __init__ raised, for example when API finds no
    // token. Such a client has no _headers, host or _token, so this body works from the module's
    // _Context and reads nothing from self; code added here must keep to that.
    py::object context = call.global("_Context"_id);
    // Outside a job, a client going away ends what its memoized reads may serve.
    if (!rt::truthy(rt::getattr(context, "job_token"_id))) {
        // The cache hangs on _Context and not on the client, so clearing it also drops entries
        // that came from other clients in the process. While job_token is set the cache is left
        // alone, and memoized reads outlast the client that made them.
        rt::call_with({rt::getattr(rt::getattr(context, "api_local_cache"_id), "clear"_id), {}});
    }
    return py::none();
}

// --- _API: docstrings ------------------------------------------------------------------
//
// Docstrings composed as head + _PRIVILEGED_PARAM_DESCRIPTION + tail when the class is
// made are given here as their heads; the table below names the tail.

const char* const kPrivileged = "_PRIVILEGED_PARAM_DESCRIPTION";
// This string and the next must stay above the heads that add them. Constants of class type in one
// source file are initialised in the order of their definitions, so a head placed earlier would
// read a string that is not yet constructed. The closing line break lets another ":param" line
// follow directly.
const std::string kWorkspaceIdLine =
    ":param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app\n";
// Ends in a line break so that the memoization warning, which create_child_entity adds right after
// it, starts on a line of its own, as a reStructuredText directive must.
const std::string kNoFileEntityWarning = ".. warning:: It is currently not possible to create a file-type entity\n";

// Complete docstrings are raw strings handed to the table as .doc. Their spaces and line breaks
// reach Python as written, so the indentation is part of the text; keep it even, because tools
// that clean docstrings strip the margin shared by the lines after the first.
const char* const kGetWorkspacesDoc = R"( ::version(v14.9.0)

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

const char* const kGetWorkspaceDoc = R"( ::version(v14.9.0)

        Get the workspace with given id.  (Requires a `token` to be set on the API class)

        :param id_: id of the workspace.
        )";

const char* const kGetEntityTypeDoc = R"( ::version(v14.9.0)

        Get the entity type with given id.

        :param id_: id of the entity type.
        :param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app
        )";

const char* const kGetEntityTypesDoc = R"( ::version(v14.9.0)

        Get the entity types.

        :param workspace_id: (optional) Provide id if you want to access resource from outside the context of the app
        )";

// The keyword names here have to agree with the signature in the table, where the "*" after self
// makes them keyword arguments: a caller has to write workspace_id=..., entity_id=... and so on.
const char* const kEntityComputeDoc = R"( ::version(v14.12.0)

        Run a callable entity controller method (view-method, button-method, step-method or preprocess-method) and
        return the result.

        :param workspace_id: id of the workspace of the entity.
        :param entity_id: id of the entity to run the method on.
        :param method_name: name of the controller method to run.
        :param params: params to run the method with.
        :param timeout: (optional) maximum duration of the computation in seconds (default: 15 seconds to wait).
        :return: the result of the computation.
        )";

// From here on the texts are mostly heads, which go through .doc_after and not .doc. They end in a
// line break, so the text added later starts on a fresh line.
const char* const kGetEntityHead = " Get the entity with given id.\n\n:param id_: entity_id\n";
// The table stores c_str() pointers into heads like this one, so they have to be defined above it
// and stay unchanged. kIncludeParamsLine is finished by the words that follow it: " root
// entities." here, " child entities." and " sibling entities." in the two heads below.
const std::string kGetRootEntitiesHead = std::string(" Get the root entities.\n    \n") + kIncludeParamsLine +
                                         " root entities.\n" + kEntityTypeNamesLine + kWorkspaceIdLine;
const std::string kGetEntityParentHead = " Get the parent entity of the entity with given id.\n\n" + kWorkspaceIdLine;
// The first piece is made a std::string outright so that the "+" operators join text whatever
// character type the shared lines have; two plain literals cannot be added in C++.
const std::string kGetEntityChildrenHead = std::string(" Get the child entities of the entity with given id.\n\n") +
                                           kIncludeParamsLine + " child entities.\n" + kEntityTypeNamesLine;
const std::string kGetEntitySiblingsHead = std::string(" Get the sibling entities of the entity with given id.\n\n") +
                                           kIncludeParamsLine + " sibling entities.\n" + kEntityTypeNamesLine +
                                           kWorkspaceIdLine;
// Adjacent literals are joined by the compiler, so this head needs no std::string and goes into
// the table without c_str(). Adding a shared std::string line to it would change both.
const char* const kGetEntityRevisionsHead =
    " Get all revisions of the entity with given id.\n\n"
    ":param entity_id: id of the entity to get the revisions from.\n";
const std::string kGetEntitiesByTypeHead =
    " Get all entities of the given type.\n\n:param entity_type_name: entity type to get all entities for.\n" +
    kWorkspaceIdLine;

/// The warning that a change may not show in later reads of the same job.
std::string memoization_warning(const char* example) {
    // The example names the read that may be stale: "Entity.name" gives "(e.g.", a line break,
    // four spaces and "Entity.name) within the same job". The four spaces keep the second line
    // inside the warning directive; without them reStructuredText would end the warning there.
    return std::string(".. warning:: Be aware that changes made using this method might not be reflected in "
                       "subsequent API calls (e.g. \n    ") +
           example + ") within the same job because of memoization.\n";
}

const std::string kGetEntityFileHead = " Get the file of the entity with given id.\n\n"
                                       ":param entity_id: id of the entity to get the file from.\n" +
                                       kWorkspaceIdLine;
// Placed after the privileged parameter's description. It opens with two line breaks, which set
// the ":return:" and ":raises:" fields apart from that description.
const char* const kGetEntityFileTail =
    "\n\n:return: File object (SourceType.URL)\n:raises ValueError: if file does not have a file associated with it.\n";
// Two warnings come first, then the lone line break that closes the second one with a blank line;
// without it the first ":param" line would follow the directive directly. Heads that use
// memoization_warning below repeat this pattern.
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
// The example differs from the one for a new child because the stale read differs: storing params
// affects what last_saved_params shows, while creating a child affects the list from
// get_entity_children.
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
// The second line of the warning carries its own four spaces, for the same reason as in
// memoization_warning, and the empty line after it ends the directive before the parameters start.
const std::string kGenerateUploadUrlHead =
    " Generate a URL to enable the uploading of a file along with the creation of \na child entity.\n\n"
    ".. warning:: This method was introduced to mitigate the use of hard-coded backend endpoints in app code. Using\n"
    "    it for any other purpose is highly discouraged.\n"
    "\n"
    ":param entity_type_name: entity type to generate a URL for.\n" +
    kWorkspaceIdLine;

// The order in the return line is the order of the tuple in the signature, Tuple[str, dict, str]:
// upload url, form fields, download url. Callers unpack it by position, so text and signature have
// to change together.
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

// Ties Python names and signatures to the C++ bodies. A body unpacks call.args by position, so its
// names must follow the signature's order and number. Decorated entries are lookups that go
// through "_memoize"; methods that change something, such as delete_entity or
// _update_conversation_exchange, stay plain, since a repeated call answered from the cache would
// not reach the service. _get_job is plain as well, so asking again about a job runs its body
// again. Memoized lookups take their arguments after self by keyword.
const rt::Member api_base_members[] = {
    {.kind = Kind::Method, .name = "__init__", .signature = "(self, token: str, host: str)", .body = api_base_init},
    {.kind = Kind::Property, .name = "_token_type", .signature = "(self) -> str", .body = token_type},
    {.kind = Kind::Method, .name = "__del__", .signature = "(self) -> None", .body = api_base_del},
    {.kind = Kind::Method,
     .name = "get_current_user",
     .signature = "(self) -> User",
     .body = get_current_user,
     .doc_after = {.head = " Get the current user in the environment."}},
    {.kind = Kind::Decorated,
     .name = "_get_current_user",
     .signature = "(self) -> User",
     .body = request_current_user,
     .doc = " Retrieve information on the current user. ",
     .decorator = "_memoize"},
    {.kind = Kind::Method,
     .name = "get_workspaces",
     .signature = "(self, *, app_name: Optional[str] = None, include_archived: bool = False) -> WorkspaceList",
     .body = get_workspaces,
     .doc = kGetWorkspacesDoc},
    {.kind = Kind::Method,
     .name = "get_workspace",
     .signature = "(self, id_: int) -> Workspace",
     .body = get_workspace,
     .doc = kGetWorkspaceDoc},
    {.kind = Kind::Method,
     .name = "get_entity",
     .signature = "(self, id_: int, *, privileged: bool = False, workspace_id: int = None) -> Entity",
     .body = get_entity,
     .doc_after = privileged_doc(kGetEntityHead)},
    {.kind = Kind::Method,
     .name = "get_entity_type",
     .signature = "(self, id_: int, *, workspace_id: int = None) -> EntityType",
     .body = get_entity_type,
     .doc = kGetEntityTypeDoc},
    {.kind = Kind::Method,
     .name = "get_entity_types",
     .signature = "(self, *, workspace_id: int = None) -> EntityTypeList",
     .body = get_entity_types,
     .doc = kGetEntityTypesDoc},
    {.kind = Kind::Method,
     .name = "get_root_entities",
     .signature = "(self, *, include_params: bool = True, entity_type_names: List[str] = None, "
                  "privileged: bool = False, workspace_id: int = None) -> EntityList",
     .body = get_root_entities,
     .doc_after = privileged_doc(kGetRootEntitiesHead.c_str())},
    {.kind = Kind::Method,
     .name = "get_entity_parent",
     .signature = "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> Entity",
     .body = get_entity_parent,
     .doc_after = privileged_doc(kGetEntityParentHead.c_str())},
    {.kind = Kind::Method,
     .name = "get_entity_children",
     .signature = "(self, entity_id: int, *, include_params: bool = True, entity_type_names: List[str] = None, "
                  "privileged: bool = False, workspace_id: int = None) -> EntityList",
     .body = get_entity_children,
     .doc_after = privileged_doc(kGetEntityChildrenHead.c_str())},
    {.kind = Kind::Method,
     .name = "get_entity_siblings",
     .signature = "(self, entity_id: int, *, include_params: bool = True, entity_type_names: List[str] = None, "
                  "privileged: bool = False, workspace_id: int = None) -> EntityList",
     .body = get_entity_siblings,
     .doc_after = privileged_doc(kGetEntitySiblingsHead.c_str())},
    {.kind = Kind::Method,
     .name = "get_entity_file",
     .signature = "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> File",
     .body = get_entity_file,
     .doc_after = {.head = kGetEntityFileHead.c_str(), .global = kPrivileged, .tail = kGetEntityFileTail}},
    {.kind = Kind::Method,
     .name = "entity_compute",
     .signature = "(self, *, workspace_id: int, entity_id: int, method_name: str, params: Union[dict, Munch], "
                  "timeout: int = None) -> dict",
     .body = entity_compute,
     .doc = kEntityComputeDoc},
    {.kind = Kind::Method,
     .name = "create_child_entity",
     .signature = "(self, parent_entity_id: int, entity_type_name: str, name: str, *, params: Union[dict, "
                  "Munch] = None, privileged: bool = False, workspace_id: int = None, **kwargs: Any) -> Entity",
     .body = create_child_entity,
     .doc_after = privileged_doc(kCreateChildEntityHead.c_str())},
    {.kind = Kind::Method,
     .name = "get_entity_revisions",
     .signature = "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> EntityRevisionList",
     .body = get_entity_revisions,
     .doc_after = privileged_doc(kGetEntityRevisionsHead)},
    {.kind = Kind::Method,
     .name = "delete_entity",
     .signature = "(self, entity_id: int, *, privileged: bool = False, workspace_id: int = None) -> None",
     .body = delete_entity,
     .doc_after = privileged_doc(kDeleteEntityHead.c_str())},
    {.kind = Kind::Method,
     .name = "set_entity_params",
     .signature = "(self, entity_id: int, params: Union[dict, Munch], *, privileged: bool = False, "
                  "workspace_id: int = None) -> Entity",
     .body = set_entity_params,
     .doc_after = privileged_doc(kSetEntityParamsHead.c_str())},
    {.kind = Kind::Method,
     .name = "rename_entity",
     .signature = "(self, entity_id: int, name: str, *, privileged: bool = False, workspace_id: int = None) -> Entity",
     .body = rename_entity,
     .doc_after = privileged_doc(kRenameEntityHead.c_str())},
    {.kind = Kind::Method,
     .name = "get_entities_by_type",
     .signature = "(self, entity_type_name: str, *, include_params: bool = True, privileged: bool = False, "
                  "workspace_id: int = None) -> EntityList",
     .body = get_entities_by_type,
     .doc_after = privileged_doc(kGetEntitiesByTypeHead.c_str())},
    {.kind = Kind::Method,
     .name = "generate_upload_url",
     .signature = "(self, entity_type_name: str, *, privileged: bool = False, workspace_id: int = None) -> dict",
     .body = generate_upload_url,
     .doc_after = privileged_doc(kGenerateUploadUrlHead.c_str())},
    {.kind = Kind::Method,
     .name = "_get_conversation",
     .signature = "(self, latest_exchange_id: int, *, workspace_id: int = None, "
                  "entity_id: int = None) -> ChatConversation",
     .body = get_conversation},
    {.kind = Kind::Method,
     .name = "_entity_query_params",
     .signature = "(self, *, include_params: bool, privileged: bool, entity_type_names: List[str] = None, "
                  "limit: int = None, offset: int = None) -> dict",
     .body = entity_query_params},
    {.kind = Kind::StaticMethod,
     .name = "_privileged_query_params",
     .signature = "(privileged: bool) -> dict",
     .body = privileged_query_params},
    {.kind = Kind::Decorated,
     .name = "_request_apps",
     .signature = "(self, *, limit: int, offset: int, search: str = None) -> Tuple[int, List[App]]",
     .body = request_apps,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_workspace",
     .signature = "(self, *, workspace_id: int) -> Workspace",
     .body = request_workspace,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_workspaces",
     .signature = "(self, *, limit: int, offset: int, include_archived: bool, app_name: Optional[str]) -> Tuple[int, "
                  "List[Workspace]]",
     .body = request_workspaces,
     .decorator = "_memoize"},
    {.kind = Kind::Method,
     .name = "_request_app_id",
     .signature = "(self, app_name: str) -> int",
     .body = request_app_id},
    {.kind = Kind::Decorated,
     .name = "_request_entity",
     .signature = "(self, *, workspace_id: int, entity_id: int, include_params: bool, "
                  "privileged: bool) -> _ResolvedEntity",
     .body = request_entity,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_entity_type",
     .signature = "(self, *, workspace_id: int, entity_type_id: int) -> EntityType",
     .body = request_entity_type,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_parent_entity",
     .signature = "(self, *, workspace_id: int, entity_id: int, include_params: bool, "
                  "privileged: bool) -> _ResolvedEntity",
     .body = request_parent_entity,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_children_entities",
     .signature = "(self, *, workspace_id: int, entity_id: int, entity_type_names: Optional[List[str]], "
                  "include_params: bool, privileged: bool, limit: int, offset: int) -> Tuple[int, "
                  "List[_ResolvedEntity]]",
     .body = request_children_entities,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_sibling_entities",
     .signature = "(self, *, workspace_id: int, entity_id: int, entity_type_names: Optional[List[str]], "
                  "include_params: bool, privileged: bool, limit: int, offset: int) -> Tuple[int, "
                  "List[_ResolvedEntity]]",
     .body = request_sibling_entities,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_root_entities",
     .signature = "(self, *, workspace_id: int, entity_type_names: Optional[List[str]], include_params: bool, "
                  "privileged: bool, limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
     .body = request_root_entities,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_entity_revisions",
     .signature = "(self, *, workspace_id: int, entity_id: int, include_params: bool, privileged: bool, limit: int, "
                  "offset: int) -> Tuple[int, List[EntityRevision]]",
     .body = request_entity_revisions,
     .decorator = "_memoize"},
    {.kind = Kind::Decorated,
     .name = "_request_entity_types",
     .signature = "(self, *, workspace_id: int, limit: int, offset: int) -> Tuple[int, List[EntityType]]",
     .body = request_entity_types,
     .decorator = "_memoize"},
    {.kind = Kind::Method,
     .name = "_request_entity_type_id",
     .signature = "(self, workspace_id: int, entity_type_name: str) -> int",
     .body = request_entity_type_id},
    {.kind = Kind::Decorated,
     .name = "_request_entities_by_type",
     .signature = "(self, *, workspace_id: int, entity_type_id: int, include_params: bool, privileged: bool, "
                  "limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
     .body = request_entities_by_type,
     .decorator = "_memoize"},
    {.kind = Kind::Method,
     .name = "_generate_temporary_file_urls",
     .signature = "(self, file_name: str = '', view_type: str = None) -> Tuple[str, dict, str]",
     .body = generate_temporary_file_urls,
     .doc = kGenerateTemporaryFileUrlsDoc},
    {.kind = Kind::Method,
     .name = "_upload_temporary_file",
     .signature = "(self, file: BinaryIO, file_name: str = '', view_type: str = None) -> str",
     .body = upload_temporary_file,
     .doc = kUploadTemporaryFileDoc},
    {.kind = Kind::Decorated,
     .name = "_get_file_resource",
     .signature = "(self, *, workspace_id: int, source_id: int) -> _FileResource",
     .body = get_file_resource,
     .doc = " Retrieve a File object based on the id. ",
     .decorator = "_memoize"},
    {.kind = Kind::Method,
     .name = "_get_file_by_source_id",
     .signature = "(self, *, workspace_id: int, source_id: int) -> File",
     .body = get_file_by_source_id,
     .doc = " Retrieve the File by its source id. No request required. "},
    {.kind = Kind::Method,
     .name = "_create_entity_job",
     .signature = "(self, workspace_id: int, entity_id: int, method_name: str, params: Union[dict, Munch], "
                  "timeout: int = None) -> Job",
     .body = create_entity_job},
    {.kind = Kind::Method, .name = "_get_job", .signature = "(self, job_id: int) -> dict", .body = get_job},
    {.kind = Kind::Decorated,
     .name = "_list_conversation_exchanges",
     .signature = "(self, *, workspace_id: int, entity_id: int, limit: int, offset: int, "
                  "latest_exchange_id: int) -> Tuple[int, List[_ConversationExchange]]",
     .body = list_conversation_exchanges,
     .doc = " All latest exchange and all historical exchanges in the conversation, ordered from new to old. ",
     .decorator = "_memoize"},
    {.kind = Kind::Method,
     .name = "_update_conversation_exchange",
     .signature = "(self, message: str, *, workspace_id: int, entity_id: int, exchange_id: int) -> None",
     .body = update_conversation_exchange},
    {.kind = Kind::Method,
     .name = "_oauth2_integration_rotate_access_token",
     .signature = "(self, integration_name: str) -> str",
     .body = oauth2_integration_rotate_access_token},
};

// --- API ----------------------------------------------------------------------------

bool host_char(char ch) {
    // The ranges are spelled out instead of using isalnum, whose answer depends on the locale.
    // Characters outside them, such as "_", "/", "@", "%" and the space, make the whole name fail.
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '-';
}

/// Whether `text` is a host name with an optional ":port", and nothing else that
/// could move the token to another host (a scheme, "@", "?", "#").
bool is_host_and_port(std::string_view text) {
    // The host is the whole text until a colon is found. For "x.example:8443" the first colon is
    // at 9, so host becomes "x.example" and port "8443".
    std::string_view host = text;
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        std::string_view port = text.substr(colon + 1);
        // A colon promises a port, so "x.example:" is refused. Splitting at the first colon also
        // refuses a second one: "x.example:1:2" leaves the port "1:2", which holds a character
        // that is not a digit. For the same reason an IPv6 literal is not accepted.
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
    }
    // Reached with nothing before the colon, as in ":8443", or with an empty text, as when the
    // environment was made up of slashes alone. The loop below would accept an empty host, since
    // it has no character to reject.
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
    py::str name = rt::format(rt::call_with({rt::getattr(environment, "replace"_id), {py::str("/"), py::str("")}}));
    // A host name is ASCII: any other text, one with no UTF-8 form included, is refused.
    std::optional<std::string_view> text = rt::ascii(name);
    // The order of the two tests matters: text is empty for a name that is not ASCII and must not
    // be dereferenced then. The view inside it owns no characters, so it is used here while name
    // is still alive.
    if (!text || !is_host_and_port(*text)) {
        // The message shows the name after the slashes were removed, which is the text that was
        // checked. Using repr puts it in quotes and makes blanks and unusual characters visible.
        rt::raise(PyExc_ValueError, rt::concat({py::str("`environment` must be a host name with an optional port, "
                                                        "such as 'x.example' or 'x.example:8443', not "),
                                                rt::repr(name)}));
    }
    return rt::concat({py::str("https://"), name, py::str("/api/")});
}

/// `_url_slash(os.environ[variable])`, or null with the lookup's KeyError in `missing`.
py::object host_from_variable(rt::Call& call, const rt::Id& variable, py::object& missing) {
    // The lookup and the _url_slash call both run inside the guarded function, so a KeyError from
    // either counts as a missing variable. Exceptions of other types are not caught and reach the
    // caller of API().
    return rt::try_except(PyExc_KeyError, missing, [&] {
        py::object environ = rt::getattr(call.global("os"_id), "environ"_id);
        // A variable that is set to an empty text still counts as present: the lookup raises no
        // KeyError, and the next variable is not tried.
        py::object value = rt::get_item(environ, variable);
        return rt::call_with({call.global("_url_slash"_id), {value}});
    });
}

/// The host from ZERVAN_API_ENDPOINT, else from API_HOST, else EnvironmentError
/// raised from the failed lookup.
py::object host_from_process_environment(rt::Call& call) {
    py::object endpoint_missing;
    // The condition tests for a null object, not for Python truth, so whatever _url_slash returned
    // is taken as the host. ZERVAN_API_ENDPOINT wins when both variables are set, and API_HOST is
    // then not read.
    if (py::object host = host_from_variable(call, "ZERVAN_API_ENDPOINT"_id, endpoint_missing)) {
        return host;
    }
    // Stands for being inside the `except` block of the first lookup. It has to live until the
    // function ends, because the second lookup and the final raise belong to that block; a
    // narrower scope would end the handling too early.
    rt::Handling handling_endpoint(endpoint_missing);
    py::object host_missing;
    if (py::object host = host_from_variable(call, "API_HOST"_id, host_missing)) {
        return host;
    }
    // Nested in the first handler, as a second `try` inside an `except` would be. The two objects
    // are destroyed in reverse order, so the inner handling ends before the outer one.
    rt::Handling handling_host(host_missing);
    // The cause is the KeyError for API_HOST, the lookup that failed last. In Python 3
    // EnvironmentError is another name for OSError, so callers may catch either.
    rt::raise_from(PyExc_OSError, py::str("Environment is not set"), host_missing);
}

py::object api_init(rt::Call& call) {
    auto [self, environment, token] = call.args<3>();
    // None and an empty string both lead to the process environment. A given environment is used
    // alone: if it is malformed the ValueError goes to the caller, with no fallback to the
    // variables. The host is settled before the token, so with both missing the error is
    // "Environment is not set".
    py::object host = rt::truthy(environment) ? host_from_environment(environment)
                                              : host_from_process_environment(call);
    // Takes a reference of its own to the argument, because resolved may be replaced by the job's
    // token in the next step and gives up its reference at the end either way. Stealing the
    // reference here would release the caller's token once too often.
    py::object resolved = py::reinterpret_borrow<py::object>(token);
    // An empty token is treated like an absent one. An explicit token takes precedence over the
    // job's, which is how an app reaches beyond its own workspace when it passes one.
    if (!rt::truthy(resolved)) {
        resolved = rt::getattr(call.global("_Context"_id), "job_token"_id);
    }
    // Checked after the fallback, so it fires when no token was passed and _Context has none
    // either. Raising before the parent's __init__ means no headers are built from None.
    if (resolved.is_none()) {
        rt::raise(PyExc_OSError, "Token is not set");
    }
    // The two-argument form is needed because a C++ body has no enclosing class for a bare super()
    // to find. It names the class that defines this method, not the type of self: with type(self),
    // a subclass of API would find API.__init__ again and recurse without end.
    py::object parent = rt::call_with({call.global("super"_id), {call.defining_class(), self}});
    // The order flips here: API takes (environment, token), while _API takes (token, host). Both
    // are strings, so swapping them would not fail at once but would put the host into the
    // headers.
    rt::call_with({rt::getattr(parent, "__init__"_id), {resolved, host}});
    return py::none();
}

// The three ways to start map onto api_init: without arguments the host comes from the variables
// and the token from the job; with a token alone just the host comes from the variables; with both
// arguments neither source is read.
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

// The names are methods of _API that API inherits. Sphinx documents what is written here, so a new
// public method on the base appears in this list when its line is added by hand, and a renamed one
// needs its line changed.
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

// The constructor is the one member API defines itself; the request methods come from _API through
// .base. A method added here under a name that _API also has would override it for users of API.
const rt::Member api_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, environment: Optional[str] = None, token: Optional[str] = None) -> None",
     .body = api_init,
     .doc = kApiInitDoc},
};

}  // namespace

// The base takes a finished token and host and looks up neither, so code that already has both can
// create it directly without touching the process environment.
const rt::ClassDef api_base_class{.name = "_API", .doc = nullptr, .members = api_base_members};
// The base is given by name, so "_API" must match the .name above, and that class has to exist by
// the time this one is made, as Python needs the base when it creates a class.
const rt::ClassDef api_class{.name = "API", .doc = kApiDoc, .members = api_members, .base = "_API"};

}  // namespace zervan::cloudlink
