/*
 * Turns a signature written as Python text into parameter records, and default literals into
 * Python objects. Parsing cuts the text at separators that lie outside brackets and quotes: first
 * the closing parenthesis, then commas, then within an item the default and the annotation. Views
 * into the caller's text are used until a piece is stored, when it is copied. Defaults are stored
 * as text without being evaluated, so an unsupported one is noticed only when it is turned into a
 * value. Faults are thrown as std::invalid_argument, not set as Python errors.
 */
#include "runtime/signature.hpp"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "runtime/errors.hpp"

namespace zervan::rt {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

[[noreturn]] void fail(std::string_view what, std::string_view text) {
    throw std::invalid_argument(std::string(what) + " in signature text: " + std::string(text));
}

/// Index of the first `wanted` outside brackets and quotes, or npos.
size_t find_top_level(std::string_view text, std::string_view wanted) {
    int depth = 0;
    char quote = 0;
    // The wanted text is tested before brackets are counted, so a search for ')' stops at the one
    // that closes an already removed '(' instead of taking the depth below zero.
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (quote != 0) {
            // Skips the escaped character too, so the inner quote in 'it\'s' does not end the
            // string.
            if (ch == '\\') {
                ++i;
            } else if (ch == quote) {
                quote = 0;
            }
        } else if (depth == 0 && text.substr(i, wanted.size()) == wanted) {
            return i;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '(' || ch == '[' || ch == '{') {
            ++depth;
        } else if (ch == ')' || ch == ']' || ch == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

bool is_identifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) {
        return false;
    }
    for (char ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') {
            return false;
        }
    }
    return true;
}

}  // namespace

SignatureSpec parse_signature(std::string_view text) {
    std::string_view rest = trim(text);
    if (rest.empty() || rest.front() != '(') {
        fail("missing '('", text);
    }
    rest.remove_prefix(1);
    size_t close = find_top_level(rest, ")");
    if (close == std::string_view::npos) {
        fail("missing ')'", text);
    }
    SignatureSpec spec;
    std::string_view tail = trim(rest.substr(close + 1));
    if (!tail.empty()) {
        if (tail.substr(0, 2) != "->") {
            fail("unexpected text after ')'", text);
        }
        spec.return_annotation = std::string(trim(tail.substr(2)));
    }

    std::string_view params = rest.substr(0, close);
    bool keyword_only = false;
    // A trailing comma leaves only blanks and ends the loop, while an empty item as in "(a,,b)"
    // fails the name check below.
    while (!trim(params).empty()) {
        size_t comma = find_top_level(params, ",");
        std::string_view item = trim(params.substr(0, comma));
        params = comma == std::string_view::npos ? std::string_view{} : params.substr(comma + 1);

        // A bare * adds no parameter; it only makes the plain names after it keyword-only, as
        // *args does below.
        if (item == "*") {
            keyword_only = true;
            continue;
        }
        ParamSpec param;
        param.kind = keyword_only ? ParamKind::KeywordOnly : ParamKind::PositionalOrKeyword;
        // Tested before the single star, which would match "**" as well.
        if (item.substr(0, 2) == "**") {
            param.kind = ParamKind::VarKeyword;
            item.remove_prefix(2);
        } else if (item.substr(0, 1) == "*") {
            param.kind = ParamKind::VarPositional;
            keyword_only = true;
            item.remove_prefix(1);
        }
        // The default comes off first, or it would end up in the annotation: "flag: bool = False"
        // gives default "False", then annotation "bool", then name "flag".
        size_t equals = find_top_level(item, "=");
        if (equals != std::string_view::npos) {
            param.default_literal = std::string(trim(item.substr(equals + 1)));
            item = trim(item.substr(0, equals));
        }
        size_t colon = find_top_level(item, ":");
        if (colon != std::string_view::npos) {
            param.annotation = std::string(trim(item.substr(colon + 1)));
            item = trim(item.substr(0, colon));
        }
        if (!is_identifier(item)) {
            fail("bad parameter name", text);
        }
        param.name = std::string(item);
        bool variadic = param.kind == ParamKind::VarPositional || param.kind == ParamKind::VarKeyword;
        if (variadic && !param.default_literal.empty()) {
            fail("a default on a variadic parameter", text);
        }
        // Looking at the last parameter is enough, since nothing gets stored after a **.
        if (!spec.params.empty() && spec.params.back().kind == ParamKind::VarKeyword) {
            fail("a parameter after **", text);
        }
        spec.params.push_back(std::move(param));
    }
    // Python's own rule: a positional parameter without a default may not follow
    // one with a default.
    bool seen_default = false;
    // Keyword-only parameters are exempt: "(a=1, *, b)" passes, "(a=1, b)" does not.
    for (const ParamSpec& param : spec.params) {
        if (param.kind != ParamKind::PositionalOrKeyword) {
            continue;
        }
        if (!param.default_literal.empty()) {
            seen_default = true;
        } else if (seen_default) {
            fail("non-default parameter after default parameter", text);
        }
    }
    return spec;
}

py::object evaluate_literal(std::string_view literal) {
    literal = trim(literal);
    if (literal == "None") {
        return py::none();
    }
    if (literal == "True") {
        return py::bool_(true);
    }
    if (literal == "False") {
        return py::bool_(false);
    }
    if (literal.size() >= 2 && (literal.front() == '\'' || literal.front() == '"') &&
        literal.back() == literal.front()) {
        std::string value;
        for (size_t i = 1; i + 1 < literal.size(); ++i) {
            char ch = literal[i];
            // The bound keeps the closing quote from being taken as an escaped character. Only n
            // and t are translated; a backslash or a quote stands for itself.
            if (ch == '\\' && i + 2 < literal.size()) {
                char next = literal[++i];
                value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
            } else {
                value += ch;
            }
        }
        return py::str(value);
    }
    const char* first = literal.data();
    const char* last = first + literal.size();
    long long integer = 0;
    // Integers are tried first, as the float parser would take "3" too. Both must use up the text:
    // "1.5" stops the integer parse at the dot and goes on to the float.
    if (auto [end, error] = std::from_chars(first, last, integer); error == std::errc() && end == last) {
        return py::int_(integer);
    }
    double real = 0;
    if (auto [end, error] = std::from_chars(first, last, real); error == std::errc() && end == last) {
        return py::float_(real);
    }
    throw std::invalid_argument("unsupported default literal: " + std::string(literal));
}

}  // namespace zervan::rt
