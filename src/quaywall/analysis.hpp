// The definitions that the quaywall module's top level binds.
#pragma once

#include <pybind11/pybind11.h>

#include "runtime/runtime.hpp"

namespace zervan::quaywall {

namespace py = pybind11;
namespace rt = zervan::rt;

/// `QuaywallAnalysis`, on the module global `ExternalProgram`.
extern const rt::ClassDef quaywall_analysis_class;

}  // namespace zervan::quaywall
