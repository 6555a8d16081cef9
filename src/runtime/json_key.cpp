#include "runtime/json_key.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "runtime/cpython_private.hpp"
#include "runtime/md5.hpp"

namespace zervan::rt {

namespace {

using namespace std::literals;

// Deeper values go to json.dumps, which also turns a circular structure (infinitely
// deep here) into its own ValueError.
constexpr int kMaxDepth = 64;

/// Appends to a std::string through a pointer: the writer makes room ahead in large
/// steps, so that writing a character is a store, and gives the string its
/// length back when done.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out), used_(out.size()) {
        out_.resize(std::max<size_t>(used_ + 256, out_.capacity()));
    }
    ~Writer() { out_.resize(used_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void put(char c) {
        if (used_ == out_.size()) {
            grow(1);
        }
        out_[used_++] = c;
    }
    void put(std::string_view text) {
        if (out_.size() - used_ < text.size()) {
            grow(text.size());
        }
        std::memcpy(out_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }

private:
    void grow(size_t more) { out_.resize(std::max(2 * out_.size(), used_ + more)); }

    std::string& out_;
    size_t used_;
};

constexpr char kHex[] = "0123456789abcdef";

void write_u_escape(Writer& out, Py_UCS4 unit) {
    char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xf], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf],
                      kHex[unit & 0xf]};
    out.put({escape, 6});
}

/// Whether json.dumps writes the character as itself: printable ASCII but the
/// two that need a backslash.
constexpr bool is_plain(Py_UCS4 c) { return c >= ' ' && c <= '~' && c != '\\' && c != '"'; }

// is_plain for each byte of one-byte text, looked up in the scan of a run.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> table{};
    for (Py_UCS4 c = 0; c < 256; ++c) {
        table[c] = is_plain(c);
    }
    return table;
}();

/// Whether the eight bytes at `bytes` are all plain, tested a word at a time: no
/// byte below ' ', above '~', or equal to '"' or '\\'.
bool all_plain(const char* bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (word - ones * ' ') & ~word & highs;
    const std::uint64_t above_tilde = (word | (word + ones)) & highs;  // 0x7f and up
    return (below_space | above_tilde | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\'))) == 0;
}

/// A str as json.dumps writes it with ensure_ascii: printable ASCII as itself, the
/// short escapes, everything else as \uXXXX (UTF-16 pairs above the BMP).
bool write_string(PyObject* text, Writer& out) {
    if (PyUnicode_READY(text) < 0) {
        PyErr_Clear();
        return false;
    }
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    out.put('"');
    for (Py_ssize_t i = 0; i < length; ++i) {
        if (kind == PyUnicode_1BYTE_KIND) {
            // Runs of plain characters, the common case, go in at once.
            const char* bytes = static_cast<const char*>(data);
            Py_ssize_t end = i;
            while (end + 8 <= length && all_plain(bytes + end)) {
                end += 8;
            }
            while (end < length && kPlainByte[static_cast<unsigned char>(bytes[end])]) {
                ++end;
            }
            out.put({bytes + i, static_cast<size_t>(end - i)});
            if (end == length) {
                break;
            }
            i = end;
        }
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (is_plain(c)) {
            out.put(static_cast<char>(c));
            continue;
        }
        switch (c) {
            case '\\': out.put("\\\\"sv); break;
            case '"': out.put("\\\""sv); break;
            case '\b': out.put("\\b"sv); break;
            case '\f': out.put("\\f"sv); break;
            case '\n': out.put("\\n"sv); break;
            case '\r': out.put("\\r"sv); break;
            case '\t': out.put("\\t"sv); break;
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
    out.put('"');
    return true;
}

bool write_int(PyObject* number, Writer& out) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (overflow == 0) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.put({digits, end});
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
        out.put({utf8, static_cast<size_t>(size)});
    }
    Py_DECREF(text);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return false;
    }
    return true;
}

/// float.__repr__, with json.dumps's words for the values JSON lacks.
bool write_float(double value, Writer& out) {
    if (std::isnan(value)) {
        out.put("NaN"sv);
    } else if (std::isinf(value)) {
        out.put(value > 0 ? "Infinity" : "-Infinity");
    } else {
        char* text = PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
        if (text == nullptr) {
            PyErr_Clear();
            return false;
        }
        out.put(text);
        PyMem_Free(text);
    }
    return true;
}

bool is_number_key(PyObject* key) {
    return PyLong_CheckExact(key) || PyBool_Check(key) ||
           (PyFloat_CheckExact(key) && !std::isnan(PyFloat_AS_DOUBLE(key)));
}

/// A dict key as json.dumps converts it before quoting it.
bool write_key(PyObject* key, Writer& out) {
    if (PyUnicode_CheckExact(key)) {
        return write_string(key, out);
    }
    out.put('"');
    bool done = true;
    if (PyFloat_CheckExact(key)) {
        done = write_float(PyFloat_AS_DOUBLE(key), out);
    } else if (key == Py_True || key == Py_False || key == Py_None) {
        out.put(key == Py_True ? "true" : key == Py_False ? "false" : "null");
    } else if (PyLong_CheckExact(key)) {
        done = write_int(key, out);
    } else {
        return false;
    }
    out.put('"');
    return done;
}

bool write_value(PyObject* value, Writer& out, int depth);

bool write_items(PyObject* sequence, Writer& out, int depth) {
    Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence);
    PyObject** items = PySequence_Fast_ITEMS(sequence);
    out.put('[');
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (i > 0) {
            out.put(", "sv);
        }
        if (!write_value(items[i], out, depth + 1)) {
            return false;
        }
    }
    out.put(']');
    return true;
}

struct Item {
    PyObject* key;
    PyObject* value;
};

/// Code point order of two str, as PyUnicode_Compare gives it; text stored one byte
/// per character compares bytewise, which is the same order.
bool text_less(PyObject* a, PyObject* b) {
    if (PyUnicode_KIND(a) == PyUnicode_1BYTE_KIND && PyUnicode_KIND(b) == PyUnicode_1BYTE_KIND) {
        const Py_ssize_t length_a = PyUnicode_GET_LENGTH(a), length_b = PyUnicode_GET_LENGTH(b);
        int order = std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b), std::min(length_a, length_b));
        return order < 0 || (order == 0 && length_a < length_b);
    }
    return PyUnicode_Compare(a, b) < 0;
}

/// Sorts the items by key as list.sort does for the interpreter: keys that are all
/// text, or all numbers without NaN, have one strict order, so any sort agrees
/// with it. Other mixes (and NaN, which compares false both ways) are declined.
bool sort_items(std::span<Item> items) {
    if (items.size() < 2) {
        return true;
    }
    if (std::all_of(items.begin(), items.end(), [](auto& item) {
            return PyUnicode_CheckExact(item.key) && PyUnicode_READY(item.key) == 0;
        })) {
        std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return text_less(a.key, b.key); });
        return true;
    }
    PyErr_Clear();  // a key that could not be made ready: json.dumps meets it again
    if (std::all_of(items.begin(), items.end(), [](auto& item) { return is_number_key(item.key); })) {
        // int, bool and float compare without running any Python code and never fail.
        std::sort(items.begin(), items.end(),
                  [](auto& a, auto& b) { return PyObject_RichCompareBool(a.key, b.key, Py_LT) == 1; });
        return true;
    }
    return false;
}

bool write_dict(PyObject* dict, Writer& out, int depth) {
    // The usual small dicts are sorted on the stack.
    constexpr Py_ssize_t kInline = 16;
    Item inline_items[kInline];
    std::vector<Item> heap;
    Item* items = inline_items;
    if (PyDict_GET_SIZE(dict) > kInline) {
        heap.resize(PyDict_GET_SIZE(dict));
        items = heap.data();
    }
    size_t count = 0;
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &position, &key, &value)) {
        items[count++] = {key, value};
    }
    if (!sort_items({items, count})) {
        return false;
    }
    out.put('{');
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out.put(", "sv);
        }
        if (!write_key(items[i].key, out)) {
            return false;
        }
        out.put(": "sv);
        if (!write_value(items[i].value, out, depth + 1)) {
            return false;
        }
    }
    out.put('}');
    return true;
}

// No Python code runs while writing (only exact built-in types are touched, and
// their comparisons are native), so the containers cannot change under the writer.
bool write_value(PyObject* value, Writer& out, int depth) {
    if (value == Py_None) {
        out.put("null"sv);
    } else if (value == Py_True) {
        out.put("true"sv);
    } else if (value == Py_False) {
        out.put("false"sv);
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
    Writer writer(out);
    return write_value(value.ptr(), writer, 0);
}

namespace {

/// `"key": value`, after ", " unless it is the first member.
bool write_member(Writer& out, std::string_view key, PyObject* value, bool first) {
    if (!first) {
        out.put(", "sv);
    }
    out.put('"');
    out.put(key);
    out.put("\": "sv);
    return write_value(value, out, 1);
}

/// The dicts a value is made of, each before the dicts inside it; false when it holds
/// a list or tuple, whose changes no version shows.
bool collect_dicts(PyObject* value, std::vector<std::pair<PyObject*, std::uint64_t>>& dicts) {
    if (PyList_CheckExact(value) || PyTuple_CheckExact(value)) {
        return false;
    }
    if (!PyDict_CheckExact(value)) {
        return true;  // text, a number, a constant: the writer took no other type
    }
    dicts.emplace_back(value, cpython::dict_version(value));
    Py_ssize_t position = 0;
    PyObject *key, *item;
    while (PyDict_Next(value, &position, &key, &item)) {
        if (!collect_dicts(item, dicts)) {
            return false;
        }
    }
    return true;
}

/// What the last call whose first member could be kept wrote: the digest of
/// `{"key": value`, and the text of the other members with the whole digest.
struct FirstMember {
    std::string key;
    std::vector<std::pair<PyObject*, std::uint64_t>> dicts;  // empty: nothing kept
    Md5 digest;
    std::string rest;
    char hex[32] = {};

    /// Whether `value` is the kept dict, unchanged, as are the dicts inside it. A
    /// dict is looked at only once the one holding it is known unchanged, so each
    /// one looked at is still alive.
    bool holds(std::string_view given_key, PyObject* value) const {
        if (dicts.empty() || dicts.front().first != value || key != given_key) {
            return false;
        }
        return std::all_of(dicts.begin(), dicts.end(),
                           [](auto& kept) { return cpython::dict_version(kept.first) == kept.second; });
    }
};

FirstMember first_member;

}  // namespace

bool write_sorted_json_members(std::initializer_list<std::pair<std::string_view, py::handle>> members,
                               std::string& text) {
    Writer out(text);
    out.put('{');
    bool first = true;
    for (auto [key, value] : members) {
        if (!write_member(out, key, value.ptr(), first)) {
            return false;
        }
        first = false;
    }
    out.put('}');
    return true;
}

bool sorted_json_members_md5(std::initializer_list<std::pair<std::string_view, py::handle>> members, char hex[32]) {
    auto [key, value] = *members.begin();
    const bool held = first_member.holds(key, value.ptr());
    if (!held) {
        std::string text;
        {
            Writer out(text);
            out.put('{');
            if (!write_member(out, key, value.ptr(), true)) {
                return false;
            }
        }
        first_member.dicts.clear();
        first_member.digest = Md5();
        first_member.digest.update(text);
        first_member.rest.clear();
        if (!PyDict_CheckExact(value.ptr()) || !collect_dicts(value.ptr(), first_member.dicts)) {
            first_member.dicts.clear();
        }
        first_member.key = key;
    }
    std::string rest;
    {
        Writer out(rest);
        for (auto member = members.begin() + 1; member != members.end(); ++member) {
            if (!write_member(out, member->first, member->second.ptr(), false)) {
                return false;
            }
        }
        out.put('}');
    }
    if (!held || rest != first_member.rest) {
        Md5 digest = first_member.digest;
        digest.update(rest);
        digest.hex(first_member.hex);
        first_member.rest = std::move(rest);
    }
    std::copy_n(first_member.hex, 32, hex);
    return true;
}

namespace {

/// `module.name` as the module first held it, kept for the process's life; null when
/// it cannot be had.
PyObject* stock_function(const char* module, const char* name) {
    PyObject* imported = PyImport_ImportModule(module);
    PyObject* function = imported != nullptr ? PyObject_GetAttrString(imported, name) : nullptr;
    Py_XDECREF(imported);
    if (function == nullptr) {
        PyErr_Clear();
    }
    return function;
}

}  // namespace

bool is_stock_json_dumps(py::handle dumps) {
    static PyObject* stock = stock_function("json", "dumps");
    return stock != nullptr && dumps.ptr() == stock;
}

bool is_stock_md5(py::handle md5) {
    static PyObject* stock = stock_function("hashlib", "md5");
    return stock != nullptr && md5.ptr() == stock;
}

bool names_stock_md5(py::handle globals) {
    static PyObject* const hashlib_name = PyUnicode_InternFromString("hashlib");
    static PyObject* const md5_name = PyUnicode_InternFromString("md5");
    if (hashlib_name == nullptr || md5_name == nullptr || !PyDict_CheckExact(globals.ptr())) {
        PyErr_Clear();
        return false;
    }
    PyObject* hashlib = PyDict_GetItemWithError(globals.ptr(), hashlib_name);
    if (hashlib == nullptr || !PyModule_CheckExact(hashlib)) {
        PyErr_Clear();
        return false;
    }
    PyObject* md5 = PyDict_GetItemWithError(PyModule_GetDict(hashlib), md5_name);
    PyErr_Clear();
    return md5 != nullptr && is_stock_md5(md5);
}

}  // namespace zervan::rt
