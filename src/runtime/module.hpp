// The module lifecycle: a multi-phase module definition whose exec step runs the
// module's top level once per process.
//
// Load state lives in this (statically linked) layer, so each extension library has
// its own: the interpreter that first created the module and the module object that
// loaded. A second interpreter is refused; importing again after the module left
// sys.modules gives back the same object without running anything.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

#include "runtime/classes.hpp"
#include "runtime/function.hpp"

namespace zervan::rt {

namespace py = pybind11;

/// The module namespace while the top level runs, with the statements it is made of.
class TopLevel {
public:
    explicit TopLevel(py::handle module);

    py::dict globals() const { return globals_; }

    /// `import name`
    void import(const char* name);
    /// `from <level dots><module> import names...`
    void import_from(const char* module, int level, std::initializer_list<const char*> names);
    /// `name = value`
    void set(const char* name, py::handle value);
    /// the value bound to `name` (NameError when unbound)
    py::object get(const char* name) const;
    /// `def ...` at module level
    void def(const FunctionDef& def);
    /// `class ...` at module level
    void def_class(const ClassDef& def);

private:
    py::dict globals_;
};

struct ModuleDef {
    const char* short_name;         // the name the library is loaded by, e.g. "cloudlink"
    const char* full_name;          // its import name, e.g. "zervan.cloudlink"
    void (*top_level)(TopLevel&);   // binds the module's names, in source order
    const char* doc = nullptr;      // the module's docstring; null: __doc__ is None
};

/// The body of PyInit_<short_name>: the module definition, ready for multi-phase
/// initialisation. Call once per library.
PyObject* init_module(const ModuleDef& def);

}  // namespace zervan::rt
