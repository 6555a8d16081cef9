// Script jobs for Framix and live OAPI sessions with it: the program's tag, the
// worker kind and mode of a session, and the documentation app code reads.
#include "framix/connections.hpp"

namespace zervan::framix {

namespace {

using namespace rt::literals;

// Used for both session modes. The docstrings below tell apps to declare this exact text under
// `worker_integrations`, so a change here has to be made there and in the apps' configuration too.
const char* const kWorkerKind = "framixconnect";

/// `FramixConnection(_WorkerSession(worker_kind="framixconnect", timeout=timeout, ...))`,
/// both looked up now, the connection class first.
py::object open_connection(rt::Call& call, const char* mode) {
    // Looking this up before the session is built means that a missing class fails before a
    // session object exists.
    py::object connection_class = call.global("FramixConnection"_id);
    py::object session_class = call.global("_WorkerSession"_id);
    // Without a mode the keyword is left out altogether, not passed as None, so `_WorkerSession`
    // applies its own default. `call[0]` is the timeout, the only parameter of both public
    // functions, and it is passed on as received.
    py::object session =
        mode == nullptr
            ? rt::call_with({session_class, {}, {{"worker_kind"_id, py::str(kWorkerKind)}, {"timeout"_id, call[0]}}})
            : rt::call_with({session_class, {},
                            {{"worker_kind"_id, py::str(kWorkerKind)},
                             {"timeout"_id, call[0]},
                             {"mode"_id, py::str(mode)}}});
    // The session goes in as the single positional argument, and the connection is returned
    // without being entered; the caller's `with` statement does that.
    return rt::call_with({connection_class, {session}});
}

// `connect(timeout=5)` becomes `FramixConnection(_WorkerSession(worker_kind="framixconnect",
// timeout=5))`, with no mode keyword.
py::object connect(rt::Call& call) {
    return open_connection(call, nullptr);
}

// `attach(timeout=45)` builds the same session as `connect` would, plus `mode="attach"`. The mode
// is the only difference between the two calls on this side.
py::object attach(rt::Call& call) {
    return open_connection(call, "attach");
}

const char* const kFramixAnalysisDoc = R"( ::version(14.17.0)

    Evaluate a Python script for Framix on a worker outside the platform. The script must block until Framix has
    finished, as it would when it is started from a command prompt.

    By default the app defines the script and sends it to the worker. A worker can be configured to run only local
    scripts, which are named in the worker's configuration file; choose one of them with `script_key`.

    Example::

        script = File.from_data(...)
        files = [("model.fmx", model_file)]
        analysis = FramixAnalysis(script=script, files=files, output_filenames=["results.txt"])
        analysis.execute(timeout=300)
        output_file = analysis.get_output_file("results.txt")

    Exceptions which can be raised during calculation:

        - :class:`zervan.errors.ExecutionError`: generic error. Error message provides more information
    )";

const char* const kFramixConnectionDoc = R"( ::version(14.31.0)

    Connection to Framix on a worker, returned by `connect` and `attach` (named `sap` below). Control Framix
    through its OAPI, with the OAPI's own call names in the calling style of the comtypes COM bridge::

        ret = sap.SapModel.File.NewBlank()
        [x, y, z, ret] = sap.SapModel.PointObj.GetCoordCartesian("1")

    Each call returns the OAPI result: the status code, or, when the call has output parameters, the list of the
    output parameters followed by the status.

    .. warning:: Do not instantiate this class directly, use `connect` or `attach`.
    )";

// App code reads this text at run time. It repeats the worker kind of `kWorkerKind`, so the two
// have to stay in step.
const char* const kConnectDoc = R"( ::version(14.31.0)

    BETA: connect to Framix on a connected worker. A fresh, empty instance of Framix is always started.

    This needs a worker of kind "framixconnect", which the app declares in its zervan.config.toml under the key
    `worker_integrations`. Use the connection as a context manager::

        with connect(timeout=60) as sap:
            sap.SapModel.InitializeNewModel(eUnits.kN_m_C)
            sap.SapModel.File.NewBlank()
            ...
            sap.SapModel.File.Save("model.sdb")

    Save files through the OAPI under a relative file name, never under an absolute path.

    :param timeout: time-out of each OAPI call, in seconds

    Exceptions which can be raised:

        - :class:`zervan.errors.ExecutionError`: generic error, also when starting Framix on the worker times
          out. Error message provides more information
        - :class:`zervan.errors.WorkerSessionError`: the session was lost, for example because its instance was
          torn down. It cannot be resumed; start a new session
        - TimeoutError: a call took longer than `timeout`
    )";

// The timeout is handed to the session as given, so keeping it at or above the 30 seconds named
// here is up to the caller. The default of 60 in `attach_def` meets it.
const char* const kAttachDoc = R"( ::version(14.33.0)

    BETA: like `connect`, but act on the instance of Framix that already runs on the worker machine instead of
    starting one; typically a personal worker on the engineer's own machine, so that the app acts on the model
    open on screen. The same worker kind "framixconnect" and its declaration under `worker_integrations` in
    zervan.config.toml are needed::

        with attach(timeout=60) as sap:
            ...

    Leaving the block detaches; the instance keeps running. The app may change the attached model but cannot save
    it in place, since saving needs a relative file name and writes into the session's directory.

    :param timeout: time-out of each OAPI call and of the attach itself, in seconds; keep it at or above the
        platform's bind window of 30 seconds

    Exceptions which can be raised:

        - :class:`zervan.errors.WorkerSessionAttachError`: the attach failed, for example because no instance runs
          on the worker machine or the running one is a different product; its `reason` names the cause
        - :class:`zervan.errors.ExecutionError`: generic error during a call. Error message provides more
          information
        - :class:`zervan.errors.WorkerSessionError`: the session was lost after attaching, for example because the
          user closed the instance. It cannot be resumed
        - TimeoutError: a call took longer than `timeout`
    )";

// `_integration = "framix"`: the tag of the program whose scripts the job runs.
const rt::Attribute framix_analysis_attributes[] = {
    {.name = "_integration", .value = [](py::handle) -> py::object { return py::str("framix"); }},
};

}  // namespace

// Adds nothing but the `_integration` tag; constructor, `execute` and the output handling
// described in the docstring come from the base. The base is given by name and found among the
// module's globals, so the top level must import `PythonAnalysis` before it defines this class.
const rt::ClassDef framix_analysis_class{
    .name = "FramixAnalysis",
    .doc = kFramixAnalysisDoc,
    .members = {},
    .base = "PythonAnalysis",
    .attributes = framix_analysis_attributes,
};

// With no members of its own, the class takes its constructor from `_CSIConnection`, and that
// constructor receives the session from `open_connection`. The base name must be bound in the
// module before the class is defined. The separate class gives Framix connections their own name
// and docstring.
const rt::ClassDef framix_connection_class{
    .name = "FramixConnection",
    .doc = kFramixConnectionDoc,
    .members = {},
    .base = "_CSIConnection",
};

// As a module function it has no `self`, which is why `open_connection` finds the timeout at index
// 0. A parameter added in front of it would shift that index.
const rt::FunctionDef connect_def{
    .name = "connect",
    .signature = "(timeout: int = 60) -> FramixConnection",
    .body = connect,
    .doc = kConnectDoc,
};
// The signature has to keep the timeout first, as in `connect_def`, because both bodies share
// `open_connection`.
const rt::FunctionDef attach_def{
    .name = "attach",
    .signature = "(timeout: int = 60) -> FramixConnection",
    .body = attach,
    .doc = kAttachDoc,
};

}  // namespace zervan::framix
