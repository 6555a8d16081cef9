// The definitions of zervan.external.drafta's top level, each made in the file of its
// concern and bound in source order by module.cpp.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::drafta {

namespace rt = zervan::rt;

// file_version.cpp
extern const rt::ClassDef file_version_class;  // DraftaFileVersion

// file.cpp
extern const rt::ClassDef file_class;  // DraftaFile

// data_management.cpp
extern const rt::ClassDef data_management_class;  // _DataManagementAPI

// aec_data_model.cpp
extern const rt::ClassDef aec_data_model_class;  // _AECDataModelAPI

}  // namespace zervan::drafta
