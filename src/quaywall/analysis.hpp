// The definitions that the quaywall module's top level binds.
#pragma once

#include <pybind11/pybind11.h>

#include "runtime/runtime.hpp"

namespace zervan::quaywall {

namespace py = pybind11;
namespace rt = zervan::rt;

/// `QuaywallAnalysis`, on the module global `ExternalProgram`.
extern const rt::ClassDef quaywall_analysis_class;

/// Makes the `("", None)` that an unknown worker message looks up to; once per load.
void make_unmapped_entry();

}  // namespace zervan::quaywall
