// QuaywallAnalysis: the job content made from the ".shi" input, the worker's error
// messages turned into errors, and the output files picked from the job's result.
#include "quaywall/analysis.hpp"

namespace zervan::quaywall {

namespace {

using rt::Kind;
using namespace rt::literals;

/// `("", None)`: what an unknown message looks up to. One tuple for the process, as a
/// constant of compiled code is; never freed, since the interpreter may be gone by then.
py::handle unmapped_entry() {
    // The heap object keeps the reference for good, so the borrowed handle returned here stays
    // valid for callers.
    static const py::object* const entry = new py::object(py::make_tuple(py::str(""), py::none()));
    return *entry;
}

// Spells out `super().__init__("quaywall", version=1)`. The defining class is passed to `super`,
// not the type of `self`; otherwise a subclass instance would find this same method again and
// recurse without end. The input is only stored here; its content is read when the job content is
// generated.
py::object init(rt::Call& call) {
    auto [self, input_file] = call.args<2>();
    py::object parent = rt::call_with({call.global("super"_id), {call.defining_class(), self}});
    rt::call_with({rt::getattr(parent, "__init__"_id), {py::str("quaywall")}, {{"version"_id, py::int_(1)}}});
    rt::set_attr(self, "input_file"_id, input_file);
    return py::none();
}

// The map is keyed by the exact message and yields a pair of error text and exception class. A
// known message raises that class with the text. An unknown one gets `("", None)`, and the method
// returns None without raising, leaving the failure to its caller.
py::object handle_execution_error(rt::Call& call) {
    auto [self, message] = call.args<2>();
    py::object entry =
        rt::call_with({rt::getattr(call.global("_dseries_exception_map"_id), "get"_id), {message, unmapped_entry()}});
    std::vector<py::object> pair = rt::unpack(entry, 2);
    if (pair[1].is_none()) {
        return py::none();
    }
    rt::raise_instance(rt::call_with({pair[1], {pair[0]}}));
}

// Produces the job body as base64 text of the input's bytes: `b"abc"` is encoded to `b"YWJj"` and
// decoded to the str "YWJj".
py::object generate_job_content(rt::Call& call) {
    py::object input_file = rt::getattr(call[0], "input_file"_id);
    // A BytesIO, or a subclass of it, is read with `getvalue`, which returns the whole buffer
    // wherever its read position stands. Whatever else was passed is taken for a File and must
    // offer `getvalue_binary`.
    bool is_bytes_io = rt::isinstance(input_file, call.global("BytesIO"_id));
    py::object content =
        rt::call_with({rt::getattr(input_file, is_bytes_io ? "getvalue"_id : "getvalue_binary"_id), {}});
    py::object encoded = rt::call_with({rt::getattr(call.global("base64"_id), "b64encode"_id), {content}});
    // `b64encode` returns bytes, so they are decoded to get a str for the body.
    py::object body = rt::call_with({rt::getattr(encoded, "decode"_id), {py::str("utf-8")}});
    return rt::call_with({call.global("_JobContent"_id), {}, {{"body"_id, body}}});
}

py::object get_output_file(rt::Call& call) {
    auto [self, extension, as_file] = call.args<3>();
    py::object result_content = rt::call_with({rt::getattr(self, "_get_result_content"_id), {}});
    py::object body = rt::call_with({call.global("_get_dseries_file_body"_id), {result_content, extension}});
    // A missing body is returned as it is, so the caller gets None even with `as_file=True`. An
    // empty BytesIO still counts as true, so an empty output file becomes an empty File and is not
    // mistaken for a missing one.
    if (rt::truthy(body) && rt::truthy(as_file)) {
        return rt::call_with({rt::getattr(call.global("File"_id), "from_data"_id),
                              {rt::call_with({rt::getattr(body, "getvalue"_id), {}})}});
    }
    return body;
}

// --- docstrings ------------------------------------------------------------------------

const char* const kDoc = R"(
    Perform an analysis with Quaywall, the sheet-piling program, on a worker outside the platform.

    Start the analysis with `execute`, giving a time-out in seconds, and fetch its results afterwards with
    `get_output_file`.

    Exceptions which can be raised during calculation:

        - :class:`zervan.errors.ExecutionError`: generic error. Error message provides more information
    )";

const char* const kInitDoc = "\n        :param input_file: .shi input file.\n        ";

const char* const kGetOutputFileDoc = R"( Retrieve the results of running the external analysis. `execute` must be called first.

        :param extension: extension of the output file: ".shd" (default), ".shs", ".shl", ".sho", ".error.log" or
            ".err"
        :param as_file: return the output as BytesIO (default) or File ::version(v13.5.0)
        )";

// The `*` in the last signature makes `as_file` keyword-only, yet the body still receives it as
// its third argument. The two underscore methods carry no docstring.
const rt::Member members[] = {
    {.kind = Kind::Method, .name = "__init__",
     .signature = "(self, input_file: Union[BytesIO, File])",
     .body = init, .doc = kInitDoc},
    {.kind = Kind::Method, .name = "_handle_execution_error",
     .signature = "(self, message: str) -> None",
     .body = handle_execution_error},
    {.kind = Kind::Method, .name = "_generate_job_content",
     .signature = "(self) -> _JobContent",
     .body = generate_job_content},
    {.kind = Kind::Method, .name = "get_output_file",
     .signature = "(self, extension: str = '.shd', *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
     .body = get_output_file, .doc = kGetOutputFileDoc},
};

}  // namespace

// `execute`, which the docstring tells users to call first, is not among the members and so comes
// from `ExternalProgram`. That name must be bound in the module before this class is defined.
const rt::ClassDef quaywall_analysis_class{
    .name = "QuaywallAnalysis",
    .doc = kDoc,
    .members = members,
    .base = "ExternalProgram",
};

}  // namespace zervan::quaywall
