// Raising and handling Python exceptions from C++ bodies.
//
// A body raises by setting the interpreter's error indicator and throwing a
// PythonError, which takes the exception out of the indicator as it stands and carries
// it up to the boundary (the function object), where it is put back unchanged. On the
// way nothing formats it, copies it or runs Python code on it, as the interpreter
// itself carries an exception up through C frames. Nothing here lets a C++ exception
// cross into the interpreter.
#pragma once

#include <pybind11/pybind11.h>

namespace zervan::rt {

namespace py = pybind11;

/// A Python exception on its way up through C++ frames. Made right after a C API call
/// failed, it takes the interpreter's error indicator as it stands: not normalised, not
/// formatted, no code run. `restore` puts it back unchanged. A catch clause that
/// handles it is an `except` clause: `matches` and `take` normalise the exception
/// there, as the interpreter does when it enters a handler. Move-only: one exception,
/// one owner.
class PythonError {
public:
    /// Takes the exception set in the error indicator, which is then clear.
    PythonError() noexcept;
    PythonError(PythonError&& other) noexcept;
    PythonError(const PythonError&) = delete;
    PythonError& operator=(const PythonError&) = delete;
    PythonError& operator=(PythonError&&) = delete;
    ~PythonError();

    /// Whether the exception is an instance of `type` (a class or a tuple of classes),
    /// as `except type:` tests it.
    bool matches(py::handle type);

    /// Puts the exception back into the error indicator, as it was taken; this object
    /// no longer holds it.
    void restore() noexcept;

    /// The exception instance with its traceback, as `except ... as e` binds it; this
    /// object no longer holds it.
    py::object take();

private:
    void normalize();

    PyObject* type_;
    PyObject* value_;
    PyObject* traceback_;
};

/// `raise type(message)`.
[[noreturn]] void raise(py::handle type, py::handle message);
[[noreturn]] void raise(py::handle type, const char* message);

/// `raise type(message) from cause`; a null or None cause gives `from None`.
[[noreturn]] void raise_from(py::handle type, py::handle message, py::handle cause);

/// `raise type`: the class itself, instantiated without arguments.
[[noreturn]] void raise_class(py::handle type);

/// `raise exc` for an exception instance that is already made.
[[noreturn]] void raise_instance(py::handle exc);

/// Throws a PythonError for the error the interpreter has set (after a C API call
/// returned its failure value).
[[noreturn]] void throw_current();

/// Returns `result` as an owned object, or throws the interpreter's current error
/// when it is null.
py::object steal_or_throw(PyObject* result);

/// When the error indicator holds an exception of `type`, takes it out and returns
/// the exception instance (the `as e` of an `except type as e:` clause). Any other
/// error is thrown on.
py::object take_error(py::handle type);

/// `raise` inside `except ... as e`: raises the caught exception `exc` again, with
/// its traceback, as the interpreter re-raises it.
[[noreturn]] void reraise(py::handle exc);

/// Turns the C++ exception being handled into a PythonError and returns it. Call only
/// inside a catch block.
PythonError translate_current_exception();

/// The boundary between C++ and the interpreter: runs `body` and returns its result
/// as a new reference, or sets the interpreter's error and returns null.
template <class Body>
PyObject* guard(Body&& body) noexcept {
    try {
        return body().release().ptr();
    } catch (PythonError& error) {
        error.restore();
        return nullptr;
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
