// How every request to the vendor is made: ids written into paths as the vendor must
// receive them, the bearer header, one call of the runtime context's retrying session
// with a 10-second timeout, the status test and the decoded body. Nothing is caught.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::drafta {

namespace py = pybind11;
namespace rt = zervan::rt;

/// Writes `id` into `path` as exactly one segment. Ids are taken from URLs as written
/// there, percent-escapes included ("urn%3A..."), so the escapes are decoded first and
/// the decoded text is then encoded afresh: the vendor receives the id the URL meant,
/// and a "/", "?", "#" or ".." in it can never move the request (and its token) to
/// another resource.
rt::UrlPath& id_segment(rt::UrlPath& path, py::handle id);

/// {"Authorization": "Bearer " + access_token}. A token that is not a str raises the
/// TypeError of the concatenation; one holding a control character is refused with a
/// ValueError that does not show it (the HTTP layer would quote it in its own error).
py::dict bearer_headers(py::handle access_token);

/// `response = _Context.session_with_retries.<verb>(url, headers=..., [json=...,]
/// timeout=10)`, then `response.raise_for_status()` and `response.json()`.
py::object send(const rt::Call& call, const rt::Id& verb, py::handle url, py::handle headers,
                py::handle json = {});

}  // namespace zervan::drafta
