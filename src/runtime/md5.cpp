/*
 * Computes MD5 over input that arrives in pieces. Whole 64-byte blocks are folded into four state
 * words as they come, and the leftover bytes wait in a buffer whose fill is not stored but read as
 * the length modulo 64, so length and buffer must change together. Finishing pads a copy of the
 * state, which lets a caller take a digest part way and go on feeding.
 */
#include "runtime/md5.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace zervan::rt {

namespace {

// Per-round shift amounts and the constants floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint8_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Built by shifts, so the host's byte order does not matter: bytes 01 02 03 04 give 0x04030201.
std::uint32_t load_le(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

/// One of the 64 steps, unrolled at compile time: the four words rotate roles
/// from step to step instead of being moved.
template <int I>
inline void step(std::uint32_t (&v)[4], const std::uint32_t (&m)[16]) {
    // Step 0 uses v[0] to v[3] as a, b, c, d; step 1 writes v[3] and reads v[0], v[1], v[2] as b,
    // c, d. Counting from 64 keeps the index from going negative.
    std::uint32_t& a = v[(64 - I) % 4];
    const std::uint32_t b = v[(65 - I) % 4], c = v[(66 - I) % 4], d = v[(67 - I) % 4];
    std::uint32_t f;
    int g;
    if constexpr (I < 16) {
        // Takes each bit from c where b has a 1 and from d where it has a 0.
        f = d ^ (b & (c ^ d));
        g = I;
    } else if constexpr (I < 32) {
        f = c ^ (d & (b ^ c));
        g = (5 * I + 1) % 16;
    } else if constexpr (I < 48) {
        f = b ^ c ^ d;
        g = (3 * I + 5) % 16;
    } else {
        f = c ^ (b | ~d);
        g = (7 * I) % 16;
    }
    a = b + std::rotl(a + f + kSine[I] + m[g], kShift[I]);
}

void compress(std::uint32_t state[4], const unsigned char block[64]) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = load_le(block + 4 * i);
    }
    std::uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    // The comma fold runs the steps in order, and as 64 is a multiple of 4 each word ends in the
    // role it started in.
    [&]<int... I>(std::integer_sequence<int, I...>) { (step<I>(v, m), ...); }(std::make_integer_sequence<int, 64>());
    for (int i = 0; i < 4; ++i) {
        state[i] += v[i];
    }
}

}  // namespace

void Md5::update(std::string_view data) {
    auto bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t size = data.size();
    size_t pending = length_ % 64;
    length_ += size;
    if (pending > 0) {
        // With 60 bytes pending and 10 new ones, 4 complete the block and 6 end up at the start of
        // the buffer.
        size_t taken = std::min(size, 64 - pending);
        std::memcpy(pending_ + pending, bytes, taken);
        bytes += taken;
        size -= taken;
        if (pending + taken < 64) {
            return;
        }
        compress(state_, pending_);
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        compress(state_, bytes);
    }
    // Fewer than 64 bytes are left; older bytes beyond them may stay, since only the first length_
    // % 64 are read.
    std::memcpy(pending_, bytes, size);
}

std::array<std::uint8_t, 16> Md5::digest() const {
    // The tail, a single 1 bit, zeros, and the length in bits: one or two blocks.
    std::uint32_t state[4] = {state_[0], state_[1], state_[2], state_[3]};
    unsigned char last[128] = {};
    size_t rest = length_ % 64;
    std::memcpy(last, pending_, rest);
    last[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 places: a rest of 55 just fits one block, 56
    // takes a second.
    size_t padded = rest < 56 ? 64 : 128;
    std::uint64_t bits = length_ * 8;
    for (int i = 0; i < 8; ++i) {
        last[padded - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    for (size_t offset = 0; offset < padded; offset += 64) {
        compress(state, last + offset);
    }
    std::array<std::uint8_t, 16> digest;
    for (int i = 0; i < 16; ++i) {
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

void Md5::hex(char out[32]) const {
    static constexpr char kHex[] = "0123456789abcdef";
    auto bytes = digest();
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0xf];
    }
}

std::array<std::uint8_t, 16> md5(std::string_view data) {
    Md5 digest;
    digest.update(data);
    return digest.digest();
}

void md5_hex(std::string_view data, char out[32]) {
    Md5 digest;
    digest.update(data);
    digest.hex(out);
}

}  // namespace zervan::rt
