// The enumeration table: one row per class, its members in definition order.
#pragma once

#include <array>
#include <span>

namespace zervan::sap2000 {

struct EnumMember {
    const char* name;
    long value;
};

struct Enumeration {
    const char* name;
    std::span<const EnumMember> members;
};

/// Every class of the module, in definition order (which is also the order of the names).
extern const std::array<Enumeration, 50> enumerations;

}  // namespace zervan::sap2000
