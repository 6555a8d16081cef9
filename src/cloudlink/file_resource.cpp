// Stored files: FileResource, the lazy handle that a parameter set holds for each file
// of a file field, and _FileResource, the metadata record the client builds. Neither
// sends a request of its own: every read goes through a client.
#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_API{"API"};
constinit rt::Id k_source_id_attr{"_source_id"};
constinit rt::Id k_source_id{"source_id"};
constinit rt::Id k_scope{"scope"};
constinit rt::Id k_filename{"filename"};
constinit rt::Id k_file{"file"};
constinit rt::Id k_open{"open"};
constinit rt::Id k_open_binary{"open_binary"};
constinit rt::Id k_encoding{"encoding"};
constinit rt::Id k_get_file_by_source_id{"_get_file_by_source_id"};
constinit rt::Id k_get_file_resource{"_get_file_resource"};

// --- FileResource -------------------------------------------------------------------

py::object file_resource_init(rt::Call& call) {
    auto [self, workspace_id, source_id, api] = call.args<4>();
    py::setattr(self, k_api_attr.get(), api);
    py::setattr(self, k_workspace_id_attr.get(), workspace_id);
    py::setattr(self, k_source_id_attr.get(), source_id);
    return py::none();
}

/// `self._api or API()`. A client made here lives for one read only, and its release
/// empties the memo cache outside a job, as every short-lived client does.
py::object client_of(const rt::Call& call, py::handle self) {
    py::object api = rt::getattr(self, k_api_attr);
    if (rt::truthy(api)) {
        return api;
    }
    return call.global(k_API)();
}

/// `<client>.<member>(workspace_id=self._workspace_id, source_id=self._source_id)`.
py::object ask_client(const rt::Call& call, const rt::Id& member) {
    py::handle self = call[0];
    py::object method = rt::getattr(client_of(call, self), member);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    py::object source_id = rt::getattr(self, k_source_id_attr);
    return rt::call_with(method, {}, {{kw::workspace_id, workspace_id}, {k_source_id, source_id}});
}

py::object file_resource_file(rt::Call& call) {
    return ask_client(call, k_get_file_by_source_id);
}

py::object file_resource_filename(rt::Call& call) {
    return rt::getattr(ask_client(call, k_get_file_resource), k_filename);
}

py::object file_resource_open(rt::Call& call) {
    auto [self, encoding] = call.args<2>();
    py::object open = rt::getattr(rt::getattr(self, k_file), k_open);
    return rt::call_with(open, {}, {{k_encoding, encoding}});
}

py::object file_resource_open_binary(rt::Call& call) {
    auto [self] = call.args<1>();
    return rt::getattr(rt::getattr(self, k_file), k_open_binary)();
}

const rt::Member file_resource_members[] = {
    {Kind::Method, "__init__", "(self, workspace_id: int, source_id: int, api: '_API' = None)", file_resource_init},
    {Kind::Property, "file", "(self) -> File", file_resource_file,
     " Returns the File object (URL-file) attached to the resource. "},
    {Kind::Property, "filename", "(self) -> str", file_resource_filename,
     " Returns the filename of the resource (API call required!). "},
    {Kind::Method, "open", "(self, encoding: str = None) -> TextIO", file_resource_open,
     R"( ::version(v14.27.0)

        Open the file in text mode directly.

        Example:

        .. code-block:: python

            with params.file_field.open() as f:
                content = f.read()

        :param encoding: encoding used to decode the content (default: the system encoding)
        :return: text file-like object
        )"},
    {Kind::Method, "open_binary", "(self) -> BinaryIO", file_resource_open_binary,
     R"(::version(v14.27.0)

        Open the file in binary mode directly.

        Example:

        .. code-block:: python

            with params.file_field.open_binary() as f:
                content = f.read()

        :return: binary file-like object
        )"},
};

const char* const kFileResourceDoc = R"( File resource stored in the file manager.

    .. warning:: Do not instantiate this class directly, it is returned in the parameter set when a `FileField` or
      `MultiFileField` of `zervan.parametrization` is used.
    )";

// --- _FileResource ------------------------------------------------------------------

py::object file_record_init(rt::Call& call) {
    auto [self, source_id, scope, entity_id, filename] = call.args<5>();
    py::setattr(self, k_source_id.get(), source_id);
    py::setattr(self, k_scope.get(), scope);
    py::setattr(self, kw::entity_id.get(), entity_id);
    py::setattr(self, k_filename.get(), filename);
    return py::none();
}

/// `cls(source_id=source_id, scope=r["scope"], entity_id=r["entity_id"], filename=r["filename"])`.
py::object file_record_from_json(rt::Call& call) {
    auto [cls, source_id, response_json] = call.args<3>();
    py::object scope = rt::get_item(response_json, k_scope);
    py::object entity_id = rt::get_item(response_json, kw::entity_id);
    py::object filename = rt::get_item(response_json, k_filename);
    return rt::call_with(
        cls, {}, {{k_source_id, source_id}, {k_scope, scope}, {kw::entity_id, entity_id}, {k_filename, filename}});
}

const rt::Member file_record_members[] = {
    {Kind::Method, "__init__", "(self, *, source_id: int, scope: str, entity_id: Optional[int], filename: str)",
     file_record_init, R"( File resource stored in the file manager.

        :param source_id: unique identifier
        :param scope: scope of the file ('entity' or 'workspace')
        :param entity_id: entity id to which the file is bound in the 'entity' scope (None for the 'workspace' scope)
        :param filename: name of the file
        )"},
    {Kind::ClassMethod, "_from_json", "(cls, source_id: int, response_json: dict) -> '_FileResource'",
     file_record_from_json},
};

}  // namespace

const rt::ClassDef file_resource_class{"FileResource", kFileResourceDoc, file_resource_members};
const rt::ClassDef file_record_class{"_FileResource", nullptr, file_record_members};

}  // namespace zervan::cloudlink
