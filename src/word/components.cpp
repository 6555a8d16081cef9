// The template components: the abstract WordFileComponent, WordFileTag and
// WordFileImage. Each turns itself into one entry of the tag map; none of them
// validates its identifier or sends anything.
#include "word/definitions.hpp"

namespace zervan::word {

namespace {

using rt::Kind;

constinit rt::Id k_value{"value"};
constinit rt::Id k_width{"width"};
constinit rt::Id k_height{"height"};
constinit rt::Id k_get_file_content{"_get_file_content"};

/// `super().__init__(identifier)` from a method of the class that defines it.
void init_base(rt::Call& call, py::handle self, py::handle identifier) {
    py::object parent = call.global(k_super)(call.defining_class(), self);
    rt::getattr(parent, k_init)(identifier);
}

/// `{self.identifier: placement}`, the identifier read before the placement is made.
template <class Fill>
py::object tag_map_entry(py::handle self, Fill&& fill) {
    py::object identifier = rt::getattr(self, k_identifier);
    py::dict placement;
    fill(placement);
    py::dict entry;
    rt::set_item(entry, identifier, placement);
    return entry;
}

// --- WordFileComponent --------------------------------------------------------------

py::object component_init(rt::Call& call) {
    auto [self, identifier] = call.args<2>();
    py::setattr(self, k_identifier.get(), identifier);
    return py::none();
}

py::object component_serialize(rt::Call&) {
    rt::raise_class(PyExc_NotImplementedError);
}

const rt::Member component_members[] = {
    {Kind::Decorated, "__init__", "(self, identifier: str)", component_init, nullptr, "abstractmethod"},
    {Kind::Decorated, "_serialize", "(self) -> dict", component_serialize, nullptr, "abstractmethod"},
};

// --- WordFileTag --------------------------------------------------------------------

py::object tag_init(rt::Call& call) {
    auto [self, identifier, value] = call.args<3>();
    init_base(call, self, identifier);
    py::setattr(self, k_value.get(), value);
    return py::none();
}

py::object tag_serialize(rt::Call& call) {
    py::handle self = call[0];
    return tag_map_entry(self, [&](py::dict& placement) { placement["value"] = rt::getattr(self, k_value); });
}

const rt::Member tag_members[] = {
    {Kind::Method, "__init__", "(self, identifier: str, value: object)", tag_init, R"(
        :param identifier: used to find the location in the template
        :param value: what needs to be placed at the tag location
        )"},
    {Kind::Method, "_serialize", "(self) -> dict", tag_serialize},
};

// --- WordFileImage ------------------------------------------------------------------

py::object image_init(rt::Call& call) {
    auto [self, file, identifier, width, height] = call.args<5>();
    init_base(call, self, identifier);
    py::setattr(self, k_file_content.get(), rt::getattr(self, k_get_file_content)(file));
    py::setattr(self, k_width.get(), width);
    py::setattr(self, k_height.get(), height);
    return py::none();
}

py::object image_get_file_content(rt::Call& call) {
    return base64_text(call, read_whole_stream(call[0]));
}

py::object image_from_path(rt::Call& call) {
    auto [cls, file_path, identifier, width, height] = call.args<5>();
    py::object file = call.global(k_open)(file_path, "rb");
    py::object image;
    rt::with_block(file, [&](py::handle stream) { image = cls(stream, identifier, width, height); });
    return image;
}

py::object image_serialize(rt::Call& call) {
    py::handle self = call[0];
    return tag_map_entry(self, [&](py::dict& placement) {
        placement["value"] = rt::getattr(self, k_file_content);
        placement["type"] = "image";
        placement["width"] = rt::getattr(self, k_width);
        placement["height"] = rt::getattr(self, k_height);
    });
}

const rt::Member image_members[] = {
    {Kind::Method, "__init__", "(self, file: BinaryIO, identifier: str, width: int = None, height: int = None)",
     image_init, R"(
        :param file: image that is placed at the tag location
        :param identifier: used to find the location in the template
        :param width: optional width of the image, in Pt
        :param height: optional height of the image, in Pt
        )"},
    {Kind::StaticMethod, "_get_file_content", "(file: BinaryIO) -> str", image_get_file_content,
     " The content of the file is read, Base64-encoded and decoded as a string, so that it is JSON-serializable. "},
    {Kind::ClassMethod, "from_path",
     "(cls, file_path: Union[str, bytes, os.PathLike], identifier: str, width: int = None, height: int = None) "
     "-> 'WordFileImage'",
     image_from_path, R"( Create a WordFileImage from an image given by its file path.

        :param file_path: complete path of the image, including its extension
        :param identifier: used to find the location in the template
        :param width: optional width of the image, in Pt
        :param height: optional height of the image, in Pt
        )"},
    {Kind::Method, "_serialize", "(self) -> dict", image_serialize},
};

const char* const kImageDoc = R"( Adds an image in a Word file template by tag.

    The size of the image follows from `width` and `height` (in Pt):

    - neither given: the image keeps its native size;
    - only one given: the other is scaled so that the aspect ratio is kept;
    - both given: both are used, so the aspect ratio may change.
    )";

}  // namespace

py::object read_whole_stream(py::handle stream) {
    py::object position = rt::getattr(stream, k_tell)();
    rt::getattr(stream, k_seek)(0);
    py::object content = rt::getattr(stream, k_read)();
    rt::getattr(stream, k_seek)(position);
    return content;
}

py::object base64_text(const rt::Call& call, py::handle data) {
    py::object encoded = call.global(k_base64).attr("b64encode")(data);
    return encoded.attr("decode")("utf-8");
}

const rt::ClassDef component_class{
    "WordFileComponent", " Abstract base class for components of a Word file, such as tags and images. ",
    component_members, "ABC"};
const rt::ClassDef tag_class{"WordFileTag", " Adds a value in a Word file template by tag. ", tag_members,
                             "WordFileComponent"};
const rt::ClassDef image_class{"WordFileImage", kImageDoc, image_members, "WordFileComponent"};

}  // namespace zervan::word
