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

using rt::Kind;
using namespace rt::literals;

namespace {

// Turns a template stream and a list of components into a filled Word document held by a remote
// service. Both public routes, the plain function and the template class, meet in `run_job`, which
// reaches the two underscore helpers through the module's globals and not by direct C++ calls.
// What links the steps is the body dict: it tells the add-on where to read and write, and
// afterwards tells `run_job` where to fetch the result. Only the class reads the content at once
// and remembers it.
const char* const kInvalidIdentifier =
    "The identifier is invalid. The identifier should be a string that starts with a letter or underscore, "
    "followed by zero or more letters, digits, or underscores. This initial string can then be followed by zero "
    "or more occurrences of a dot (.) followed by another string with the same composition.";

/// The tag map of `components`: each identifier checked (rule, then uniqueness)
/// before its entry is merged in.
py::dict tag_map(const rt::Call& call, py::handle components) {
    py::dict tags;
    for (py::handle component : rt::each(components)) {
        py::object identifier = rt::getattr(component, "identifier"_id);
        // The rule is tested before uniqueness, so a malformed identifier that also occurs twice
        // is reported as a ValueError and not as a duplicate tag.
        if (!rt::truthy(rt::call_with({call.global("_validate_jinja_identifier"_id), {identifier}}))) {
            rt::raise(PyExc_ValueError, kInvalidIdentifier);
        }
        // Looks at the keys merged so far, so it depends on `_serialize` using the identifier as
        // its key. Without this test `update` would silently let the later component replace the
        // earlier one.
        if (tags.contains(identifier)) {
            rt::raise(call.global("WordFileError"_id),
                      rt::concat({py::str("There are two equal tags: "), rt::format(identifier)}));
        }
        rt::call_method(tags, "update"_id, {rt::call_method(component, "_serialize"_id)});
    }
    return tags;
}

// Works in an order that fails early: the components are checked before the template is read, and
// both happen before the API object exists, so a bad identifier causes no upload. An empty
// component list passes and gives an empty tag map.
py::object create_request_body(rt::Call& call) {
    auto [template_stream, components] = call.args<2>();
    py::dict tags = tag_map(call, components);
    py::object template_content = read_whole_stream(template_stream);
    // Released when this call ends, whichever way it ends.
    py::object api = rt::call_with({call.global("API"_id), {}});

    // The template travels inside JSON, which cannot hold raw bytes, hence the base64 text. Three
    // template bytes become four characters, so the uploaded document is about a third larger than
    // the template.
    py::dict document;
    rt::set_item(document, "file_content"_id, base64_text(call, template_content));
    rt::set_item(document, "tags"_id, tags);
    py::object text = rt::call_method(call.global("json"_id), "dumps"_id, {document});
    py::object job_file = rt::call_method(call.global("File"_id), "from_data"_id, {text});

    // The job document is uploaded while its stream is still open, and the callback's return value
    // carries the URL out of the block.
    rt::Local download_url =
        rt::with_block(rt::call_method(job_file, "open_binary"_id), "download_url", [&](py::handle stream) {
            return rt::call_method(api, "_upload_temporary_file"_id, {stream});
        });
    // Exactly three values are expected, and their order matters: upload URL, upload arguments,
    // download URL.
    std::vector<py::object> result = rt::unpack(rt::call_method(api, "_generate_temporary_file_urls"_id), 3);

    py::dict body;
    rt::set_item(body, "download_url"_id, download_url.get());
    rt::set_item(body, "result_upload_url"_id, result[0]);
    rt::set_item(body, "result_upload_kwargs"_id, result[1]);
    // `run_job` reads this key back after the add-on call, so renaming it means changing both
    // places.
    rt::set_item(body, "result_download_url"_id, result[2]);
    return body;
}

}  // namespace

const rt::FunctionDef create_request_body_def{
    .name = "_create_fill_word_file_request_body",
    .signature = "(template: BinaryIO, components: List[WordFileComponent]) -> dict",
    .body = create_request_body,
    .doc = R"( Create the body of the request that is sent to the add-on.

    :raises WordFileError: when there are duplicate tags
    )",
};

namespace {

// Returns None because the filled document does not come back in the response; it is fetched later
// from the result's download URL.
py::object call_addon(rt::Call& call) {
    py::dict error_mapping;
    // The key is the error's name as text, paired with the exception class that callers of this
    // module are told to expect.
    rt::set_item(error_mapping, "TemplateSyntaxError"_id, call.global("WordFileError"_id));
    rt::call_with({call.global("_post_on_addon_endpoint"_id), {py::str("fillwordfile/v3/jobs/"), call[0]},
                  {{"timeout"_id, py::int_(60)}, {"error_mapping"_id, error_mapping}}});
    return py::none();
}

}  // namespace

const rt::FunctionDef call_addon_def{
    .name = "_call_fill_word_file_addon",
    .signature = "(body: dict) -> None",
    .body = call_addon,
};

namespace {

/// The job of render_word_file and WordFileTemplate.render: build the job body, run
/// the job, and return the `File` of the filled document, not yet read.
py::object run_job(const rt::Call& call, py::handle template_stream, py::handle components) {
    // Both helpers are looked up by their Python names at call time, so a replacement bound in the
    // module, as a test would do, is what runs here.
    py::object body =
        rt::call_with({call.global("_create_fill_word_file_request_body"_id), {template_stream, components}});
    // Must finish before the File is handed out, since the result URL has nothing to offer until
    // the add-on has stored its output there. An exception here leaves `run_job` without a File.
    rt::call_with({call.global("_call_fill_word_file_addon"_id), {body}});
    py::object result_url = rt::get_item(body, "result_download_url"_id);
    return rt::call_method(call.global("File"_id), "from_url"_id, {result_url});
}

py::object render_word_file(rt::Call& call) {
    auto [template_stream, components] = call.args<2>();
    return run_job(call, template_stream, components);
}

}  // namespace

const rt::FunctionDef render_word_file_def{
    .name = "render_word_file",
    .signature = "(template: BinaryIO, components: List[WordFileComponent]) -> File",
    .body = render_word_file,
    .doc = R"( Fill a Word file with components (text, image).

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
    )",
};

// --- WordFileResult -----------------------------------------------------------------

namespace {

// The content is keyword-only and defaults to None, which `file_content` later treats as missing.
py::object result_init(rt::Call& call) {
    auto [self, file_content] = call.args<2>();
    rt::set_attr(self, "_file_content"_id, file_content);
    return py::none();
}

// Tests for None and not for emptiness, so empty bytes are returned as they are and only a result
// built without content raises.
py::object result_file_content(rt::Call& call) {
    py::object content = rt::getattr(call[0], "_file_content"_id);
    if (content.is_none()) {
        rt::raise(PyExc_ValueError, "This result does not have file_content");
    }
    return content;
}

const rt::Member result_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, *, file_content: bytes = None)",
     .body = result_init},
    {.kind = Kind::Property,
     .name = "file_content",
     .signature = "(self) -> bytes",
     .body = result_file_content},
};

}  // namespace

const rt::ClassDef result_class{
    .name = "WordFileResult",
    .doc = nullptr,
    .members = result_members,
};

// --- WordFileTemplate ---------------------------------------------------------------

namespace {

// Stores its arguments without checking them; a bad or duplicate identifier comes to light in
// `render`. Setting `_result` to None marks the template as not yet rendered, which the `result`
// property relies on.
py::object template_init(rt::Call& call) {
    auto [self, file, components] = call.args<3>();
    rt::set_attr(self, "_file"_id, file);
    rt::set_attr(self, "_components"_id, components);
    rt::set_attr(self, "_result"_id, py::none());
    return py::none();
}

// Copies the file into memory so that the template can be rendered after the file on disk is
// closed. Construction goes through `cls`, so a subclass gets an instance of its own type.
py::object template_from_path(rt::Call& call) {
    auto [cls, file_path, components] = call.args<3>();
    py::object buffer = rt::call_with({call.global("BytesIO"_id), {}});
    py::object file = rt::call_with({call.global("open"_id), {file_path, "rb"_id}});
    // Writing leaves the buffer positioned at its end. That does no harm, because the request is
    // built with `read_whole_stream`, which starts from the beginning whatever the position.
    rt::with_block(file, [&](py::handle stream) {
        rt::call_method(buffer, "write"_id, {rt::call_method(stream, "read"_id)});
    });
    return rt::call_with({cls, {buffer, components}});
}

// Each call runs a new job with the attributes as they are now, so nothing is reused from an
// earlier render. Unlike `render_word_file`, it downloads the content before returning.
py::object template_render(rt::Call& call) {
    py::handle self = call[0];
    py::object filled = run_job(call, rt::getattr(self, "_file"_id), rt::getattr(self, "_components"_id));
    py::object content = rt::call_method(filled, "getvalue_binary"_id);
    py::object result = rt::call_with({call.global("WordFileResult"_id), {}, {{"file_content"_id, content}}});
    // Assigned last, so a render that fails partway leaves the previous result, or None, in place.
    rt::set_attr(self, "_result"_id, result);
    return result;
}

// Never starts a render itself. It hands back the same object that the latest successful `render`
// returned, and raises WordFileError while there is none.
py::object template_result(rt::Call& call) {
    py::object result = rt::getattr(call[0], "_result"_id);
    if (result.is_none()) {
        rt::raise(call.global("WordFileError"_id), "Render template first before trying to get results");
    }
    return result;
}

const rt::Member template_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, file: BytesIO, components: List[WordFileComponent])",
     .body = template_init,
     .doc = R"(
        :param file: BytesIO object of the Word template
        :param components: items that are inserted in the template
        )"},
    {.kind = Kind::ClassMethod,
     .name = "from_path",
     .signature = "(cls, file_path: Union[str, bytes, os.PathLike], components: List[WordFileComponent]) "
                  "-> 'WordFileTemplate'",
     .body = template_from_path,
     .doc = R"(
        :param file_path: complete path of the template, including its extension
        :param components: items that are inserted in the template
        )"},
    {.kind = Kind::Method,
     .name = "render",
     .signature = "(self) -> WordFileResult",
     .body = template_render,
     .doc = R"( Render the docx template and return the resulting file.

        .. note:: This method needs to be mocked in (automated) unit and integration tests.
        )"},
    {.kind = Kind::Property, .name = "result", .signature = "(self) -> WordFileResult", .body = template_result},
};

}  // namespace

const rt::ClassDef template_class{
    .name = "WordFileTemplate",
    .doc = R"( Fill a Word template with components (text, image).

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
    )",
    .members = template_members,
};

}  // namespace zervan::word
