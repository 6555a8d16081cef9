// Raising and handling Python exceptions from C++ bodies.
//
// A body raises by setting the interpreter's error indicator and throwing
// py::error_already_set, which carries the exception up to the boundary (the
// function object), where it is restored. Nothing here lets a C++ exception cross
// into the interpreter.
#pragma once

#include <pybind11/pybind11.h>

namespace zervan::rt {

namespace py = pybind11;

/// `raise type(message)`.
[[noreturn]] void raise(py::handle type, py::handle message);
[[noreturn]] void raise(py::handle type, const char* message);

/// `raise type(message) from cause`; a null or None cause gives `from None`.
[[noreturn]] void raise_from(py::handle type, py::handle message, py::handle cause);

/// `raise type`: the class itself, instantiated without arguments.
[[noreturn]] void raise_class(py::handle type);

/// `raise exc` for an exception instance that is already made.
[[noreturn]] void raise_instance(py::handle exc);

/// Throws error_already_set for the error the interpreter has set (after a C API
/// call returned its failure value).
[[noreturn]] void throw_current();

/// Returns `result` as an owned object, or throws the interpreter's current error
/// when it is null.
py::object steal_or_throw(PyObject* result);

/// When the error indicator holds an exception of `type`, takes it out and returns
/// the exception instance (the `as e` of an `except type as e:` clause). Any other
/// error is thrown on.
py::object take_error(py::handle type);

/// Turns the C++ exception being handled into a Python error and returns it as an
/// error_already_set. Call only inside a catch block.
py::error_already_set translate_current_exception();

/// The boundary between C++ and the interpreter: runs `body` and returns its result
/// as a new reference, or sets the interpreter's error and returns null.
template <class Body>
PyObject* guard(Body&& body) noexcept {
    try {
        return body().release().ptr();
    } catch (...) {
        translate_current_exception().restore();
        return nullptr;
    }
}

/// While alive, `exc` is the exception "being handled" (as inside an `except`
/// block): every exception raised meanwhile, in C++ or in Python code called from
/// here, gets it as its `__context__`.
class Handling {
public:
    explicit Handling(py::handle exc);
    ~Handling();
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    PyObject* previous_;
};

}  // namespace zervan::rt
