// A small Windows executable built in memory for the tests and the fuzz target of the PE format:
// headers, a code section, a resource section holding a given resource tree, optionally a section
// after it (as linkers put .reloc) and a certificate table at the end.
#pragma once

#include "common/bytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pefixture {

using Bytes = std::vector<unsigned char>;

// Little-endian fields of `n` bytes; `put` grows the buffer as needed.
inline void put(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    if (b.size() < at + n) b.resize(at + n, 0);
    kestrel::bytes::writeLe(b.data() + at, n, v);
}
inline std::uint32_t get(const Bytes& b, std::size_t at, int n) {
    b.at(at + n - 1); // throws past the end
    return std::uint32_t(kestrel::bytes::readLe(b.data() + at, n));
}

// A resource: type, name and language nodes down to the data. A node is named when `name` is set.
struct Node {
    std::u16string name;
    std::uint32_t id = 0;
    std::vector<Node> children; // at the language level: none, and `data`
    std::string data;
};

inline Node named(std::u16string name, std::vector<Node> children) {
    return {std::move(name), 0, std::move(children), {}};
}
inline Node numbered(std::uint32_t id, std::vector<Node> children) {
    return {{}, id, std::move(children), {}};
}
inline Node language(std::uint32_t id, std::string data) { return {{}, id, {}, std::move(data)}; }

// The bytes of the resource section for a section at `rva`: each directory table, then the names
// and the subtrees of its entries, and at the language level the data entry and the data.
inline Bytes resourceTree(const std::vector<Node>& types, std::uint32_t rva) {
    Bytes out;
    auto align = [&](std::size_t a) { out.resize((out.size() + a - 1) / a * a, 0); };
    std::function<std::uint32_t(const std::vector<Node>&, int)> directory =
        [&](const std::vector<Node>& nodes, int depth) {
            align(4);
            const std::size_t table = out.size();
            std::uint32_t namedCount = 0;
            for (const Node& n : nodes) namedCount += !n.name.empty();
            put(out, table + 12, namedCount, 2);
            put(out, table + 14, nodes.size() - namedCount, 2);
            out.resize(table + 16 + 8 * nodes.size(), 0);
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const Node& n = nodes[i];
                std::uint32_t key = n.id;
                if (!n.name.empty()) {
                    align(2);
                    key = 0x80000000u | std::uint32_t(out.size());
                    put(out, out.size(), n.name.size(), 2);
                    for (char16_t c : n.name) put(out, out.size(), c, 2);
                }
                std::uint32_t target;
                if (depth == 2) {
                    align(4);
                    target = std::uint32_t(out.size());
                    out.resize(target + 16, 0);
                    align(8);
                    put(out, target, rva + out.size(), 4);
                    put(out, target + 4, n.data.size(), 4);
                    out.insert(out.end(), n.data.begin(), n.data.end());
                } else {
                    target = 0x80000000u | directory(n.children, depth + 1);
                }
                put(out, table + 16 + 8 * i, key, 4);
                put(out, table + 20 + 8 * i, target, 4);
            }
            return std::uint32_t(table);
        };
    directory(types, 0);
    return out;
}

struct Layout {
    bool pe64 = false;
    std::uint32_t headers = 0x400; // SizeOfHeaders: where the first section's data starts
    bool sectionAfter = false;     // a .reloc section follows the resources in memory and in the file
};

// Where the tests find the headers.
constexpr std::size_t coff = 0x84, optional = 0x98;
constexpr std::uint32_t fileAlignment = 0x200, sectionAlignment = 0x1000, resourceRva = 0x2000;
inline std::size_t directory(const Layout& l, int index) {
    return optional + (l.pe64 ? 112 : 96) + 8 * index;
}
inline std::size_t sectionHeader(const Layout& l, int index) {
    return optional + (l.pe64 ? 240 : 224) + 40 * index;
}

// The executable: .text, then .rsrc with `types` (none when empty), then .reloc if asked for.
inline Bytes image(const std::vector<Node>& types, const Layout& l = {}) {
    auto aligned = [](std::size_t v, std::size_t a) { return (v + a - 1) / a * a; };
    Bytes f(l.headers, 0);
    f[0] = 'M';
    f[1] = 'Z';
    put(f, 0x3C, coff - 4, 4);
    put(f, coff - 4, 0x4550, 4); // "PE\0\0"
    struct Section {
        const char* name;
        std::uint32_t rva;
        Bytes data;
        std::uint32_t flags;
    };
    std::vector<Section> sections{{".text", 0x1000, Bytes(16, 0xC3), 0x60000020u}};
    std::uint32_t next = resourceRva;
    if (!types.empty()) {
        sections.push_back({".rsrc", next, resourceTree(types, next), 0x40000040u});
        next += std::uint32_t(aligned(sections.back().data.size(), sectionAlignment));
    }
    if (l.sectionAfter) sections.push_back({".reloc", next, Bytes(8, 0x55), 0x42000040u});

    put(f, coff, l.pe64 ? 0x8664 : 0x14C, 2);
    put(f, coff + 2, sections.size(), 2);
    put(f, coff + 16, l.pe64 ? 240 : 224, 2); // the optional header with 16 data directories
    put(f, coff + 18, l.pe64 ? 0x0022 : 0x0102, 2);
    put(f, optional, l.pe64 ? 0x20B : 0x10B, 2);
    put(f, optional + 16, 0x1000, 4); // entry point
    put(f, optional + 32, sectionAlignment, 4);
    put(f, optional + 36, fileAlignment, 4);
    put(f, optional + 60, l.headers, 4);
    put(f, optional + 68, 2, 2); // GUI subsystem
    put(f, directory(l, 0) - 4, 16, 4);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        const std::size_t h = sectionHeader(l, int(i));
        const std::size_t raw = f.size(), rawSize = aligned(s.data.size(), fileAlignment);
        for (int c = 0; s.name[c]; ++c) f[h + c] = static_cast<unsigned char>(s.name[c]);
        put(f, h + 8, s.data.size(), 4);
        put(f, h + 12, s.rva, 4);
        put(f, h + 16, rawSize, 4);
        put(f, h + 20, raw, 4);
        put(f, h + 36, s.flags, 4);
        f.insert(f.end(), s.data.begin(), s.data.end());
        f.resize(raw + rawSize, 0);
        end = s.rva + std::uint32_t(aligned(s.data.size(), sectionAlignment));
        if (std::string(s.name) == ".rsrc") {
            put(f, directory(l, 2), s.rva, 4);
            put(f, directory(l, 2) + 4, s.data.size(), 4);
        }
    }
    put(f, optional + 56, end, 4); // SizeOfImage
    return f;
}

// Appends a certificate table holding `certificate`, 8-aligned at the file's end as signing tools
// put it, and records it in the certificate directory.
inline void sign(Bytes& f, const Layout& l, const std::string& certificate) {
    f.resize((f.size() + 7) / 8 * 8, 0);
    const std::size_t at = f.size();
    put(f, at, 8 + certificate.size(), 4);
    put(f, at + 4, 0x0200, 2); // WIN_CERT_REVISION_2_0
    put(f, at + 6, 0x0002, 2); // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    f.insert(f.end(), certificate.begin(), certificate.end());
    f.resize((f.size() + 7) / 8 * 8, 0);
    put(f, directory(l, 4), at, 4);
    put(f, directory(l, 4) + 4, f.size() - at, 4);
}

} // namespace pefixture
