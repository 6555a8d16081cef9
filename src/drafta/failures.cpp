/*
 * Matches a caught Python exception against a list of kinds and raises the ValueError that
 * replaces it. Kinds are resolved and tried in list order, and the exception is taken out of its
 * holder only on a match, so after a miss the caller can still test it again or rethrow it.
 */
#include "drafta/failures.hpp"

namespace zervan::drafta {

using namespace rt::literals;

namespace {

py::object kind(const rt::Call& call, Error error) {
    switch (error) {
    case Error::HTTP:
        return call.global("HTTPError"_id);
    case Error::Value:
        return py::reinterpret_borrow<py::object>(PyExc_ValueError);
    case Error::Key:
        return py::reinterpret_borrow<py::object>(PyExc_KeyError);
    case Error::Index:
        break;
    }
    return py::reinterpret_borrow<py::object>(PyExc_IndexError);
}

}  // namespace

py::object caught(const rt::Call& call, rt::PythonError& error, std::initializer_list<Error> kinds) {
    for (Error each : kinds) {
        if (error.matches(kind(call, each))) {
            return error.take();
        }
    }
    return {};
}

void fail_from(const char* message, py::handle cause) {
    // Must be in place before the raise, so that the new error arises while cause is being
    // handled.
    rt::Handling handling(cause);
    rt::raise_from(PyExc_ValueError, py::str(message), cause);
}

}  // namespace zervan::drafta
