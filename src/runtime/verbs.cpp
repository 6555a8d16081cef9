#include "runtime/verbs.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "runtime/cpython_private.hpp"

namespace zervan::rt {

py::handle Id::get() const {
    if (object_ == nullptr) {
        object_ = PyUnicode_InternFromString(text_);
        if (object_ == nullptr) {
            throw_current();
        }
    }
    return object_;
}

py::str intern(const char* text) {
    return py::reinterpret_steal<py::str>(steal_or_throw(PyUnicode_InternFromString(text)).release());
}

using namespace literals;

/// NameError "name 'x' is not defined", with its `name` set as the interpreter sets it.
[[noreturn]] static void raise_name_error(py::handle name) {
    py::object error = steal_or_throw(PyObject_CallOneArg(
        PyExc_NameError, steal_or_throw(PyUnicode_FromFormat("name '%U' is not defined", name.ptr())).ptr()));
    if (PyObject_SetAttrString(error.ptr(), "name", name.ptr()) < 0) {
        throw_current();
    }
    raise_instance(error);
}

namespace {

/// Two entries for the keys that hash alike, so that two keys in use together do not
/// keep replacing each other; the one found or learnt last goes first.
template <typename Entry>
struct TwoWay {
    Entry ways[2];

    /// The entry kept for these keys, whatever its validity; null when none is.
    template <typename A, typename B>
    Entry* find(A a, B b) {
        for (Entry& way : ways) {
            if (way.keys() == std::pair{a, b}) {
                return &way;
            }
        }
        return nullptr;
    }

    /// Where to record what was learnt for these keys: their own entry, else the
    /// first, whose old contents move to the second.
    template <typename A, typename B>
    Entry& place(A a, B b) {
        if (Entry* own = find(a, b)) {
            return *own;
        }
        ways[1] = ways[0];
        return ways[0];
    }
};

/// A set of a direct-mapped table of two-way sets, picked by two addresses.
template <typename Set, size_t N>
Set& set_for(Set (&table)[N], const void* a, const void* b) {
    static_assert(N == 256);
    // Multiplicative hashing of both addresses; the top 8 bits pick the set.
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
    std::uint64_t mix = (reinterpret_cast<std::uintptr_t>(a) >> 4) * kGolden ^ (reinterpret_cast<std::uintptr_t>(b) >> 4);
    return table[(mix * kGolden) >> 56];
}

/// Where one lookup of a global found it, valid while the namespace (and, for a
/// builtin, the builtins dict) keep the versions they had then: no two states of any
/// dicts share a version, so a match means the same dicts with the same contents.
struct KnownGlobal {
    PyObject* globals = nullptr;
    std::uint64_t globals_version = 0;
    PyObject* name = nullptr;
    PyObject* builtins = nullptr;  // null: found in the namespace itself
    std::uint64_t builtins_version = 0;
    PyObject* value = nullptr;     // borrowed from the dict it was found in

    std::pair<PyObject*, PyObject*> keys() const { return {globals, name}; }

    bool holds(PyObject* given_builtins) const {
        return globals_version == cpython::dict_version(globals) &&
               (builtins == nullptr ||
                (builtins == given_builtins && builtins_version == cpython::dict_version(builtins)));
    }
};

TwoWay<KnownGlobal> known_globals[256];

}  // namespace

py::object builtins_of(py::handle globals) {
    PyObject* named = PyDict_GetItemWithError(globals.ptr(), "__builtins__"_id.get().ptr());
    if (named == nullptr) {
        if (PyErr_Occurred()) {
            throw_current();
        }
        return py::reinterpret_borrow<py::object>(PyEval_GetBuiltins());
    }
    return py::reinterpret_borrow<py::object>(PyModule_Check(named) ? PyModule_GetDict(named) : named);
}

py::object lookup_global(py::handle globals, py::handle name) {
    py::object builtins = builtins_of(globals);
    return lookup_global(globals, builtins, name);
}

py::object lookup_global(py::handle globals, py::handle builtins, py::handle name) {
    TwoWay<KnownGlobal>& known = set_for(known_globals, globals.ptr(), name.ptr());
    if (KnownGlobal* found = known.find(globals.ptr(), name.ptr()); found != nullptr && found->holds(builtins.ptr())) {
        return py::reinterpret_borrow<py::object>(found->value);
    }
    if (PyObject* value = PyDict_GetItemWithError(globals.ptr(), name.ptr())) {
        known.place(globals.ptr(), name.ptr()) = {globals.ptr(), cpython::dict_version(globals.ptr()), name.ptr(), nullptr, 0, value};
        return py::reinterpret_borrow<py::object>(value);
    }
    if (PyErr_Occurred()) {
        throw_current();
    }
    if (PyDict_CheckExact(builtins.ptr())) {
        const std::uint64_t globals_version = cpython::dict_version(globals.ptr());
        if (PyObject* value = PyDict_GetItemWithError(builtins.ptr(), name.ptr())) {
            // Kept only when the lookup ran no code (a key's __eq__) that changed the
            // namespace after it was found to lack the name.
            if (globals_version == cpython::dict_version(globals.ptr())) {
                known.place(globals.ptr(), name.ptr()) = {globals.ptr(), globals_version, name.ptr(), builtins.ptr(),
                                                          cpython::dict_version(builtins.ptr()), value};
            }
            return py::reinterpret_borrow<py::object>(value);
        }
        if (PyErr_Occurred()) {
            throw_current();
        }
        raise_name_error(name);
    }
    if (PyObject* value = PyObject_GetItem(builtins.ptr(), name.ptr())) {
        return py::reinterpret_steal<py::object>(value);
    }
    take_error(PyExc_KeyError);
    raise_name_error(name);
}

void set_item(py::handle mapping, py::handle key, py::handle value) {
    if (PyDict_CheckExact(mapping.ptr())) {
        if (PyDict_SetItem(mapping.ptr(), key.ptr(), value.ptr()) < 0) {
            throw_current();
        }
        return;
    }
    if (PyObject_SetItem(mapping.ptr(), key.ptr(), value.ptr()) < 0) {
        throw_current();
    }
}

py::object get_item(py::handle mapping, py::handle key) {
    return steal_or_throw(PyObject_GetItem(mapping.ptr(), key.ptr()));
}

py::object find_item(py::handle mapping, py::handle key, py::object& missing) {
    if (PyObject* value = PyObject_GetItem(mapping.ptr(), key.ptr())) {
        return py::reinterpret_steal<py::object>(value);
    }
    missing = take_error(PyExc_KeyError);
    return {};
}

py::object dict_get(py::handle dict, py::handle key) {
    PyObject* value = PyDict_GetItemWithError(dict.ptr(), key.ptr());
    if (value == nullptr && PyErr_Occurred()) {
        throw_current();
    }
    return py::reinterpret_borrow<py::object>(value);
}

py::dict copy_dict(py::handle mapping) {
    return py::reinterpret_steal<py::dict>(
        steal_or_throw(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyDict_Type), mapping.ptr())).release());
}

py::object get_or_none(py::handle mapping, const Id& key) {
    if (PyDict_CheckExact(mapping.ptr())) {
        py::object value = dict_get(mapping, key);
        return value ? value : py::none();
    }
    return call_with({getattr(mapping, "get"_id), {key}});
}

bool contains(py::handle container, py::handle item) {
    int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) {
        throw_current();
    }
    return found != 0;
}

py::object iterate(py::handle obj) {
    return steal_or_throw(PyObject_GetIter(obj.ptr()));
}

py::object next_item(py::handle iterator) {
    if (PyObject* item = PyIter_Next(iterator.ptr())) {
        return py::reinterpret_steal<py::object>(item);
    }
    if (PyErr_Occurred()) {
        throw_current();
    }
    return {};
}

py::object next_or_stop(py::handle iterator) {
    if (!PyIter_Check(iterator.ptr())) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not an iterator", Py_TYPE(iterator.ptr())->tp_name);
        throw_current();
    }
    if (PyObject* item = Py_TYPE(iterator.ptr())->tp_iternext(iterator.ptr())) {
        return py::reinterpret_steal<py::object>(item);
    }
    if (!PyErr_Occurred()) {
        PyErr_SetNone(PyExc_StopIteration);
    }
    throw_current();
}

py::list list_of(py::handle iterable) {
    return py::reinterpret_steal<py::list>(steal_or_throw(PySequence_List(iterable.ptr())).release());
}

py::tuple tuple_of(py::handle iterable) {
    return py::reinterpret_steal<py::tuple>(steal_or_throw(PySequence_Tuple(iterable.ptr())).release());
}

Py_ssize_t length(py::handle obj) {
    Py_ssize_t size = PyObject_Size(obj.ptr());
    if (size < 0) {
        throw_current();
    }
    return size;
}

py::str repr(py::handle obj) {
    return py::reinterpret_steal<py::str>(steal_or_throw(PyObject_Repr(obj.ptr())).release());
}

bool isinstance(py::handle obj, py::handle cls) {
    int result = PyObject_IsInstance(obj.ptr(), cls.ptr());
    if (result < 0) {
        throw_current();
    }
    return result != 0;
}

py::object getattr_named(py::handle obj, py::handle name) {
    return steal_or_throw(PyObject_GetAttr(obj.ptr(), name.ptr()));
}

py::str str_of(py::handle value) {
    return py::reinterpret_steal<py::str>(steal_or_throw(PyObject_Str(value.ptr())).release());
}

py::object not_implemented() {
    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
}

void dict_update(py::handle dict, py::handle mapping) {
    if (PyDict_Update(dict.ptr(), mapping.ptr()) < 0) {
        throw_current();
    }
}

std::string_view utf8(py::handle text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) {
        throw_current();
    }
    return {data, static_cast<size_t>(size)};
}

std::u32string code_points(py::handle text) {
    Py_ssize_t length = PyUnicode_GetLength(text.ptr());
    if (length < 0) {
        throw_current();
    }
    std::u32string points(static_cast<size_t>(length), U'\0');
    for (Py_ssize_t i = 0; i < length; ++i) {
        points[static_cast<size_t>(i)] = static_cast<char32_t>(PyUnicode_READ_CHAR(text.ptr(), i));
    }
    return points;
}

py::str from_utf8(std::string_view bytes) {
    return py::reinterpret_steal<py::str>(
        steal_or_throw(PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr)).release());
}

std::optional<std::string_view> ascii(py::handle text) {
    PyObject* obj = text.ptr();
    if (!PyUnicode_Check(obj)) {
        PyErr_BadArgument();
        throw_current();
    }
    if (PyUnicode_READY(obj) < 0) {
        throw_current();
    }
    if (!PyUnicode_IS_ASCII(obj)) {
        return std::nullopt;
    }
    return std::string_view(static_cast<const char*>(PyUnicode_DATA(obj)),
                            static_cast<size_t>(PyUnicode_GET_LENGTH(obj)));
}

py::str join(py::handle pieces) {
    return py::reinterpret_steal<py::str>(
        steal_or_throw(PyUnicode_Join(py::str("").ptr(), pieces.ptr())).release());
}

bool is_exact_int(py::handle obj) {
    return PyLong_CheckExact(obj.ptr());
}

py::object slice_from(py::handle sequence, Py_ssize_t start) {
    if (PyTuple_CheckExact(sequence.ptr())) {
        // A tuple's own slice, which runs no code.
        return steal_or_throw(PyTuple_GetSlice(sequence.ptr(), start, PY_SSIZE_T_MAX));
    }
    return get_item(sequence, py::slice(start, {}, {}));
}

py::object add(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_Add(a.ptr(), b.ptr()));
}

py::object subtract(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_Subtract(a.ptr(), b.ptr()));
}

namespace {

/// Where instances of a class keep the attribute `name`, learnt once per class
/// version: the index in their values array, or -1 when an attribute of that name
/// never goes there directly at this version (a class attribute that a direct read or
/// store could get wrong).
struct DirectSlot {
    PyTypeObject* type = nullptr;
    unsigned int version = 0;
    PyObject* name = nullptr;
    int index = -1;

    std::pair<PyTypeObject*, PyObject*> keys() const { return {type, name}; }
};

// Indexed by the class and the name. A class changed since (an attribute added to
// it or a base, __setattr__ or __getattribute__ among them) has a new version, so
// its entries no longer match.
TwoWay<DirectSlot> direct_slots[256];

/// Whether a class attribute found under the name leaves an instance value of that
/// name to be read and stored directly, as the interpreter's specialiser decides for
/// its instance-value reads and stores: no class attribute, or one whose type can
/// never change and that is neither a data descriptor nor a method. A descriptor of
/// a class written in Python may gain __set__ at any time, so it never qualifies.
bool leaves_instance_value(PyObject* descr) {
    if (descr == nullptr) {
        return true;
    }
    PyTypeObject* kind = Py_TYPE(descr);
    return PyType_HasFeature(kind, Py_TPFLAGS_IMMUTABLETYPE) && kind->tp_descr_set == nullptr &&
           !PyType_HasFeature(kind, Py_TPFLAGS_METHOD_DESCRIPTOR);
}

/// The slot kept for the class and name, while the class has the version it was
/// learnt at; null when none is.
const DirectSlot* kept_slot(TwoWay<DirectSlot>& known, PyTypeObject* type, PyObject* name) {
    const DirectSlot* found = known.find(type, name);
    return found != nullptr && found->version == type->tp_version_tag &&
                   PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)
               ? found
               : nullptr;
}

/// Learns the slot of `name` for instances of `type` as the class stands now; null
/// when it cannot be known yet (no valid version, or no instance has stored the name
/// so far). Kept out of line: a call learns a slot once per class version.
[[gnu::noinline]] const DirectSlot* learn_slot(TwoWay<DirectSlot>& known, PyTypeObject* type, PyObject* name) {
    // The lookup gives the class a version; code it runs (a class dict's odd keys)
    // may change the class, which takes the version away again.
    PyObject* descr = cpython::type_lookup(type, name);
    if (!PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) {
        return nullptr;
    }
    int index = -1;
    if (leaves_instance_value(descr) && (index = cpython::shared_key_index(type, name)) < 0) {
        return nullptr;
    }
    DirectSlot& slot = known.place(type, name);
    slot = {type, type->tp_version_tag, name, index};
    return &slot;
}

/// The instance's values array when `name` may be read or stored at `index` in it
/// directly; null otherwise.
inline PyObject** direct_values(PyObject* self, PyTypeObject* type, PyObject* name, int& index) {
    if (!PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT)) {
        return nullptr;
    }
    TwoWay<DirectSlot>& known = set_for(direct_slots, type, name);
    const DirectSlot* slot = kept_slot(known, type, name);
    if (slot == nullptr && (slot = learn_slot(known, type, name)) == nullptr) {
        return nullptr;
    }
    if (slot->index < 0) {
        return nullptr;
    }
    index = slot->index;
    return cpython::instance_values(self);
}

}  // namespace

py::object getattr(py::handle obj, const Id& name) {
    PyObject* self = obj.ptr();
    PyObject* key = name.get().ptr();
    PyTypeObject* type = Py_TYPE(self);
    int index;
    if (type->tp_getattro == PyObject_GenericGetAttr) {
        if (PyObject** values = direct_values(self, type, key, index); values != nullptr && values[index] != nullptr) {
            // What the interpreter's own specialised attribute read does.
            return py::reinterpret_borrow<py::object>(values[index]);
        }
    }
    return steal_or_throw(PyObject_GetAttr(self, key));
}

void set_attr(py::handle obj, const Id& name, py::handle value) {
    PyObject* self = obj.ptr();
    PyObject* key = name.get().ptr();
    PyTypeObject* type = Py_TYPE(self);
    int index;
    if (type->tp_setattro == PyObject_GenericSetAttr) {
        if (PyObject** values = direct_values(self, type, key, index)) {
            // What the interpreter's own specialised attribute store does; the old
            // value is released last, when the store is complete.
            PyObject* old = values[index];
            values[index] = Py_NewRef(value.ptr());
            if (old == nullptr) {
                cpython::add_to_insertion_order(values, static_cast<std::uint8_t>(index));
            } else {
                Py_DECREF(old);
            }
            return;
        }
    }
    if (PyObject_SetAttr(self, key, value.ptr()) < 0) {
        throw_current();
    }
}

py::str format(py::handle value) {
    if (PyUnicode_CheckExact(value.ptr())) {
        return py::reinterpret_borrow<py::str>(value);
    }
    return py::reinterpret_steal<py::str>(steal_or_throw(PyObject_Format(value.ptr(), nullptr)).release());
}

py::str concat(std::initializer_list<py::handle> pieces) {
    py::tuple parts(pieces.size());
    size_t i = 0;
    for (py::handle piece : pieces) {
        parts[i++] = py::reinterpret_borrow<py::object>(piece);
    }
    return py::reinterpret_steal<py::str>(
        steal_or_throw(PyUnicode_Join(py::str("").ptr(), parts.ptr())).release());
}

bool truthy(py::handle value) {
    int result = PyObject_IsTrue(value.ptr());
    if (result < 0) {
        throw_current();
    }
    return result != 0;
}

py::object compare(py::handle a, py::handle b, int op) {
    return steal_or_throw(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}

py::object import_module(py::handle globals, const char* name, py::handle fromlist, int level) {
    py::str module_name(name);
    return steal_or_throw(PyImport_ImportModuleLevelObject(
        module_name.ptr(), globals.ptr(), nullptr, fromlist ? fromlist.ptr() : nullptr, level));
}

py::object import_from(py::handle module, py::handle name) {
    PyObject* value = PyObject_GetAttr(module.ptr(), name.ptr());
    if (value != nullptr) {
        return py::reinterpret_steal<py::object>(value);
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
        throw_current();
    }
    PyErr_Clear();
    // A submodule that is being imported may not be an attribute of its package yet.
    py::object module_name = getattr(module, "__name__"_id);
    py::str full_name = concat({module_name, py::str("."), name});
    PyObject* submodule = PyImport_GetModule(full_name.ptr());
    if (submodule != nullptr) {
        return py::reinterpret_steal<py::object>(submodule);
    }
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_ImportError, "cannot import name %S", name.ptr());
    }
    throw_current();
}

/// The bound special method `name` of `obj`, looked up on its type as the
/// interpreter does for protocols; null without an error when it is missing.
static py::object lookup_special(py::handle obj, const Id& name) {
    // Held across __get__, which may remove it from the class.
    py::object descr = py::reinterpret_borrow<py::object>(cpython::type_lookup(Py_TYPE(obj.ptr()), name.get().ptr()));
    if (!descr) {
        return {};
    }
    descrgetfunc get = Py_TYPE(descr.ptr())->tp_descr_get;
    if (get == nullptr) {
        return descr;
    }
    return steal_or_throw(get(descr.ptr(), obj.ptr(), reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr()))));
}

void Local::raise_unbound(const char* name) {
    PyErr_Format(PyExc_UnboundLocalError, "cannot access local variable '%s' where it is not associated with a value",
                 name);
    throw_current();
}

ContextManager enter_context(py::handle cm) {
    py::object enter = lookup_special(cm, "__enter__"_id);
    if (!enter) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object does not support the context manager protocol",
                     Py_TYPE(cm.ptr())->tp_name);
        throw_current();
    }
    py::object exit = lookup_special(cm, "__exit__"_id);
    if (!exit) {
        PyErr_Format(PyExc_TypeError,
                     "'%.200s' object does not support the context manager protocol "
                     "(missed __exit__ method)",
                     Py_TYPE(cm.ptr())->tp_name);
        throw_current();
    }
    py::object value = steal_or_throw(PyObject_CallNoArgs(enter.ptr()));
    return ContextManager{std::move(exit), std::move(value)};
}

void exit_context_ok(const ContextManager& manager) {
    py::none none;
    steal_or_throw(PyObject_CallFunctionObjArgs(manager.exit.ptr(), none.ptr(), none.ptr(), none.ptr(), nullptr));
}

void exit_context_failed(const ContextManager& manager, PythonError& error) {
    py::object exc = error.take();
    bool swallow;
    {
        Handling handling(exc);
        py::object traceback = py::reinterpret_steal<py::object>(PyException_GetTraceback(exc.ptr()));
        py::object result = steal_or_throw(PyObject_CallFunctionObjArgs(
            manager.exit.ptr(), Py_TYPE(exc.ptr()), exc.ptr(), traceback ? traceback.ptr() : Py_None, nullptr));
        swallow = truthy(result);
    }
    if (!swallow) {
        reraise(exc);
    }
}

/// The name a call's TypeError gives `func`, as the interpreter words it ("mod.f()").
static py::object function_str(py::handle func) {
    return steal_or_throw(cpython::function_str(func.ptr()));
}

/// The key of the merge's refusal of a duplicate, when the KeyError `value` is one:
/// the bare tuple (key,), or, when the merge ran while an exception was being handled
/// (which turns the tuple into a KeyError at once, to take that exception as its
/// context), an exact KeyError of that one key, which `merged` holds already. The
/// interpreter of 3.11 recognises only the tuple, and lets the KeyError of a duplicate
/// merged inside an `except` block through; a duplicate is refused with the TypeError
/// wherever the merge runs. Null for any other KeyError.
static PyObject* duplicate_key(py::handle merged, PyObject* value) {
    if (value != nullptr && PyTuple_Check(value) && PyTuple_GET_SIZE(value) == 1) {
        return PyTuple_GET_ITEM(value, 0);
    }
    if (value == nullptr || !Py_IS_TYPE(value, reinterpret_cast<PyTypeObject*>(PyExc_KeyError))) {
        return nullptr;
    }
    PyObject* args = reinterpret_cast<PyBaseExceptionObject*>(value)->args;
    if (args == nullptr || !PyTuple_CheckExact(args) || PyTuple_GET_SIZE(args) != 1) {
        return nullptr;
    }
    // Keyword names are str; any other key goes up as the KeyError it is.
    PyObject* key = PyTuple_GET_ITEM(args, 0);
    if (!PyUnicode_CheckExact(key)) {
        return nullptr;
    }
    if (PyDict_GetItemWithError(merged.ptr(), key) != nullptr) {
        return key;
    }
    PyErr_Clear();  // a key's own __eq__ failed: the KeyError goes up as it is
    return nullptr;
}

/// Merges `mapping` into `merged` as a call's `**mapping` is merged, and words the
/// merge's errors as a call does (3.11's format_kwargs_error): an AttributeError
/// becomes "... argument after ** must be a mapping, not T", and the merge's refusal
/// of a duplicate (`duplicate_key`) becomes "... got multiple values for keyword
/// argument 'key'". Any other error goes up as it is.
static void merge_mapping(py::handle func, py::dict& merged, py::handle mapping) {
    if (cpython::merge_call_keywords(merged.ptr(), mapping.ptr()) == 0) {
        return;
    }
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        py::object name = function_str(func);
        PyErr_Format(PyExc_TypeError, "%U argument after ** must be a mapping, not %.200s", name.ptr(),
                     Py_TYPE(mapping.ptr())->tp_name);
    } else if (PyErr_ExceptionMatches(PyExc_KeyError)) {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* trace = nullptr;
        PyErr_Fetch(&type, &value, &trace);
        if (PyObject* key = duplicate_key(merged, value)) {
            py::object owned_type = py::reinterpret_steal<py::object>(type);
            py::object owned_value = py::reinterpret_steal<py::object>(value);
            py::object owned_trace = py::reinterpret_steal<py::object>(trace);
            py::object name = function_str(func);
            PyErr_Format(PyExc_TypeError, "%U got multiple values for keyword argument '%S'", name.ptr(), key);
        } else {
            PyErr_Restore(type, value, trace);
        }
    }
    throw_current();
}

py::dict merge_keywords(py::handle func, py::handle base, py::handle extra) {
    py::dict merged;
    merge_mapping(func, merged, base);
    merge_mapping(func, merged, extra);
    return merged;
}

std::vector<py::object> unpack(py::handle value, size_t count) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (iterator == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value.ptr())->tp_iter == nullptr &&
            !PySequence_Check(value.ptr())) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value.ptr())->tp_name);
        }
        throw_current();
    }
    py::object it = py::reinterpret_steal<py::object>(iterator);
    std::vector<py::object> items;
    while (items.size() < count) {
        PyObject* item = PyIter_Next(iterator);
        if (item == nullptr) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", count,
                             items.size());
            }
            throw_current();
        }
        items.push_back(py::reinterpret_steal<py::object>(item));
    }
    if (PyObject* extra = PyIter_Next(iterator)) {
        Py_DECREF(extra);
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zu)", count);
    }
    if (PyErr_Occurred()) {
        throw_current();
    }
    return items;
}

namespace {

/// The tuple of keyword names of one kind of call, made once: the names of a call
/// site are the same `Id`s in the same order every time.
struct KnownKeywords {
    std::vector<const Id*> names;
    py::object tuple;
};

/// The tuple of names of a call's keywords. Every distinct list of names the library
/// calls with gets one entry, found by open addressing and never replaced: the lists
/// come from the call sites in the source, so there are far fewer of them than slots,
/// and no two hot call sites can push each other out. Should the table ever fill, the
/// tuple is made for the one call.
py::object keyword_names(std::initializer_list<Keyword> keywords) {
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
    constexpr std::size_t kSlots = 512;
    std::uint64_t mix = keywords.size();
    for (const Keyword& keyword : keywords) {
        mix = (mix ^ (reinterpret_cast<std::uintptr_t>(&keyword.name) >> 3)) * kGolden;
    }
    // Kept for the life of the process, as the names are.
    static auto* known = new KnownKeywords[kSlots];
    auto same = [&](const KnownKeywords& entry) {
        return std::equal(entry.names.begin(), entry.names.end(), keywords.begin(), keywords.end(),
                          [](const Id* name, const Keyword& keyword) { return name == &keyword.name; });
    };
    auto make = [&] {
        py::tuple tuple(keywords.size());
        size_t k = 0;
        for (const Keyword& keyword : keywords) {
            PyTuple_SET_ITEM(tuple.ptr(), k++, keyword.name.get().inc_ref().ptr());
        }
        return tuple;
    };
    for (std::size_t probe = 0, slot = mix >> 55; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
        KnownKeywords& entry = known[slot];
        if (!entry.tuple) {
            std::vector<const Id*> names;
            for (const Keyword& keyword : keywords) {
                names.push_back(&keyword.name);
            }
            entry = {std::move(names), make()};
            return entry.tuple;
        }
        if (same(entry)) {
            return entry.tuple;
        }
    }
    return make();
}

}  // namespace

py::object call_with(const Invocation& call) {
    const auto& [func, args, keywords] = call;
    constexpr size_t kMaxArguments = 16;
    size_t nargs = args.size();
    if (nargs + keywords.size() > kMaxArguments) {
        throw std::length_error("call_with: too many arguments");
    }
    // One spare slot in front lets the callee prepend `self` without copying.
    PyObject* stack[kMaxArguments + 1];
    size_t i = 1;
    for (py::handle arg : args) {
        stack[i++] = arg.ptr();
    }
    for (const Keyword& keyword : keywords) {
        stack[i++] = keyword.value.ptr();
    }
    py::object kwnames = keywords.size() != 0 ? keyword_names(keywords) : py::object();
    return steal_or_throw(PyObject_Vectorcall(func.ptr(), stack + 1, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                              kwnames ? kwnames.ptr() : nullptr));
}

py::object call_method(py::handle obj, const Id& name, std::initializer_list<py::handle> args) {
    constexpr size_t kMaxArguments = 16;
    if (args.size() >= kMaxArguments) {
        throw std::length_error("call_method: too many arguments");
    }
    PyObject* stack[kMaxArguments];
    stack[0] = obj.ptr();
    size_t i = 1;
    for (py::handle arg : args) {
        stack[i++] = arg.ptr();
    }
    return steal_or_throw(PyObject_VectorcallMethod(name.get().ptr(), stack, args.size() + 1, nullptr));
}

py::object call(py::handle func, py::handle args, py::handle kwargs) {
    return steal_or_throw(PyObject_Call(func.ptr(), args.ptr(), kwargs ? kwargs.ptr() : nullptr));
}

bool warn_if_version_differs(const char* module_name, int major, int minor) {
    if (major == PY_MAJOR_VERSION && minor == PY_MINOR_VERSION) {
        return true;
    }
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                            "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                            PY_MAJOR_VERSION, PY_MINOR_VERSION, module_name, "does not match", major,
                            minor) == 0;
}

}  // namespace zervan::rt
