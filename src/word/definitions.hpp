// The definitions of zervan.external.word's top level, each made in the file of its
// concern and bound in source order by module.cpp.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::word {

namespace py = pybind11;
namespace rt = zervan::rt;

/// The whole content of a binary stream, read from its start; the stream is left
/// where it was (unless the read fails, which leaves it at its start).
py::object read_whole_stream(py::handle stream);

/// `base64.b64encode(data).decode("utf-8")`, with `base64` read from the module now.
py::object base64_text(const rt::Call& call, py::handle data);

// components.cpp
extern const rt::ClassDef component_class;  // WordFileComponent
extern const rt::ClassDef tag_class;        // WordFileTag
extern const rt::ClassDef image_class;      // WordFileImage

// rendering.cpp
extern const rt::ClassDef result_class;    // WordFileResult
extern const rt::ClassDef template_class;  // WordFileTemplate
extern const rt::FunctionDef render_word_file_def;
extern const rt::FunctionDef create_request_body_def;
extern const rt::FunctionDef call_addon_def;

}  // namespace zervan::word
