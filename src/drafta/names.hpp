// Names the module's bodies read at call time: module globals, attributes and keywords.
#pragma once

#include "runtime/verbs.hpp"

namespace zervan::drafta {

namespace py = pybind11;
namespace rt = zervan::rt;

// Module globals.
inline constinit rt::Id k_Context{"_Context"};
inline constinit rt::Id k_HTTPError{"HTTPError"};
inline constinit rt::Id k_File{"File"};
inline constinit rt::Id k_DraftaFileVersion{"DraftaFileVersion"};
inline constinit rt::Id k_DataManagementAPI{"_DataManagementAPI"};
inline constinit rt::Id k_AECDataModelAPI{"_AECDataModelAPI"};

// Keywords and attributes shared by several files.
inline constinit rt::Id k_url{"url"};
inline constinit rt::Id k_access_token{"access_token"};
inline constinit rt::Id k_region{"region"};
inline constinit rt::Id k_hub_id{"hub_id"};
inline constinit rt::Id k_project_id{"project_id"};
inline constinit rt::Id k_limit{"limit"};
inline constinit rt::Id k_cursor{"cursor"};
inline constinit rt::Id k_id{"id"};
inline constinit rt::Id k_data{"data"};
inline constinit rt::Id k_urn{"urn"};
inline constinit rt::Id k_get_hubs{"get_hubs"};
inline constinit rt::Id k_attributes{"attributes"};
inline constinit rt::Id k_BASE_URL{"_BASE_URL"};
inline constinit rt::Id k_access_token_attr{"_access_token"};
inline constinit rt::Id k_data_attr{"_data"};
inline constinit rt::Id k_get{"get"};  // also the session's verb

}  // namespace zervan::drafta
