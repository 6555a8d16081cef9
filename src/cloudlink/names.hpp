// Names the module's bodies read at call time: module globals and attributes.
#pragma once

#include "runtime/verbs.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

// Module globals.
inline constinit rt::Id k_Context{"_Context"};
inline constinit rt::Id k_REQUEST_TIMEOUT{"_REQUEST_TIMEOUT"};
inline constinit rt::Id k_DEFAULT_PAGINATION_LIMIT{"_DEFAULT_PAGINATION_LIMIT"};
inline constinit rt::Id k_serialize_target{"_serialize_target"};
inline constinit rt::Id k_get_requests_headers{"_get_requests_headers"};
inline constinit rt::Id k_url_slash{"_url_slash"};
inline constinit rt::Id k_os{"os"};
inline constinit rt::Id k_json{"json"};
inline constinit rt::Id k_hashlib{"hashlib"};
inline constinit rt::Id k_super{"super"};
inline constinit rt::Id k_Color{"Color"};
inline constinit rt::Id k_User{"User"};
inline constinit rt::Id k_EntityType{"EntityType"};
inline constinit rt::Id k_File{"File"};
inline constinit rt::Id k_InternalError{"InternalError"};
inline constinit rt::Id k_ResourceNotFoundError{"ResourceNotFoundError"};

// Attributes.
inline constinit rt::Id k_api_local_cache{"api_local_cache"};
inline constinit rt::Id k_job_token{"job_token"};
inline constinit rt::Id k_session{"session"};
inline constinit rt::Id k_session_with_retries{"session_with_retries"};
inline constinit rt::Id k_status_code{"status_code"};
inline constinit rt::Id k_host{"host"};
inline constinit rt::Id k_headers_attr{"_headers"};
inline constinit rt::Id k_token_attr{"_token"};
inline constinit rt::Id k_api_attr{"_api"};
inline constinit rt::Id k_id{"id"};
inline constinit rt::Id k_name{"name"};

// Module globals and attributes of the resource classes.
inline constinit rt::Id k_Entity{"Entity"};
inline constinit rt::Id k_resolve{"_resolve"};
inline constinit rt::Id k_workspace_id_attr{"_workspace_id"};

// Keyword names of the calls the resource classes make.
namespace kw {
inline constinit rt::Id api{"api"};
inline constinit rt::Id workspace_id{"workspace_id"};
inline constinit rt::Id entity_id{"entity_id"};
inline constinit rt::Id include_params{"include_params"};
inline constinit rt::Id privileged{"privileged"};
inline constinit rt::Id entity_type_names{"entity_type_names"};
inline constinit rt::Id limit{"limit"};
inline constinit rt::Id offset{"offset"};
inline constinit rt::Id method_name{"method_name"};
inline constinit rt::Id params{"params"};
inline constinit rt::Id timeout{"timeout"};
}  // namespace kw

}  // namespace zervan::cloudlink
