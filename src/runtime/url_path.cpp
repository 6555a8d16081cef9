/*
 * Builds a URL path from fixed text, added as it stands, and values percent-encoded so that each
 * stays within one segment.
 */
#include "runtime/url_path.hpp"

#include "runtime/errors.hpp"
#include "runtime/verbs.hpp"

namespace zervan::rt {

namespace {

bool unreserved(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '.' || ch == '_' || ch == '~';
}

}  // namespace

UrlPath& UrlPath::literal(std::string_view text) {
    path_ += text;
    return *this;
}

UrlPath& UrlPath::segment(py::handle value) {
    py::str text = format(value);
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (utf8 == nullptr) {
        throw_current();
    }
    std::string_view raw(utf8, static_cast<size_t>(size));
    // Encoding leaves dots alone, so "." and ".." would reach the path as steps through it, and an
    // empty value would add no segment text.
    if (raw.empty() || raw == "." || raw == "..") {
        PyErr_Format(PyExc_ValueError, "%R cannot be used as a segment of a URL path", text.ptr());
        throw_current();
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    // Works on the UTF-8 bytes, so "a/é" becomes "a%2F%C3%A9".
    for (unsigned char ch : raw) {
        if (unreserved(ch)) {
            path_ += static_cast<char>(ch);
        } else {
            path_ += '%';
            path_ += hex[ch >> 4];
            path_ += hex[ch & 0xf];
        }
    }
    return *this;
}

}  // namespace zervan::rt
