// Filling a template through the platform's add-on service: WordFileResult,
// WordFileTemplate, render_word_file and the job they both run.
//
// One job: validate the components into a tag map, upload the job document
// (template plus tag map) as a temporary file, ask for a second temporary location
// for the result, post the job body to the add-on and wait for it, then read the
// filled document from the result's download URL.
#include <vector>

#include "word/definitions.hpp"

namespace zervan::word {

namespace {

using rt::Kind;

constinit rt::Id k_API{"API"};
constinit rt::Id k_WordFileError{"WordFileError"};
constinit rt::Id k_WordFileResult{"WordFileResult"};
constinit rt::Id k_BytesIO{"BytesIO"};
constinit rt::Id k_validate_jinja_identifier{"_validate_jinja_identifier"};
constinit rt::Id k_post_on_addon_endpoint{"_post_on_addon_endpoint"};
constinit rt::Id k_create_request_body{"_create_fill_word_file_request_body"};
constinit rt::Id k_call_addon{"_call_fill_word_file_addon"};

constinit rt::Id k_file_attr{"_file"};
constinit rt::Id k_components_attr{"_components"};
constinit rt::Id k_result_attr{"_result"};
constinit rt::Id k_file_content_attr{"_file_content"};
constinit rt::Id k_serialize{"_serialize"};
constinit rt::Id k_update{"update"};
constinit rt::Id k_dumps{"dumps"};
constinit rt::Id k_from_data{"from_data"};
constinit rt::Id k_from_url{"from_url"};
constinit rt::Id k_open_binary{"open_binary"};
constinit rt::Id k_getvalue_binary{"getvalue_binary"};
constinit rt::Id k_write{"write"};
constinit rt::Id k_upload_temporary_file{"_upload_temporary_file"};
constinit rt::Id k_generate_temporary_file_urls{"_generate_temporary_file_urls"};
constinit rt::Id k_timeout{"timeout"};
constinit rt::Id k_error_mapping{"error_mapping"};

const char* const kInvalidIdentifier =
    "The identifier is invalid. The identifier should be a string that starts with a letter or underscore, "
    "followed by zero or more letters, digits, or underscores. This initial string can then be followed by zero "
    "or more occurrences of a dot (.) followed by another string with the same composition.";

/// The tag map of `components`: each identifier checked (rule, then uniqueness)
/// before its entry is merged in.
py::dict tag_map(const rt::Call& call, py::handle components) {
    py::dict tags;
    py::object iterator = rt::steal_or_throw(PyObject_GetIter(components.ptr()));
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        py::object component = py::reinterpret_steal<py::object>(next);
        py::object identifier = rt::getattr(component, k_identifier);
        if (!rt::truthy(call.global(k_validate_jinja_identifier)(identifier))) {
            rt::raise(PyExc_ValueError, kInvalidIdentifier);
        }
        int present = PyDict_Contains(tags.ptr(), identifier.ptr());
        if (present < 0) {
            rt::throw_current();
        }
        if (present) {
            rt::raise(call.global(k_WordFileError),
                      rt::concat({py::str("There are two equal tags: "), rt::format(identifier)}));
        }
        rt::getattr(tags, k_update)(rt::getattr(component, k_serialize)());
    }
    if (PyErr_Occurred()) {
        rt::throw_current();
    }
    return tags;
}

py::object create_request_body(rt::Call& call) {
    auto [template_stream, components] = call.args<2>();
    py::dict tags = tag_map(call, components);
    py::object template_content = read_whole_stream(template_stream);
    // Released when this call ends, whichever way it ends.
    py::object api = call.global(k_API)();

    py::dict document;
    document["file_content"] = base64_text(call, template_content);
    document["tags"] = tags;
    py::object text = rt::getattr(call.global(k_json), k_dumps)(document);
    py::object job_file = rt::getattr(call.global(k_File), k_from_data)(text);

    py::object download_url;
    rt::with_block(rt::getattr(job_file, k_open_binary)(), [&](py::handle stream) {
        download_url = rt::getattr(api, k_upload_temporary_file)(stream);
    });
    std::vector<py::object> result = rt::unpack(rt::getattr(api, k_generate_temporary_file_urls)(), 3);

    py::dict body;
    body["download_url"] = download_url;
    body["result_upload_url"] = result[0];
    body["result_upload_kwargs"] = result[1];
    body["result_download_url"] = result[2];
    return body;
}

py::object call_addon(rt::Call& call) {
    py::dict error_mapping;
    error_mapping["TemplateSyntaxError"] = call.global(k_WordFileError);
    rt::call_with(call.global(k_post_on_addon_endpoint), {py::str("fillwordfile/v3/jobs/"), call[0]},
                  {{k_timeout, py::int_(60)}, {k_error_mapping, error_mapping}});
    return py::none();
}

/// Both roads: build the job body, run the job, and return the `File` of the
/// filled document, not yet read.
py::object run_job(const rt::Call& call, py::handle template_stream, py::handle components) {
    py::object body = call.global(k_create_request_body)(template_stream, components);
    call.global(k_call_addon)(body);
    py::object result_url = rt::get_item(body, py::str("result_download_url"));
    return rt::getattr(call.global(k_File), k_from_url)(result_url);
}

py::object render_word_file(rt::Call& call) {
    auto [template_stream, components] = call.args<2>();
    return run_job(call, template_stream, components);
}

// --- WordFileResult -----------------------------------------------------------------

py::object result_init(rt::Call& call) {
    auto [self, file_content] = call.args<2>();
    py::setattr(self, k_file_content_attr.get(), file_content);
    return py::none();
}

py::object result_file_content(rt::Call& call) {
    py::object content = rt::getattr(call[0], k_file_content_attr);
    if (content.is_none()) {
        rt::raise(PyExc_ValueError, "This result does not have file_content");
    }
    return content;
}

const rt::Member result_members[] = {
    {Kind::Method, "__init__", "(self, *, file_content: bytes = None)", result_init},
    {Kind::Property, "file_content", "(self) -> bytes", result_file_content},
};

// --- WordFileTemplate ---------------------------------------------------------------

py::object template_init(rt::Call& call) {
    auto [self, file, components] = call.args<3>();
    py::setattr(self, k_file_attr.get(), file);
    py::setattr(self, k_components_attr.get(), components);
    py::setattr(self, k_result_attr.get(), py::none());
    return py::none();
}

py::object template_from_path(rt::Call& call) {
    auto [cls, file_path, components] = call.args<3>();
    py::object buffer = call.global(k_BytesIO)();
    py::object file = call.global(k_open)(file_path, "rb");
    rt::with_block(file, [&](py::handle stream) { rt::getattr(buffer, k_write)(rt::getattr(stream, k_read)()); });
    return cls(buffer, components);
}

py::object template_render(rt::Call& call) {
    py::handle self = call[0];
    py::object filled = run_job(call, rt::getattr(self, k_file_attr), rt::getattr(self, k_components_attr));
    py::object content = rt::getattr(filled, k_getvalue_binary)();
    py::object result = rt::call_with(call.global(k_WordFileResult), {}, {{k_file_content, content}});
    py::setattr(self, k_result_attr.get(), result);
    return result;
}

py::object template_result(rt::Call& call) {
    py::object result = rt::getattr(call[0], k_result_attr);
    if (result.is_none()) {
        rt::raise(call.global(k_WordFileError), "Render template first before trying to get results");
    }
    return result;
}

const char* const kTemplateDoc = R"( Fill a Word template with components (text, image).

    .. note:: Consider using :func:`render_word_file` instead.

    The template should be a BytesIO object of a .docx file (not .doc).

    Example:

    .. code-block:: python

        components = [
            WordFileTag("x", 1),
            WordFileTag("y", "some text"),
            WordFileImage(image_file, "image", width=300),
        ]
        word_file_template = WordFileTemplate(template_bytes_io, components)
        result = word_file_template.render()
        word_file_content = result.file_content
    )";

const rt::Member template_members[] = {
    {Kind::Method, "__init__", "(self, file: BytesIO, components: List[WordFileComponent])", template_init, R"(
        :param file: BytesIO object of the Word template
        :param components: items that are inserted in the template
        )"},
    {Kind::ClassMethod, "from_path",
     "(cls, file_path: Union[str, bytes, os.PathLike], components: List[WordFileComponent]) -> 'WordFileTemplate'",
     template_from_path, R"(
        :param file_path: complete path of the template, including its extension
        :param components: items that are inserted in the template
        )"},
    {Kind::Method, "render", "(self) -> WordFileResult", template_render, R"( Render the docx template and return the resulting file.

        .. note:: This method needs to be mocked in (automated) unit and integration tests.
        )"},
    {Kind::Property, "result", "(self) -> WordFileResult", template_result},
};

}  // namespace

const rt::ClassDef result_class{"WordFileResult", nullptr, result_members};
const rt::ClassDef template_class{"WordFileTemplate", kTemplateDoc, template_members};

const rt::FunctionDef render_word_file_def{
    "render_word_file", "(template: BinaryIO, components: List[WordFileComponent]) -> File", render_word_file,
    R"( Fill a Word file with components (text, image).

    Example:

    .. code-block:: python

        from zervan.external.word import WordFileImage, WordFileTag, render_word_file

        with open("template.docx", "rb") as template, open("logo.png", "rb") as image:
            components = [
                WordFileTag("name", "Ada"),
                WordFileImage(image, "logo", width=300),
            ]
            word_file = render_word_file(template, components)

    .. note:: This function needs to be mocked in (automated) unit and integration tests.

    :param template: Word template of type .docx (not .doc)
    :param components: components that fill the template
    :return: File object containing the rendered Word file
    :raises WordFileError: when rendering fails
    )"};

const rt::FunctionDef create_request_body_def{
    "_create_fill_word_file_request_body", "(template: BinaryIO, components: List[WordFileComponent]) -> dict",
    create_request_body, R"( Create the body of the request that is sent to the add-on.

    :raises WordFileError: when there are duplicate tags
    )"};

const rt::FunctionDef call_addon_def{"_call_fill_word_file_addon", "(body: dict) -> None", call_addon};

}  // namespace zervan::word
