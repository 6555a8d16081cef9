// Every private CPython interface the runtime uses, in one place. The package is
// built for CPython 3.11 only; each piece below is checked against that version, and
// nothing outside src/runtime includes this header.
#pragma once

#include <Python.h>

#include <cstdint>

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

/// How many attributes the values array holds: the byte before its capacity.
inline std::uint8_t values_count(PyObject** values) { return reinterpret_cast<std::uint8_t*>(values)[-2]; }

/// The index of the i-th attribute in the instance's insertion order.
inline std::uint8_t inserted(PyObject** values, int i) {
    std::uint8_t* count = reinterpret_cast<std::uint8_t*>(values) - 2;
    return count[-1 - i];
}

/// The index of the attribute stored last (the last entry of the insertion order).
inline std::uint8_t last_inserted(PyObject** values) { return inserted(values, values_count(values) - 1); }

/// Records `index` as the next attribute in the instance's insertion order.
inline void add_to_insertion_order(PyObject** values, std::uint8_t index) {
    std::uint8_t* count = reinterpret_cast<std::uint8_t*>(values) - 2;
    ++*count;
    count[-*count] = index;
}

}  // namespace zervan::rt::cpython
