// The Windows launcher format. The named RCDATA resources of a PE executable, 32-bit (PE32) or
// 64-bit (PE32+), are replaced, added or removed; every other resource (icons, version block,
// manifest, ...) is kept, and the resource section is rebuilt as initialized, readable and
// writable data (the launcher edits its EXTFLAGS and VMARGS texts in place). The resource section
// is the file's last and the JAR resource's data its last, so that JarFile opens the executable as
// the application's jar.
//
// The input is untrusted: every offset and size it holds is checked before use, arithmetic on
// them is done in 64 bits, and an output that a PE file cannot describe is refused.
#include "pe_format.h"

#include "../common/bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = kestrel::pack::Bytes;
namespace bytes = kestrel::bytes;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fields of the input, which may be cut short anywhere.
std::uint32_t get16(const Bytes& b, std::size_t at) {
    if (at + 2 > b.size()) throw Failure("not a PE executable (truncated)");
    return bytes::readLe16(b.data() + at);
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) throw Failure("not a PE executable (truncated)");
    return bytes::readLe32(b.data() + at);
}

void put16(Bytes& b, std::size_t at, std::uint32_t v) { bytes::writeLe(b.data() + at, 2, v); }
void put32(Bytes& b, std::size_t at, std::uint32_t v) { bytes::writeLe32(b.data() + at, v); }

std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return a ? (v + a - 1) / a * a : v; }

bool isPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The largest offset, size or virtual address a PE file can hold.
constexpr std::uint64_t peLimit = 0xFFFFFFFFu;

// A resource directory key: a name (UTF-16, stored upper-case) or a numeric id.
struct Key {
    bool named = false;
    std::u16string name;
    std::uint32_t id = 0;

    bool operator==(const Key& o) const { return named == o.named && name == o.name && id == o.id; }
    // Named entries first, in name order, then ids ascending: the order the loader searches.
    bool operator<(const Key& o) const {
        if (named != o.named) return named;
        return named ? name < o.name : id < o.id;
    }
};

struct Resource {
    Key type, name;
    std::uint32_t language = 0;
    std::uint32_t codePage = 0;
    Bytes data;
};

constexpr std::uint32_t rtRcdata = 10;

struct Section {
    std::size_t header; // file offset of its header
    std::uint32_t virtualSize, virtualAddress, rawSize, rawPointer;

    std::uint64_t rawEnd() const { return std::uint64_t(rawPointer) + rawSize; }
    std::uint64_t virtualEnd() const {
        return std::uint64_t(virtualAddress) + std::max(virtualSize, rawSize);
    }
};

struct Image {
    Bytes file;
    std::size_t coff = 0, optional = 0, sectionTable = 0;
    std::uint32_t sectionCount = 0;
    std::uint32_t directoryCount = 0; // data directories present in the optional header
    std::uint32_t sectionAlignment = 0, fileAlignment = 0;
    std::vector<Section> sections;

    // PE32 and PE32+ optional headers differ where the 64-bit image base and stack sizes make
    // the fields before the data directories longer; every field used here is at the same place.
    std::size_t directories = 96;
    std::size_t directory(int index) const { return optional + directories + 8 * index; }
    // The end of the section table: every header the packer writes lies before it.
    std::size_t headersEnd() const { return sectionTable + 40 * std::size_t(sectionCount); }

    explicit Image(Bytes bytes) : file(std::move(bytes)) {
        if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z')
            throw Failure("not a PE executable (no MZ header)");
        const std::uint32_t pe = get32(file, 0x3C);
        if (get32(file, pe) != 0x00004550) throw Failure("not a PE executable (no PE signature)");
        coff = std::size_t(pe) + 4;
        sectionCount = get16(file, coff + 2);
        const std::uint32_t optionalSize = get16(file, coff + 16);
        optional = coff + 20;
        const std::uint32_t magic = get16(file, optional);
        if (magic == 0x20B)
            directories = 112; // PE32+
        else if (magic != 0x10B)
            throw Failure("not a PE32 or PE32+ executable");
        if (optionalSize < directories) throw Failure("not a PE executable (optional header too short)");
        directoryCount = std::min<std::uint32_t>(get32(file, optional + directories - 4),
                                                 (optionalSize - directories) / 8);
        if (directoryCount < 3) throw Failure("PE executable without a resource directory entry");
        sectionTable = optional + optionalSize;
        // The headers are written in place: all of them must be in the file.
        if (headersEnd() > file.size()) throw Failure("not a PE executable (truncated)");
        sectionAlignment = get32(file, optional + 32);
        fileAlignment = get32(file, optional + 36);
        if (!isPowerOfTwo(sectionAlignment) || !isPowerOfTwo(fileAlignment) || fileAlignment > 0x10000 ||
            sectionAlignment < fileAlignment)
            throw Failure("PE executable with an invalid section or file alignment");
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            const std::size_t h = sectionTable + 40 * std::size_t(i);
            sections.push_back(
                {h, get32(file, h + 8), get32(file, h + 12), get32(file, h + 16), get32(file, h + 20)});
            const Section& s = sections.back();
            if (s.rawEnd() > file.size())
                throw Failure("PE executable with a section beyond the end of the file");
            if (s.rawSize > 0 && s.rawPointer < headersEnd())
                throw Failure("PE executable with a section inside its headers");
        }
    }

    const Section* sectionAt(std::uint32_t rva) const {
        for (const Section& s : sections)
            if (rva >= s.virtualAddress && rva < s.virtualEnd()) return &s;
        return nullptr;
    }

    // Where the image's data ends in the file: the headers and every section's raw data.
    std::uint64_t dataEnd() const {
        std::uint64_t end = headersEnd();
        for (const Section& s : sections) end = std::max(end, s.rawEnd());
        return end;
    }
};

// Reads the resource tree of the image (type / name / language / data).
std::vector<Resource> readResources(const Image& image) {
    std::vector<Resource> out;
    const std::uint32_t rva = get32(image.file, image.directory(2));
    if (rva == 0) return out;
    const Section* s = image.sectionAt(rva);
    if (!s) throw Failure("resource directory outside every section");
    const std::size_t base = s->rawPointer + (rva - s->virtualAddress);
    const std::size_t limit = s->rawPointer + s->rawSize;

    auto at = [&](std::uint32_t offset, std::uint32_t length) {
        if (base + std::uint64_t(offset) + length > limit) throw Failure("resource directory is damaged");
        return base + offset;
    };
    auto readKey = [&](std::size_t entry) {
        Key key;
        const std::uint32_t v = get32(image.file, entry);
        if (v & 0x80000000u) {
            key.named = true;
            const std::size_t str = at(v & 0x7FFFFFFF, 2);
            const std::uint32_t n = get16(image.file, str);
            at((v & 0x7FFFFFFF) + 2, 2 * n);
            for (std::uint32_t i = 0; i < n; ++i)
                key.name.push_back(char16_t(get16(image.file, str + 2 + 2 * i)));
        } else {
            key.id = v & 0xFFFF;
        }
        return key;
    };
    // A resource tree holds each directory and each data entry once. A directory reached again
    // (a loop, or two entries sharing one) would repeat its resources without end or bound.
    std::set<std::uint32_t> seenDirectories, seenDataEntries;
    std::uint64_t total = 0;
    auto entries = [&](std::uint32_t offset) {
        if (!seenDirectories.insert(offset).second)
            throw Failure("resource directory is damaged (a directory reached twice)");
        const std::size_t dir = at(offset, 16);
        const std::uint32_t n = get16(image.file, dir + 12) + get16(image.file, dir + 14);
        at(offset + 16, 8 * n);
        std::vector<std::size_t> list;
        for (std::uint32_t i = 0; i < n; ++i) list.push_back(dir + 16 + 8 * i);
        return list;
    };
    auto subdirectory = [&](std::size_t entry) {
        const std::uint32_t v = get32(image.file, entry + 4);
        if (!(v & 0x80000000u)) throw Failure("resource directory is damaged");
        return v & 0x7FFFFFFF;
    };

    for (std::size_t t : entries(0)) {
        const Key type = readKey(t);
        for (std::size_t n : entries(subdirectory(t))) {
            const Key name = readKey(n);
            for (std::size_t l : entries(subdirectory(n))) {
                const std::uint32_t v = get32(image.file, l + 4);
                if ((v & 0x80000000u) || !seenDataEntries.insert(v).second)
                    throw Failure("resource directory is damaged");
                const std::size_t d = at(v, 16);
                const std::uint32_t dataRva = get32(image.file, d);
                const std::uint32_t size = get32(image.file, d + 4);
                // Empty data needs no bytes: its address may be its section's end.
                const Section* ds = size ? image.sectionAt(dataRva) : nullptr;
                if (size && (!ds || std::uint64_t(dataRva - ds->virtualAddress) + size > ds->rawSize))
                    throw Failure("resource data outside the file");
                // Entries may share their data; the copies must still fit in an output.
                total += size;
                if (total > peLimit) throw Failure("resources larger than a PE executable can hold");
                const std::size_t from = ds ? ds->rawPointer + (dataRva - ds->virtualAddress) : 0;
                Resource r{type, name, get32(image.file, l) & 0xFFFF, get32(image.file, d + 8),
                           Bytes(image.file.begin() + from, image.file.begin() + from + size)};
                out.push_back(std::move(r));
            }
        }
    }
    return out;
}

// Lays out a resource section for `resources` at virtual address `rva`.
Bytes buildSection(std::vector<Resource> resources, std::uint32_t rva) {
    // What the section can take at most, per resource: its three directory entries and
    // tables, two names, its data entry and its data aligned. Offsets in it are 32-bit.
    std::uint64_t most = 16;
    for (const Resource& r : resources)
        most += 3 * (16 + 8) + 2 * (2 + 2 * std::uint64_t(r.type.name.size() + r.name.name.size())) + 16 +
                r.data.size() + 8;
    if (rva + most > peLimit) throw Failure("the resources do not fit in a PE executable");
    // Stable: resources of one key keep their order, so that packing again gives the same bytes.
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (!(a.type == b.type)) return a.type < b.type;
        if (!(a.name == b.name)) return a.name < b.name;
        return a.language < b.language;
    });

    // Tree shape: the distinct types, the distinct names of each type, the languages of each.
    struct NameNode {
        Key key;
        std::vector<std::size_t> items;
    };
    struct TypeNode {
        Key key;
        std::vector<NameNode> names;
    };
    std::vector<TypeNode> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (types.empty() || !(types.back().key == r.type)) types.push_back({r.type, {}});
        auto& names = types.back().names;
        if (names.empty() || !(names.back().key == r.name)) names.push_back({r.name, {}});
        names.back().items.push_back(i);
    }

    // Sizes: directory tables, then strings, then data entries, then the data itself.
    std::uint32_t tables = 16 + 8 * types.size();
    for (const auto& t : types) {
        tables += 16 + 8 * t.names.size();
        for (const auto& n : t.names) tables += 16 + 8 * n.items.size();
    }
    std::vector<std::u16string> strings;
    for (const auto& t : types) {
        if (t.key.named) strings.push_back(t.key.name);
        for (const auto& n : t.names)
            if (n.key.named) strings.push_back(n.key.name);
    }
    std::sort(strings.begin(), strings.end());
    strings.erase(std::unique(strings.begin(), strings.end()), strings.end());

    Bytes out(tables, 0);
    std::vector<std::uint32_t> stringOffset;
    for (const auto& s : strings) {
        stringOffset.push_back(out.size());
        bytes::appendLe(out, 2, s.size());
        for (char16_t c : s) bytes::appendLe(out, 2, c);
    }
    out.resize(alignUp(out.size(), 4), 0);
    const std::uint32_t dataEntries = out.size();
    out.resize(out.size() + 16 * resources.size(), 0);
    // The data in tree order, but the application archive last: the section is the file's last,
    // so the archive ends near the end of the file, where zip readers that accept leading and
    // trailing bytes (JarFile) find it, also after a signature is appended.
    std::vector<std::size_t> order(resources.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const Key rcdata{false, {}, 10};
    const Key jar{true, u"JAR", 0};
    std::stable_partition(order.begin(), order.end(), [&](std::size_t i) {
        return !(resources[i].type == rcdata && resources[i].name == jar);
    });
    for (std::size_t i : order) {
        out.resize(alignUp(out.size(), 8), 0);
        const std::size_t entry = dataEntries + 16 * i;
        put32(out, entry, rva + out.size());
        put32(out, entry + 4, resources[i].data.size());
        put32(out, entry + 8, resources[i].codePage);
        out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
    }
    out.resize(alignUp(out.size(), 8), 0);

    auto keyValue = [&](const Key& k) -> std::uint32_t {
        if (!k.named) return k.id;
        const auto at = std::lower_bound(strings.begin(), strings.end(), k.name) - strings.begin();
        return 0x80000000u | stringOffset[at];
    };
    auto writeDirectory = [&](std::size_t at, const std::vector<Key>& keys) {
        std::uint32_t named = 0;
        for (const Key& k : keys) named += k.named;
        put16(out, at + 12, named);
        put16(out, at + 14, keys.size() - named);
        return at + 16;
    };

    std::size_t next = 16 + 8 * types.size();
    std::vector<Key> keys;
    for (const auto& t : types) keys.push_back(t.key);
    std::size_t rootEntry = writeDirectory(0, keys);
    for (const auto& t : types) {
        put32(out, rootEntry, keyValue(t.key));
        put32(out, rootEntry + 4, 0x80000000u | next);
        rootEntry += 8;
        const std::size_t typeDir = next;
        next += 16 + 8 * t.names.size();
        keys.clear();
        for (const auto& n : t.names) keys.push_back(n.key);
        std::size_t typeEntry = writeDirectory(typeDir, keys);
        for (const auto& n : t.names) {
            put32(out, typeEntry, keyValue(n.key));
            put32(out, typeEntry + 4, 0x80000000u | next);
            typeEntry += 8;
            const std::size_t nameDir = next;
            next += 16 + 8 * n.items.size();
            put16(out, nameDir + 14, n.items.size());
            std::size_t nameEntry = nameDir + 16;
            for (std::size_t i : n.items) {
                put32(out, nameEntry, resources[i].language);
                put32(out, nameEntry + 4, dataEntries + 16 * i);
                nameEntry += 8;
            }
        }
    }
    return out;
}

// The PE image checksum: a 16-bit one's-complement sum of the file, plus its length.
std::uint32_t checksum(const Bytes& file, std::size_t checksumField) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        if (i == checksumField || i == checksumField + 2) continue;
        sum += bytes::readLe(file.data() + i, std::min<std::size_t>(2, file.size() - i));
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + file.size());
}

void replaceResourceSection(Image& image, const std::vector<Resource>& resources) {
    Bytes& f = image.file;
    const std::uint32_t oldRva = get32(f, image.directory(2));

    // The section that holds the resources is rebuilt where it is when nothing follows it, in
    // memory or in the file; otherwise a new section is appended and the old one left unused.
    const Section* old = oldRva ? image.sectionAt(oldRva) : nullptr;
    std::uint64_t imageEnd = alignUp(get32(f, image.optional + 60), image.sectionAlignment);
    for (const Section& s : image.sections)
        imageEnd = std::max(imageEnd, alignUp(s.virtualEnd(), image.sectionAlignment));
    bool inPlace = old && old->virtualAddress == oldRva && old->rawSize > 0 && old->rawEnd() == f.size();
    for (const Section& s : image.sections)
        if (inPlace && &s != old)
            inPlace =
                s.virtualEnd() <= old->virtualAddress && (s.rawSize == 0 || s.rawEnd() <= old->rawPointer);

    std::size_t header;
    std::uint64_t rva, rawPointer;
    std::int64_t initializedDelta = 0;
    if (inPlace) {
        header = old->header;
        rva = old->virtualAddress;
        rawPointer = old->rawPointer;
        initializedDelta -= old->rawSize;
    } else {
        header = image.headersEnd();
        std::uint64_t firstRaw = get32(f, image.optional + 60);
        for (const Section& s : image.sections)
            if (s.rawSize) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawPointer);
        if (header + 40 > firstRaw || header + 40 > f.size() || image.sectionCount == 0xFFFF)
            throw Failure("no room for another section header");
        rva = imageEnd;
        rawPointer = alignUp(std::max<std::uint64_t>(image.dataEnd(), f.size()), image.fileAlignment);
    }
    if (rva >= peLimit || rawPointer >= peLimit) throw Failure("the resources do not fit in a PE executable");

    Bytes section = buildSection(resources, static_cast<std::uint32_t>(rva));
    const std::uint64_t virtualSize = section.size();
    section.resize(alignUp(section.size(), image.fileAlignment), 0);
    const std::uint64_t sizeOfImage = alignUp(rva + virtualSize, image.sectionAlignment);
    if (sizeOfImage > peLimit || rawPointer + section.size() > peLimit)
        throw Failure("the resources do not fit in a PE executable");

    if (!inPlace) {
        put16(f, image.coff + 2, image.sectionCount + 1);
        // Tools find the resources by section name: the old section gives its name up.
        if (old && std::memcmp(&f[old->header], ".rsrc", 6) == 0) std::memcpy(&f[old->header], ".unused", 8);
    }
    f.resize(rawPointer, 0);
    f.insert(f.end(), section.begin(), section.end());

    std::memset(&f[header], 0, 40);
    std::memcpy(&f[header], ".rsrc", 5);
    put32(f, header + 8, virtualSize);
    put32(f, header + 12, rva);
    put32(f, header + 16, section.size());
    put32(f, header + 20, rawPointer);
    // IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE
    put32(f, header + 36, 0xC0000040u);

    put32(f, image.directory(2), rva);
    put32(f, image.directory(2) + 4, virtualSize);
    put32(f, image.optional + 56, sizeOfImage);
    initializedDelta += section.size();
    put32(f, image.optional + 8, static_cast<std::uint32_t>(get32(f, image.optional + 8) + initializedDelta));
    put32(f, image.optional + 64, 0);
    put32(f, image.optional + 64, checksum(f, image.optional + 64));
}

// The named RCDATA entries are the packer's resources; everything else passes through.
class PeFormat : public kestrel::pack::Format {
    // The certificate table (data directory 4, a file offset and a size): an unsigned image has
    // none. Removes it when asked to (it must be the file's tail, where signing tools put it):
    // the entry is cleared and the file cut; the checksum is computed again on writing. False
    // when the image is signed and stays so.
    bool unsign(Image& image) {
        if (image.directoryCount < 5) return true;
        const std::size_t entry = image.directory(4);
        const std::uint32_t offset = get32(image.file, entry);
        const std::uint32_t size = get32(image.file, entry + 4);
        if (offset == 0 && size == 0) return true;
        if (!removeSignature) return false;
        // Cutting the file at the table must leave the headers and every section whole.
        if (offset < image.dataEnd() || offset > image.file.size() || image.file.size() - offset < size ||
            image.file.size() - offset - size >= 8)
            throw Failure("the signature is not at the end of the file; it cannot be removed");
        image.file.resize(offset);
        put32(image.file, entry, 0);
        put32(image.file, entry + 4, 0);
        notice = "its signature was removed (sign the output again)";
        return true;
    }

public:
    bool caseInsensitiveNames() const override { return true; }

    bool read(Bytes input, std::vector<kestrel::pack::Resource>& resources, std::string& error) override {
        try {
            image_.emplace(std::move(input));
            if (!unsign(*image_)) {
                error = "the executable is signed, and repacking it would break its signature "
                        "(--remove-signature removes the signature first; sign the output again)";
                return false;
            }
            for (Resource& r : readResources(*image_)) {
                if (!isEntry(r)) {
                    kept_.push_back(std::move(r));
                    continue;
                }
                const std::string name(r.name.name.begin(), r.name.name.end());
                auto same = std::find_if(resources.begin(), resources.end(),
                                         [&](const auto& e) { return e.name == name; });
                languages_.push_back({name, r.language, r.codePage});
                if (same != resources.end())
                    same->bytes = std::move(r.data); // another language of the name: one entry
                else
                    resources.push_back({name, std::move(r.data)});
            }
            return true;
        } catch (const Failure& e) {
            error = e.what();
            return false;
        }
    }

    bool write(const std::vector<kestrel::pack::Resource>& resources, Bytes& output,
               std::string& error) override {
        try {
            std::vector<Resource> all = kept_;
            for (const auto& e : resources) {
                Resource r;
                r.type.id = rtRcdata;
                r.name.named = true;
                r.name.name.assign(e.name.begin(), e.name.end());
                // A name the input had keeps its language and code page.
                for (const Language& l : languages_)
                    if (l.name == e.name) {
                        r.language = l.language;
                        r.codePage = l.codePage;
                    }
                r.data = e.bytes;
                all.push_back(std::move(r));
            }
            // The input stays as read: a second write starts from it again.
            Image image = *image_;
            replaceResourceSection(image, all);
            output = std::move(image.file);
            return true;
        } catch (const Failure& e) {
            error = e.what();
            return false;
        }
    }

private:
    struct Language {
        std::string name;
        std::uint32_t language, codePage;
    };
    static bool isEntry(const Resource& r) {
        if (r.type.named || r.type.id != rtRcdata || !r.name.named || r.name.name.empty()) return false;
        return std::all_of(r.name.name.begin(), r.name.name.end(),
                           [](char16_t c) { return c > 0x20 && c < 0x7F; });
    }
    std::optional<Image> image_;
    std::vector<Resource> kept_;
    std::vector<Language> languages_;
};

} // namespace

std::unique_ptr<kestrel::pack::Format> kestrel::pack::makePeFormat() { return std::make_unique<PeFormat>(); }
