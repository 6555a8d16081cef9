#include "runtime/class_call.hpp"

#include <algorithm>

#include "runtime/cpython_private.hpp"
#include "runtime/stack.hpp"
#include "runtime/verbs.hpp"

namespace zervan::rt {

using namespace literals;

namespace {

/// The tp_init the interpreter gives every class whose own `__init__` is a function:
/// the slot that looks `__init__` up on the instance's class and calls it.
initproc init_slot = nullptr;

/// type.__call__ itself, with the tuple and dict it takes.
PyObject* call_through_type(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* tuple = PyTuple_New(nargs);
    if (tuple == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        PyTuple_SET_ITEM(tuple, i, Py_NewRef(args[i]));
    }
    PyObject* kwargs = nullptr;
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    if (nkw > 0) {
        kwargs = PyDict_New();
        for (Py_ssize_t k = 0; kwargs != nullptr && k < nkw; ++k) {
            if (PyDict_SetItem(kwargs, PyTuple_GET_ITEM(kwnames, k), args[nargs + k]) < 0) {
                Py_CLEAR(kwargs);
            }
        }
        if (kwargs == nullptr) {
            Py_DECREF(tuple);
            return nullptr;
        }
    }
    PyObject* result = PyType_Type.tp_call(cls, tuple, kwargs);
    Py_DECREF(tuple);
    Py_XDECREF(kwargs);
    return result;
}

/// `init(self, *args, **kwargs)` for the `__init__` found on the class, bound as
/// the interpreter's init slot binds it.
PyObject* call_init(PyObject* init, PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (!PyType_HasFeature(Py_TYPE(init), Py_TPFLAGS_METHOD_DESCRIPTOR)) {
        descrgetfunc get = Py_TYPE(init)->tp_descr_get;
        if (get == nullptr) {
            return PyObject_Vectorcall(init, args, nargs, kwnames);
        }
        PyObject* bound = get(init, self, reinterpret_cast<PyObject*>(Py_TYPE(self)));
        if (bound == nullptr) {
            return nullptr;
        }
        PyObject* result = PyObject_Vectorcall(bound, args, nargs, kwnames);
        Py_DECREF(bound);
        return result;
    }
    size_t total = static_cast<size_t>(nargs) + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        // The caller lent the slot in front of the arguments: self goes there.
        PyObject** slots = const_cast<PyObject**>(args) - 1;
        PyObject* lent = slots[0];
        slots[0] = self;
        PyObject* result = PyObject_Vectorcall(init, slots, nargs + 1, kwnames);
        slots[0] = lent;
        return result;
    }
    // Called from the interpreter: the room is taken without anything that throws.
    PyObject** stack = PyMem_New(PyObject*, total + 1);
    if (stack == nullptr) {
        return PyErr_NoMemory();
    }
    stack[0] = self;
    std::copy(args, args + total, stack + 1);
    PyObject* result = PyObject_Vectorcall(init, stack, nargs + 1, kwnames);
    PyMem_Free(stack);
    return result;
}

/// type.__call__ for a class still built as it was made: object.__new__(cls), then
/// cls.__init__ with the same arguments, which must return None.
PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    // Counted as the interpreter counts its own call of type.__call__, and bounded by
    // the C stack as every native entry is, before anything runs: either way below
    // makes the instance and runs its class's code.
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    auto* cls = reinterpret_cast<PyTypeObject*>(callable);
    if (cls->tp_new != PyBaseObject_Type.tp_new || cls->tp_init != init_slot) {
        // A __new__ assigned, or the __init__ removed, since: the interpreter's own call.
        return call_through_type(callable, args, PyVectorcall_NARGS(nargsf), kwnames);
    }
    // object.__new__ looks at its arguments only to refuse them where no __init__
    // takes them; this class has one, so none are passed.
    PyObject* no_args = PyTuple_New(0);
    if (no_args == nullptr) {
        return nullptr;
    }
    PyObject* self = cls->tp_new(cls, no_args, nullptr);
    Py_DECREF(no_args);
    if (self == nullptr) {
        return nullptr;
    }
    PyObject* init = cpython::type_lookup(Py_TYPE(self), "__init__"_id.get().ptr());
    if (init == nullptr) {
        PyErr_SetObject(PyExc_AttributeError, "__init__"_id.get().ptr());
        Py_DECREF(self);
        return nullptr;
    }
    Py_INCREF(init);
    PyObject* result = call_init(init, self, args, nargsf, kwnames);
    Py_DECREF(init);
    if (result == nullptr) {
        Py_DECREF(self);
        return nullptr;
    }
    if (result != Py_None) {
        PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(result)->tp_name);
        Py_DECREF(result);
        Py_DECREF(self);
        return nullptr;
    }
    Py_DECREF(result);
    return self;
}

}  // namespace

void use_direct_call(py::handle cls) {
    if (Py_TYPE(cls.ptr()) != &PyType_Type) {
        return;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    PyObject* own_init = PyDict_GetItemWithError(type->tp_dict, "__init__"_id.get().ptr());
    if (own_init == nullptr) {
        if (PyErr_Occurred()) {
            throw_current();
        }
        return;
    }
    // A wrapper of a C slot may be installed as the slot itself; anything else gets
    // the interpreter's init slot, whose address is the same for every class.
    if (Py_TYPE(own_init) == &PyWrapperDescr_Type) {
        return;
    }
    if (init_slot == nullptr) {
        init_slot = type->tp_init;
    }
    if (type->tp_init == init_slot && type->tp_new == PyBaseObject_Type.tp_new) {
        type->tp_vectorcall = class_vectorcall;
    }
}

}  // namespace zervan::rt
