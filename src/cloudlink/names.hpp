// Names the module's bodies read at call time: module globals and attributes.
#pragma once

#include "runtime/verbs.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

// Module globals.
inline constinit rt::Id k_Context{"_Context"};
// Constant initialization means these Ids exist before any dynamic initializer runs, so static
// objects elsewhere can use them without an ordering problem. `inline` makes the sources that
// include this header share one object per name.
inline constinit rt::Id k_REQUEST_TIMEOUT{"_REQUEST_TIMEOUT"};
// PageWalk looks this global up on the first next() of a walk and keeps the value, so rebinding it
// affects walks that have not started yet, not one already under way.
inline constinit rt::Id k_DEFAULT_PAGINATION_LIMIT{"_DEFAULT_PAGINATION_LIMIT"};
inline constinit rt::Id k_serialize_target{"_serialize_target"};
inline constinit rt::Id k_get_requests_headers{"_get_requests_headers"};
inline constinit rt::Id k_url_slash{"_url_slash"};
inline constinit rt::Id k_os{"os"};
inline constinit rt::Id k_json{"json"};
inline constinit rt::Id k_hashlib{"hashlib"};
// A Python builtin: unless the module defines the name itself, the lookup has to fall back from
// its globals to the builtins.
inline constinit rt::Id k_super{"super"};
inline constinit rt::Id k_Color{"Color"};
inline constinit rt::Id k_User{"User"};
inline constinit rt::Id k_EntityType{"EntityType"};
inline constinit rt::Id k_File{"File"};
// The read requests raise it as a bare class for a status they have no typed error for, so it
// comes without a message.
inline constinit rt::Id k_InternalError{"InternalError"};
inline constinit rt::Id k_ResourceNotFoundError{"ResourceNotFoundError"};
inline constinit rt::Id k_PermissionDeniedError{"PermissionDeniedError"};
inline constinit rt::Id k_ComputeError{"ComputeError"};
inline constinit rt::Id k_App{"App"};
inline constinit rt::Id k_Workspace{"Workspace"};
// The string is what Python sees and keeps the leading underscore that the C++ name drops.
inline constinit rt::Id k_ResolvedEntity{"_ResolvedEntity"};
inline constinit rt::Id k_EntityList{"EntityList"};
inline constinit rt::Id k_iter_paginated_response{"_iter_paginated_response"};
inline constinit rt::Id k_time{"time"};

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
inline constinit rt::Id k_dunder_class{"__class__"};
inline constinit rt::Id k_dunder_name{"__name__"};
inline constinit rt::Id k_description{"description"};
inline constinit rt::Id k_status{"status"};
inline constinit rt::Id k_text{"text"};
inline constinit rt::Id k_created_at{"created_at"};
inline constinit rt::Id k_entity_type{"entity_type"};
inline constinit rt::Id k_last_saved_params_attr{"_last_saved_params"};
// Privileged reads need this to equal "app_token" and workspace reads "zrvn_access_token", so no
// single value passes both guards.
inline constinit rt::Id k_token_type{"_token_type"};

// Methods called by name: the client's own, the resource classes' constructors,
// and those of the built-in types ("get" is also the session's verb).
inline constinit rt::Id k_get{"get"};
inline constinit rt::Id k_pop{"pop"};
inline constinit rt::Id k_update{"update"};
inline constinit rt::Id k_replace{"replace"};
inline constinit rt::Id k_from_json{"from_json"};
// Not interchangeable with `from_json`: the reads call `_from_json` on EntityType, App and
// Workspace with the client as first positional argument, but `from_json` on _ResolvedEntity with
// the client as keyword `api`.
inline constinit rt::Id k_from_json_private{"_from_json"};
inline constinit rt::Id k_from_resolved{"_from_resolved"};
inline constinit rt::Id k_from_url{"from_url"};
inline constinit rt::Id k_get_entity{"get_entity"};
inline constinit rt::Id k_entity_compute{"entity_compute"};
inline constinit rt::Id k_request_entity_type_id{"_request_entity_type_id"};
// A page function: the entity type lookup hands it to the page walk, which calls it once per page.
inline constinit rt::Id k_request_entity_types{"_request_entity_types"};

// Module globals and attributes of the resource classes.
inline constinit rt::Id k_Entity{"Entity"};
inline constinit rt::Id k_resolve{"_resolve"};
// Differs from kw::workspace_id by the leading underscore.
inline constinit rt::Id k_workspace_id_attr{"_workspace_id"};

// Keyword names of the calls the resource classes make.
namespace kw {
inline constinit rt::Id api{"api"};
inline constinit rt::Id workspace_id{"workspace_id"};
inline constinit rt::Id entity_id{"entity_id"};
inline constinit rt::Id include_params{"include_params"};
inline constinit rt::Id privileged{"privileged"};
inline constinit rt::Id entity_type_names{"entity_type_names"};
// PageWalk adds `limit` and `offset` to each page call, so a page function must accept both under
// exactly these names.
inline constinit rt::Id limit{"limit"};
inline constinit rt::Id offset{"offset"};
inline constinit rt::Id method_name{"method_name"};
inline constinit rt::Id params{"params"};
inline constinit rt::Id timeout{"timeout"};
inline constinit rt::Id app_name{"app_name"};
inline constinit rt::Id include_archived{"include_archived"};
inline constinit rt::Id entity_type_id{"entity_type_id"};
inline constinit rt::Id operations{"operations"};
inline constinit rt::Id relation{"relation"};
inline constinit rt::Id latest_exchange_id{"latest_exchange_id"};
}  // namespace kw

}  // namespace zervan::cloudlink
