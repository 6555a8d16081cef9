#include "runtime/classes.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "runtime/class_call.hpp"
#include "runtime/cpython_private.hpp"

namespace zervan::rt {

using namespace literals;

namespace {

const char* decorator_name(const Member& member) {
    switch (member.kind) {
    case Kind::Property:
        return "property";
    case Kind::ClassMethod:
        return "classmethod";
    case Kind::StaticMethod:
        return "staticmethod";
    case Kind::Decorated:
        return member.decorator;
    case Kind::Method:
        break;
    }
    return nullptr;
}

/// The docstring of `doc_after`, composed from the module namespace as it is now.
py::object compose(py::handle globals, const Doc& doc) {
    py::object text = py::str(doc.head ? doc.head : "");
    if (doc.global != nullptr) {
        text = steal_or_throw(PyNumber_Add(text.ptr(), lookup_global(globals, intern(doc.global)).ptr()));
    }
    if (doc.tail != nullptr) {
        text = steal_or_throw(PyNumber_Add(text.ptr(), py::str(doc.tail).ptr()));
    }
    return text;
}

/// `name` as a class body reads it: from the class namespace, else the module's.
py::object member_by_name(py::handle ns, py::handle globals, py::handle name) {
    PyObject* found = PyObject_GetItem(ns.ptr(), name.ptr());
    if (found != nullptr) {
        return py::reinterpret_steal<py::object>(found);
    }
    take_error(PyExc_KeyError);
    return lookup_global(globals, name);
}

/// The object a dotted path such as "dataclasses.dataclass" names in the module namespace.
py::object lookup_path(py::handle globals, std::string_view path) {
    size_t dot = path.find('.');
    py::object found = lookup_global(globals, intern(std::string(path.substr(0, dot)).c_str()));
    while (dot != std::string_view::npos) {
        path.remove_prefix(dot + 1);
        dot = path.find('.');
        found = steal_or_throw(
            PyObject_GetAttr(found.ptr(), intern(std::string(path.substr(0, dot)).c_str()).ptr()));
    }
    return found;
}

/// The class body before its functions: `__annotations__` (which the interpreter
/// sets up before anything else of a body that has annotations), the docstring, then
/// each assignment.
void add_docstring_and_attributes(py::handle ns, py::handle globals, std::span<const Attribute> attributes,
                                  const char* doc) {
    py::dict annotations;
    if (std::ranges::any_of(attributes, [](const Attribute& attribute) { return attribute.annotation != nullptr; })) {
        set_item(ns, "__annotations__"_id, annotations);
    }
    if (doc != nullptr) {
        set_item(ns, "__doc__"_id, py::str(doc));
    }
    for (const Attribute& attribute : attributes) {
        py::str name(attribute.name);
        if (attribute.value != nullptr) {
            set_item(ns, name, attribute.value(globals));
        }
        if (attribute.annotation != nullptr) {
            set_item(annotations, name, py::str(attribute.annotation));
        }
    }
}

}  // namespace

void define_class(py::handle globals, const ClassDef& def) {
    // A decorator expression is evaluated before the class body runs.
    py::object decorator = def.decorator ? lookup_path(globals, def.decorator) : py::object();
    py::str name(def.name);
    py::tuple bases = def.base ? py::make_tuple(lookup_global(globals, intern(def.base))) : py::tuple();
    py::handle metaclass = reinterpret_cast<PyObject*>(&PyType_Type);
    if (!bases.empty()) {
        PyTypeObject* winner = cpython::calculate_metaclass(&PyType_Type, bases.ptr());
        if (winner == nullptr) {
            throw_current();
        }
        metaclass = reinterpret_cast<PyObject*>(winner);
    }
    py::object ns = call_with({getattr(metaclass, "__prepare__"_id), {name, bases}});

    // The body, in the order the interpreter runs a class statement: everything the
    // class holds is in the namespace before the metaclass sees it.
    set_item(ns, "__module__"_id, lookup_global(globals, "__name__"_id));
    set_item(ns, "__qualname__"_id, name);
    add_docstring_and_attributes(ns, globals, def.attributes, def.doc);
    // The cell that type() fills with the new class: what super() without arguments
    // finds through the methods' __class__. A body without functions has none.
    py::object class_cell = def.members.empty() ? py::object() : steal_or_throw(PyCell_New(nullptr));

    for (const Member& member : def.members) {
        py::object decorator;
        if (const char* decorator_global = decorator_name(member)) {
            decorator = lookup_global(globals, intern(decorator_global));
        }
        py::str qualname(std::string(def.name) + "." + member.name);
        py::object function = make_function({member.name, member.signature, member.body, member.doc}, globals,
                                             qualname, py::tuple(), class_cell);
        py::object bound = decorator ? call_with({decorator, {function}}) : function;
        py::str member_name(member.name);
        set_item(ns, member_name, bound);
        if (member.doc_after.head != nullptr || member.doc_after.global != nullptr) {
            set_attr(member_by_name(ns, globals, member_name), "__doc__"_id, compose(globals, member.doc_after));
        }
    }
    if (class_cell) {
        set_item(ns, "__classcell__"_id, class_cell);
    }

    py::object cls = steal_or_throw(PyObject_CallFunctionObjArgs(metaclass.ptr(), name.ptr(), bases.ptr(), ns.ptr(), nullptr));
    if (decorator) {
        cls = call_with({decorator, {cls}});
    }
    use_direct_call(cls);
    set_item(globals, name, cls);
}

}  // namespace zervan::rt
