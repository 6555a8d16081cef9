// Native function objects: functions whose body is C++ but which look and behave
// like functions written in Python.
//
// A function carries __name__, __qualname__, __module__, a writable __doc__,
// __defaults__ and __kwdefaults__ (read at call time), __annotations__ (source
// text), __dict__, __globals__ (its module's namespace) and a __signature__ for
// inspect; it binds as a method through the descriptor protocol, so property,
// classmethod and staticmethod wrap it like any function. Calls bind their arguments
// by the interpreter's rules and with its TypeError wording.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>

#include "runtime/verbs.hpp"

namespace zervan::rt {

namespace py = pybind11;

class Call;

/// A function body. It receives the bound arguments and returns the result (py::none()
/// for None); it raises by throwing (see errors.hpp).
using Body = py::object (*)(Call& call);

/// The text of a definition: name, signature as Python source, body, docstring.
struct FunctionDef {
    const char* name;
    const char* signature;
    Body body;
    const char* doc = nullptr;
};

/// Makes a function in the namespace `globals` (its __module__ is globals["__name__"]).
/// `captures` are the objects it closes over; `class_cell` is the cell that holds the
/// class it is defined in, for an argument-free super().
py::object make_function(const FunctionDef& def, py::handle globals, py::handle qualname,
                         py::tuple captures = py::tuple(), py::handle class_cell = py::handle());

/// What a generator made by a call of the native function `function` takes from it,
/// as a generator takes it from a Python function: the function's name and qualified
/// name as they are now, and its code object, named as the function was defined and
/// set in its module's file. The code object is made on the first call that asks for
/// it and then kept by the function.
struct GeneratorOrigin {
    py::object name;
    py::object qualname;
    py::object code;
};
GeneratorOrigin generator_origin(py::handle function);

/// One call of a native function: its bound arguments, in the order of the
/// signature's parameters (*args as a tuple, **kwargs as a dict).
class Call {
public:
    /// The function's namespace and builtins are its own, held by it for the call.
    Call(PyObject* function, PyObject* globals, PyObject* builtins, PyObject* const* slots, size_t count)
        : function_(function), globals_(globals), builtins_(builtins), slots_(slots), count_(count) {}

    py::handle operator[](size_t i) const { return slots_[i]; }
    size_t size() const { return count_; }

    /// The first N arguments, for `auto [self, name] = call.args<2>();`.
    template <size_t N>
    std::array<py::handle, N> args() const {
        std::array<py::handle, N> result;
        for (size_t i = 0; i < N && i < count_; ++i) {
            result[i] = slots_[i];
        }
        return result;
    }

    /// The i-th object the function closes over.
    py::handle capture(size_t i) const;

    /// A global of the function's module, read now: the module dict, then the builtins
    /// the function was made with.
    py::object global(const Id& name) const { return lookup_global(globals(), builtins(), name); }

    py::handle globals() const { return globals_; }
    py::handle builtins() const { return builtins_; }

    /// The class the function was defined in (the `__class__` of a Python method);
    /// RuntimeError when the class does not exist yet.
    py::object defining_class() const;

    /// `super().name(arg, ...)` in a method of the defining class, the first argument
    /// being `self`. With the builtin `super`, the attribute is found after the class
    /// in the MRO of `type(self)` and called as the interpreter calls a method, without
    /// making the super object or a bound method.
    py::object call_super(const Id& name, std::initializer_list<py::handle> args) const;

    py::handle function() const { return function_; }

private:
    PyObject* function_;
    PyObject* globals_;
    PyObject* builtins_;
    PyObject* const* slots_;
    size_t count_;
};

/// Setter of a str attribute such as `__name__` of a function or a generator: stores
/// `value` in `field`, or raises TypeError `message` for a deletion or a non-str, as
/// the interpreter does. Returns -1 with the error set.
int set_text(PyObject*& field, PyObject* value, const char* message);

}  // namespace zervan::rt
