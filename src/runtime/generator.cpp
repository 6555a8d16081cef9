#include "runtime/generator.hpp"

#include "runtime/cpython_private.hpp"
#include "runtime/errors.hpp"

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
    PyObject* qualname;
    bool running;
    bool started;
    PyObject* weakrefs;
};

GeneratorObject* as_generator(PyObject* obj) { return reinterpret_cast<GeneratorObject*>(obj); }

PyTypeObject* generator_type = nullptr;

/// Ends the generator: its state is released (which may run arbitrary code).
void finish(GeneratorObject* gen) {
    GeneratorBody* body = gen->body;
    gen->body = nullptr;
    delete body;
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
    gen->running = true;
    gen->started = true;
    // Held while the body runs: code it runs may drop every other reference.
    Py_INCREF(self);
    PyObject* item = guard([&] {
        try {
            return gen->body->next();
        } catch (PythonError& error) {
            if (!error.matches(PyExc_StopIteration)) {
                throw;
            }
            // As in a generator written in Python, a StopIteration may not end the
            // iteration silently.
            py::object stop = error.take();
            Handling handling(stop);
            raise_from(PyExc_RuntimeError, py::str("generator raised StopIteration"), stop);
        }
    });
    gen->running = false;
    if (item == nullptr) {
        // Returned or raised: either way the generator is done; the error, if
        // any, stays set while the state is released.
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        finish(gen);
        PyErr_Restore(type, value, traceback);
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

/// throw(type[, value[, traceback]]) or throw(exception): the bodies handle no
/// exception at their yield points, so it ends the generator and propagates.
PyObject* generator_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    if (!cpython::check_positional("throw", nargs, 1, 3)) {
        return nullptr;
    }
    PyObject* type = args[0];
    PyObject* value = nargs > 1 ? args[1] : Py_None;
    PyObject* traceback = nargs > 2 ? args[2] : nullptr;
    if (traceback == Py_None) {
        traceback = nullptr;
    }
    if (traceback != nullptr && !PyTraceBack_Check(traceback)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return nullptr;
    }
    bool is_class = PyExceptionClass_Check(type);
    if (!is_class && !PyExceptionInstance_Check(type)) {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    if (!is_class && value != Py_None) {
        PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
        return nullptr;
    }
    if (PyObject* closed = generator_close(self, nullptr)) {
        Py_DECREF(closed);
    } else {
        return nullptr;
    }
    if (is_class) {
        PyErr_SetObject(type, value);
    } else {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(type)), type);
    }
    if (traceback != nullptr) {
        PyObject *exc_type, *exc_value, *exc_traceback;
        PyErr_Fetch(&exc_type, &exc_value, &exc_traceback);
        Py_XDECREF(exc_traceback);
        PyErr_Restore(exc_type, exc_value, Py_NewRef(traceback));
    }
    return nullptr;
}

int generator_traverse(PyObject* self, visitproc visit, void* arg) {
    GeneratorObject* gen = as_generator(self);
    Py_VISIT(gen->qualname);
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
    Py_CLEAR(gen->qualname);
    return 0;
}

void generator_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    if (as_generator(self)->weakrefs != nullptr) {
        PyObject_ClearWeakRefs(self);
    }
    generator_clear(self);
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
        type.tp_weaklistoffset = offsetof(GeneratorObject, weakrefs);
        if (PyType_Ready(&type) < 0) {
            throw_current();
        }
        generator_type = &type;
    }
    return generator_type;
}

}  // namespace

py::object make_generator(py::handle qualname, std::unique_ptr<GeneratorBody> body) {
    PyTypeObject* type = ensure_generator_type();
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        throw_current();
    }
    GeneratorObject* gen = as_generator(self);
    gen->body = body.release();
    gen->qualname = Py_NewRef(qualname.ptr());
    return py::reinterpret_steal<py::object>(self);
}

}  // namespace zervan::rt
