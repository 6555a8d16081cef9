// Every private CPython interface the runtime uses, in one place. The package is
// built for CPython 3.11 only; each piece below is checked against that version, and
// nothing outside src/runtime includes this header.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000,
              "the private interfaces below are those of CPython 3.11");

namespace zervan::rt::cpython {

/// The attribute `name` found along the type's MRO, without calling any descriptor;
/// a borrowed reference, or null without an error when no class defines it.
inline PyObject* type_lookup(PyTypeObject* type, PyObject* name) { return _PyType_Lookup(type, name); }

/// The metaclass a class statement with these bases uses; null with an error set.
inline PyTypeObject* calculate_metaclass(PyTypeObject* given, PyObject* bases) {
    return _PyType_CalculateMetaclass(given, bases);
}

/// The interpreter's check that a call got between `min` and `max` positional
/// arguments, with its TypeError naming `name`.
inline bool check_positional(const char* name, Py_ssize_t nargs, Py_ssize_t min, Py_ssize_t max) {
    return _PyArg_CheckPositional(name, nargs, min, max) != 0;
}

/// The name the interpreter's call errors give a callable ("f()", "C.m()").
inline PyObject* function_str(PyObject* func) { return _PyObject_FunctionStr(func); }

/// Merges `other` into `dict` as a call's `**other` is merged (the interpreter's
/// DICT_MERGE): an exact dict, or a subclass that keeps dict's own __iter__, is walked
/// live and a change of its size meanwhile raises RuntimeError; any other mapping is
/// read through keys() (all of them first) and then __getitem__ for each key. A key
/// already in `dict` is refused before its value is read, with a KeyError whose value
/// is still the bare tuple (key,). Returns -1 with an error set.
inline int merge_call_keywords(PyObject* dict, PyObject* other) { return _PyDict_MergeEx(dict, other, 2); }

/// Replaces the exception set in the error indicator by `type(message)` raised from
/// it: the exception that was set becomes the cause and the context of the new one,
/// as the interpreter raises the RuntimeError of a generator that raised StopIteration.
inline void raise_from_current(PyObject* type, const char* message) {
    _PyErr_FormatFromCause(type, "%s", message);
}

/// Whether the thread is past its recursion limit while the interpreter allows it: an
/// exception is being normalised (its class called, which may run any code), and the
/// interpreter's own calls go on up to 50 levels past the limit, then abort the
/// process (3.11's _Py_CheckRecursiveCall under recursion_headroom).
inline bool past_limit_in_headroom() {
    PyThreadState* thread = PyThreadState_Get();
    return thread->recursion_headroom != 0 && thread->recursion_remaining <= 0;
}

/// The version of a dict's contents: it changes with every change of the dict, and
/// no two states of any dicts share one.
inline std::uint64_t dict_version(PyObject* dict) {
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
}

// --- the attribute values of an instance with a managed dict -----------------------
//
// An instance of a class made by a class statement keeps its attributes in a values
// array that shares its keys with every instance of the class, until something asks
// for its __dict__ as a dict. The layout below is 3.11's (Include/internal/
// pycore_object.h and pycore_dict.h), as its own STORE_ATTR_INSTANCE_VALUE uses it.

/// The instance's values array; null once its dict has been made.
inline PyObject** instance_values(PyObject* obj) {
    return *(reinterpret_cast<PyObject***>(obj) - 4);
}

/// Records `index` as the next attribute in the instance's insertion order.
inline void add_to_insertion_order(PyObject** values, std::uint8_t index) {
    std::uint8_t* count = reinterpret_cast<std::uint8_t*>(values) - 2;
    ++*count;
    count[-*count] = index;
}

// The keys every instance of a class shares (the type's cached keys): a split keys
// object whose entries are only ever appended, so the index of a name, once there,
// is the same for every instance and for the life of the class. The layout is 3.11's
// PyDictKeysObject and PyDictUnicodeEntry (Include/internal/pycore_dict.h).

struct SharedKeys {
    Py_ssize_t refcnt;
    std::uint8_t log2_size;
    std::uint8_t log2_index_bytes;
    std::uint8_t kind;
    std::uint32_t version;
    Py_ssize_t usable;
    Py_ssize_t nentries;
    char indices[];
};

struct SharedKeyEntry {
    PyObject* key;
    PyObject* value;  // unused in split keys: the values live in each instance
};

constexpr std::uint8_t kSplitKeys = 2;  // DICT_KEYS_SPLIT

/// Whether two objects are the same str, or exact str with the same text: a
/// comparison that runs no Python code.
inline bool same_text(PyObject* a, PyObject* b) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || !PyUnicode_CheckExact(a) || !PyUnicode_CheckExact(b) || !PyUnicode_IS_READY(a) ||
        !PyUnicode_IS_READY(b)) {
        return false;
    }
    const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
    return length == PyUnicode_GET_LENGTH(b) && PyUnicode_KIND(a) == PyUnicode_KIND(b) &&
           std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), static_cast<std::size_t>(length) * PyUnicode_KIND(a)) == 0;
}

/// The index of `name` in the values of instances of `type`, found by name in the
/// class's shared keys as the interpreter's own specialiser finds it; -1 when the
/// keys do not hold the name yet. Compares text only, so no Python code runs.
inline int shared_key_index(PyTypeObject* type, PyObject* name) {
    if (!PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) {
        return -1;
    }
    auto* keys = reinterpret_cast<SharedKeys*>(reinterpret_cast<PyHeapTypeObject*>(type)->ht_cached_keys);
    if (keys == nullptr || keys->kind != kSplitKeys) {
        return -1;
    }
    auto* entries = reinterpret_cast<SharedKeyEntry*>(keys->indices + (std::size_t{1} << keys->log2_index_bytes));
    for (Py_ssize_t i = 0; i < keys->nentries && i <= 0xff; ++i) {
        if (same_text(entries[i].key, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace zervan::rt::cpython
