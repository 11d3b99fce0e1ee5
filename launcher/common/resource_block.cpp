/*
 * Writes and reads back a block that is found from its end. parseTrailer checks the fixed-size
 * trailer and works out where the block starts; parseManifest then needs that Trailer to check the
 * manifest bytes and split them into entries. build lays out the same fields in the same order, so
 * a change to one side must be made to the other, with a new formatVersion.
 */
#include "resource_block.h"

#include "bytes.h"

#include <cstring>

namespace kestrel::resblock {
namespace {

constexpr unsigned char magic[8] = {'K', 'S', 'T', 'R', 'L', 'R', 'E', 'S'};

using bytes::readLe32;

} // namespace

std::uint32_t crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool isValidName(const std::string& name) {
    if (name.empty() || name.size() > maxNameLength) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::optional<Trailer> parseTrailer(const unsigned char* tail, std::uint64_t fileSize) {
    if (fileSize < trailerSize || std::memcmp(tail, magic, sizeof magic) != 0) return std::nullopt;
    if (readLe32(tail + 8) != formatVersion) return std::nullopt;
    Trailer t;
    t.entryCount = readLe32(tail + 12);
    t.dataSize = readLe32(tail + 16);
    t.manifestSize = readLe32(tail + 20);
    t.manifestCrc = readLe32(tail + 24);
    // Summed in 64 bits, as the 32-bit sizes could wrap. Data of 100 and a manifest of 20 make
    // 148, so in a section of 160 bytes the block starts at 12.
    const std::uint64_t body = std::uint64_t(t.dataSize) + t.manifestSize + trailerSize;
    if (body > fileSize) return std::nullopt;
    // Each entry takes at least 10 manifest bytes: this also bounds the count.
    if (std::uint64_t(t.entryCount) * 10 > t.manifestSize) return std::nullopt;
    t.blockStart = fileSize - body;
    return t;
}

std::optional<std::vector<Entry>> parseManifest(const unsigned char* m, const Trailer& t) {
    // `m` must hold all of manifestSize bytes, since the checksum covers them before any field is
    // looked at.
    if (crc32(m, t.manifestSize) != t.manifestCrc) return std::nullopt;
    std::vector<Entry> entries;
    std::size_t pos = 0;
    const std::size_t end = t.manifestSize;
    for (std::uint32_t i = 0; i < t.entryCount; ++i) {
        if (end - pos < 1) return std::nullopt;
        const std::size_t len = m[pos++];
        // The 8 covers the offset and size after the name. `pos` never passes `end`, so the
        // subtraction cannot wrap.
        if (len == 0 || len > maxNameLength || end - pos < len + 8) return std::nullopt;
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(m + pos), len);
        pos += len;
        e.offset = readLe32(m + pos);
        e.size = readLe32(m + pos + 4);
        pos += 8;
        if (!isValidName(e.name)) return std::nullopt;
        if (std::uint64_t(e.offset) + e.size > t.dataSize) return std::nullopt;
        for (const Entry& seen : entries)
            if (seen.name == e.name) return std::nullopt;
        entries.push_back(std::move(e));
    }
    // The entries must use up the manifest exactly.
    if (pos != end) return std::nullopt;
    return entries;
}

// Names must be distinct and pass isValidName, or parseManifest refuses the block.
std::vector<unsigned char> build(const std::vector<Item>& items) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> manifest;
    for (const Item& item : items) {
        // `out` holds only data during this loop, so its length is the entry's offset: items of 5
        // and 3 bytes get offsets 0 and 5.
        const auto offset = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), item.bytes.begin(), item.bytes.end());
        manifest.push_back(static_cast<unsigned char>(item.name.size()));
        manifest.insert(manifest.end(), item.name.begin(), item.name.end());
        bytes::appendLe(manifest, 4, offset);
        bytes::appendLe(manifest, 4, static_cast<std::uint32_t>(item.bytes.size()));
    }
    // Taken before the manifest is appended, while the length still counts data alone.
    const auto dataSize = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), manifest.begin(), manifest.end());
    out.insert(out.end(), magic, magic + sizeof magic);
    bytes::appendLe(out, 4, formatVersion);
    bytes::appendLe(out, 4, static_cast<std::uint32_t>(items.size()));
    bytes::appendLe(out, 4, dataSize);
    bytes::appendLe(out, 4, static_cast<std::uint32_t>(manifest.size()));
    bytes::appendLe(out, 4, crc32(manifest.data(), manifest.size()));
    return out;
}

} // namespace kestrel::resblock
