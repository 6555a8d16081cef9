// Classes defined the way a class statement defines them: a namespace filled member
// by member, in definition order, then the metaclass called on it. The result is an
// ordinary heap class (instance __dict__, subclassable, __del__ honoured).
//
// A ClassDef is the whole class body. Every class attribute, docstring and member is
// in the namespace that the metaclass (and a base's __init_subclass__) receives, in
// source order; nothing is added to the class once it is made.
#pragma once

#include <pybind11/pybind11.h>

#include <span>

#include "runtime/function.hpp"

namespace zervan::rt {

namespace py = pybind11;

enum class Kind {
    Method,        // a plain function
    Property,      // property(fget)
    ClassMethod,   // classmethod(function)
    StaticMethod,  // staticmethod(function)
    Decorated,     // <module global `decorator`>(function)
};

/// A docstring assigned to a member right after it is bound: `head`, then the text of
/// the module global `global` read at that moment (when given), then `tail`.
struct Doc {
    const char* head = nullptr;
    const char* global = nullptr;
    const char* tail = nullptr;
};

/// One row of a class's member table.
struct Member {
    Kind kind;
    const char* name;
    const char* signature;  // Python source text, see signature.hpp
    Body body;
    const char* doc = nullptr;        // the docstring written in the definition
    const char* decorator = nullptr;  // Kind::Decorated: the name of the decorator
    Doc doc_after = {};
};

/// A statement of the class body made before the members: `name: annotation = value`,
/// where either the annotation (kept as text) or the value may be left out. A class
/// attribute such as `_integration = "framix"` is one of these, never an attribute
/// set on the class after it is made.
struct Attribute {
    const char* name;
    const char* annotation = nullptr;
    py::object (*value)(py::handle globals) = nullptr;  // evaluated in the module namespace
};

struct ClassDef {
    const char* name;
    const char* doc;  // null: the class has no docstring
    std::span<const Member> members;
    const char* base = nullptr;  // the module global that is the only base, if any
    std::span<const Attribute> attributes = {};
    const char* decorator = nullptr;  // a module global, or a dotted path from one ("dataclasses.dataclass")
};

/// Runs the class statement in the module namespace `globals`: `__module__`,
/// `__qualname__`, `__annotations__` (when an attribute is annotated), `__doc__`, the
/// attributes, the members, then the metaclass call and the class decorator; binds the
/// class there under its name.
void define_class(py::handle globals, const ClassDef& def);

}  // namespace zervan::rt
