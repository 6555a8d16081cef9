// Memoized reads: the memo key of a call and the wrapper that answers repeated
// calls from the runtime context's cache.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "cloudlink/definitions.hpp"
#include "runtime/json_key.hpp"
#include "runtime/md5.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;

namespace {

using namespace rt::literals;

/// The most results the memo cache keeps; the oldest stored is evicted first.
constexpr int kMemoCapacity = 10;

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

constexpr std::string_view kKeyPrefix = "api-memoize-";

/// "api-memoize-" and the MD5 hex digest of the key document's text.
py::str key_from_digest(const char hex[32]) {
    char key[kKeyPrefix.size() + 32];
    kKeyPrefix.copy(key, kKeyPrefix.size());
    std::copy_n(hex, 32, key + kKeyPrefix.size());
    return py::str(key, sizeof key);
}

/// args[0] and args[1:], read as the subscripts the key document is made of.
std::pair<py::object, py::object> split_args(py::handle args) {
    py::object first = rt::get_item(args, py::int_(0));
    return {first, rt::slice_from(args, 1)};
}

py::object serialize_target(rt::Call& call) {
    auto [fun, args, kwargs] = call.args<3>();
    auto [client, rest] = split_args(args);
    py::object name = rt::getattr(fun, "__name__"_id);
    py::object instance = rt::getattr(client, "__dict__"_id);

    // The document is {"name", "api_instance", "args", "kwargs"}; the native text
    // writes its members in sorted order without building it.
    std::initializer_list<std::pair<std::string_view, py::handle>> members = {
        {"api_instance", instance}, {"args", rest}, {"kwargs", kwargs}, {"name", name}};
    auto document = [&] {
        py::dict document;
        rt::set_item(document, "name"_id, name);
        rt::set_item(document, "api_instance"_id, instance);
        rt::set_item(document, "args"_id, rest);
        rt::set_item(document, "kwargs"_id, kwargs);
        return document;
    };

    // The stock json.dumps and hashlib.md5 give the key natively, byte for byte;
    // anything else the module names at this moment is called as it stands.
    py::object dumps = rt::getattr(call.global("json"_id), "dumps"_id);
    const bool stock_dumps = rt::is_stock_json_dumps(dumps);
    if (stock_dumps && rt::names_stock_md5(call.globals())) {
        // Reading hashlib.md5 runs no code here, so the digest is all there is to do.
        char hex[32];
        if (rt::sorted_json_members_md5(members, hex)) {
            return key_from_digest(hex);
        }
    }
    std::string native;
    py::object text;
    if (!stock_dumps || !rt::write_sorted_json_members(members, native)) {
        text = rt::call_with({dumps, {document()}, {{"sort_keys"_id, py::bool_(true)}}});
    }
    py::object md5 = rt::getattr(call.global("hashlib"_id), "md5"_id);
    if (stock_dumps && rt::is_stock_md5(md5)) {
        // md5(text.encode()): rt::utf8 gives the same bytes, and the same
        // UnicodeEncodeError for a lone surrogate (json.dumps escapes every character
        // beyond ASCII unless json's own encoder has been replaced).
        char hex[32];
        rt::md5_hex(text ? rt::utf8(text) : std::string_view(native), hex);
        return key_from_digest(hex);
    }
    if (!text) {
        text = rt::from_utf8(native);
    }
    py::object digest = rt::call_with(
        {md5, {rt::call_with({rt::getattr(text, "encode"_id), {}})}, {{"usedforsecurity"_id, py::bool_(false)}}});
    return rt::add(py::str(kKeyPrefix.data(), kKeyPrefix.size()),
                   rt::call_with({rt::getattr(digest, "hexdigest"_id), {}}));
}

py::object wrapped_fun(rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    py::handle fun = call.capture(0);
    py::handle local_cache = call.capture(1);
    py::object serialize = call.global("_serialize_target"_id);

    py::object key;
    try {
        key = rt::call_with({serialize, {fun, args, kwargs}});
    } catch (rt::PythonError& error) {
        if (!error.matches(PyExc_TypeError)) {
            throw;
        }
    }
    if (!key) {
        // Arguments that JSON cannot encode: the call goes through uncached.
        return rt::call(fun, args, kwargs);
    }

    py::object miss;
    if (py::object hit = rt::find_item(local_cache, key, miss)) {
        return hit;
    }
    rt::Handling handling(miss);

    // A call without parameters is served by the stored answer of the same call
    // with parameters.
    py::object include_params = rt::dict_get(kwargs, "include_params"_id);
    if (include_params && include_params.is(py::bool_(false))) {
        py::dict with_params = rt::copy_dict(kwargs);
        rt::set_item(with_params, "include_params"_id, py::bool_(true));
        py::object key_with_params = rt::call_with({serialize, {fun, args, with_params}});
        py::object second_miss;
        if (py::object hit = rt::find_item(local_cache, key_with_params, second_miss)) {
            return hit;
        }
    }

    py::object result = rt::call(fun, args, kwargs);
    rt::set_item(local_cache, key, result);
    if (rt::length(local_cache) > kMemoCapacity) {
        rt::call_with({rt::getattr(local_cache, "popitem"_id), {}, {{"last"_id, py::bool_(false)}}});
    }
    return result;
}

const rt::FunctionDef wrapped_fun_def{
    .name = "wrapped_fun",
    .signature = "(*args: Any, **kwargs: Any) -> Any",
    .body = wrapped_fun,
};

py::object memoize(rt::Call& call) {
    auto [fun] = call.args<1>();
    py::object local_cache = rt::getattr(call.global("_Context"_id), "api_local_cache"_id);
    return rt::make_function(wrapped_fun_def, call.globals(), py::str("_memoize.<locals>.wrapped_fun"),
                             py::make_tuple(fun, local_cache));
}

}  // namespace

const rt::FunctionDef serialize_target_def{
    .name = "_serialize_target",
    .signature = "(fun: Callable, args: tuple, kwargs: dict) -> str",
    .body = serialize_target,
    .doc = kSerializeTargetDoc,
};

const rt::FunctionDef memoize_def{
    .name = "_memoize",
    .signature = "(fun: Callable) -> Callable",
    .body = memoize,
    .doc = kMemoizeDoc,
};

}  // namespace zervan::cloudlink
