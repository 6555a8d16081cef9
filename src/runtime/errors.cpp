#include "runtime/errors.hpp"

#include <exception>
#include <new>
#include <utility>

namespace zervan::rt {

PythonError::PythonError() noexcept {
    PyErr_Fetch(&type_, &value_, &traceback_);
}

PythonError::PythonError(PythonError&& other) noexcept
    : type_(std::exchange(other.type_, nullptr)),
      value_(std::exchange(other.value_, nullptr)),
      traceback_(std::exchange(other.traceback_, nullptr)) {}

PythonError::~PythonError() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
}

void PythonError::normalize() {
    PyErr_NormalizeException(&type_, &value_, &traceback_);
}

bool PythonError::matches(py::handle type) {
    normalize();
    return type_ != nullptr && PyErr_GivenExceptionMatches(type_, type.ptr()) != 0;
}

void PythonError::restore() noexcept {
    PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr), std::exchange(traceback_, nullptr));
}

py::object PythonError::take() {
    normalize();
    py::object exc = py::reinterpret_steal<py::object>(std::exchange(value_, nullptr));
    if (traceback_ != nullptr && exc) {
        PyException_SetTraceback(exc.ptr(), traceback_);
    }
    Py_CLEAR(type_);
    Py_CLEAR(traceback_);
    return exc;
}

[[noreturn]] void throw_current() {
    throw PythonError();
}

py::object steal_or_throw(PyObject* result) {
    if (result == nullptr) {
        throw_current();
    }
    return py::reinterpret_steal<py::object>(result);
}

[[noreturn]] void raise_instance(py::handle exc) {
    // Setting the error chains the exception being handled as its __context__,
    // exactly as a `raise` statement inside an except block does.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw_current();
}

static py::object instantiate(py::handle type, PyObject* message) {
    PyObject* exc = message == nullptr ? PyObject_CallNoArgs(type.ptr())
                                       : PyObject_CallOneArg(type.ptr(), message);
    py::object result = steal_or_throw(exc);
    if (!PyExceptionInstance_Check(result.ptr())) {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
        throw_current();
    }
    return result;
}

[[noreturn]] void raise(py::handle type, py::handle message) {
    raise_instance(instantiate(type, message.ptr()));
}

[[noreturn]] void raise(py::handle type, const char* message) {
    raise(type, py::str(message));
}

/// The cause a `raise ... from cause` stores: an instance as it is, a class
/// instantiated, None as no cause (null); anything else is a TypeError.
static py::object fixed_cause(py::handle cause) {
    if (!cause || cause.is_none()) {
        return {};
    }
    if (PyExceptionClass_Check(cause.ptr())) {
        py::object instance = steal_or_throw(PyObject_CallNoArgs(cause.ptr()));
        if (PyExceptionInstance_Check(instance.ptr())) {
            return instance;
        }
        PyErr_Format(PyExc_TypeError,
                     "calling %R should have returned an instance of BaseException, not %s", cause.ptr(),
                     Py_TYPE(instance.ptr())->tp_name);
        throw_current();
    }
    if (PyExceptionInstance_Check(cause.ptr())) {
        return py::reinterpret_borrow<py::object>(cause);
    }
    PyErr_SetString(PyExc_TypeError, "exception causes must derive from BaseException");
    throw_current();
}

[[noreturn]] void raise_from(py::handle type, py::handle message, py::handle cause) {
    py::object exc = instantiate(type, message.ptr());
    // PyException_SetCause steals its argument and marks the context suppressed.
    PyException_SetCause(exc.ptr(), fixed_cause(cause).release().ptr());
    raise_instance(exc);
}

[[noreturn]] void raise_class(py::handle type) {
    if (!PyExceptionClass_Check(type.ptr())) {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
        throw_current();
    }
    raise_instance(instantiate(type, nullptr));
}

py::object take_error(py::handle type) {
    if (!PyErr_ExceptionMatches(type.ptr())) {
        throw_current();
    }
    return PythonError().take();
}

[[noreturn]] void reraise(py::handle exc) {
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr()))), Py_NewRef(exc.ptr()),
                  PyException_GetTraceback(exc.ptr()));
    throw_current();
}

PythonError translate_current_exception() {
    try {
        throw;
    } catch (PythonError& e) {
        return std::move(e);
    } catch (py::error_already_set& e) {
        // Raised by pybind11 itself, which took the error out of the indicator.
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        // pybind11's own constructors (py::list(n), py::dict(), ...) report a failed
        // allocation as a C++ exception with the interpreter's MemoryError still set:
        // that error is the one raised, as the interpreter raises it.
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_SystemError, e.what());
        }
    } catch (...) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
        }
    }
    return PythonError();
}

Handling::Handling(py::handle exc) : previous_(PyErr_GetHandledException()) {
    PyErr_SetHandledException(exc.ptr());
}

Handling::~Handling() {
    PyErr_SetHandledException(previous_);
    Py_XDECREF(previous_);
}

}  // namespace zervan::rt
