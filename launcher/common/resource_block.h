// The resource block: named byte strings that kestrel-pack writes into the ELF section
// ".kestrel.res" of a Linux launcher executable (see elf_section.h).
//
//   [data of every entry, back to back][manifest][trailer]
//
// manifest: per entry  u8 name length (1..32), the name (printable ASCII), u32 offset into the
//           data region, u32 size
// trailer:  "KSTRLRES", u32 format version (1), u32 entry count, u32 data size,
//           u32 manifest size, u32 CRC-32 of the manifest          (all integers little-endian)
//
// The reader trusts nothing: a block whose trailer, sizes, manifest or names do not add up is
// treated as absent, and no entry reaches outside the data region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::resblock {

inline constexpr std::size_t trailerSize = 28;
inline constexpr std::size_t maxNameLength = 32;
inline constexpr std::uint32_t formatVersion = 1;

struct Entry {
    std::string name;
    std::uint32_t offset = 0; // into the data region
    std::uint32_t size = 0;
};

struct Trailer {
    std::uint32_t entryCount = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t manifestSize = 0;
    std::uint32_t manifestCrc = 0;
    // Offset of the block's first byte (data region start) in what was parsed: the section.
    std::uint64_t blockStart = 0;
};

// A name the block can hold: 1 to 32 characters of printable ASCII (0x20 to 0x7E).
bool isValidName(const std::string& name);

// Reads the trailer from the last `trailerSize` bytes of a section of `fileSize` bytes. None
// when there is no block or its sizes do not fit inside the section.
std::optional<Trailer> parseTrailer(const unsigned char* tail, std::uint64_t fileSize);

// Parses the manifest (`trailer.manifestSize` bytes) into its entries. None on any
// inconsistency: CRC, count, a bad or repeated name, an entry outside the data region, bytes
// left over.
std::optional<std::vector<Entry>> parseManifest(const unsigned char* manifest, const Trailer& trailer);

// Serialises a complete block (data, manifest, trailer) for the given entries and contents.
struct Item {
    std::string name;
    std::vector<unsigned char> bytes;
};
std::vector<unsigned char> build(const std::vector<Item>& items);

std::uint32_t crc32(const unsigned char* data, std::size_t size);

} // namespace kestrel::resblock
