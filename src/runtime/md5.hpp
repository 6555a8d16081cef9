// The MD5 message digest (RFC 1321), for cache keys: fast and exact, not for security.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zervan::rt {

/// The 16-byte MD5 digest of `data`.
std::array<std::uint8_t, 16> md5(std::string_view data);

/// The digest as 32 lowercase hexadecimal digits, written to `out`.
void md5_hex(std::string_view data, char out[32]);

}  // namespace zervan::rt
