#include "runtime/module.hpp"

#include "runtime/errors.hpp"
#include "runtime/stack.hpp"
#include "runtime/verbs.hpp"

namespace zervan::rt {

using namespace literals;

namespace {

/// Load state of this library (one module per library).
struct LoadState {
    const ModuleDef* def = nullptr;
    bool interpreter_known = false;
    int64_t interpreter_id = 0;
    PyObject* loaded = nullptr;  // strong reference while a loaded module exists
};

LoadState state;

/// Copies `attr` of the import spec into the module as `target`; a spec without it
/// is skipped. `only_if_set` skips a None value too.
void copy_spec_attribute(py::handle spec, py::handle module, const char* attr, const char* target,
                         bool only_if_set) {
    PyObject* value = PyObject_GetAttrString(spec.ptr(), attr);
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            throw_current();
        }
        PyErr_Clear();
        return;
    }
    py::object owned = py::reinterpret_steal<py::object>(value);
    if (only_if_set && owned.is_none()) {
        return;
    }
    if (PyObject_SetAttrString(module.ptr(), target, value) < 0) {
        throw_current();
    }
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    if (!state.interpreter_known) {
        state.interpreter_known = true;
        state.interpreter_id = id;
    } else if (id != state.interpreter_id) {
        PyErr_SetString(PyExc_ImportError,
                        "Interpreter change detected - this module can only be loaded into one interpreter per "
                        "process.");
        return nullptr;
    }
    if (state.loaded != nullptr) {
        return Py_NewRef(state.loaded);
    }
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    return guard([&] {
        py::object name = steal_or_throw(PyObject_GetAttrString(spec, "name"));
        py::object module = steal_or_throw(PyModule_NewObject(name.ptr()));
        copy_spec_attribute(spec, module, "loader", "__loader__", false);
        copy_spec_attribute(spec, module, "origin", "__file__", false);
        copy_spec_attribute(spec, module, "parent", "__package__", false);
        copy_spec_attribute(spec, module, "submodule_search_locations", "__path__", true);
        return module;
    });
}

/// Takes `module` out of sys.modules again if it is still there under `name`, keeping
/// the error that is set as it stands.
void forget_module(py::handle name, PyObject* module) {
    PythonError kept;
    PyObject* modules = PyImport_GetModuleDict();
    if (PyDict_GetItemWithError(modules, name.ptr()) == module) {
        PyDict_DelItem(modules, name.ptr());
    }
    PyErr_Clear();
    kept.restore();
}

int exec_module(PyObject* module) {
    const ModuleDef& def = *state.def;
    if (state.loaded != nullptr) {
        if (state.loaded == module) {
            return 0;
        }
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.", def.short_name);
        return -1;
    }
    // The top level runs Python code (imports, calls): a native entry, refused
    // before the module counts as loaded.
    Entry entry;
    if (!entry) {
        return -1;
    }
    state.loaded = Py_NewRef(module);
    py::object full_name;
    bool added = false;  // whether sys.modules got the module from this step
    PyObject* ok = guard([&] {
        py::dict globals = py::reinterpret_borrow<py::dict>(PyModule_GetDict(module));
        set_item(globals, "__builtins__"_id, steal_or_throw(PyImport_ImportModule("builtins")));

        unsigned long version = Py_Version;
        if (!warn_if_version_differs(def.full_name, static_cast<int>((version >> 24) & 0xff),
                                     static_cast<int>((version >> 16) & 0xff))) {
            throw_current();
        }
        py::dict modules = py::reinterpret_borrow<py::dict>(PyImport_GetModuleDict());
        full_name = py::str(def.full_name);
        if (!contains(modules, full_name)) {
            set_item(modules, full_name, module);
            added = true;
        }
        TopLevel top_level(module);
        def.top_level(top_level);
        return py::none();
    });
    if (ok == nullptr) {
        // As for a module written in Python: a failed top level leaves nothing
        // behind, so that the next import runs it again.
        Py_CLEAR(state.loaded);
        if (added) {
            forget_module(full_name, module);
        }
        return -1;
    }
    Py_DECREF(ok);
    return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    nullptr,  // m_name, from the ModuleDef
    nullptr,  // m_doc, from the ModuleDef
    0,        // no per-module state
    nullptr,  // no method table: the top level makes every function
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyObject* init_module(const ModuleDef& def) {
    state.def = &def;
    module_def.m_name = def.short_name;
    module_def.m_doc = def.doc;
    return PyModuleDef_Init(&module_def);
}

TopLevel::TopLevel(py::handle module)
    : globals_(py::reinterpret_borrow<py::dict>(PyModule_GetDict(module.ptr()))) {}

void TopLevel::import(const char* name) {
    set(name, import_module(globals_, name, py::handle(), 0));
}

void TopLevel::import_from(const char* module, int level, std::initializer_list<const char*> names) {
    py::tuple fromlist(names.size());
    size_t i = 0;
    for (const char* name : names) {
        fromlist[i++] = intern(name);
    }
    py::object source = import_module(globals_, module, fromlist, level);
    for (py::handle name : fromlist) {
        rt::set_item(globals_, name, rt::import_from(source, name));
    }
}

void TopLevel::set(const char* name, py::handle value) {
    rt::set_item(globals_, intern(name), value);
}

py::object TopLevel::get(const char* name) const {
    return lookup_global(globals_, intern(name));
}

void TopLevel::def(const FunctionDef& def) {
    py::str name = intern(def.name);
    rt::set_item(globals_, name, make_function(def, globals_, name));
}

void TopLevel::def_class(const ClassDef& def) {
    define_class(globals_, def);
}

}  // namespace zervan::rt
