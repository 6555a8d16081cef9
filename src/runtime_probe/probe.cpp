// zervan._runtime_probe: a test-only module that exposes the runtime layer's pieces
// so that the tests can drive each of them directly. Built only with
// ZERVAN_RUNTIME_PROBE=ON.
#include <alloca.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/json_key.hpp"
#include "runtime/md5.hpp"
#include "runtime/runtime.hpp"
#include "runtime/stack.hpp"

namespace zervan::probe {

namespace {

namespace py = pybind11;
namespace rt = zervan::rt;
using rt::Kind;

using namespace rt::literals;

/// The bound arguments of a call, in signature order.
py::object bound_arguments(rt::Call& call) {
    py::tuple bound(call.size());
    for (size_t i = 0; i < call.size(); ++i) {
        bound[i] = py::reinterpret_borrow<py::object>(call[i]);
    }
    return bound;
}

/// function_from_signature(signature, name, qualname): a native function with that
/// signature whose body returns its bound arguments as a tuple.
py::object function_from_signature(rt::Call& call) {
    auto [signature, name, qualname] = call.args<3>();
    static std::string name_text, signature_text;
    name_text = py::str(name).cast<std::string>();
    signature_text = py::str(signature).cast<std::string>();
    rt::FunctionDef def{
        .name = name_text.c_str(),
        .signature = signature_text.c_str(),
        .body = bound_arguments,
    };
    return rt::make_function(def, call.globals(), qualname.is_none() ? name : qualname);
}

py::object closure_body(rt::Call& call) {
    return py::make_tuple(call.capture(0), call.capture(1), call[0]);
}

/// closure(a, b): a function `inner(x)` that closes over a and b and returns (a, b, x).
py::object closure(rt::Call& call) {
    auto [a, b] = call.args<2>();
    static const rt::FunctionDef inner{
        .name = "inner",
        .signature = "(x)",
        .body = closure_body,
    };
    return rt::make_function(inner, call.globals(), py::str("closure.<locals>.inner"),
                             py::make_tuple(a, b));
}

py::object raise_message(rt::Call& call) {
    auto [type, message] = call.args<2>();
    rt::raise(type, message);
}

py::object raise_from(rt::Call& call) {
    auto [type, message, cause] = call.args<3>();
    rt::raise_from(type, message, cause);
}

py::object raise_class(rt::Call& call) {
    rt::raise_class(call[0]);
}

/// raise_while_handling(handled, type, message): raises type(message) inside
/// `except: ` of `handled`.
py::object raise_while_handling(rt::Call& call) {
    auto [handled, type, message] = call.args<3>();
    rt::Handling handling(handled);
    rt::raise(type, message);
}

/// call_while_handling(handled, f): f() inside `except` of `handled`.
py::object call_while_handling(rt::Call& call) {
    auto [handled, f] = call.args<2>();
    rt::Handling handling(handled);
    return rt::call_with({f, {}});
}

/// sorted_json(value): the native json.dumps(value, sort_keys=True) text, or None
/// where the writer leaves the value to json.dumps.
py::object sorted_json(rt::Call& call) {
    std::string text;
    if (!rt::write_sorted_json(call[0], text)) {
        return py::none();
    }
    return py::str(text);
}

/// md5_hex(data): the native MD5 hex digest of a bytes object.
py::object md5_hex(rt::Call& call) {
    std::string data = py::bytes(py::reinterpret_borrow<py::object>(call[0]));
    char hex[32];
    rt::md5_hex(data, hex);
    return py::str(hex, 32);
}

/// Each distinct name becomes one interned name kept for the process, as in module code.
const rt::Id& name_of(py::handle name) {
    static std::deque<std::string> texts;
    static std::deque<rt::Id> names;
    std::string text = py::str(name).cast<std::string>();
    auto known = std::find(texts.begin(), texts.end(), text);
    if (known == texts.end()) {
        texts.push_back(text);
        names.emplace_back(texts.back().c_str());
        known = texts.end() - 1;
    }
    return names[known - texts.begin()];
}

/// set_attr(obj, name, value): the runtime's one way to set an attribute.
py::object set_attr(rt::Call& call) {
    auto [obj, name, value] = call.args<3>();
    rt::set_attr(obj, name_of(name), value);
    return py::none();
}

/// get_attr(obj, name): the runtime's attribute read, with names kept as set_attr keeps them.
py::object get_attr(rt::Call& call) {
    auto [obj, name] = call.args<2>();
    return rt::getattr(obj, name_of(name));
}

/// call_with_keywords(func, names): `func(n0=0, n1=1, ...)` for one to eight names,
/// through the runtime's call with keyword names.
py::object call_with_keywords(rt::Call& call) {
    auto [func, names] = call.args<2>();
    std::vector<const rt::Id*> ids;
    std::vector<py::object> values;
    for (py::handle name : rt::each(names)) {
        ids.push_back(&name_of(name));
        values.push_back(py::int_(values.size()));
    }
    auto k = [&](size_t i) { return rt::Keyword{*ids.at(i), values.at(i)}; };
    switch (ids.size()) {
    case 1: return rt::call_with({func, {}, {k(0)}});
    case 2: return rt::call_with({func, {}, {k(0), k(1)}});
    case 3: return rt::call_with({func, {}, {k(0), k(1), k(2)}});
    case 4: return rt::call_with({func, {}, {k(0), k(1), k(2), k(3)}});
    case 5: return rt::call_with({func, {}, {k(0), k(1), k(2), k(3), k(4)}});
    case 6: return rt::call_with({func, {}, {k(0), k(1), k(2), k(3), k(4), k(5)}});
    case 7: return rt::call_with({func, {}, {k(0), k(1), k(2), k(3), k(4), k(5), k(6)}});
    case 8: return rt::call_with({func, {}, {k(0), k(1), k(2), k(3), k(4), k(5), k(6), k(7)}});
    default: rt::raise(PyExc_ValueError, py::str("one to eight names"));
    }
}

/// call_then_read(self): `self.callback()`, then `(self.value, sys)`: the argument and
/// a global read after user code ran.
py::object call_then_read(rt::Call& call) {
    py::handle self = call[0];
    rt::call_method(self, "callback"_id);
    return py::make_tuple(rt::getattr(self, "value"_id), call.global("sys"_id));
}

py::object throw_cpp(rt::Call&) {
    throw std::runtime_error("a C++ failure");
}

/// with_block(cm, body): `with cm: return body()`, so None when __exit__ swallowed
/// the body's exception.
py::object with_block(rt::Call& call) {
    auto [cm, body] = call.args<2>();
    rt::Local result = rt::with_block(cm, "result", [&] { return rt::call_with({body, {}}); });
    return result.bound() ? result.get() : py::none();
}

/// with_value(cm, body): `with cm as value: result = body(value)`, then `return result`.
py::object with_value(rt::Call& call) {
    auto [cm, body] = call.args<2>();
    rt::Local result = rt::with_block(cm, "result", [&](py::handle value) { return rt::call_with({body, {value}}); });
    return result.get();
}

py::object import_from(rt::Call& call) {
    auto [module, level, name] = call.args<3>();
    py::object source = rt::import_module(call.globals(), py::str(module).cast<std::string>().c_str(),
                                          py::make_tuple(name), level.cast<int>());
    return rt::import_from(source, name);
}

py::object lookup_global(rt::Call& call) {
    return call.global("lookup_target"_id);
}

/// global_reader(): a new function of this module whose body reads the global
/// `lookup_target`, made with the builtins the module names now.
py::object global_reader(rt::Call& call) {
    static const rt::FunctionDef reader{
        .name = "reader",
        .signature = "()",
        .body = lookup_global,
    };
    return rt::make_function(reader, call.globals(), py::str("global_reader.<locals>.reader"));
}

py::object merge_keywords(rt::Call& call) {
    auto [func, base, extra] = call.args<3>();
    return rt::merge_keywords(func, base, extra);
}

py::object unpack(rt::Call& call) {
    auto [value, count] = call.args<2>();
    py::tuple result(0);
    py::list items;
    for (py::object& item : rt::unpack(value, count.cast<size_t>())) {
        items.append(item);
    }
    return rt::tuple_of(items);
}

py::object url_segment(rt::Call& call) {
    return rt::UrlPath().literal("items/").segment(call[0]).literal("/").str();
}

py::object warn_version(rt::Call& call) {
    auto [major, minor] = call.args<2>();
    if (!rt::warn_if_version_differs("zervan._runtime_probe", major.cast<int>(), minor.cast<int>())) {
        rt::throw_current();
    }
    return py::none();
}

/// Calls `f()` for each item until it returns None.
class Calling final : public rt::GeneratorBody {
public:
    explicit Calling(py::handle f) : f_(py::reinterpret_borrow<py::object>(f)) {}
    py::object next() override {
        py::object item = rt::call_with({f_, {}});
        return item.is_none() ? py::object() : item;
    }
    int traverse(visitproc visit, void* arg) override {
        return rt::visit_all(visit, arg, {&f_});
    }

private:
    py::object f_;
};

py::object generator_calling(rt::Call& call) {
    return rt::make_generator(call, std::make_unique<Calling>(call[0]));
}

// --- classes ------------------------------------------------------------------------

py::object mark(rt::Call& call) {
    rt::set_attr(call[0], "marked"_id, py::bool_(true));
    return py::reinterpret_borrow<py::object>(call[0]);
}

py::object base_init(rt::Call& call) {
    auto [self, value] = call.args<2>();
    rt::set_attr(self, "value"_id, value);
    return py::none();
}

py::object base_doubled(rt::Call& call) {
    return rt::steal_or_throw(PyNumber_Multiply(rt::getattr(call[0], "value"_id).ptr(), py::int_(2).ptr()));
}

py::object base_make(rt::Call& call) {
    auto [cls, value] = call.args<2>();
    return rt::call_with({cls, {value}});
}

py::object base_add(rt::Call& call) {
    return rt::steal_or_throw(PyNumber_Add(call[0].ptr(), call[1].ptr()));
}

py::object base_value(rt::Call& call) {
    return rt::getattr(call[0], "value"_id);
}

const rt::Member base_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, value: int) -> None",
     .body = base_init,
     .doc = " Store the value. "},
    {.kind = Kind::Property,
     .name = "doubled",
     .signature = "(self) -> int",
     .body = base_doubled,
     .doc = " Twice the value. "},
    {.kind = Kind::ClassMethod, .name = "make", .signature = "(cls, value: int) -> 'Base'", .body = base_make},
    {.kind = Kind::StaticMethod, .name = "add", .signature = "(a: int, b: int = 1) -> int", .body = base_add},
    {.kind = Kind::Decorated, .name = "tagged", .signature = "(self) -> int", .body = base_value, .decorator = "mark"},
    {.kind = Kind::Method,
     .name = "described",
     .signature = "(self) -> int",
     .body = base_value,
     .doc_after = {" Head.", "DESCRIPTION", "Tail.\n"}},
};

py::object derived_init(rt::Call& call) {
    auto [self, value] = call.args<2>();
    py::object parent = rt::call_with({call.global("super"_id), {call.defining_class(), self}});
    rt::call_with(
        {rt::getattr(parent, "__init__"_id), {rt::steal_or_throw(PyNumber_Add(value.ptr(), py::int_(1).ptr()))}});
    return py::none();
}

const rt::Member derived_members[] = {
    {.kind = Kind::Method, .name = "__init__", .signature = "(self, value: int) -> None", .body = derived_init},
};

const rt::ClassDef base_class{
    .name = "Base",
    .doc = " A class made member by member. ",
    .members = base_members,
};
const rt::ClassDef derived_class{
    .name = "Derived",
    .doc = nullptr,
    .members = derived_members,
    .base = "Base",
};

// --- errors as C code and the allocator give them ----------------------------------

/// raise_raw(type, value): sets the error as C code may set it, not normalised (`value`
/// need not be an instance of `type`, nor an exception at all), and raises it as it
/// stands.
py::object raise_raw(rt::Call& call) {
    auto [type, value] = call.args<2>();
    PyErr_Restore(Py_NewRef(type.ptr()), Py_NewRef(value.ptr()), nullptr);
    rt::throw_current();
}

/// throw_bad_alloc(): a body whose C++ allocation failed.
py::object throw_bad_alloc(rt::Call&) {
    throw std::bad_alloc();
}

/// new_list(size): a list of `size` Nones, made by pybind11's own constructor, which
/// throws a C++ exception when the allocation fails.
py::object new_list(rt::Call& call) {
    Py_ssize_t size = PyLong_AsSsize_t(call[0].ptr());
    if (size == -1 && PyErr_Occurred()) {
        rt::throw_current();
    }
    if (size < 0) {
        rt::raise(PyExc_ValueError, py::str("a size of zero or more"));
    }
    py::list list(size);
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyList_SET_ITEM(list.ptr(), i, Py_NewRef(Py_None));
    }
    return list;
}

// --- the C stack ----------------------------------------------------------------------

/// below_stack_floor(f): f() with this thread's C stack used down to just below the
/// point where native entries are refused. The Python code f runs works there as
/// anywhere; each native entry it reaches is refused with RecursionError.
py::object below_stack_floor(rt::Call& call) {
    // A page more of the stack taken until there is no room left for an entry here.
    while (rt::stack_has_room()) {
        volatile char* page = static_cast<volatile char*>(alloca(4096));
        page[0] = 0;
    }
    PyErr_Clear();
    return rt::call_with({call[0], {}});
}

void top_level(rt::TopLevel& m) {
    m.import("sys");
    m.def({"function_from_signature", "(signature: str, name: str = 'f', qualname: str = None)",
           function_from_signature});
    m.def({"closure", "(a, b)", closure});
    m.def({"raise_message", "(type, message)", raise_message});
    m.def({"raise_from", "(type, message, cause)", raise_from});
    m.def({"raise_class", "(type)", raise_class});
    m.def({"raise_while_handling", "(handled, type, message)", raise_while_handling});
    m.def({"call_while_handling", "(handled, f)", call_while_handling});
    m.def({"throw_cpp", "()", throw_cpp});
    m.def({"set_attr", "(obj, name, value)", set_attr});
    m.def({"get_attr", "(obj, name)", get_attr});
    m.def({"with_block", "(cm, body)", with_block});
    m.def({"with_value", "(cm, body)", with_value});
    m.def({"import_from", "(module, level, name)", import_from});
    m.def({"lookup_global", "()", lookup_global});
    m.def({"global_reader", "()", global_reader});
    m.def({"call_with_keywords", "(func, names)", call_with_keywords});
    m.def({"call_then_read", "(self)", call_then_read});
    m.def({"merge_keywords", "(func, base, extra)", merge_keywords});
    m.def({"unpack", "(value, count)", unpack});
    m.def({"url_segment", "(value)", url_segment});
    m.def({"sorted_json", "(value)", sorted_json});
    m.def({"md5_hex", "(data: bytes)", md5_hex});
    m.def({"warn_version", "(major, minor)", warn_version});
    m.def({"generator_calling", "(f)", generator_calling});
    m.def({"mark", "(function)", mark});
    m.set("DESCRIPTION", py::str("[description]"));
    m.def_class(base_class);
    m.def_class(derived_class);
    m.def({"raise_raw", "(type, value)", raise_raw});
    m.def({"throw_bad_alloc", "()", throw_bad_alloc});
    m.def({"new_list", "(size: int)", new_list});
    m.def({"below_stack_floor", "(f)", below_stack_floor});
}

const rt::ModuleDef probe_module{
    .short_name = "_runtime_probe",
    .full_name = "zervan._runtime_probe",
    .top_level = top_level,
};

}  // namespace

}  // namespace zervan::probe

PyMODINIT_FUNC PyInit__runtime_probe() {
    return zervan::rt::init_module(zervan::probe::probe_module);
}
