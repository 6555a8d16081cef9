/*
 * Implements a Python callable type whose bodies are C++ functions and which imitates the
 * interpreter's own function type. make_function compiles a definition into a Code block, plus the
 * defaults and annotations, and stores them in a FunctionObject. A call enters at
 * function_vectorcall, which either passes plain positional arguments straight on or binds them
 * into Slots; run_body then hands them to the body as a Call. Names, defaults and annotations live
 * in the object, where Python code may reassign them, while Code keeps the parameter layout that
 * binding and introspection index by. During a call, Call goes back to the FunctionObject for
 * captures and the class cell.
 */
#include "runtime/function.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <structmember.h>

#include "runtime/signature.hpp"
#include "runtime/stack.hpp"

namespace zervan::rt {

using namespace literals;

namespace {

/// What a definition fixes for good: the parameters and the body.
struct Code {
    Body body = nullptr;
    // A parameter has one index, shared by `names`, `kinds` and the argument slots of a call; the
    // positions below are indexes of the same kind.
    std::vector<py::object> names;  // interned parameter names, in signature order
    std::vector<ParamKind> kinds;
    Py_ssize_t positional = 0;      // positional-or-keyword parameters, at the front
    Py_ssize_t varargs = -1;        // index of *args, or -1
    // Both bounds stay 0 when there are no keyword-only parameters, so loops over the range run
    // zero times.
    Py_ssize_t kwonly_begin = 0;    // keyword-only parameters: [kwonly_begin, kwonly_end)
    Py_ssize_t kwonly_end = 0;
    Py_ssize_t varkw = -1;          // index of **kwargs, or -1
    py::object defined_name;        // the name and qualified name given at the definition
    py::object defined_qualname;
    py::object generator_code;      // the code object its generators show, once asked for
};

// The instance layout. PyObject_HEAD must stay first for the casts between PyObject* and
// FunctionObject* to hold, and the type refers to `vectorcall`, `dict` and `weakrefs` by offset.
// The members are raw pointers because tp_alloc runs no C++ constructors: each object pointer set
// in make_function is an owned reference, released in function_clear.
struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    // Owned by this object and deleted in function_dealloc, after the references have been
    // cleared.
    Code* code;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    // Aligned with the end of the positional parameters: the last default belongs to the last one.
    // Python code may assign a tuple of another length, so its size is read again at each use.
    PyObject* defaults;     // tuple or null
    PyObject* kwdefaults;   // dict or null
    PyObject* annotations;  // dict or null
    // Null until something asks for `__dict__` or sets an attribute; the generic attribute code
    // creates it through tp_dictoffset.
    PyObject* dict;
    PyObject* globals;
    PyObject* builtins;     // the builtins of `globals` when the function was made
    PyObject* captures;     // tuple
    PyObject* class_cell;   // cell or null
    // Head of the list kept by the weakref machinery, not an owned reference, so it is neither
    // traversed nor cleared with the others.
    PyObject* weakrefs;
};

PyTypeObject* function_type = nullptr;

// An unchecked cast: the caller must know that `obj` was made by make_function.
FunctionObject* as_function(PyObject* obj) { return reinterpret_cast<FunctionObject*>(obj); }

/// Argument slots of one call, filled by the binder, each holding a reference of its
/// own until the call ends, as a Python frame holds its arguments. Check
/// `allocated()` first: a call with many parameters takes its room from the heap,
/// which may fail.
class Slots {
public:
    // `data_` must be declared before `count_`, since members are initialised in declaration order
    // and the count depends on whether the room was obtained. After a failed allocation the count
    // is 0, so neither the fill below nor the destructor touches the null pointer.
    explicit Slots(size_t count) : data_(room(count)), count_(data_ ? count : 0) {
        // Null means "not bound yet". The binder tests for it to find duplicates and gaps, and the
        // destructor relies on it when binding stops halfway.
        std::fill_n(data_, count_, nullptr);
    }
    ~Slots() {
        for (size_t i = 0; i < count_; ++i) {
            Py_XDECREF(data_[i]);
        }
        // Also true for a null `data_` after a failed allocation, which PyMem_Free accepts.
        if (data_ != inline_) {
            PyMem_Free(data_);
        }
    }
    // A copy would release the same references twice, and its `data_` could point into the other
    // object's inline array.
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    /// False, with MemoryError set, when the room could not be had.
    bool allocated() const {
        if (data_ == nullptr) {
            PyErr_NoMemory();
        }
        return data_ != nullptr;
    }
    PyObject*& operator[](Py_ssize_t i) { return data_[i]; }
    PyObject* const* data() const { return data_; }

private:
    // Up to 8 slots fit in the object itself; a ninth parameter moves the whole array to the heap.
    PyObject** room(size_t count) { return count <= std::size(inline_) ? inline_ : PyMem_New(PyObject*, count); }

    PyObject* inline_[8];
    PyObject** data_;
    size_t count_;
};

// --- argument binding, worded as the interpreter words it ---------------------------

/// Runs `set_error`, which sets a binding TypeError; an error met while wording it (a
/// repr at the recursion limit, no memory) is set instead. Binding runs outside any
/// body, so nothing may be thrown from here.
template <class SetError>
void word_error(SetError&& set_error) noexcept {
    guard([&] {
        set_error();
        return py::object();
    });
}

// Sets the error for surplus positional arguments. With `f(a, b=1)` called with three,
// `positional` is 2 and `defcount` 1, giving "f() takes from 1 to 2 positional arguments but 3
// were given". It must run before keyword-only defaults are filled in, because every non-null
// keyword-only slot is counted as given by the caller.
void too_many_positional(FunctionObject* fn, Py_ssize_t given, Slots& slots) {
    const Code& code = *fn->code;
    Py_ssize_t kwonly_given = 0;
    for (Py_ssize_t i = code.kwonly_begin; i < code.kwonly_end; ++i) {
        kwonly_given += slots[i] != nullptr;
    }
    Py_ssize_t defcount = fn->defaults ? PyTuple_GET_SIZE(fn->defaults) : 0;
    bool plural;
    std::string takes;
    if (defcount) {
        plural = true;
        takes = "from " + std::to_string(code.positional - defcount) + " to " + std::to_string(code.positional);
    } else {
        plural = code.positional != 1;
        takes = std::to_string(code.positional);
    }
    std::string kwonly_note;
    // With `f(a, *, k)` called as `f(1, 2, k=3)`, the note turns the end of the message into "but
    // 2 positional arguments (and 1 keyword-only argument) were given".
    if (kwonly_given) {
        kwonly_note = std::string(" positional argument") + (given != 1 ? "s" : "") + " (and " +
                      std::to_string(kwonly_given) + " keyword-only argument" + (kwonly_given != 1 ? "s" : "") +
                      ")";
    }
    PyErr_Format(PyExc_TypeError, "%U() takes %s positional argument%s but %zd%s %s given", fn->qualname,
                 takes.c_str(), plural ? "s" : "", given, kwonly_note.c_str(),
                 given == 1 && !kwonly_given ? "was" : "were");
}

// Sets the error naming every empty slot in [begin, end). The caller must have found at least one:
// with none, the last branch below would index before the start of `names`.
void missing_arguments(FunctionObject* fn, const char* kind, Py_ssize_t begin, Py_ssize_t end, Slots& slots) {
    std::vector<py::object> names;
    for (Py_ssize_t i = begin; i < end; ++i) {
        if (slots[i] == nullptr) {
            names.push_back(steal_or_throw(PyObject_Repr(fn->code->names[i].ptr())));
        }
    }
    py::object listed;
    size_t n = names.size();
    if (n == 1) {
        listed = names[0];
    } else if (n == 2) {
        listed = concat({names[0], py::str(" and "), names[1]});
    } else {
        // Three or more names: all but the last two are joined by commas, then the last two are
        // added. For three, `head` holds just the first, which gives "'a', 'b', and 'c'".
        py::list head;
        for (size_t i = 0; i + 2 < n; ++i) {
            head.append(names[i]);
        }
        listed = concat({call_method(py::str(", "), "join"_id, {head}), py::str(", "), names[n - 2], py::str(", and "),
                         names[n - 1]});
    }
    PyErr_Format(PyExc_TypeError, "%U() missing %zd required %s argument%s: %U", fn->qualname,
                 static_cast<Py_ssize_t>(n), kind, n == 1 ? "" : "s", listed.ptr());
}

/// Index of the named (not variadic) parameter called `key`, or -1.
Py_ssize_t find_parameter(const Code& code, PyObject* key) {
    // The names of *args and **kwargs are not keywords a caller can use: for `f(**kw)`, the call
    // `f(kw=1)` must put "kw" into the dict, not bind the dict's own slot.
    auto named = [&](Py_ssize_t i) { return i != code.varargs && i != code.varkw; };
    Py_ssize_t count = static_cast<Py_ssize_t>(code.names.size());
    // Tries identity over all names first. Parameter names are interned, and so usually are the
    // keywords of a call, so most lookups end here without comparing text.
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (named(i) && code.names[i].ptr() == key) {
            return i;
        }
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (named(i)) {
            // Reached for keywords that are equal but not the same object, such as names built at
            // run time. A str subclass may run its own `__eq__`, which can raise; that is returned
            // as -2, to keep it apart from "no such parameter".
            int equal = PyObject_RichCompareBool(code.names[i].ptr(), key, Py_EQ);
            if (equal < 0) {
                return -2;
            }
            if (equal) {
                return i;
            }
        }
    }
    return -1;
}

/// Binds a vectorcall's arguments to the slots; false with an error set on failure.
bool bind_arguments(FunctionObject* fn, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    Slots& slots) {
    const Code& code = *fn->code;
    // Made before the keywords are read, because unmatched ones are stored straight into it, and
    // the body gets a dict even when there are none.
    if (code.varkw >= 0 && (slots[code.varkw] = PyDict_New()) == nullptr) {
        return false;
    }
    // Surplus positional arguments are not rejected yet. They go into *args if there is one;
    // otherwise the check after the keyword loop reports them.
    Py_ssize_t taken = std::min(nargs, code.positional);
    for (Py_ssize_t i = 0; i < taken; ++i) {
        slots[i] = Py_NewRef(args[i]);
    }
    // The tuple holds the arguments from `taken` on and is empty when there are no surplus ones.
    // With `f(a, *args)` called with three, `taken` is 1 and arguments 1 and 2 become items 0 and
    // 1.
    if (code.varargs >= 0) {
        PyObject* rest = PyTuple_New(nargs - taken);
        if (rest == nullptr) {
            return false;
        }
        for (Py_ssize_t i = taken; i < nargs; ++i) {
            PyTuple_SET_ITEM(rest, i - taken, Py_NewRef(args[i]));
        }
        slots[code.varargs] = rest;
    }
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        // In a vectorcall the keyword values follow the positional ones in `args`, in the order of
        // `kwnames`.
        PyObject* value = args[nargs + k];
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", fn->qualname);
            return false;
        }
        Py_ssize_t j = find_parameter(code, key);
        if (j == -2) {
            return false;
        }
        if (j == -1) {
            if (code.varkw < 0) {
                PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", fn->qualname, key);
                return false;
            }
            if (PyDict_SetItem(slots[code.varkw], key, value) < 0) {
                return false;
            }
            continue;
        }
        // Already filled by a positional argument or by an equal keyword earlier in the call.
        if (slots[j] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", fn->qualname, key);
            return false;
        }
        slots[j] = Py_NewRef(value);
    }
    // Comes after the keywords so that an error in those is reported first, and so that the
    // message can count the keyword-only arguments given.
    if (nargs > code.positional && code.varargs < 0) {
        word_error([&] { too_many_positional(fn, nargs, slots); });
        return false;
    }
    if (nargs < code.positional) {
        Py_ssize_t defcount = fn->defaults ? PyTuple_GET_SIZE(fn->defaults) : 0;
        // Index of the first parameter that has a default. With three positional parameters and
        // one default it is 2. It is negative when Python code has assigned more defaults than
        // there are parameters; the offset `i - first_default` then still pairs the last default
        // with the last parameter.
        Py_ssize_t first_default = code.positional - defcount;
        // Parameters before `first_default` must have been given, by position or by keyword. The
        // first gap is enough to fail, and the message then scans the whole required range so that
        // it names them all.
        for (Py_ssize_t i = nargs; i < first_default; ++i) {
            if (slots[i] == nullptr) {
                word_error(
                    [&] { missing_arguments(fn, "positional", 0, std::max<Py_ssize_t>(first_default, 0), slots); });
                return false;
            }
        }
        // Fills only what neither a position nor a keyword has set. With three parameters, one
        // default and one positional argument, `i` starts at max(2, 1) = 2 and takes default 0;
        // slot 1 was checked above.
        for (Py_ssize_t i = std::max(first_default, nargs); i < code.positional; ++i) {
            if (slots[i] == nullptr) {
                slots[i] = Py_NewRef(PyTuple_GET_ITEM(fn->defaults, i - first_default));
            }
        }
    }
    bool missing = false;
    for (Py_ssize_t i = code.kwonly_begin; i < code.kwonly_end; ++i) {
        if (slots[i] != nullptr) {
            continue;
        }
        // The lookup returns a borrowed reference, and null both for an absent key and for a
        // failed lookup; PyErr_Occurred tells these apart below.
        PyObject* value = fn->kwdefaults ? PyDict_GetItemWithError(fn->kwdefaults, code.names[i].ptr()) : nullptr;
        if (value != nullptr) {
            slots[i] = Py_NewRef(value);
        } else if (PyErr_Occurred()) {
            return false;
        } else {
            // Noted rather than reported at once, so that the remaining defaults are filled first
            // and the message lists just the arguments that are really missing.
            missing = true;
        }
    }
    if (missing) {
        word_error([&] { missing_arguments(fn, "keyword-only", code.kwonly_begin, code.kwonly_end, slots); });
        return false;
    }
    return true;
}

/// Runs the body on arguments bound in signature order. The function is held for the
/// call, as a Python frame holds its function: the body reads its globals, builtins
/// and captures after running code that may drop every other reference to it.
PyObject* run_body(PyObject* callable, PyObject* const* slots, size_t count) {
    // `call` below stores only borrowed pointers, so this reference keeps the globals, builtins,
    // captures and Code alive until the body has returned.
    Py_INCREF(callable);
    FunctionObject* fn = as_function(callable);
    Call call(callable, fn->globals, fn->builtins, slots, count);
    PyObject* result = guard([&] { return fn->code->body(call); });
    Py_DECREF(callable);
    return result;
}

PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    // A native entry, checked before the binding: a keyword name of a str subclass
    // is compared and hashed by its own code.
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    FunctionObject* fn = as_function(callable);
    const Code& code = *fn->code;
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    size_t count = code.names.size();
    constexpr size_t kHeld = 8;
    // `positional` equals the total count only when there is no *args, keyword-only or **kwargs
    // parameter, as each of those adds a name. `f(a, b)` called with two arguments qualifies;
    // `f(a, b, **kw)` has a count of 3 and goes through the binder, as does any call that leans on
    // a default.
    if (nargs == code.positional && static_cast<size_t>(nargs) == count && count <= kHeld &&
        (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0)) {
        // Every parameter given by position, none variadic: the caller's arguments are
        // the bound ones. The caller may hold them only borrowed (list.__repr__ does),
        // so the call takes references of its own.
        PyObject* held[kHeld] = {};
        for (size_t i = 0; i < count; ++i) {
            held[i] = Py_NewRef(args[i]);
        }
        PyObject* result = run_body(callable, held, count);
        for (size_t i = 0; i < count; ++i) {
            Py_DECREF(held[i]);
        }
        return result;
    }
    Slots slots(count);
    // On failure the error is already set, and the destructor of `slots` releases whatever had
    // been bound.
    if (!slots.allocated() || !bind_arguments(fn, args, nargs, kwnames, slots)) {
        return nullptr;
    }
    return run_body(callable, slots.data(), count);
}

// --- the type -----------------------------------------------------------------------

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    FunctionObject* fn = as_function(self);
    Py_VISIT(fn->name);
    Py_VISIT(fn->qualname);
    Py_VISIT(fn->module);
    Py_VISIT(fn->doc);
    Py_VISIT(fn->defaults);
    Py_VISIT(fn->kwdefaults);
    Py_VISIT(fn->annotations);
    Py_VISIT(fn->dict);
    Py_VISIT(fn->globals);
    Py_VISIT(fn->builtins);
    Py_VISIT(fn->captures);
    Py_VISIT(fn->class_cell);
    return 0;
}

// Serves both the cycle collector and function_dealloc, so a new owned reference in FunctionObject
// has to be added here as well as in function_traverse. Py_CLEAR nulls a field before dropping its
// reference, so code run by that drop does not find the old pointer.
int function_clear(PyObject* self) {
    FunctionObject* fn = as_function(self);
    Py_CLEAR(fn->name);
    Py_CLEAR(fn->qualname);
    Py_CLEAR(fn->module);
    Py_CLEAR(fn->doc);
    Py_CLEAR(fn->defaults);
    Py_CLEAR(fn->kwdefaults);
    Py_CLEAR(fn->annotations);
    Py_CLEAR(fn->dict);
    Py_CLEAR(fn->globals);
    Py_CLEAR(fn->builtins);
    Py_CLEAR(fn->captures);
    Py_CLEAR(fn->class_cell);
    return 0;
}

// Untracking comes first, so that the collector cannot visit the object while it is taken apart.
// Weak references are cleared while the fields are still whole, because their callbacks may run
// Python code.
void function_dealloc(PyObject* self) {
    FunctionObject* fn = as_function(self);
    PyObject_GC_UnTrack(self);
    if (fn->weakrefs != nullptr) {
        PyObject_ClearWeakRefs(self);
    }
    function_clear(self);
    delete fn->code;
    Py_TYPE(self)->tp_free(self);
}

PyObject* function_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

// Makes the function bind as a method. Reached through a class, `obj` is null and the function
// itself comes back; through an instance, the result is a method that puts the instance in front
// of the arguments.
PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) {
        return Py_NewRef(self);
    }
    return PyMethod_New(self, obj);
}

// Attributes whose assignment the interpreter checks, worded as it words them.
PyObject* get_name(PyObject* self, void*) { return Py_NewRef(as_function(self)->name); }
int set_name(PyObject* self, PyObject* value, void*) {
    return set_text(as_function(self)->name, value, "__name__ must be set to a string object");
}
PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(as_function(self)->qualname); }
int set_qualname(PyObject* self, PyObject* value, void*) {
    return set_text(as_function(self)->qualname, value, "__qualname__ must be set to a string object");
}

PyObject* optional(PyObject* field) { return Py_NewRef(field ? field : Py_None); }
// Shared setter for fields where null means "none". Deletion arrives as a null `value` and None is
// mapped to null, so both empty the field; anything else must pass `check`.
int set_optional(PyObject*& field, PyObject* value, bool (*check)(PyObject*), const char* message) {
    if (value == Py_None) {
        value = nullptr;
    }
    if (value != nullptr && !check(value)) {
        PyErr_SetString(PyExc_TypeError, message);
        return -1;
    }
    // Stores the new value before the old one is released, since that release may run code that
    // reads the field.
    Py_XSETREF(field, Py_XNewRef(value));
    return 0;
}
PyObject* get_defaults(PyObject* self, void*) { return optional(as_function(self)->defaults); }
int set_defaults(PyObject* self, PyObject* value, void*) {
    return set_optional(as_function(self)->defaults, value, [](PyObject* v) -> bool { return PyTuple_Check(v); },
                        "__defaults__ must be set to a tuple object");
}
PyObject* get_kwdefaults(PyObject* self, void*) { return optional(as_function(self)->kwdefaults); }
int set_kwdefaults(PyObject* self, PyObject* value, void*) {
    return set_optional(as_function(self)->kwdefaults, value, [](PyObject* v) -> bool { return PyDict_Check(v); },
                        "__kwdefaults__ must be set to a dict object");
}
PyObject* get_annotations(PyObject* self, void*) {
    FunctionObject* fn = as_function(self);
    // The new dict is kept in the function, not just returned, so that what a caller adds to it is
    // still there on the next read.
    if (fn->annotations == nullptr && (fn->annotations = PyDict_New()) == nullptr) {
        return nullptr;
    }
    return Py_NewRef(fn->annotations);
}
int set_annotations(PyObject* self, PyObject* value, void*) {
    if (value == Py_None) {
        value = nullptr;
    }
    if (value != nullptr && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->annotations, Py_XNewRef(value));
    return 0;
}

/// inspect.Signature of the function as it stands now: current defaults and annotations.
PyObject* get_signature(PyObject* self, void*) {
    // Runs Python code (inspect's classes): a native entry.
    Entry entry;
    if (!entry) {
        return nullptr;
    }
    return guard([&]() -> py::object {
        FunctionObject* fn = as_function(self);
        const Code& code = *fn->code;
        py::object inspect = import_module(py::handle(), "inspect", py::handle(), 0);
        py::object parameter = getattr(inspect, "Parameter"_id);
        py::object empty = getattr(parameter, "empty"_id);
        // Unlike get_annotations, a missing dict is replaced only for this call and not stored.
        py::object annotations = fn->annotations ? py::reinterpret_borrow<py::object>(fn->annotations) : py::dict();
        Py_ssize_t defcount = fn->defaults ? PyTuple_GET_SIZE(fn->defaults) : 0;
        Py_ssize_t first_default = code.positional - defcount;
        py::list params;
        for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(code.names.size()); ++i) {
            const py::object& name = code.names[i];
            py::object kind;
            // `Parameter.empty` marks a parameter without a default, which keeps it distinct from
            // one whose default is None.
            py::object default_value = empty;
            switch (code.kinds[i]) {
            case ParamKind::PositionalOrKeyword:
                kind = getattr(parameter, "POSITIONAL_OR_KEYWORD"_id);
                // Same alignment as in bind_arguments: with three positional parameters and one
                // default, `first_default` is 2 and only parameter 2 gets one.
                if (i >= first_default && i - first_default < defcount) {
                    default_value = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(fn->defaults, i - first_default));
                }
                break;
            case ParamKind::VarPositional:
                kind = getattr(parameter, "VAR_POSITIONAL"_id);
                break;
            case ParamKind::KeywordOnly:
                kind = getattr(parameter, "KEYWORD_ONLY"_id);
                if (fn->kwdefaults) {
                    if (PyObject* value = PyDict_GetItemWithError(fn->kwdefaults, name.ptr())) {
                        default_value = py::reinterpret_borrow<py::object>(value);
                    } else if (PyErr_Occurred()) {
                        throw_current();
                    }
                }
                break;
            case ParamKind::VarKeyword:
                kind = getattr(parameter, "VAR_KEYWORD"_id);
                break;
            }
            // Annotations are looked up by name, with `empty` as the fallback, so a parameter
            // without one shows none.
            params.append(call_with({parameter, {name, kind},
                                    {{"default"_id, default_value},
                                     {"annotation"_id, call_method(annotations, "get"_id, {name, empty})}}}));
        }
        return call_with({getattr(inspect, "Signature"_id), {params},
                         {{"return_annotation"_id, call_method(annotations, "get"_id, {"return"_id, empty})}}});
    });
}

PyObject* get_globals(PyObject* self, void*) { return Py_NewRef(as_function(self)->globals); }

// A null setter makes an attribute read-only. `__signature__` is computed on every read, and
// inspect.signature picks it up from there.
PyGetSetDef function_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Plain object fields need no checks: any value may be assigned, and T_OBJECT reads a null field
// as None.
PyMemberDef function_members[] = {
    {"__doc__", T_OBJECT, offsetof(FunctionObject, doc), 0, nullptr},
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

/// The type, made ready on first use. It is a static type like the interpreter's
/// own function type, so its name reads "function" in the interpreter's messages.
PyTypeObject* ensure_function_type() {
    static PyTypeObject type{};
    if (function_type == nullptr) {
        // The static object starts zeroed; a count of 1 stands for the type's own permanent
        // reference.
        Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
        type.tp_name = "function";
        type.tp_basicsize = sizeof(FunctionObject);
        // The method descriptor flag promises that calling the function with the instance put
        // first equals calling the bound method. The interpreter then skips creating the method
        // object, and Call::call_super tests the same flag.
        type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                        Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;
        type.tp_dealloc = function_dealloc;
        type.tp_traverse = function_traverse;
        type.tp_clear = function_clear;
        type.tp_repr = function_repr;
        type.tp_call = PyVectorcall_Call;
        type.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
        type.tp_descr_get = function_descr_get;
        type.tp_getset = function_getset;
        type.tp_members = function_members;
        type.tp_dictoffset = offsetof(FunctionObject, dict);
        type.tp_weaklistoffset = offsetof(FunctionObject, weakrefs);
        // Fills the slots left empty above by inheritance from object, among them tp_alloc and
        // tp_free, which make_function and function_dealloc call.
        if (PyType_Ready(&type) < 0) {
            throw_current();
        }
        // Set only once the type is ready, so after a failure the next call tries again.
        function_type = &type;
    }
    return function_type;
}

// Turns the signature text into the parameter layout, and collects defaults and annotations in the
// caller's containers because they belong to the function object. `(a, b=1, *args, c, d=2, **kw)`
// gives positional 2, varargs 2, keyword-only range [3, 5) and varkw 5, with defaults [1] and
// kwdefaults {'d': 2}.
std::unique_ptr<Code> compile(const FunctionDef& def, py::dict& annotations, py::list& defaults,
                              py::dict& kwdefaults) {
    SignatureSpec signature = parse_signature(def.signature);
    auto code = std::make_unique<Code>();
    code->body = def.body;
    bool kwonly_seen = false;
    for (const ParamSpec& param : signature.params) {
        Py_ssize_t index = static_cast<Py_ssize_t>(code->names.size());
        py::str name = intern(param.name.c_str());
        switch (param.kind) {
        case ParamKind::PositionalOrKeyword:
            // Index + 1 is a count only because these parameters come before all others.
            code->positional = index + 1;
            if (!param.default_literal.empty()) {
                // Evaluated once, when the function is made. The list records no names, so it
                // relies on defaults belonging to the last positional parameters.
                defaults.append(evaluate_literal(param.default_literal));
            }
            break;
        case ParamKind::VarPositional:
            code->varargs = index;
            break;
        case ParamKind::KeywordOnly:
            if (!kwonly_seen) {
                code->kwonly_begin = index;
                kwonly_seen = true;
            }
            code->kwonly_end = index + 1;
            if (!param.default_literal.empty()) {
                set_item(kwdefaults, name, evaluate_literal(param.default_literal));
            }
            break;
        case ParamKind::VarKeyword:
            code->varkw = index;
            break;
        }
        if (!param.annotation.empty()) {
            set_item(annotations, name, py::str(param.annotation));
        }
        code->names.push_back(name);
        code->kinds.push_back(param.kind);
    }
    if (!signature.return_annotation.empty()) {
        set_item(annotations, "return"_id, py::str(signature.return_annotation));
    }
    return code;
}

}  // namespace

py::object make_function(const FunctionDef& def, py::handle globals, py::handle qualname, py::tuple captures,
                         py::handle class_cell) {
    // Everything that can throw, apart from the allocation itself, is done before the object
    // exists. A failure then needs no cleanup by hand, and no half-filled function is ever seen.
    py::dict annotations;
    py::list defaults;
    py::dict kwdefaults;
    std::unique_ptr<Code> code = compile(def, annotations, defaults, kwdefaults);
    py::object name = py::str(def.name);
    py::object module = lookup_global(globals, "__name__"_id);
    py::object builtins = builtins_of(globals);
    py::object doc = def.doc ? py::object(py::str(def.doc)) : py::object(py::none());
    py::object defaults_tuple = defaults.empty() ? py::object() : steal_or_throw(PyList_AsTuple(defaults.ptr()));

    PyTypeObject* type = ensure_function_type();
    // The memory comes back zeroed, so `dict` and `weakrefs`, which are not set below, start out
    // null.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        throw_current();
    }
    FunctionObject* fn = as_function(self);
    fn->vectorcall = function_vectorcall;
    // Copied before `name` is released into the object and before `code` gives up its pointer.
    // These copies stay as they are when `__name__` or `__qualname__` is assigned later.
    code->defined_name = name;
    code->defined_qualname = py::reinterpret_borrow<py::object>(qualname);
    fn->code = code.release();
    fn->name = name.release().ptr();
    fn->qualname = Py_NewRef(qualname.ptr());
    fn->module = module.release().ptr();
    fn->doc = doc.release().ptr();
    fn->defaults = defaults_tuple.release().ptr();
    fn->kwdefaults = kwdefaults.empty() ? nullptr : kwdefaults.release().ptr();
    fn->annotations = annotations.release().ptr();
    fn->globals = Py_NewRef(globals.ptr());
    fn->builtins = builtins.release().ptr();
    fn->captures = captures.release().ptr();
    fn->class_cell = class_cell ? Py_NewRef(class_cell.ptr()) : nullptr;
    return py::reinterpret_steal<py::object>(self);
}

namespace {

/// The code object of a generator function as a Python generator function has one:
/// named as the function was defined, in the file of its module (`__file__` of its
/// globals), flagged as a generator's. Its one line is line 1, since the body has no
/// source lines of its own.
py::object make_generator_code(const Code& code, PyObject* globals) {
    py::object file = dict_get(globals, "__file__"_id);
    // Declared outside the `if` because `filename` points into its buffer, which must live until
    // the code object has been made.
    py::object encoded;
    const char* filename = "<unknown>";
    if (file && PyUnicode_Check(file.ptr())) {
        encoded = steal_or_throw(PyUnicode_EncodeFSDefault(file.ptr()));
        filename = PyBytes_AS_STRING(encoded.ptr());
    }
    const char* name = PyUnicode_AsUTF8(code.defined_name.ptr());
    if (name == nullptr) {
        throw_current();
    }
    py::object empty = steal_or_throw(reinterpret_cast<PyObject*>(PyCode_NewEmpty(filename, name, 1)));
    // PyCode_NewEmpty takes no qualified name or flags, so `replace` makes a second code object
    // that has them.
    return call_with({getattr(empty, "replace"_id), {},
                      {{"co_qualname"_id, code.defined_qualname},
                       {"co_flags"_id, py::int_(CO_OPTIMIZED | CO_NEWLOCALS | CO_GENERATOR)}}});
}

}  // namespace

// `function` must come from make_function, since the cast is unchecked. If making the code object
// throws, the cache stays empty and the next call tries again.
GeneratorOrigin generator_origin(py::handle function) {
    FunctionObject* fn = as_function(function.ptr());
    Code& code = *fn->code;
    if (!code.generator_code) {
        code.generator_code = make_generator_code(code, fn->globals);
    }
    return {py::reinterpret_borrow<py::object>(fn->name), py::reinterpret_borrow<py::object>(fn->qualname),
            code.generator_code};
}

// The index is not checked, so `i` must be below the number of captures given to make_function.
// The handle is borrowed from the function's tuple.
py::handle Call::capture(size_t i) const {
    return PyTuple_GET_ITEM(as_function(function_)->captures, static_cast<Py_ssize_t>(i));
}

py::object Call::defining_class() const {
    PyObject* cell = as_function(function_)->class_cell;
    // Having no cell and having a cell that is still empty, as while the class body runs, end in
    // the same error.
    PyObject* cls = cell ? PyCell_GET(cell) : nullptr;
    if (cls == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "super(): empty __class__ cell");
        throw_current();
    }
    return py::reinterpret_borrow<py::object>(cls);
}

namespace {

/// The attribute `name` of the first class after `cls` in the MRO of `type` that has
/// one, as super(cls, obj) finds it for an instance of `type`; null when `cls` is not
/// in that MRO or no class after it has the name.
py::object attribute_after(PyTypeObject* type, PyObject* cls, PyObject* name) {
    if (type->tp_mro == nullptr) {
        return {};
    }
    // Held: a lookup may run code that replaces the MRO.
    py::tuple mro = py::reinterpret_borrow<py::tuple>(type->tp_mro);
    Py_ssize_t count = PyTuple_GET_SIZE(mro.ptr());
    Py_ssize_t i = 0;
    while (i < count && PyTuple_GET_ITEM(mro.ptr(), i) != cls) {
        ++i;
    }
    // Starts one past `cls`. With the MRO (C, B, A, object) and `cls` B, the search stops at 1 and
    // lookup begins with A. If `cls` was not found, `i` is already at `count` and the loop does
    // not run.
    for (++i; i < count; ++i) {
        PyObject* dict = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro.ptr(), i))->tp_dict;
        if (PyObject* found = PyDict_GetItemWithError(dict, name)) {
            return py::reinterpret_borrow<py::object>(found);
        }
        if (PyErr_Occurred()) {
            throw_current();
        }
    }
    return {};
}

}  // namespace

py::object Call::call_super(const Id& name, std::initializer_list<py::handle> args) const {
    py::object super = global("super"_id);
    py::object cls = defining_class();
    if (count_ == 0) {
        PyErr_SetString(PyExc_RuntimeError, "super(): no arguments");
        throw_current();
    }
    PyObject* self = slots_[0];
    // The shortcut needs the real builtin, since a module may define its own `super`. It also
    // leaves out a `self` that is a class, as in a classmethod, where super searches the MRO of
    // `self` rather than that of its type.
    if (super.ptr() == reinterpret_cast<PyObject*>(&PySuper_Type) && !PyType_Check(self)) {
        if (py::object found = attribute_after(Py_TYPE(self), cls.ptr(), name.get().ptr())) {
            PyTypeObject* kind = Py_TYPE(found.ptr());
            if (PyType_HasFeature(kind, Py_TPFLAGS_METHOD_DESCRIPTOR)) {
                constexpr size_t kMaxArguments = 16;
                // One of the 16 places is for `self`, so 15 arguments are the most this path
                // takes.
                if (args.size() >= kMaxArguments) {
                    throw std::length_error("call_super: too many arguments");
                }
                PyObject* stack[kMaxArguments];
                stack[0] = self;
                size_t i = 1;
                for (py::handle arg : args) {
                    stack[i++] = arg.ptr();
                }
                // Called unbound with `self` in front, which the method descriptor flag guarantees
                // to be equivalent to binding first.
                return steal_or_throw(PyObject_Vectorcall(found.ptr(), stack, args.size() + 1, nullptr));
            }
            // Other descriptors, such as a staticmethod or a property, are bound as attribute
            // access would do it; an attribute without `__get__` is called as it is.
            if (descrgetfunc get = kind->tp_descr_get) {
                found = steal_or_throw(get(found.ptr(), self, reinterpret_cast<PyObject*>(Py_TYPE(self))));
            }
            return call_with({found, args});
        }
    }
    // The general path, also taken when the shortcut finds nothing, so that the real super object
    // makes the final lookup and raises its own AttributeError.
    return call_with({getattr(call_with({super, {cls, self}}), name), args});
}

int set_text(PyObject*& field, PyObject* value, const char* message) {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, message);
        return -1;
    }
    Py_XSETREF(field, Py_NewRef(value));
    return 0;
}

}  // namespace zervan::rt
