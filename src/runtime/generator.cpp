#include "runtime/generator.hpp"

#include <frameobject.h>
#include <structmember.h>

#include "runtime/cpython_private.hpp"
#include "runtime/errors.hpp"
#include "runtime/function.hpp"
#include "runtime/stack.hpp"

namespace zervan::rt {

int visit_all(visitproc visit, void* arg, std::initializer_list<const py::object*> held) {
    for (const py::object* object : held) {
        Py_VISIT(object->ptr());
    }
    return 0;
}

namespace {

struct GeneratorObject {
    PyObject_HEAD
    GeneratorBody* body;  // null once finished
    PyObject* name;
    PyObject* qualname;
    PyObject* code;
    PyObject* globals;    // the function's, for the frame; null once finished
    PyObject* frame;      // made when first asked for; null once finished
    bool running;
    bool started;
    PyObject* weakrefs;
};

GeneratorObject* as_generator(PyObject* obj) { return reinterpret_cast<GeneratorObject*>(obj); }

PyTypeObject* generator_type = nullptr;

/// Ends the generator: its state and frame are released (which may run arbitrary code).
void finish(GeneratorObject* gen) {
    GeneratorBody* body = gen->body;
    gen->body = nullptr;
    delete body;
    Py_CLEAR(gen->frame);
    Py_CLEAR(gen->globals);
}

/// Ends the generator while an exception is set: the exception stays set while the
/// state is released.
void finish_raising(GeneratorObject* gen) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    finish(gen);
    PyErr_Restore(type, value, traceback);
}

/// As in a generator written in Python, a StopIteration may not leave the body and
/// end the iteration silently (PEP 479): with one set, RuntimeError is raised from it.
void refuse_stop_iteration() {
    if (PyErr_ExceptionMatches(PyExc_StopIteration)) {
        cpython::raise_from_current(PyExc_RuntimeError, "generator raised StopIteration");
    }
}

PyObject* generator_next(PyObject* self) {
    GeneratorObject* gen = as_generator(self);
    if (gen->body == nullptr) {
        return nullptr;
    }
    if (gen->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    // A step is a native entry: refused, as a Python generator's step is, with the
    // generator left as it was.
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    gen->running = true;
    gen->started = true;
    // Held while the body runs: code it runs may drop every other reference.
    Py_INCREF(self);
    PyObject* item = guard([&] { return gen->body->next(); });
    gen->running = false;
    if (item == nullptr) {
        // Returned or raised: either way the generator is done.
        if (PyErr_Occurred()) {
            refuse_stop_iteration();
            finish_raising(gen);
        } else {
            finish(gen);
        }
    }
    Py_DECREF(self);
    return item;
}

PyObject* generator_close(PyObject* self, PyObject*) {
    GeneratorObject* gen = as_generator(self);
    if (gen->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    if (gen->body == nullptr) {
        Py_RETURN_NONE;
    }
    // Releasing the state may run any code.
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    finish(gen);
    Py_RETURN_NONE;
}

/// send(value): the bodies take no sent values, so this is next() but for the
/// interpreter's refusal of a non-None first value.
PyObject* generator_send(PyObject* self, PyObject* value) {
    GeneratorObject* gen = as_generator(self);
    if (value != Py_None && !gen->started && gen->body != nullptr) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
        return nullptr;
    }
    PyObject* item = generator_next(self);
    if (item == nullptr && !PyErr_Occurred()) {
        PyErr_SetNone(PyExc_StopIteration);
    }
    return item;
}

/// throw(type[, value[, traceback]]) or throw(exception), in the interpreter's order:
/// the arguments are checked and the exception is made (a class is instantiated,
/// which runs its code), then the generator's state decides. A running generator
/// refuses; a finished one raises the exception as it is; any other is ended by it,
/// since the bodies handle no exception where they yield, and a StopIteration leaves
/// it as RuntimeError.
PyObject* generator_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    // A native entry, checked before anything runs: making the exception runs its
    // code, and ending the generator releases its state, which may run any code.
    // Refused with RecursionError, in place of the thrown exception, the generator
    // left as it was.
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    if (!cpython::check_positional("throw", nargs, 1, 3)) {
        return nullptr;
    }
    PyObject* type = args[0];
    PyObject* value = nargs > 1 ? args[1] : nullptr;
    PyObject* traceback = nargs > 2 ? args[2] : nullptr;
    if (traceback == Py_None) {
        traceback = nullptr;
    }
    if (traceback != nullptr && !PyTraceBack_Check(traceback)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return nullptr;
    }
    PyObject *exc_type, *exc_value, *exc_traceback;
    if (PyExceptionClass_Check(type)) {
        exc_type = Py_NewRef(type);
        exc_value = Py_XNewRef(value);
        exc_traceback = Py_XNewRef(traceback);
    } else if (PyExceptionInstance_Check(type)) {
        if (value != nullptr && value != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        exc_type = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(type)));
        exc_value = Py_NewRef(type);
        exc_traceback = traceback != nullptr ? Py_NewRef(traceback) : PyException_GetTraceback(type);
    } else {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    // Held from here: the exception's __init__ may drop every other reference.
    Py_INCREF(self);
    // A class is instantiated now; if that fails, its error is what is thrown.
    PyErr_NormalizeException(&exc_type, &exc_value, &exc_traceback);
    PyErr_Restore(exc_type, exc_value, exc_traceback);
    GeneratorObject* gen = as_generator(self);
    if (gen->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
    } else if (gen->body != nullptr) {
        refuse_stop_iteration();
        finish_raising(gen);
    }
    Py_DECREF(self);
    return nullptr;
}

// --- attributes, as a generator has them ---------------------------------------------

PyObject* get_name(PyObject* self, void*) { return Py_NewRef(as_generator(self)->name); }
PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(as_generator(self)->qualname); }

int set_name(PyObject* self, PyObject* value, void*) {
    return set_text(as_generator(self)->name, value, "__name__ must be set to a string object");
}
int set_qualname(PyObject* self, PyObject* value, void*) {
    return set_text(as_generator(self)->qualname, value, "__qualname__ must be set to a string object");
}

PyObject* get_running(PyObject* self, void*) { return PyBool_FromLong(as_generator(self)->running); }

PyObject* get_suspended(PyObject* self, void*) {
    GeneratorObject* gen = as_generator(self);
    return PyBool_FromLong(gen->body != nullptr && gen->started && !gen->running);
}

PyObject* get_yieldfrom(PyObject*, void*) { Py_RETURN_NONE; }

/// The frame of a generator that is not finished: made from the code object in the
/// function's globals when first asked for, then the same frame until the end.
PyObject* get_frame(PyObject* self, void*) {
    // The audit event runs the hooks, Python code: a read, not counted as a call,
    // but bounded by the C stack as every native entry is.
    if (!stack_has_room()) {
        return nullptr;
    }
    if (PySys_Audit("object.__getattr__", "Os", self, "gi_frame") < 0) {
        return nullptr;
    }
    GeneratorObject* gen = as_generator(self);
    if (gen->body == nullptr) {
        Py_RETURN_NONE;
    }
    if (gen->frame == nullptr) {
        // Held: making the frame allocates, and a collection then may run any code.
        PyObject* code = Py_NewRef(gen->code);
        PyObject* globals = Py_NewRef(gen->globals);
        PyObject* frame = reinterpret_cast<PyObject*>(
            PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code), globals, nullptr));
        Py_DECREF(globals);
        Py_DECREF(code);
        if (frame == nullptr) {
            return nullptr;
        }
        if (gen->body == nullptr || gen->frame != nullptr) {
            // Finished, or given a frame by code that ran meanwhile.
            Py_DECREF(frame);
            return Py_NewRef(gen->frame != nullptr ? gen->frame : Py_None);
        }
        gen->frame = frame;
    }
    return Py_NewRef(gen->frame);
}

PyGetSetDef generator_getset[] = {
    {"__name__", get_name, set_name, "name of the generator", nullptr},
    {"__qualname__", get_qualname, set_qualname, "qualified name of the generator", nullptr},
    {"gi_yieldfrom", get_yieldfrom, nullptr, "object being iterated by yield from, or None", nullptr},
    {"gi_running", get_running, nullptr, nullptr, nullptr},
    {"gi_frame", get_frame, nullptr, nullptr, nullptr},
    {"gi_suspended", get_suspended, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef generator_members[] = {
    {"gi_code", T_OBJECT, offsetof(GeneratorObject, code), READONLY | PY_AUDIT_READ, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// --- the type -----------------------------------------------------------------------

int generator_traverse(PyObject* self, visitproc visit, void* arg) {
    GeneratorObject* gen = as_generator(self);
    Py_VISIT(gen->name);
    Py_VISIT(gen->qualname);
    Py_VISIT(gen->code);
    Py_VISIT(gen->globals);
    Py_VISIT(gen->frame);
    if (gen->body != nullptr) {
        return gen->body->traverse(visit, arg);
    }
    return 0;
}

int generator_clear(PyObject* self) {
    GeneratorObject* gen = as_generator(self);
    if (!gen->running) {
        finish(gen);
    }
    return 0;
}

void generator_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    GeneratorObject* gen = as_generator(self);
    if (gen->weakrefs != nullptr) {
        PyObject_ClearWeakRefs(self);
    }
    generator_clear(self);
    Py_CLEAR(gen->name);
    Py_CLEAR(gen->qualname);
    Py_CLEAR(gen->code);
    Py_TYPE(self)->tp_free(self);
}

PyObject* generator_repr(PyObject* self) {
    return PyUnicode_FromFormat("<generator object %U at %p>", as_generator(self)->qualname, self);
}

PyMethodDef generator_methods[] = {
    {"send", generator_send, METH_O, "send(arg) -> send 'arg' into generator,\nreturn next yielded value or raise StopIteration."},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(generator_throw)), METH_FASTCALL,
     "throw(value)\nthrow(type[,value[,tb]])\n\nRaise exception in generator, return next yielded value or raise\nStopIteration."},
    {"close", generator_close, METH_NOARGS, "close() -> raise GeneratorExit inside generator."},
    {nullptr, nullptr, 0, nullptr},
};

/// The type, made ready on first use (a static type, as the interpreter's own).
PyTypeObject* ensure_generator_type() {
    static PyTypeObject type{};
    if (generator_type == nullptr) {
        Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
        type.tp_name = "generator";
        type.tp_basicsize = sizeof(GeneratorObject);
        type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE |
                        Py_TPFLAGS_DISALLOW_INSTANTIATION;
        type.tp_dealloc = generator_dealloc;
        type.tp_traverse = generator_traverse;
        type.tp_clear = generator_clear;
        type.tp_repr = generator_repr;
        type.tp_iter = PyObject_SelfIter;
        type.tp_iternext = generator_next;
        type.tp_methods = generator_methods;
        type.tp_getset = generator_getset;
        type.tp_members = generator_members;
        type.tp_weaklistoffset = offsetof(GeneratorObject, weakrefs);
        if (PyType_Ready(&type) < 0) {
            throw_current();
        }
        generator_type = &type;
    }
    return generator_type;
}

}  // namespace

py::object make_generator(const Call& call, std::unique_ptr<GeneratorBody> body) {
    GeneratorOrigin origin = generator_origin(call.function());
    PyTypeObject* type = ensure_generator_type();
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        throw_current();
    }
    GeneratorObject* gen = as_generator(self);
    gen->body = body.release();
    gen->name = origin.name.release().ptr();
    gen->qualname = origin.qualname.release().ptr();
    gen->code = origin.code.release().ptr();
    gen->globals = Py_NewRef(call.globals().ptr());
    return py::reinterpret_steal<py::object>(self);
}

}  // namespace zervan::rt
