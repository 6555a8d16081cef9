// The definitions of zervan.cloudlink's top level, each made in the file of its
// concern and bound in source order by module.cpp.
#pragma once

#include "runtime/runtime.hpp"

namespace zervan::cloudlink {

namespace rt = zervan::rt;

// memo.cpp
extern const rt::FunctionDef serialize_target_def;
extern const rt::FunctionDef memoize_def;

// pager.cpp
extern const rt::FunctionDef iter_paginated_response_def;

// records.cpp
extern const rt::ClassDef user_class;
extern const rt::ClassDef label_class;
extern const rt::ClassDef app_class;
extern const rt::ClassDef app_version_class;
extern const rt::ClassDef entity_type_class;

// client.cpp
extern const rt::ClassDef api_base_class;  // _API
extern const rt::ClassDef api_class;       // API

}  // namespace zervan::cloudlink
