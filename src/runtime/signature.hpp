// Signatures written as Python source text, parsed once when a function is made:
//
//     "(self, id_: 'int', *, privileged: bool = False, **kwargs: Any) -> 'Entity'"
//
// Annotations are kept as the text written (as `from __future__ import annotations`
// keeps them, quotes of a forward reference included); defaults are literals.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

namespace zervan::rt {

namespace py = pybind11;

enum class ParamKind { PositionalOrKeyword, VarPositional, KeywordOnly, VarKeyword };

struct ParamSpec {
    std::string name;
    ParamKind kind;
    std::string annotation;       // empty when the parameter is not annotated
    std::string default_literal;  // empty when the parameter has no default
};

struct SignatureSpec {
    std::vector<ParamSpec> params;
    std::string return_annotation;  // empty when there is none
};

/// Parses the text; throws std::invalid_argument naming the fault.
SignatureSpec parse_signature(std::string_view text);

/// The value of a default literal: None, True, False, an int, a float or a quoted
/// str (with the escapes \\ \' \" \n \t). Throws std::invalid_argument otherwise.
py::object evaluate_literal(std::string_view literal);

}  // namespace zervan::rt
