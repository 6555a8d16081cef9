// The one way a value enters a URL path: as a single percent-encoded segment.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace zervan::rt {

namespace py = pybind11;

/// Builds a URL path from fixed pieces and values. A value is written as the text
/// `format(value, "")` gives it, percent-encoded so that it stays one path segment
/// (an int id or an ordinary name comes out unchanged); "", "." and ".." are refused
/// with ValueError, since they would name another resource.
class UrlPath {
public:
    /// A fixed piece of the path, written as it is.
    UrlPath& literal(std::string_view text);
    /// One value as one segment.
    UrlPath& segment(py::handle value);

    py::str str() const { return py::str(path_); }

private:
    std::string path_;
};

}  // namespace zervan::rt
