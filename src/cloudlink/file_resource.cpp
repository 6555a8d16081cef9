// Stored files: FileResource, the lazy handle that a parameter set holds for each file
// of a file field, and _FileResource, the metadata record the client builds. Neither
// sends a request of its own: every read goes through a client.
#include "cloudlink/definitions.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

// --- FileResource -------------------------------------------------------------------

py::object file_resource_init(rt::Call& call) {
    // Only stores its arguments, so a parameter set can hold many handles without any request.
    // `api` may be None, the default in the signature, and is then replaced at each read.
    auto [self, workspace_id, source_id, api] = call.args<4>();
    rt::set_attr(self, "_api"_id, api);
    rt::set_attr(self, "_workspace_id"_id, workspace_id);
    rt::set_attr(self, "_source_id"_id, source_id);
    return py::none();
}

/// `self._api or API()`. A client made here lives for one read only, and its release
/// empties the memo cache outside a job, as every short-lived client does.
py::object client_of(const rt::Call& call, py::handle self) {
    // A test for truth, not for None: any client object that counts as false would be replaced by
    // a new one too.
    py::object api = rt::getattr(self, "_api"_id);
    if (rt::truthy(api)) {
        return api;
    }
    // The new client is returned but not written back to `_api`, so a later read of the same
    // handle makes another one. `API` is called without arguments and has to find its settings by
    // itself.
    return rt::call_with({call.global("API"_id), {}});
}

/// `<client>.<member>(workspace_id=self._workspace_id, source_id=self._source_id)`.
py::object ask_client(const rt::Call& call, const rt::Id& member) {
    py::handle self = call[0];
    // The client returned by `client_of` is a temporary, but the bound method holds a reference to
    // it. A client made for this read thus stays alive until `method` is released at the end of
    // the function, after the call.
    py::object method = rt::getattr(client_of(call, self), member);
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    py::object source_id = rt::getattr(self, "_source_id"_id);
    // Passes both ids by name, so the client methods used with this helper must accept the
    // keywords `workspace_id` and `source_id`.
    return rt::call_with({method, {}, {{"workspace_id"_id, workspace_id}, {"source_id"_id, source_id}}});
}

// Nothing is kept on the handle, so reading the property twice asks the client twice. Code that
// needs the File more than once should hold on to the first answer.
py::object file_resource_file(rt::Call& call) {
    return ask_client(call, "_get_file_by_source_id"_id);
}

// Asks for the metadata record instead of the File and takes one attribute from it. As with
// `file`, the answer is not stored.
py::object file_resource_filename(rt::Call& call) {
    return rt::getattr(ask_client(call, "_get_file_resource"_id), "filename"_id);
}

py::object file_resource_open(rt::Call& call) {
    auto [self, encoding] = call.args<2>();
    // Goes through the `file` property of the instance rather than calling its body, so an
    // override in a subclass is respected. Each `open` therefore asks the client for a File again.
    py::object open = rt::getattr(rt::getattr(self, "file"_id), "open"_id);
    // An encoding of None is passed on as it is; the choice of a default is left to the File.
    return rt::call_with({open, {}, {{"encoding"_id, encoding}}});
}

py::object file_resource_open_binary(rt::Call& call) {
    auto [self] = call.args<1>();
    // Takes the same route through `file` as `open` does, but has no encoding to hand over, since
    // bytes are not decoded.
    return rt::call_with({rt::getattr(rt::getattr(self, "file"_id), "open_binary"_id), {}});
}

// Ties each Python name to its body. Defaults live in the signature text, and the number in
// `call.args<N>()` of a body has to match the parameters listed here, `self` included: `__init__`
// lists four and unpacks four. Adding a parameter means changing both places.
const rt::Member file_resource_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, workspace_id: int, source_id: int, api: '_API' = None)",
     .body = file_resource_init},
    {.kind = Kind::Property,
     .name = "file",
     .signature = "(self) -> File",
     .body = file_resource_file,
     .doc = " Returns the File object (URL-file) attached to the resource. "},
    {.kind = Kind::Property,
     .name = "filename",
     .signature = "(self) -> str",
     .body = file_resource_filename,
     .doc = " Returns the filename of the resource (API call required!). "},
    {.kind = Kind::Method,
     .name = "open",
     .signature = "(self, encoding: str = None) -> TextIO",
     .body = file_resource_open,
     .doc = R"( ::version(v14.27.0)

        Open the file in text mode directly.

        Example:

        .. code-block:: python

            with params.file_field.open() as f:
                content = f.read()

        :param encoding: encoding used to decode the content (default: the system encoding)
        :return: text file-like object
        )"},
    {.kind = Kind::Method,
     .name = "open_binary",
     .signature = "(self) -> BinaryIO",
     .body = file_resource_open_binary,
     .doc = R"(::version(v14.27.0)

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
    // The `*` in the signature makes the four values keyword-only but takes no slot itself, so
    // they are still unpacked by position, in signature order, after `self`.
    auto [self, source_id, scope, entity_id, filename] = call.args<5>();
    rt::set_attr(self, "source_id"_id, source_id);
    rt::set_attr(self, "scope"_id, scope);
    rt::set_attr(self, "entity_id"_id, entity_id);
    rt::set_attr(self, "filename"_id, filename);
    return py::none();
}

/// `cls(source_id=source_id, scope=r["scope"], entity_id=r["entity_id"], filename=r["filename"])`.
py::object file_record_from_json(rt::Call& call) {
    // The id is a separate argument because it is not read from the answer: only the scope, the
    // entity id and the filename are.
    auto [cls, source_id, response_json] = call.args<3>();
    py::object scope = rt::get_item(response_json, "scope"_id);
    // The key is read like the other two, so it has to be present even for a file in the
    // 'workspace' scope, where its value is None.
    py::object entity_id = rt::get_item(response_json, "entity_id"_id);
    py::object filename = rt::get_item(response_json, "filename"_id);
    // Calls `cls` and not a fixed class, so a subclass builds its own kind of record. The
    // constructor accepts these values by keyword only, which is why all four are named.
    return rt::call_with({cls, {},
                         {{"source_id"_id, source_id},
                          {"scope"_id, scope},
                          {"entity_id"_id, entity_id},
                          {"filename"_id, filename}}});
}

// `_from_json` is a class method, so the first slot its body unpacks is the class instead of an
// instance.
const rt::Member file_record_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, *, source_id: int, scope: str, entity_id: Optional[int], filename: str)",
     .body = file_record_init,
     .doc = R"( File resource stored in the file manager.

        :param source_id: unique identifier
        :param scope: scope of the file ('entity' or 'workspace')
        :param entity_id: entity id to which the file is bound in the 'entity' scope (None for the 'workspace' scope)
        :param filename: name of the file
        )"},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, source_id: int, response_json: dict) -> '_FileResource'",
     .body = file_record_from_json},
};

}  // namespace

const rt::ClassDef file_resource_class{
    .name = "FileResource", .doc = kFileResourceDoc, .members = file_resource_members};
// No class docstring: the description of the record and its fields sits on `__init__`.
const rt::ClassDef file_record_class{.name = "_FileResource", .doc = nullptr, .members = file_record_members};

}  // namespace zervan::cloudlink
