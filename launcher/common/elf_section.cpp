/*
 * Walks the section header table to the one section that carries the wanted name. The file
 * header's class byte picks a Layout, so a single path of code decodes both classes. The header
 * then leads to the section count and the name table, and a loop compares each section's name with
 * the wanted one. File bytes arrive only through the ReadAt callback, which the in-memory overload
 * fills with readMemory and a pointer and size pair.
 */
#include "elf_section.h"

#include "bytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace kestrel::elf {
namespace {

using bytes::readLe;

// Field places of the two classes: {offset, width} in the file header and a section header.
struct Layout {
    std::size_t headerSize;
    std::size_t shoff[2], shentsize, shnum, shstrndx;
    std::size_t entrySize;
    std::size_t name, type, offset[2], size[2], link;
};
constexpr Layout elf32{52, {32, 4}, 46, 48, 50, 40, 0, 4, {16, 4}, {20, 4}, 24};
constexpr Layout elf64{64, {40, 8}, 58, 60, 62, 64, 0, 4, {24, 8}, {32, 8}, 40};

// Such a section occupies no bytes in the file, so its offset and size locate nothing there.
constexpr std::uint32_t shtNobits = 8;
constexpr std::uint64_t shnXindex = 0xFFFF;

struct Section {
    std::uint64_t name, type, offset, size, link;
};

bool readMemory(void* context, unsigned char* out, std::size_t size, std::uint64_t offset) {
    const auto* file = static_cast<const std::pair<const unsigned char*, std::size_t>*>(context);
    // Comparing `size` with what remains after `offset` avoids a sum that could wrap past 64 bits.
    if (offset > file->second || size > file->second - offset) return false;
    std::memcpy(out, file->first + offset, size);
    return true;
}

} // namespace

std::optional<Range> findSection(ReadAt read, void* context, std::uint64_t fileSize, const char* name) {
    unsigned char header[64];
    if (fileSize < 52 || !read(context, header, 52, 0)) return std::nullopt;
    if (std::memcmp(header, "\177ELF", 4) != 0 || header[5] != 1 /* little-endian */) return std::nullopt;
    const Layout* l = header[4] == 1 ? &elf32 : header[4] == 2 ? &elf64 : nullptr;
    if (l == nullptr) return std::nullopt;
    // The class is known only after the first 52 bytes, the whole header of a 32-bit file; a
    // 64-bit one is read again at its full 64.
    if (l->headerSize > 52 && (fileSize < l->headerSize || !read(context, header, l->headerSize, 0)))
        return std::nullopt;

    const std::uint64_t shoff = readLe(header + l->shoff[0], l->shoff[1]);
    const std::uint64_t entsize = readLe(header + l->shentsize, 2);
    std::uint64_t count = readLe(header + l->shnum, 2);
    std::uint64_t names = readLe(header + l->shstrndx, 2);
    // Refusing a short entry size also keeps zero out of the division below; a larger one is
    // accepted as the stride.
    if (shoff == 0 || entsize < l->entrySize || shoff > fileSize) return std::nullopt;

    auto sectionAt = [&](std::uint64_t index) -> std::optional<Section> {
        unsigned char e[64];
        // Cannot wrap: `index` is 0 or below a count capped by the file size. With shoff 1000,
        // entries of 64 and a file of 1640 bytes, at most 10 headers fit.
        const std::uint64_t at = shoff + index * entsize;
        if (at > fileSize || l->entrySize > fileSize - at || !read(context, e, l->entrySize, at))
            return std::nullopt;
        return Section{readLe(e + l->name, 4), readLe(e + l->type, 4), readLe(e + l->offset[0], l->offset[1]),
                       readLe(e + l->size[0], l->size[1]), readLe(e + l->link, 4)};
    };
    // Many sections: the real count and name-table index are kept in section 0.
    const std::optional<Section> first = sectionAt(0);
    if (!first) return std::nullopt;
    if (count == 0) count = first->size;
    if (names == shnXindex) names = first->link;
    // Every header lies inside the file: this also bounds the count by the file size.
    if (count == 0 || count > (fileSize - shoff) / entsize || names >= count) return std::nullopt;

    const std::optional<Section> table = sectionAt(names);
    if (!table || table->type == shtNobits || table->offset > fileSize ||
        table->size > fileSize - table->offset)
        return std::nullopt;

    // Comparing the terminator too stops a longer name that merely begins with `name` from
    // matching.
    const std::size_t wanted = std::strlen(name) + 1; // with its terminator
    std::vector<unsigned char> candidate(wanted);
    std::optional<Range> place;
    for (std::uint64_t i = 1; i < count; ++i) {
        const std::optional<Section> s = sectionAt(i);
        if (!s) return std::nullopt;
        if (s->name >= table->size || wanted > table->size - s->name ||
            !read(context, candidate.data(), wanted, table->offset + s->name) ||
            std::memcmp(candidate.data(), name, wanted) != 0)
            continue;
        // The loop runs on after a match, because a second one must turn the result into none.
        if (place || s->type == shtNobits || s->offset > fileSize || s->size > fileSize - s->offset)
            return std::nullopt;
        place = Range{s->offset, s->size};
    }
    return place;
}

std::optional<Range> findSection(const unsigned char* file, std::size_t fileSize, const char* name) {
    std::pair<const unsigned char*, std::size_t> memory{file, fileSize};
    return findSection(readMemory, &memory, fileSize, name);
}

} // namespace kestrel::elf
