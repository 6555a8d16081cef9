// Memoized reads: the memo key of a call and the wrapper that answers repeated
// calls from the runtime context's cache.
#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "runtime/json_key.hpp"
#include "runtime/md5.hpp"

namespace zervan::cloudlink {

namespace {

/// The most results the memo cache keeps; the oldest stored is evicted first.
constexpr Py_ssize_t kMemoCapacity = 10;

constinit rt::Id k_dunder_dict{"__dict__"};
constinit rt::Id k_dumps{"dumps"};
constinit rt::Id k_md5{"md5"};
constinit rt::Id k_hexdigest{"hexdigest"};
constinit rt::Id k_encode{"encode"};
constinit rt::Id k_popitem{"popitem"};

const char* const kSerializeTargetDoc = R"( Same as utils._serialize_target, except that it:

    - does not add path of function (only used on _API)
    - adds `api_instance` key to serialize object
    )";

const char* const kMemoizeDoc = R"( Inspired by utils.memoize, specialized for use on _API methods.

    Differences with utils.memoize:

    - should only be used on _API class
    - works on non-serializable results
    - only in memory cache
    - should only last during job

    .. warning:: A call that passes a value positionally and the same call that passes it by keyword are stored as
      two different cache entries. Use keyword-only parameters on memoized methods to prevent this.
    )";

constinit rt::Id k_key_name{"name"};
constinit rt::Id k_key_api_instance{"api_instance"};
constinit rt::Id k_key_args{"args"};
constinit rt::Id k_key_kwargs{"kwargs"};
constinit rt::Id k_sort_keys{"sort_keys"};
constinit rt::Id k_usedforsecurity{"usedforsecurity"};
constinit rt::Id k_key_prefix{"api-memoize-"};

/// Whether `md5` is hashlib's own constructor, whose hex digest the native MD5 gives.
bool is_stock_md5(py::handle md5) {
    static PyObject* stock = [] {
        PyObject* hashlib = PyImport_ImportModule("hashlib");
        PyObject* function = hashlib != nullptr ? PyObject_GetAttrString(hashlib, "md5") : nullptr;
        Py_XDECREF(hashlib);
        if (function == nullptr) {
            PyErr_Clear();
        }
        return function;
    }();
    return stock != nullptr && md5.ptr() == stock;
}

/// The bytes of a text the stock json.dumps returned (ASCII: it escapes the rest).
std::string_view ascii_of(py::handle text) {
    Py_ssize_t size;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) {
        rt::throw_current();
    }
    return {data, static_cast<size_t>(size)};
}

/// "api-memoize-" and the MD5 hex digest of the key document's text.
py::object key_from_text(std::string_view text) {
    constexpr std::string_view prefix = "api-memoize-";
    py::object key = rt::steal_or_throw(PyUnicode_New(prefix.size() + 32, 127));
    char* out = static_cast<char*>(PyUnicode_DATA(key.ptr()));
    prefix.copy(out, prefix.size());
    rt::md5_hex(text, out + prefix.size());
    return key;
}

/// args[0] and args[1:], read as the subscripts the key document is made of.
std::pair<py::object, py::object> split_args(py::handle args) {
    if (PyTuple_CheckExact(args.ptr()) && PyTuple_GET_SIZE(args.ptr()) > 0) {
        // An exact tuple answers both without running any code.
        return {py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(args.ptr(), 0)),
                rt::steal_or_throw(PyTuple_GetSlice(args.ptr(), 1, PyTuple_GET_SIZE(args.ptr())))};
    }
    py::object first = rt::get_item(args, py::int_(0));
    return {first, rt::get_item(args, py::slice(1, {}, {}))};
}

py::object serialize_target(rt::Call& call) {
    auto [fun, args, kwargs] = call.args<3>();
    auto [client, rest] = split_args(args);
    py::object name = rt::getattr(fun, k_dunder_name);
    py::object instance = rt::getattr(client, k_dunder_dict);

    // The document is {"name", "api_instance", "args", "kwargs"}; the native text
    // writes its members in sorted order without building it.
    auto document = [&] {
        py::dict document;
        rt::set_item(document, k_key_name, name);
        rt::set_item(document, k_key_api_instance, instance);
        rt::set_item(document, k_key_args, rest);
        rt::set_item(document, k_key_kwargs, kwargs);
        return document;
    };

    // The stock json.dumps and hashlib.md5 give the key natively, byte for byte;
    // anything else the module names at this moment is called as it stands.
    py::object dumps = rt::getattr(call.global(k_json), k_dumps);
    const bool stock_dumps = rt::is_stock_json_dumps(dumps);
    std::string native;
    py::object text;
    if (!stock_dumps ||
        !rt::write_sorted_json_members(
            {{"api_instance", instance}, {"args", rest}, {"kwargs", kwargs}, {"name", name}}, native)) {
        text = rt::call_with(dumps, {document()}, {{k_sort_keys, Py_True}});
    }
    py::object md5 = rt::getattr(call.global(k_hashlib), k_md5);
    if (stock_dumps && is_stock_md5(md5)) {
        return key_from_text(text ? ascii_of(text) : std::string_view(native));
    }
    if (!text) {
        text = py::str(native);
    }
    py::object digest = rt::call_with(md5, {rt::getattr(text, k_encode)()}, {{k_usedforsecurity, Py_False}});
    return rt::steal_or_throw(PyNumber_Add(k_key_prefix.get().ptr(), rt::getattr(digest, k_hexdigest)().ptr()));
}

/// The cached object under `key`, or null when the cache does not hold it. A
/// KeyError of the lookup is returned through `miss` (the exception the rest of the
/// call is handled under); any other error propagates.
py::object cache_lookup(py::handle cache, py::handle key, py::object& miss) {
    PyObject* hit = PyObject_GetItem(cache.ptr(), key.ptr());
    if (hit != nullptr) {
        return py::reinterpret_steal<py::object>(hit);
    }
    miss = rt::take_error(PyExc_KeyError);
    return {};
}

py::object wrapped_fun(rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    py::handle fun = call.capture(0);
    py::handle local_cache = call.capture(1);
    py::object serialize = call.global(k_serialize_target);

    py::object key;
    try {
        key = rt::call_with(serialize, {fun, args, kwargs});
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_TypeError)) {
            throw;
        }
    }
    if (!key) {
        // Arguments that JSON cannot encode: the call goes through uncached.
        return rt::call(fun, args, kwargs);
    }

    py::object miss;
    if (py::object hit = cache_lookup(local_cache, key, miss)) {
        return hit;
    }
    rt::Handling handling(miss);

    // A call without parameters is served by the stored answer of the same call
    // with parameters.
    PyObject* include_params = PyDict_GetItemWithError(kwargs.ptr(), kw::include_params.get().ptr());
    if (include_params == Py_False) {
        py::dict with_params = py::reinterpret_steal<py::dict>(rt::steal_or_throw(PyDict_Copy(kwargs.ptr())).release());
        rt::set_item(with_params, kw::include_params, Py_True);
        py::object key_with_params = rt::call_with(serialize, {fun, args, with_params});
        py::object second_miss;
        if (py::object hit = cache_lookup(local_cache, key_with_params, second_miss)) {
            return hit;
        }
    } else if (include_params == nullptr && PyErr_Occurred()) {
        rt::throw_current();
    }

    py::object result = rt::call(fun, args, kwargs);
    if (PyObject_SetItem(local_cache.ptr(), key.ptr(), result.ptr()) < 0) {
        rt::throw_current();
    }
    Py_ssize_t size = PyObject_Length(local_cache.ptr());
    if (size < 0) {
        rt::throw_current();
    }
    if (size > kMemoCapacity) {
        rt::getattr(local_cache, k_popitem)(py::arg("last") = false);
    }
    return result;
}

const rt::FunctionDef wrapped_fun_def{"wrapped_fun", "(*args: Any, **kwargs: Any) -> Any", wrapped_fun};

py::object memoize(rt::Call& call) {
    auto [fun] = call.args<1>();
    py::object local_cache = rt::getattr(call.global(k_Context), k_api_local_cache);
    return rt::make_function(wrapped_fun_def, call.globals(), py::str("_memoize.<locals>.wrapped_fun"),
                             py::make_tuple(fun, local_cache));
}

}  // namespace

const rt::FunctionDef serialize_target_def{"_serialize_target", "(fun: Callable, args: tuple, kwargs: dict) -> str",
                                           serialize_target, kSerializeTargetDoc};

const rt::FunctionDef memoize_def{"_memoize", "(fun: Callable) -> Callable", memoize, kMemoizeDoc};

}  // namespace zervan::cloudlink
