// Finds a named section of an ELF file through its headers: the resource block of a Linux
// launcher lives in a section of its own (".kestrel.res"), which strip and install -s keep
// (a non-allocated section that is neither debugging data nor a symbol table).
//
// Both classes (32- and 64-bit), little-endian only. The reader trusts nothing: headers outside
// the file, a section name outside the name table, a section that reaches past the end of the
// file, or the name present twice all mean "not found".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrel::elf {

inline constexpr const char* resourceSection = ".kestrel.res";

struct Range {
    std::uint64_t offset = 0; // in the file
    std::uint64_t size = 0;
};

// Reads exactly `size` bytes at `offset` of the file into `out`; false when it cannot.
using ReadAt = bool (*)(void* context, unsigned char* out, std::size_t size, std::uint64_t offset);

// Looks the section `name` up in a file of `fileSize` bytes read through `read`: its place in the
// file when there is exactly one such section with contents in the file, else none.
std::optional<Range> findSection(ReadAt read, void* context, std::uint64_t fileSize, const char* name);

// The same over a file held in memory.
std::optional<Range> findSection(const unsigned char* file, std::size_t fileSize, const char* name);

} // namespace kestrel::elf
