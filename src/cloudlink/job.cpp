// Computation jobs: the handle of a job the platform runs for an entity, and the one
// polling loop of the module, which waits for the job's end and parses its result.
#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_next{"next"};
constinit rt::Id k_sleep{"sleep"};
constinit rt::Id k_logger{"logger"};
constinit rt::Id k_info{"info"};
constinit rt::Id k_items{"items"};
constinit rt::Id k_get_wait_times{"_get_wait_times_for_stepwise_polling"};
constinit rt::Id k_get_view_result_types{"_get_view_result_types"};
constinit rt::Id k_get_button_result_types{"_get_button_result_types"};
constinit rt::Id k_minimum_interval{"minimum_interval"};
constinit rt::Id k_get_job{"_get_job"};
constinit rt::Id k_parse_result{"_parse_result"};
constinit rt::Id k_deserialize{"_deserialize"};
constinit rt::Id k_error{"error"};
constinit rt::Id k_type{"type"};
constinit rt::Id k_message{"message"};
constinit rt::Id k_result{"result"};
constinit rt::Id k_cancelled{"cancelled"};
constinit rt::Id k_failed{"failed"};
constinit rt::Id k_success{"success"};

py::object job_init(rt::Call& call) {
    auto [self, api, workspace_id, id] = call.args<4>();
    py::setattr(self, k_api_attr.get(), api);
    py::setattr(self, k_workspace_id_attr.get(), workspace_id);
    py::setattr(self, k_id.get(), id);
    return py::none();
}

py::object job_repr(rt::Call& call) {
    auto [self] = call.args<1>();
    return rt::concat({py::str("Job(id="), rt::format(rt::getattr(self, k_id)), py::str(")")});
}

py::object job_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    int is_instance = PyObject_IsInstance(other.ptr(), rt::getattr(self, k_dunder_class).ptr());
    if (is_instance < 0) {
        rt::throw_current();
    }
    if (!is_instance) {
        return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    }
    py::object mine = rt::getattr(self, k_id);
    return rt::compare(mine, rt::getattr(other, k_id), Py_EQ);
}

/// `job["status"] == status`, reading the status afresh as each test of the loop does.
bool status_is(py::handle job, const rt::Id& status) {
    return rt::truthy(rt::compare(rt::get_item(job, k_status), status, Py_EQ));
}

/// `time.time()` through the module global, so a replaced clock takes effect.
py::object now(const rt::Call& call) {
    return rt::getattr(call.global(k_time), k_time)();
}

/// `time.time() - start`.
py::object elapsed_since(const rt::Call& call, py::handle start) {
    return rt::steal_or_throw(PyNumber_Subtract(now(call).ptr(), start.ptr()));
}

py::object get_result(rt::Call& call) {
    auto [self, timeout] = call.args<2>();
    py::object waits = rt::call_with(call.global(k_get_wait_times), {}, {{k_minimum_interval, py::float_(1.0)}});
    py::object start = now(call);
    // The deadline is tested before each poll only: a started poll always runs and a
    // sleep is never cut short, so the wait may run past `timeout` by one poll and
    // one sleep. The job itself is left running on the platform.
    while (rt::truthy(rt::compare(elapsed_since(call, start), timeout, Py_LT))) {
        py::object job = rt::getattr(rt::getattr(self, k_api_attr), k_get_job)(rt::getattr(self, k_id));
        if (status_is(job, k_cancelled)) {
            rt::raise(call.global(k_ComputeError), "Computation was cancelled");
        }
        if (status_is(job, k_failed)) {
            py::object type = rt::get_item(rt::get_item(job, k_error), k_type);
            py::object message = rt::get_item(rt::get_item(job, k_error), k_message);
            rt::raise(call.global(k_ComputeError),
                      rt::concat({py::str("Computation failed with an error (type: "), py::str(type),
                                  py::str(", details: "), py::str(message), py::str(")")}));
        }
        if (status_is(job, k_success)) {
            return rt::getattr(self, k_parse_result)(rt::get_item(job, k_result));
        }
        py::object wait = call.global(k_next)(waits);
        py::object message = rt::getattr(rt::get_item(job, k_message), k_get)(k_message.get(), py::none());
        py::str line = rt::concat({py::str("Job not yet finished, waiting "), py::str(wait),
                                   py::str(" seconds to retry... (message: "), py::str(message), py::str(")")});
        rt::getattr(call.global(k_logger), k_info)(line);
        rt::getattr(call.global(k_time), k_sleep)(wait);
    }
    rt::raise(PyExc_TimeoutError, "Computation timed out");
}

/// Every value whose key a result registry knows becomes the registered type's
/// object; other values are kept as they are, in the same order.
py::object parse_result(rt::Call& call) {
    auto [self, result] = call.args<2>();
    py::dict result_types;
    for (const rt::Id* registry : {&k_get_view_result_types, &k_get_button_result_types}) {
        if (PyDict_Update(result_types.ptr(), call.global(*registry)().ptr()) < 0) {
            rt::throw_current();
        }
    }
    py::dict parsed;
    py::object items = rt::getattr(result, k_items)();
    for (py::handle pair : items) {
        std::vector<py::object> key_value = rt::unpack(pair, 2);
        py::handle key = key_value[0];
        py::handle value = key_value[1];
        int known = PyDict_Contains(result_types.ptr(), key.ptr());
        if (known < 0) {
            rt::throw_current();
        }
        if (known) {
            py::object deserialize = rt::getattr(rt::get_item(result_types, key), k_deserialize);
            py::object api = rt::getattr(self, k_api_attr);
            py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
            py::object object = rt::call_with(deserialize, {value}, {{kw::api, api}, {kw::workspace_id, workspace_id}});
            rt::set_item(parsed, key, object);
        } else {
            rt::set_item(parsed, key, value);
        }
    }
    return parsed;
}

const rt::Member job_members[] = {
    {Kind::Method, "__init__", "(self, api: '_API', workspace_id: int, id_: int) -> None", job_init},
    {Kind::Method, "__repr__", "(self) -> str", job_repr},
    {Kind::Method, "__eq__", "(self, other: object) -> bool", job_eq},
    {Kind::Method, "get_result", "(self, *, timeout: int = 15) -> dict", get_result, R"( Obtain the job result

        The time limit is checked before each poll of the job, so the wait can last up to one poll and one pause
        longer than `timeout`. Giving up does not stop the job: it keeps running on the platform.

        :param timeout: the most seconds to wait for the job to finish (default: 15)

        :returns: the job result
        :raises TimeoutError: if the timeout is exceeded
        )"},
    {Kind::Method, "_parse_result", "(self, result: dict) -> dict", parse_result},
};

const std::string kJobDoc = std::string(" ::version(v14.12.0)\n\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef job_class{"Job", kJobDoc.c_str(), job_members};

}  // namespace zervan::cloudlink
