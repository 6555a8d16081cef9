// Computation jobs: the handle of a job the platform runs for an entity, and the one
// polling loop of the module, which waits for the job's end and parses its result.
#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

py::object job_init(rt::Call& call) {
    auto [self, api, workspace_id, id] = call.args<4>();
    rt::set_attr(self, "_api"_id, api);
    rt::set_attr(self, "_workspace_id"_id, workspace_id);
    rt::set_attr(self, "id"_id, id);
    return py::none();
}

py::object job_repr(rt::Call& call) {
    auto [self] = call.args<1>();
    return rt::concat({py::str("Job(id="), rt::format(rt::getattr(self, "id"_id)), py::str(")")});
}

py::object job_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    if (!rt::isinstance(other, rt::getattr(self, "__class__"_id))) {
        return rt::not_implemented();
    }
    py::object mine = rt::getattr(self, "id"_id);
    return rt::compare(mine, rt::getattr(other, "id"_id), Py_EQ);
}

/// `job["status"] == status`, reading the status afresh as each test of the loop does.
bool status_is(py::handle job, const rt::Id& status) {
    return rt::truthy(rt::compare(rt::get_item(job, "status"_id), status, Py_EQ));
}

/// `time.time()` through the module global, so a replaced clock takes effect.
py::object now(const rt::Call& call) {
    return rt::call_with({rt::getattr(call.global("time"_id), "time"_id), {}});
}

/// `time.time() - start`.
py::object elapsed_since(const rt::Call& call, py::handle start) {
    return now(call) - start;
}

py::object get_result(rt::Call& call) {
    auto [self, timeout] = call.args<2>();
    py::object waits = rt::call_with({call.global("_get_wait_times_for_stepwise_polling"_id), {},
                                     {{"minimum_interval"_id, py::float_(1.0)}}});
    py::object start = now(call);
    // The deadline is tested before each poll only: a started poll always runs and a
    // sleep is never cut short, so the wait may run past `timeout` by one poll and
    // one sleep. The job itself is left running on the platform.
    while (rt::truthy(rt::compare(elapsed_since(call, start), timeout, Py_LT))) {
        py::object job =
            rt::call_with({rt::getattr(rt::getattr(self, "_api"_id), "_get_job"_id), {rt::getattr(self, "id"_id)}});
        if (status_is(job, "cancelled"_id)) {
            rt::raise(call.global("ComputeError"_id), "Computation was cancelled");
        }
        if (status_is(job, "failed"_id)) {
            py::object type = rt::get_item(rt::get_item(job, "error"_id), "type"_id);
            py::object message = rt::get_item(rt::get_item(job, "error"_id), "message"_id);
            rt::raise(call.global("ComputeError"_id),
                      rt::concat({py::str("Computation failed with an error (type: "), rt::str_of(type),
                                  py::str(", details: "), rt::str_of(message), py::str(")")}));
        }
        if (status_is(job, "success"_id)) {
            return rt::call_with({rt::getattr(self, "_parse_result"_id), {rt::get_item(job, "result"_id)}});
        }
        py::object wait = rt::call_with({call.global("next"_id), {waits}});
        py::object message =
            rt::call_with({rt::getattr(rt::get_item(job, "message"_id), "get"_id), {"message"_id.get(), py::none()}});
        py::str line = rt::concat({py::str("Job not yet finished, waiting "), rt::str_of(wait),
                                   py::str(" seconds to retry... (message: "), rt::str_of(message), py::str(")")});
        rt::call_with({rt::getattr(call.global("logger"_id), "info"_id), {line}});
        rt::call_with({rt::getattr(call.global("time"_id), "sleep"_id), {wait}});
    }
    rt::raise(PyExc_TimeoutError, "Computation timed out");
}

/// Every value whose key a result registry knows becomes the registered type's
/// object; other values are kept as they are, in the same order.
py::object parse_result(rt::Call& call) {
    auto [self, result] = call.args<2>();
    py::dict result_types;
    for (const rt::Id* registry : {&"_get_view_result_types"_id, &"_get_button_result_types"_id}) {
        rt::dict_update(result_types, rt::call_with({call.global(*registry), {}}));
    }
    py::dict parsed;
    py::object items = rt::call_with({rt::getattr(result, "items"_id), {}});
    for (py::handle pair : rt::each(items)) {
        std::vector<py::object> key_value = rt::unpack(pair, 2);
        py::handle key = key_value[0];
        py::handle value = key_value[1];
        if (rt::contains(result_types, key)) {
            py::object deserialize = rt::getattr(rt::get_item(result_types, key), "_deserialize"_id);
            py::object api = rt::getattr(self, "_api"_id);
            py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
            py::object object =
                rt::call_with({deserialize, {value}, {{"api"_id, api}, {"workspace_id"_id, workspace_id}}});
            rt::set_item(parsed, key, object);
        } else {
            rt::set_item(parsed, key, value);
        }
    }
    return parsed;
}

const rt::Member job_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', workspace_id: int, id_: int) -> None",
     .body = job_init},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = job_repr},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: object) -> bool", .body = job_eq},
    {.kind = Kind::Method,
     .name = "get_result",
     .signature = "(self, *, timeout: int = 15) -> dict",
     .body = get_result,
     .doc = R"( Obtain the job result

        The time limit is checked before each poll of the job, so the wait can last up to one poll and one pause
        longer than `timeout`. Giving up does not stop the job: it keeps running on the platform.

        :param timeout: the most seconds to wait for the job to finish (default: 15)

        :returns: the job result
        :raises TimeoutError: if the timeout is exceeded
        )"},
    {.kind = Kind::Method, .name = "_parse_result", .signature = "(self, result: dict) -> dict", .body = parse_result},
};

const std::string kJobDoc = std::string(" ::version(v14.12.0)\n\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef job_class{.name = "Job", .doc = kJobDoc.c_str(), .members = job_members};

}  // namespace zervan::cloudlink
