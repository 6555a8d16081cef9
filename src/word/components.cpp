// The template components: the abstract WordFileComponent, WordFileTag and
// WordFileImage. Each turns itself into one entry of the tag map; none of them
// validates its identifier or sends anything.
#include "word/definitions.hpp"

namespace zervan::word {

using rt::Kind;
using namespace rt::literals;

namespace {

/// `{identifier: placement}`, the one entry of the tag map that a component gives.
py::dict one_entry(py::handle identifier, py::handle placement) {
    // The identifier becomes a dict key, so it has to be hashable; this is the first point where
    // that matters, since the constructors store it unchecked.
    py::dict entry;
    rt::set_item(entry, identifier, placement);
    return entry;
}

// --- WordFileComponent --------------------------------------------------------------

py::object component_init(rt::Call& call) {
    // The unpacked count includes `self` and has to agree with the signature text in the member
    // table below.
    auto [self, identifier] = call.args<2>();
    rt::set_attr(self, "identifier"_id, identifier);
    return py::none();
}

// Reached only when a subclass passes the call up to the base, since the tag and the image each
// bring their own `_serialize`.
py::object component_serialize(rt::Call&) {
    rt::raise_class(PyExc_NotImplementedError);
}

// Both members are marked abstract, so Python refuses to instantiate a subclass until it defines
// its own `__init__` as well as `_serialize`. The base `__init__` still has a working body, which
// the subclasses call to store the identifier.
const rt::Member component_members[] = {
    {.kind = Kind::Decorated,
     .name = "__init__",
     .signature = "(self, identifier: str)",
     .body = component_init,
     .decorator = "abstractmethod"},
    {.kind = Kind::Decorated,
     .name = "_serialize",
     .signature = "(self) -> dict",
     .body = component_serialize,
     .decorator = "abstractmethod"},
};

}  // namespace

// The `ABC` base is what makes the `abstractmethod` decorators count; without it Python would let
// the class be instantiated.
const rt::ClassDef component_class{
    .name = "WordFileComponent",
    .doc = " Abstract base class for components of a Word file, such as tags and images. ",
    .members = component_members,
    .base = "ABC",
};

// --- WordFileTag --------------------------------------------------------------------

namespace {

// The identifier is stored by the base initialiser, so `tag_serialize` finds it under the same
// attribute name as the image does.
py::object tag_init(rt::Call& call) {
    auto [self, identifier, value] = call.args<3>();
    call.call_super("__init__"_id, {identifier});
    rt::set_attr(self, "value"_id, value);
    return py::none();
}

// The value goes in unconverted: identifier "name" with value "Bob" gives `{"name": {"value":
// "Bob"}}`. Attributes are read at call time, so a change made after construction shows up here.
py::object tag_serialize(rt::Call& call) {
    py::handle self = call[0];
    py::object identifier = rt::getattr(self, "identifier"_id);
    py::dict placement;
    rt::set_item(placement, "value"_id, rt::getattr(self, "value"_id));
    return one_entry(identifier, placement);
}

const rt::Member tag_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, identifier: str, value: object)",
     .body = tag_init,
     .doc = R"(
        :param identifier: used to find the location in the template
        :param value: what needs to be placed at the tag location
        )"},
    {.kind = Kind::Method, .name = "_serialize", .signature = "(self) -> dict", .body = tag_serialize},
};

}  // namespace

const rt::ClassDef tag_class{
    .name = "WordFileTag",
    .doc = " Adds a value in a Word file template by tag. ",
    .members = tag_members,
    .base = "WordFileComponent",
};

// --- WordFileImage ------------------------------------------------------------------

namespace {

// The stream is read during construction and only its Base64 text is kept, so the caller may close
// the file once this returns. `file` comes before `identifier` here, unlike the order in
// WordFileTag.
py::object image_init(rt::Call& call) {
    auto [self, file, identifier, width, height] = call.args<5>();
    call.call_super("__init__"_id, {identifier});
    rt::set_attr(self, "file_content"_id, rt::call_method(self, "_get_file_content"_id, {file}));
    rt::set_attr(self, "width"_id, width);
    rt::set_attr(self, "height"_id, height);
    return py::none();
}

// This is a static method, so argument 0 is the file itself and not an instance.
py::object image_get_file_content(rt::Call& call) {
    return base64_text(call, read_whole_stream(call[0]));
}

py::object image_from_path(rt::Call& call) {
    auto [cls, file_path, identifier, width, height] = call.args<5>();
    // Binary mode is needed because `b64encode` accepts bytes, not text.
    py::object file = rt::call_with({call.global("open"_id), {file_path, "rb"_id}});
    rt::Local image = rt::with_block(file, "image", [&](py::handle stream) {
        // The image must be built while the file is still open, as its initialiser reads the
        // stream. Calling `cls` gives a subclass an instance of its own type; the positional
        // arguments must follow the order of `__init__`.
        return rt::call_with({cls, {stream, identifier, width, height}});
    });
    return image.get();
}

// The "type" key sets an image apart from a tag, whose entry has only "value". A size that was not
// given stays in the entry as None: "logo" with width 100 and content "YWJj" gives `{"logo":
// {"value": "YWJj", "type": "image", "width": 100, "height": None}}`.
py::object image_serialize(rt::Call& call) {
    py::handle self = call[0];
    py::object identifier = rt::getattr(self, "identifier"_id);
    py::dict placement;
    rt::set_item(placement, "value"_id, rt::getattr(self, "file_content"_id));
    rt::set_item(placement, "type"_id, "image"_id);
    rt::set_item(placement, "width"_id, rt::getattr(self, "width"_id));
    rt::set_item(placement, "height"_id, rt::getattr(self, "height"_id));
    return one_entry(identifier, placement);
}

// The None defaults for `width` and `height` live in these signatures; the bodies unpack all five
// arguments.
const rt::Member image_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, file: BinaryIO, identifier: str, width: int = None, height: int = None)",
     .body = image_init,
     .doc = R"(
        :param file: image that is placed at the tag location
        :param identifier: used to find the location in the template
        :param width: optional width of the image, in Pt
        :param height: optional height of the image, in Pt
        )"},
    {.kind = Kind::StaticMethod,
     .name = "_get_file_content",
     .signature = "(file: BinaryIO) -> str",
     .body = image_get_file_content,
     .doc = " The content of the file is read, Base64-encoded and decoded as a string, so that it is "
            "JSON-serializable. "},
    {.kind = Kind::ClassMethod,
     .name = "from_path",
     .signature = "(cls, file_path: Union[str, bytes, os.PathLike], identifier: str, width: int = None, "
                  "height: int = None) -> 'WordFileImage'",
     .body = image_from_path,
     .doc = R"( Create a WordFileImage from an image given by its file path.

        :param file_path: complete path of the image, including its extension
        :param identifier: used to find the location in the template
        :param width: optional width of the image, in Pt
        :param height: optional height of the image, in Pt
        )"},
    {.kind = Kind::Method, .name = "_serialize", .signature = "(self) -> dict", .body = image_serialize},
};

}  // namespace

const rt::ClassDef image_class{
    .name = "WordFileImage",
    .doc = R"( Adds an image in a Word file template by tag.

    The size of the image follows from `width` and `height` (in Pt):

    - neither given: the image keeps its native size;
    - only one given: the other is scaled so that the aspect ratio is kept;
    - both given: both are used, so the aspect ratio may change.
    )",
    .members = image_members,
    .base = "WordFileComponent",
};

// --- shared with the rendering --------------------------------------------------------

py::object read_whole_stream(py::handle stream) {
    // Saving the position lets the caller's stream be put back where it was. With 20 bytes and the
    // position at 5, all 20 are read from offset 0, then the stream returns to 5. The stream must
    // therefore be seekable.
    py::object position = rt::call_method(stream, "tell"_id);
    rt::call_method(stream, "seek"_id, {py::int_(0)});
    py::object content = rt::call_method(stream, "read"_id);
    rt::call_method(stream, "seek"_id, {position});
    return content;
}

// `b64encode` returns bytes, which JSON cannot hold, hence the decoding to a string. The three
// bytes of "abc" become the text "YWJj"; empty data gives an empty string.
py::object base64_text(const rt::Call& call, py::handle data) {
    py::object encoded = rt::call_method(call.global("base64"_id), "b64encode"_id, {data});
    return rt::call_method(encoded, "decode"_id, {"utf-8"_id});
}

}  // namespace zervan::word
