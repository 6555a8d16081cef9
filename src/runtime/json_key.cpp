#include "runtime/json_key.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace zervan::rt {

namespace {

// Deeper values go to json.dumps, which also turns a circular structure (infinitely
// deep here) into its own ValueError.
constexpr int kMaxDepth = 64;

constexpr char kHex[] = "0123456789abcdef";

void write_u_escape(std::string& out, Py_UCS4 unit) {
    char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xf], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf],
                      kHex[unit & 0xf]};
    out.append(escape, 6);
}

/// A str as json.dumps writes it with ensure_ascii: printable ASCII as itself, the
/// short escapes, everything else as \uXXXX (UTF-16 pairs above the BMP).
bool write_string(PyObject* text, std::string& out) {
    if (PyUnicode_READY(text) < 0) {
        PyErr_Clear();
        return false;
    }
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    out.push_back('"');
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c >= ' ' && c <= '~' && c != '\\' && c != '"') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        switch (c) {
            case '\\': out.append("\\\\"); break;
            case '"': out.append("\\\""); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c >= 0x10000) {
                    Py_UCS4 v = c - 0x10000;
                    write_u_escape(out, 0xd800 | ((v >> 10) & 0x3ff));
                    write_u_escape(out, 0xdc00 | (v & 0x3ff));
                } else {
                    write_u_escape(out, c);
                }
        }
    }
    out.push_back('"');
    return true;
}

bool write_int(PyObject* number, std::string& out) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (overflow == 0) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        return true;
    }
    PyObject* text = PyLong_Type.tp_repr(number);
    if (text == nullptr) {
        PyErr_Clear();  // too many digits: json.dumps raises the interpreter's error
        return false;
    }
    Py_ssize_t size;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 != nullptr) {
        out.append(utf8, size);
    }
    Py_DECREF(text);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return false;
    }
    return true;
}

/// float.__repr__, with json.dumps's words for the values JSON lacks.
bool write_float(double value, std::string& out) {
    if (std::isnan(value)) {
        out.append("NaN");
    } else if (std::isinf(value)) {
        out.append(value > 0 ? "Infinity" : "-Infinity");
    } else {
        char* text = PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
        if (text == nullptr) {
            PyErr_Clear();
            return false;
        }
        out.append(text);
        PyMem_Free(text);
    }
    return true;
}

bool is_number_key(PyObject* key) {
    return PyLong_CheckExact(key) || PyBool_Check(key) ||
           (PyFloat_CheckExact(key) && !std::isnan(PyFloat_AS_DOUBLE(key)));
}

/// A dict key as json.dumps converts it before quoting it.
bool write_key(PyObject* key, std::string& out) {
    if (PyUnicode_CheckExact(key)) {
        return write_string(key, out);
    }
    out.push_back('"');
    bool done = true;
    if (PyFloat_CheckExact(key)) {
        done = write_float(PyFloat_AS_DOUBLE(key), out);
    } else if (key == Py_True || key == Py_False || key == Py_None) {
        out.append(key == Py_True ? "true" : key == Py_False ? "false" : "null");
    } else if (PyLong_CheckExact(key)) {
        done = write_int(key, out);
    } else {
        return false;
    }
    out.push_back('"');
    return done;
}

bool write_value(PyObject* value, std::string& out, int depth);

bool write_items(PyObject* sequence, std::string& out, int depth) {
    Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence);
    PyObject** items = PySequence_Fast_ITEMS(sequence);
    out.push_back('[');
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (i > 0) {
            out.append(", ");
        }
        if (!write_value(items[i], out, depth + 1)) {
            return false;
        }
    }
    out.push_back(']');
    return true;
}

/// Sorts the items by key as list.sort does for the interpreter: keys that are all
/// text, or all numbers without NaN, have one strict order, so any sort agrees
/// with it. Other mixes (and NaN, which compares false both ways) are declined.
bool sort_items(std::vector<std::pair<PyObject*, PyObject*>>& items) {
    if (items.size() < 2) {
        return true;
    }
    if (std::all_of(items.begin(), items.end(), [](auto& item) { return PyUnicode_CheckExact(item.first); })) {
        std::sort(items.begin(), items.end(),
                  [](auto& a, auto& b) { return PyUnicode_Compare(a.first, b.first) < 0; });
        return true;
    }
    if (std::all_of(items.begin(), items.end(), [](auto& item) { return is_number_key(item.first); })) {
        // int, bool and float compare without running any Python code and never fail.
        std::sort(items.begin(), items.end(),
                  [](auto& a, auto& b) { return PyObject_RichCompareBool(a.first, b.first, Py_LT) == 1; });
        return true;
    }
    return false;
}

bool write_dict(PyObject* dict, std::string& out, int depth) {
    std::vector<std::pair<PyObject*, PyObject*>> items;
    items.reserve(PyDict_GET_SIZE(dict));
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &position, &key, &value)) {
        items.emplace_back(key, value);
    }
    if (!sort_items(items)) {
        return false;
    }
    out.push_back('{');
    bool first = true;
    for (auto [key, value] : items) {
        if (!first) {
            out.append(", ");
        }
        first = false;
        if (!write_key(key, out)) {
            return false;
        }
        out.append(": ");
        if (!write_value(value, out, depth + 1)) {
            return false;
        }
    }
    out.push_back('}');
    return true;
}

// No Python code runs while writing (only exact built-in types are touched, and
// their comparisons are native), so the containers cannot change under the writer.
bool write_value(PyObject* value, std::string& out, int depth) {
    if (value == Py_None) {
        out.append("null");
    } else if (value == Py_True) {
        out.append("true");
    } else if (value == Py_False) {
        out.append("false");
    } else if (PyUnicode_CheckExact(value)) {
        return write_string(value, out);
    } else if (PyLong_CheckExact(value)) {
        return write_int(value, out);
    } else if (PyFloat_CheckExact(value)) {
        return write_float(PyFloat_AS_DOUBLE(value), out);
    } else if (depth >= kMaxDepth) {
        return false;
    } else if (PyList_CheckExact(value) || PyTuple_CheckExact(value)) {
        return write_items(value, out, depth);
    } else if (PyDict_CheckExact(value)) {
        return write_dict(value, out, depth);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool write_sorted_json(py::handle value, std::string& out) {
    return write_value(value.ptr(), out, 0);
}

bool is_stock_json_dumps(py::handle dumps) {
    // The function as the json module first defined it; kept for the process's life.
    static PyObject* stock = [] {
        PyObject* json = PyImport_ImportModule("json");
        PyObject* function = json != nullptr ? PyObject_GetAttrString(json, "dumps") : nullptr;
        Py_XDECREF(json);
        if (function == nullptr) {
            PyErr_Clear();
        }
        return function;
    }();
    return stock != nullptr && dumps.ptr() == stock;
}

}  // namespace zervan::rt
