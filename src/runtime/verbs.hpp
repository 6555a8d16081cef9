// Small Python verbs for C++ bodies: names, lookups, imports, `with`, formatting and
// the keyword merge of a call.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/errors.hpp"

namespace zervan::rt {

namespace py = pybind11;

/// An interned identifier made on first use and kept for the life of the process
/// (the modules refuse to load into a second interpreter, so one copy serves all).
/// Named through the registry below, `"text"_id`, never declared on its own.
class Id {
public:
    constexpr explicit Id(const char* text) : text_(text) {}
    py::handle get() const;
    operator py::handle() const { return get(); }
    const char* c_str() const { return text_; }

private:
    const char* text_;
    mutable PyObject* object_ = nullptr;
};

/// The text of a name as a template argument: `"json"_id` below.
template <std::size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&literal)[N]) { std::copy_n(literal, N, text); }
};

/// The one registry of interned names: one `Id` per distinct text in a library,
/// whichever file names it.
template <Name N>
inline constinit Id registered{N.text};

namespace literals {

/// `"json"_id`: the interned name "json", made once on first use.
template <Name N>
constexpr const Id& operator""_id() {
    return registered<N>;
}

}  // namespace literals

/// An interned str for a name known only at run time.
py::str intern(const char* text);

/// The builtins a function made in the namespace `globals` keeps, as the interpreter
/// finds them when it makes a function: the namespace's `__builtins__` (a module's
/// dict, or the object itself), else the builtins of the running code.
py::object builtins_of(py::handle globals);

/// `name` in a module namespace: the module dict first, then `builtins`; NameError
/// "name 'x' is not defined" otherwise. This is how a function body reads a global.
py::object lookup_global(py::handle globals, py::handle builtins, py::handle name);

/// `name` in a module namespace as its top level reads it: the module dict first,
/// then the builtins the namespace names now.
py::object lookup_global(py::handle globals, py::handle name);

/// `mapping[key] = value`.
void set_item(py::handle mapping, py::handle key, py::handle value);

/// `mapping[key]`.
py::object get_item(py::handle mapping, py::handle key);

/// `mapping[key]`, or null when that raises KeyError: the KeyError is then kept in
/// `missing` (for a caller that goes on while handling it) and no error is set.
py::object find_item(py::handle mapping, py::handle key, py::object& missing);

/// `dict.get(key)` for an exact dict, whose `get` nobody can replace: the value, or
/// null when the dict lacks the key.
py::object dict_get(py::handle dict, py::handle key);

/// `dict(mapping)`: a new dict with the same items.
py::dict copy_dict(py::handle mapping);

/// `mapping.get(key)`: read directly from an exact dict, whose `get` nobody can
/// replace; through the object's own `get` otherwise.
py::object get_or_none(py::handle mapping, const Id& key);

/// `item in container`.
bool contains(py::handle container, py::handle item);

/// `iter(obj)`.
py::object iterate(py::handle obj);

/// `next(iterator)`, or null once the iterator is exhausted.
py::object next_item(py::handle iterator);

/// `next(iterator)` as the builtin does it: the next item, or StopIteration raised
/// once the iterator is exhausted (the iterator's own, or a new one).
py::object next_or_stop(py::handle iterator);

/// `list(iterable)`: a new list.
py::list list_of(py::handle iterable);

/// `tuple(iterable)`: a tuple (the object itself for an exact tuple).
py::tuple tuple_of(py::handle iterable);

/// `for item in iterable:` as a C++ range: `for (py::handle item : rt::each(obj))`.
/// Each item is held until the next one is asked for; an error from the iterator
/// goes up as a PythonError.
class each {
public:
    explicit each(py::handle iterable) : iterator_(iterate(iterable)) {}

    class iterator {
    public:
        explicit iterator(py::handle source) : source_(source) { ++*this; }
        iterator() = default;
        py::handle operator*() const { return item_; }
        iterator& operator++() {
            item_ = next_item(source_);
            return *this;
        }
        bool operator==(const iterator& other) const { return item_.ptr() == other.item_.ptr(); }

    private:
        py::handle source_;
        py::object item_;
    };

    iterator begin() const { return iterator(iterator_); }
    iterator end() const { return iterator(); }

private:
    py::object iterator_;
};

/// `len(obj)`.
Py_ssize_t length(py::handle obj);

/// `repr(obj)`.
py::str repr(py::handle obj);

/// `isinstance(obj, cls)`.
bool isinstance(py::handle obj, py::handle cls);

/// `"".join(pieces)`.
py::str join(py::handle pieces);

/// `type(obj) is int`.
bool is_exact_int(py::handle obj);

/// `sequence[start:]`.
py::object slice_from(py::handle sequence, Py_ssize_t start);

/// `a + b`.
py::object add(py::handle a, py::handle b);

/// `a - b`.
py::object subtract(py::handle a, py::handle b);

/// `obj.name`.
py::object getattr(py::handle obj, const Id& name);

/// `getattr(obj, name)` for a name known only at run time (a str).
py::object getattr_named(py::handle obj, py::handle name);

/// `obj.name = value`: the one way module code sets an attribute.
void set_attr(py::handle obj, const Id& name, py::handle value);

/// `format(value, "")`: what a formatted string literal shows for `{value}`.
py::str format(py::handle value);

/// The text made by joining the given pieces (each a str).
py::str concat(std::initializer_list<py::handle> pieces);

/// `bool(value)`.
bool truthy(py::handle value);

/// `a OP b` for a rich comparison, returning the result object.
py::object compare(py::handle a, py::handle b, int op);

/// `import name` at `level` 0, or `from <level dots><name> import ...` for the
/// module itself: returns the module the import statement binds.
py::object import_module(py::handle globals, const char* name, py::handle fromlist, int level);

/// `from <module> import name`, with the interpreter's fallback to a submodule in
/// sys.modules and ImportError "cannot import name <name>" when both are missing.
py::object import_from(py::handle module, py::handle name);

/// A local variable of a function body that may be left unbound, as `x` is after
/// `with cm: x = f()` when __exit__ swallowed the error of `f()`. Reading it unbound
/// raises the interpreter's UnboundLocalError naming it; it is never read as null.
class Local {
public:
    explicit Local(const char* name) : name_(name) {}
    Local& operator=(py::object value) {
        value_ = std::move(value);
        return *this;
    }
    bool bound() const { return static_cast<bool>(value_); }
    /// The value; UnboundLocalError "cannot access local variable 'name' where it is
    /// not associated with a value" while the variable is unbound.
    const py::object& get() const {
        if (!value_) {
            raise_unbound(name_);
        }
        return value_;
    }

private:
    [[noreturn]] static void raise_unbound(const char* name);

    const char* name_;
    py::object value_;
};

/// `with cm: body()`: calls __enter__, runs the body, and calls __exit__ with the
/// body's exception (while it is being handled) or with three Nones. An exception is
/// swallowed only when __exit__ returns a true value, and the code after the block
/// then runs as it does in Python. A body that takes a py::handle is
/// `with cm as value: body(value)` and gets what __enter__ returned.
///
/// This form's body returns nothing. A body that binds a value for the code after
/// the block returns it, through the form below; it never assigns to an object
/// declared outside, which would be left null by a swallowed exception.
template <class Body>
void with_block(py::handle cm, Body&& body);

/// `with cm as value: name = body(value)` (or `with cm: name = body()`): the local
/// `name`, bound to what the body returned, or unbound when __exit__ swallowed the
/// body's exception.
template <class Body>
Local with_block(py::handle cm, const char* name, Body&& body);

/// The keywords of a call `func(..., **base, **extra)`: a new dict into which `base`
/// and then `extra` are merged as the interpreter merges each `**mapping` of a call
/// (a dict is walked live, another mapping read through keys() and __getitem__, a
/// duplicate key refused before its value is read), with the interpreter's TypeErrors
/// ("... got multiple values for keyword argument 'k'", "... argument after ** must be
/// a mapping, not T") naming `func` as a call does.
py::dict merge_keywords(py::handle func, py::handle base, py::handle extra);

/// `a, b, ... = value` for `count` targets, with the interpreter's errors for a value
/// that is not iterable or yields another number of items.
std::vector<py::object> unpack(py::handle value, size_t count);

/// A keyword argument of call_with: an interned name and its value.
struct Keyword {
    const Id& name;
    py::handle value;
};

/// A call `func(arg, ..., name=value, ...)` as one braced list:
/// `rt::call_with({func, {arg, ...}, {{"name"_id, value}, ...}})`. C++ evaluates the
/// parts of a braced list in the order they are written, so the function, then the
/// arguments, then the keyword values are evaluated in that order, as in a Python call
/// (separate function arguments would be evaluated in no fixed order).
struct Invocation {
    py::handle func;
    std::initializer_list<py::handle> args = {};
    std::initializer_list<Keyword> keywords = {};
};

/// `func(arg, ..., name=value, ...)`, through vectorcall.
py::object call_with(const Invocation& call);

/// `obj.name(arg, ...)` as the interpreter calls a method: a function found on the
/// class is called with `obj` in front, without making the bound method.
py::object call_method(py::handle obj, const Id& name, std::initializer_list<py::handle> args = {});

/// `func(*args, **kwargs)`.
py::object call(py::handle func, py::handle args, py::handle kwargs);

/// `str(value)`: always through the value's `__str__`, so a str subclass gives an
/// exact str.
py::str str_of(py::handle value);

/// `NotImplemented`.
py::object not_implemented();

/// `dict.update(mapping)` as the dict type does it for an exact dict.
void dict_update(py::handle dict, py::handle mapping);

/// The UTF-8 text of a str, valid while the str lives; TypeError for anything else,
/// UnicodeEncodeError for a str with a lone surrogate.
std::string_view utf8(py::handle text);

/// The code points of a str, lone surrogates included.
std::u32string code_points(py::handle text);

/// `bytes.decode()` of UTF-8 bytes: the str, or the decoder's UnicodeDecodeError.
py::str from_utf8(std::string_view bytes);

/// The text of a str made only of ASCII characters, valid while the str lives;
/// nothing for any other str (lone surrogates included), with no error set. TypeError
/// for anything but a str.
std::optional<std::string_view> ascii(py::handle text);

/// `try: result = body()` / `except type as e:`: the body's result, or null with the
/// exception instance (its traceback set) in `caught` when the body raised `type`.
/// Any other error goes on.
template <class Body>
py::object try_except(py::handle type, py::object& caught, Body&& body) {
    try {
        return body();
    } catch (PythonError& error) {
        if (!error.matches(type)) {
            throw;
        }
        caught = error.take();
        return {};
    }
}

/// The runtime's Python version check for a freshly loaded module: warns with
/// RuntimeWarning when (major, minor) is not the version the module was built for.
/// Returns false when the warning was turned into an error.
bool warn_if_version_differs(const char* module_name, int major, int minor);

// --- implementation details --------------------------------------------------

struct ContextManager {
    py::object exit;
    py::object value;  // what __enter__ returned
};
ContextManager enter_context(py::handle cm);
void exit_context_ok(const ContextManager& manager);
void exit_context_failed(const ContextManager& manager, PythonError& error);

/// Runs a `with` body, giving it `value` (what __enter__ returned) when it takes one.
template <class Body>
decltype(auto) run_with_body(Body& body, py::handle value) {
    if constexpr (std::is_invocable_v<Body&, py::handle>) {
        return body(value);
    } else {
        return body();
    }
}

template <class Body>
void with_block(py::handle cm, Body&& body) {
    static_assert(std::is_void_v<decltype(run_with_body(body, py::handle()))>,
                  "a with body that makes a value returns it through with_block(cm, name, body)");
    ContextManager manager = enter_context(cm);
    try {
        run_with_body(body, manager.value);
    } catch (...) {
        PythonError error = translate_current_exception();
        exit_context_failed(manager, error);
        return;
    }
    exit_context_ok(manager);
}

template <class Body>
Local with_block(py::handle cm, const char* name, Body&& body) {
    Local local(name);
    with_block(cm, [&](py::handle value) { local = run_with_body(body, value); });
    return local;
}

}  // namespace zervan::rt
