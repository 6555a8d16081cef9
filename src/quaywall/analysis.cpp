// QuaywallAnalysis: the job content made from the ".shi" input, the worker's error
// messages turned into errors, and the output files picked from the job's result.
#include "quaywall/analysis.hpp"

namespace zervan::quaywall {

namespace {

using rt::Kind;

constinit rt::Id k_super{"super"};
constinit rt::Id k_init{"__init__"};
constinit rt::Id k_version{"version"};
constinit rt::Id k_input_file{"input_file"};
constinit rt::Id k_get{"get"};
constinit rt::Id k_dseries_exception_map{"_dseries_exception_map"};
constinit rt::Id k_BytesIO{"BytesIO"};
constinit rt::Id k_getvalue{"getvalue"};
constinit rt::Id k_getvalue_binary{"getvalue_binary"};
constinit rt::Id k_base64{"base64"};
constinit rt::Id k_b64encode{"b64encode"};
constinit rt::Id k_decode{"decode"};
constinit rt::Id k_JobContent{"_JobContent"};
constinit rt::Id k_body{"body"};
constinit rt::Id k_get_result_content{"_get_result_content"};
constinit rt::Id k_get_dseries_file_body{"_get_dseries_file_body"};
constinit rt::Id k_File{"File"};
constinit rt::Id k_from_data{"from_data"};

// The default of the error lookup: made once when the module loads and kept for
// the life of the process (the module is never loaded twice).
PyObject* unmapped_entry = nullptr;

py::object init(rt::Call& call) {
    auto [self, input_file] = call.args<2>();
    py::object parent = call.global(k_super)(call.defining_class(), self);
    rt::call_with(rt::getattr(parent, k_init), {py::str("quaywall")}, {{k_version, py::int_(1)}});
    py::setattr(self, k_input_file.get(), input_file);
    return py::none();
}

py::object handle_execution_error(rt::Call& call) {
    auto [self, message] = call.args<2>();
    py::object entry = rt::getattr(call.global(k_dseries_exception_map), k_get)(message, py::handle(unmapped_entry));
    std::vector<py::object> pair = rt::unpack(entry, 2);
    if (pair[1].is_none()) {
        return py::none();
    }
    rt::raise_instance(pair[1](pair[0]));
}

py::object generate_job_content(rt::Call& call) {
    py::object input_file = rt::getattr(call[0], k_input_file);
    int is_bytes_io = PyObject_IsInstance(input_file.ptr(), call.global(k_BytesIO).ptr());
    if (is_bytes_io < 0) {
        rt::throw_current();
    }
    py::object content = rt::getattr(input_file, is_bytes_io ? k_getvalue : k_getvalue_binary)();
    py::object encoded = rt::getattr(call.global(k_base64), k_b64encode)(content);
    py::object body = rt::getattr(encoded, k_decode)("utf-8");
    return rt::call_with(call.global(k_JobContent), {}, {{k_body, body}});
}

py::object get_output_file(rt::Call& call) {
    auto [self, extension, as_file] = call.args<3>();
    py::object result_content = rt::getattr(self, k_get_result_content)();
    py::object body = call.global(k_get_dseries_file_body)(result_content, extension);
    if (rt::truthy(body) && rt::truthy(as_file)) {
        return rt::getattr(call.global(k_File), k_from_data)(rt::getattr(body, k_getvalue)());
    }
    return body;
}

const char* const kGetOutputFileDoc = R"( Retrieve the results of running the external analysis. `execute` must be called first.

        :param extension: extension of the output file: ".shd" (default), ".shs", ".shl", ".sho", ".error.log" or
            ".err"
        :param as_file: return the output as BytesIO (default) or File ::version(v13.5.0)
        )";

const rt::Member members[] = {
    {Kind::Method, "__init__", "(self, input_file: Union[BytesIO, File])", init,
     "\n        :param input_file: .shi input file.\n        "},
    {Kind::Method, "_handle_execution_error", "(self, message: str) -> None", handle_execution_error},
    {Kind::Method, "_generate_job_content", "(self) -> _JobContent", generate_job_content},
    {Kind::Method, "get_output_file",
     "(self, extension: str = '.shd', *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
     get_output_file, kGetOutputFileDoc},
};

const char* const kClassDoc = R"(
    Perform an analysis with Quaywall, the sheet-piling program, on a worker outside the platform.

    Start the analysis with `execute`, giving a time-out in seconds, and fetch its results afterwards with
    `get_output_file`.

    Exceptions which can be raised during calculation:

        - :class:`zervan.errors.ExecutionError`: generic error. Error message provides more information
    )";

}  // namespace

void make_unmapped_entry() {
    unmapped_entry = py::make_tuple(py::str(""), py::none()).release().ptr();
}

const rt::ClassDef quaywall_analysis_class{"QuaywallAnalysis", kClassDoc, members, "ExternalProgram"};

}  // namespace zervan::quaywall
