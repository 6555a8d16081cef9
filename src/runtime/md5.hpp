// The MD5 message digest (RFC 1321), for cache keys: fast and exact, not for security.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zervan::rt {

/// An MD5 digest fed piece by piece: a copy taken part way keeps the state reached.
class Md5 {
public:
    void update(std::string_view data);

    /// The digest of everything fed so far; the object itself is left as it was.
    std::array<std::uint8_t, 16> digest() const;

    /// The digest as 32 lowercase hexadecimal digits, written to `out`.
    void hex(char out[32]) const;

private:
    std::uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    unsigned char pending_[64] = {};  // the bytes of an unfinished block
    std::uint64_t length_ = 0;        // bytes fed in all
};

/// The 16-byte MD5 digest of `data`.
std::array<std::uint8_t, 16> md5(std::string_view data);

/// The digest as 32 lowercase hexadecimal digits, written to `out`.
void md5_hex(std::string_view data, char out[32]);

}  // namespace zervan::rt
