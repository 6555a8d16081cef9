// The definitions that the framix module's top level binds.
#pragma once

#include <pybind11/pybind11.h>

#include "runtime/runtime.hpp"

namespace zervan::framix {

namespace py = pybind11;
namespace rt = zervan::rt;

/// `FramixAnalysis`, on the module global `PythonAnalysis`.
extern const rt::ClassDef framix_analysis_class;
/// `FramixConnection`, on the module global `_CSIConnection`.
extern const rt::ClassDef framix_connection_class;
extern const rt::FunctionDef connect_def;
extern const rt::FunctionDef attach_def;

}  // namespace zervan::framix
