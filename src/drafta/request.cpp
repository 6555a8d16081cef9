#include "drafta/request.hpp"

#include <string>
#include <string_view>

namespace zervan::drafta {

using namespace rt::literals;

namespace {

// Seconds a vendor request may take.
constexpr long kTimeout = 10;

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

/// The text with every "%XX" replaced by the byte it stands for; a "%" without two
/// hex digits stays as it is. The bytes must make UTF-8 (UnicodeDecodeError otherwise).
py::str percent_decoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int high = -1;
        int low = -1;
        if (text[i] == '%' && i + 2 < text.size()) {
            high = hex_value(text[i + 1]);
            low = hex_value(text[i + 2]);
        }
        if (high >= 0 && low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return rt::from_utf8(bytes);
}

}  // namespace

rt::UrlPath& id_segment(rt::UrlPath& path, py::handle id) {
    return path.segment(percent_decoded(rt::utf8(rt::format(id))));
}

py::dict bearer_headers(py::handle access_token) {
    py::object value = rt::add(py::str("Bearer "), access_token);
    // Character by character, without encoding: a text the HTTP layer cannot encode
    // gets the HTTP layer's own error when the header is sent.
    for (char32_t ch : rt::code_points(value)) {
        if (ch < 0x20 || ch == 0x7f) {
            rt::raise(PyExc_ValueError, "The access token holds a control character and cannot be sent");
        }
    }
    py::dict headers;
    rt::set_item(headers, "Authorization"_id, value);
    return headers;
}

py::object send(const rt::Call& call, const rt::Id& verb, py::handle url, py::handle headers, py::handle json) {
    py::object session = rt::getattr(call.global("_Context"_id), "session_with_retries"_id);
    py::int_ timeout(kTimeout);
    py::object response =
        json ? rt::call_with({rt::getattr(session, verb), {url},
                             {{"headers"_id, headers}, {"json"_id, json}, {"timeout"_id, timeout}}})
             : rt::call_with({rt::getattr(session, verb), {url}, {{"headers"_id, headers}, {"timeout"_id, timeout}}});
    rt::call_with({rt::getattr(response, "raise_for_status"_id), {}});
    return rt::call_with({rt::getattr(response, "json"_id), {}});
}

}  // namespace zervan::drafta
