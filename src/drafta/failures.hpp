// `try ... except (kinds) as e: raise ValueError(message) from e`, the shape of every
// failure the module reports, and the subscripts whose KeyError it catches.
#pragma once

#include <initializer_list>

#include "runtime/runtime.hpp"

namespace zervan::drafta {

namespace py = pybind11;
namespace rt = zervan::rt;

/// The kinds an except clause of the module names. HTTPError is the module global,
/// read when the clause is reached, as the interpreter reads it.
enum class Error { HTTP, Value, Key, Index };

/// The exception `error` carries when it is one of `kinds`, with its traceback (the
/// `e` of `except (...) as e`); null when it is not.
py::object caught(const rt::Call& call, rt::PythonError& error, std::initializer_list<Error> kinds);

/// `raise ValueError(message) from cause`, raised while `cause` is being handled.
[[noreturn]] void fail_from(const char* message, py::handle cause);

/// Runs `body`; one of `kinds` raised by it becomes ValueError(message) from it.
template <class Body>
py::object reraise_as(const rt::Call& call, const char* message, std::initializer_list<Error> kinds, Body&& body) {
    try {
        return body();
    } catch (rt::PythonError& error) {
        py::object cause = caught(call, error, kinds);
        if (!cause) {
            throw;
        }
        fail_from(message, cause);
    }
}

}  // namespace zervan::drafta
