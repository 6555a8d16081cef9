// The text of json.dumps(value, sort_keys=True), written natively for values built
// only of the exact built-in JSON types, so that keys made from it match the
// interpreter's byte for byte.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zervan::rt {

namespace py = pybind11;

/// Appends to `out` what json.dumps(value, sort_keys=True) returns, when `value` is
/// made only of exact dict, list, tuple, str, int, float, bool and None, its dict keys
/// sort without comparing unlike types, and it nests less than a fixed depth. Returns
/// false otherwise (subclasses, other types, mixed or NaN keys, a circular structure,
/// an int too long for text), with no error set and `out` in an unspecified state:
/// the caller then asks json.dumps itself, whose result or error is the exact one.
bool write_sorted_json(py::handle value, std::string& out);

/// Appends what write_sorted_json writes for a dict of these members, for a caller
/// that knows the keys: plain ASCII text, distinct, and listed in sorted order. Same
/// result and same refusals as write_sorted_json, without building the dict.
bool write_sorted_json_members(std::initializer_list<std::pair<std::string_view, py::handle>> members,
                               std::string& out);

/// Writes the MD5 hex digest of the text write_sorted_json_members writes for these
/// members to `hex`, with the same refusals. The first member's value is meant to be a
/// dict that stays the same from call to call (a client's attributes): while it and the
/// dicts inside it are unchanged, the digest of the text up to its end is reused.
bool sorted_json_members_md5(std::initializer_list<std::pair<std::string_view, py::handle>> members, char hex[32]);

/// Whether `dumps` is the json module's own dumps, for which the native text holds.
bool is_stock_json_dumps(py::handle dumps);

/// Whether `md5` is hashlib's own constructor, whose hex digest the native MD5 gives.
bool is_stock_md5(py::handle md5);

/// Whether `hashlib.md5`, read in the module namespace `globals`, is hashlib's own
/// constructor and is read without running any code: the name is bound to a plain
/// module that holds the stock function.
bool names_stock_md5(py::handle globals);

}  // namespace zervan::rt
