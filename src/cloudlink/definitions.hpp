// The definitions of zervan.cloudlink's top level, each made in the file of its
// concern and bound in source order by module.cpp.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace py = pybind11;
namespace rt = zervan::rt;

// memo.cpp
extern const rt::FunctionDef serialize_target_def;
extern const rt::FunctionDef memoize_def;

// pager.cpp
extern const rt::FunctionDef iter_paginated_response_def;

// file_resource.cpp
extern const rt::ClassDef file_resource_class;  // FileResource
extern const rt::ClassDef file_record_class;    // _FileResource

// records.cpp
extern const rt::ClassDef user_class;
extern const rt::ClassDef label_class;
extern const rt::ClassDef app_class;
extern const rt::ClassDef app_version_class;
extern const rt::ClassDef entity_type_class;

// resolved.cpp
extern const rt::ClassDef resolved_entity_class;
extern const rt::ClassDef entity_revision_class;

// entity.cpp
extern const rt::ClassDef entity_class;

// workspace.cpp
extern const rt::ClassDef workspace_class;

// lists.cpp
extern const rt::ClassDef entity_list_class;
extern const rt::ClassDef entity_revision_list_class;
extern const rt::ClassDef entity_type_list_class;
extern const rt::ClassDef workspace_list_class;

// job.cpp
extern const rt::ClassDef job_class;

// chat_conversation.cpp
extern const rt::ClassDef conversation_exchange_class;  // _ConversationExchange
extern const rt::ClassDef chat_conversation_class;

// client.cpp
extern const rt::ClassDef api_base_class;  // _API
extern const rt::ClassDef api_class;       // API

}  // namespace zervan::cloudlink
