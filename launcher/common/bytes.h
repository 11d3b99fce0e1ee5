// Byte-level helpers shared by the launcher's layers, its packers and their tests: little-endian
// fields and the FNV-1a hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::bytes {

// The unsigned little-endian number of `width` bytes (at most 8) at `p`.
constexpr std::uint64_t readLe(const unsigned char* p, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = v << 8 | p[i];
    return v;
}
inline std::uint64_t readLe(const char* p, std::size_t width) {
    return readLe(reinterpret_cast<const unsigned char*>(p), width);
}
constexpr std::uint16_t readLe16(const unsigned char* p) { return std::uint16_t(readLe(p, 2)); }
constexpr std::uint32_t readLe32(const unsigned char* p) { return std::uint32_t(readLe(p, 4)); }

// Writes the low `width` bytes (at most 8) of `v` little-endian at `out`.
template <class Byte>
constexpr void writeLe(Byte* out, std::size_t width, std::uint64_t v) {
    for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<Byte>(v >> (8 * i));
}
constexpr void writeLe32(unsigned char* out, std::uint32_t v) { writeLe(out, 4, v); }

// Appends the low `width` bytes of `v` little-endian to `out` (a byte vector or a string).
template <class Container>
void appendLe(Container& out, std::size_t width, std::uint64_t v) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<typename Container::value_type>(v >> (8 * i)));
}

// 64-bit FNV-1a over `size` bytes at `data`, continued from `h` (fnvStart for a new hash).
inline constexpr std::uint64_t fnvStart = 0xcbf29ce484222325ull;
inline std::uint64_t fnv1a(std::uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

} // namespace kestrel::bytes
