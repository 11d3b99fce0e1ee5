// kestrel-pe-pack: writes a Windows executable (32-bit PE32 or 64-bit PE32+) with its RCDATA resources replaced, added or
// removed, and its resource section rebuilt as initialized, readable and writable data (the
// launcher edits its EXTFLAGS and VMARGS texts in place).
//
//   kestrel-pe-pack IN OUT [--file NAME PATH]... [--text NAME TEXT]... [--remove NAME]...
//
// Entries are applied in order; a text is stored with a terminating NUL byte. Every other
// resource of IN (icons, version block, ...) is kept. Bad input is refused with a message and a
// non-zero exit, and OUT is not written. Runs on the build machine (no Windows API needed).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint32_t get16(const Bytes& b, std::size_t at)
{
    // Parsing code relies on this check and the one in get32: a field beyond the end of the file
    // becomes a Failure, not a read outside the buffer.
    if (at + 2 > b.size()) throw Failure("not a PE executable (truncated)");
    return b[at] | (b[at + 1] << 8);
}

std::uint32_t get32(const Bytes& b, std::size_t at)
{
    if (at + 4 > b.size()) throw Failure("not a PE executable (truncated)");
    // Only the top byte needs the cast: a byte of 0x80 or more shifted by 24 does not fit a signed
    // int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Unlike the getters, put16 and put32 check no bounds: the place must already exist in the buffer.
void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Rounds up to a multiple of `a`: 0x1234 with 0x200 gives 0x1400. An alignment of 0 leaves the
// value as it is.
std::uint32_t alignUp(std::uint32_t v, std::uint32_t a) { return a ? (v + a - 1) / a * a : v; }

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A resource directory key: a name (UTF-16, stored upper-case) or a numeric id.
struct Key {
    // Selects which of `name` and `id` counts. The other one keeps its default, which lets
    // operator== compare all three fields.
    bool named = false;
    std::u16string name;
    std::uint32_t id = 0;

    bool operator==(const Key& o) const { return named == o.named && name == o.name && id == o.id; }
    // Named entries first, in name order, then ids ascending: the order the loader searches.
    bool operator<(const Key& o) const
    {
        // When just one of the two is named, this key comes first exactly if it is the named one.
        if (named != o.named) return named;
        return named ? name < o.name : id < o.id;
    }
};

// One leaf of the resource tree with its full path. The data is a copy, so it outlives the old
// section, which is cut from the file before the new one is written.
struct Resource {
    Key type, name;
    std::uint32_t language = 0;
    std::uint32_t codePage = 0;
    Bytes data;
};

constexpr std::uint32_t rtRcdata = 10;

Key nameKey(const std::string& text)
{
    // The launcher's loadResource takes no name above 32 characters, so a longer one could be
    // packed but not read back.
    if (text.empty() || text.size() > 32)
        throw Failure("resource name must have 1 to 32 characters: \"" + text + "\"");
    Key key;
    key.named = true;
    for (unsigned char c : text) {
        if (c < 0x21 || c > 0x7E)
            throw Failure("resource name must be printable ASCII: \"" + text + "\"");
        // Upper-cased to equal the stored form; otherwise drop in main would not find the existing
        // resource of that name.
        key.name.push_back(static_cast<char16_t>(std::toupper(c)));
    }
    return key;
}

struct Section {
    std::size_t header; // file offset of its header
    std::uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};

// The file's bytes with the places of its headers. These are kept as offsets, not pointers, so
// they stay valid when `file` grows. `sections` describes the file as it was read and is not
// updated by later edits.
struct Image {
    Bytes file;
    std::size_t coff = 0, optional = 0, sectionTable = 0;
    std::uint32_t sectionCount = 0;
    std::vector<Section> sections;

    // PE32 and PE32+ optional headers differ where the 64-bit image base and stack sizes make
    // the fields before the data directories longer; every field used here is at the same place.
    std::size_t directories = 96;
    // File offset of a data directory entry, 8 bytes holding address and size. Index 2 is the
    // resource directory: in a PE32+ file it lies at optional + 112 + 16.
    std::size_t directory(int index) const { return optional + directories + 8 * index; }

    explicit Image(Bytes bytes) : file(std::move(bytes))
    {
        if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z')
            throw Failure("not a PE executable (no MZ header)");
        // The size check above covers this read, since the field at 0x3C ends at byte 64.
        const std::uint32_t pe = get32(file, 0x3C);
        if (get32(file, pe) != 0x00004550) throw Failure("not a PE executable (no PE signature)");
        coff = pe + 4;
        sectionCount = get16(file, coff + 2);
        const std::uint32_t optionalSize = get16(file, coff + 16);
        optional = coff + 20;
        const std::uint32_t magic = get16(file, optional);
        if (magic == 0x20B)
            directories = 112; // PE32+
        else if (magic != 0x10B)
            throw Failure("not a PE32 or PE32+ executable");
        // The count of directory entries is stored just before the first entry. Three are needed
        // to reach index 2, and the optional header must be long enough to hold them: 120 bytes
        // for PE32, 136 for PE32+.
        if (get32(file, optional + directories - 4) < 3 || optionalSize < directories + 3 * 8)
            throw Failure("PE executable without a resource directory entry");
        // The section table follows the optional header at its declared size, which may be larger
        // than the fields used here.
        sectionTable = optional + optionalSize;
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            const std::size_t h = sectionTable + 40 * i;
            sections.push_back({h, get32(file, h + 8), get32(file, h + 12), get32(file, h + 16),
                                get32(file, h + 20)});
            const Section& s = sections.back();
            // Summed in 64 bits so that large values cannot wrap around. From here on the raw
            // range of each section lies within the file, and readResources counts on that when it
            // copies data.
            if (std::uint64_t(s.rawPointer) + s.rawSize > file.size())
                throw Failure("PE executable with a section beyond the end of the file");
        }
    }

    const Section* sectionAt(std::uint32_t rva) const
    {
        // The larger of the two sizes counts, so an address may match a section yet lie beyond its
        // raw data. Callers must compare with rawSize before they read from the file. The pointer
        // refers into `sections`.
        for (const Section& s : sections)
            if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize))
                return &s;
        return nullptr;
    }
};

// Reads the resource tree of the image (type / name / language / data).
std::vector<Resource> readResources(const Image& image)
{
    std::vector<Resource> out;
    const std::uint32_t rva = get32(image.file, image.directory(2));
    // Address 0 means an image without resources. The empty list is valid, and
    // replaceResourceSection then appends a section.
    if (rva == 0) return out;
    const Section* s = image.sectionAt(rva);
    if (!s) throw Failure("resource directory outside every section");
    const std::size_t base = s->rawPointer + (rva - s->virtualAddress);
    const std::size_t limit = s->rawPointer + s->rawSize;

    // Checks a range given relative to the start of the directory and turns it into a file offset.
    // All tables, strings and data entries are reached through it; the data itself is addressed by
    // RVA instead.
    auto at = [&](std::uint32_t offset, std::uint32_t length) {
        if (base + std::uint64_t(offset) + length > limit) throw Failure("resource directory is damaged");
        return base + offset;
    };
    auto readKey = [&](std::size_t entry) {
        Key key;
        const std::uint32_t v = get32(image.file, entry);
        // The top bit tells a name from an id. 0x80000120 means a string at offset 0x120 of the
        // directory: a 16-bit length, then that many UTF-16 units.
        if (v & 0x80000000u) {
            key.named = true;
            const std::size_t str = at(v & 0x7FFFFFFF, 2);
            const std::uint32_t n = get16(image.file, str);
            // Called for its check alone, so that a bad length is refused before the loop reads
            // the units.
            at((v & 0x7FFFFFFF) + 2, 2 * n);
            for (std::uint32_t i = 0; i < n; ++i) key.name.push_back(char16_t(get16(image.file, str + 2 + 2 * i)));
        } else {
            key.id = v & 0xFFFF;
        }
        return key;
    };
    auto entries = [&](std::uint32_t offset) {
        const std::size_t dir = at(offset, 16);
        // A table has a 16-byte header with the counts of named and numeric entries, followed by 8
        // bytes per entry. Both kinds are listed together, since readKey tells them apart.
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

    // Exactly three levels are walked, and each must have the expected kind of link. A damaged
    // tree that points back to itself therefore cannot cause an endless walk.
    for (std::size_t t : entries(0)) {
        const Key type = readKey(t);
        for (std::size_t n : entries(subdirectory(t))) {
            const Key name = readKey(n);
            for (std::size_t l : entries(subdirectory(n))) {
                const std::uint32_t v = get32(image.file, l + 4);
                if (v & 0x80000000u) throw Failure("resource directory is damaged");
                const std::size_t d = at(v, 16);
                const std::uint32_t dataRva = get32(image.file, d);
                const std::uint32_t size = get32(image.file, d + 4);
                // Data entries hold image addresses, so the data may lie in another section than
                // the directory. It must be backed by bytes in the file, not just by the section's
                // size in memory.
                const Section* ds = image.sectionAt(dataRva);
                if (!ds || std::uint64_t(dataRva - ds->virtualAddress) + size > ds->rawSize)
                    throw Failure("resource data outside the file");
                const std::size_t from = ds->rawPointer + (dataRva - ds->virtualAddress);
                Resource r{type, name, get32(image.file, l) & 0xFFFF, get32(image.file, d + 8),
                           Bytes(image.file.begin() + from, image.file.begin() + from + size)};
                out.push_back(std::move(r));
            }
        }
    }
    return out;
}

// Lays out a resource section for `resources` at virtual address `rva`.
Bytes buildSection(std::vector<Resource> resources, std::uint32_t rva)
{
    // Sorting brings equal types and names together, so the loop below needs to compare only with
    // the last node. It also gives the entries the order that lookups expect. The list is a
    // by-value copy, so the caller's order is untouched.
    std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (!(a.type == b.type)) return a.type < b.type;
        if (!(a.name == b.name)) return a.name < b.name;
        return a.language < b.language;
    });

    // Tree shape: the distinct types, the distinct names of each type, the languages of each.
    struct NameNode { Key key; std::vector<std::size_t> items; };
    struct TypeNode { Key key; std::vector<NameNode> names; };
    std::vector<TypeNode> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        if (types.empty() || !(types.back().key == r.type)) types.push_back({r.type, {}});
        auto& names = types.back().names;
        if (names.empty() || !(names.back().key == r.name)) names.push_back({r.name, {}});
        // The index into the sorted list also numbers the data entry, which links the tables to
        // the data below.
        names.back().items.push_back(i);
    }

    // Sizes: directory tables, then strings, then data entries, then the data itself.
    std::uint32_t tables = 16 + 8 * types.size();
    // Each table takes 16 bytes plus 8 per entry. One type with two names of one language each
    // needs 24 + 32 + 2 * 24 = 104 bytes.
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
    // Sorted for the binary search in keyValue, and made unique so that a name used several times
    // is stored once. stringOffset runs parallel to this list.
    std::sort(strings.begin(), strings.end());
    strings.erase(std::unique(strings.begin(), strings.end()), strings.end());

    // The tables are reserved as zeros and filled in last, when the offsets of strings and data
    // entries are known.
    Bytes out(tables, 0);
    std::vector<std::uint32_t> stringOffset;
    for (const auto& s : strings) {
        stringOffset.push_back(out.size());
        // A string is stored as its count of UTF-16 units and the units themselves, without a
        // terminator.
        out.push_back(s.size() & 0xFF);
        out.push_back(s.size() >> 8);
        for (char16_t c : s) {
            out.push_back(c & 0xFF);
            out.push_back(c >> 8);
        }
    }
    out.resize(alignUp(out.size(), 4), 0);
    const std::uint32_t dataEntries = out.size();
    out.resize(out.size() + 16 * resources.size(), 0);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        // Each block of data starts at a multiple of 8, so 13 bytes of data are followed by 3
        // bytes of padding.
        out.resize(alignUp(out.size(), 8), 0);
        const std::size_t entry = dataEntries + 16 * i;
        // An address in the image, whereas the tables hold offsets from the start of the section.
        // The section must therefore end up at exactly the `rva` given here. The fourth field of
        // the entry stays 0.
        put32(out, entry, rva + out.size());
        put32(out, entry + 4, resources[i].data.size());
        put32(out, entry + 8, resources[i].codePage);
        out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
    }
    out.resize(alignUp(out.size(), 8), 0);

    auto keyValue = [&](const Key& k) -> std::uint32_t {
        if (!k.named) return k.id;
        // The search finds an exact match, because the name of every named type and resource was
        // collected above.
        const auto at = std::lower_bound(strings.begin(), strings.end(), k.name) - strings.begin();
        return 0x80000000u | stringOffset[at];
    };
    // Writes the two counts of a table and returns the offset of its first entry. The keys must
    // come with the named ones first, as the sort leaves them, because a reader splits the entries
    // by these counts.
    auto writeDirectory = [&](std::size_t at, const std::vector<Key>& keys) {
        std::uint32_t named = 0;
        for (const Key& k : keys) named += k.named;
        put16(out, at + 12, named);
        put16(out, at + 14, keys.size() - named);
        return at + 16;
    };

    // Offset of the next unused table. Tables are laid out with each type followed by its names:
    // in the example of 104 bytes they start at 0, 24, 56 and 80, and `next` ends at 104, where
    // the strings begin.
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
            // Languages are numeric ids, so only the second count is set.
            put16(out, nameDir + 14, n.items.size());
            std::size_t nameEntry = nameDir + 16;
            for (std::size_t i : n.items) {
                put32(out, nameEntry, resources[i].language);
                // Without the top bit the entry leads to a data entry, not to another table.
                put32(out, nameEntry + 4, dataEntries + 16 * i);
                nameEntry += 8;
            }
        }
    }
    return out;
}

// The PE image checksum: a 16-bit one's-complement sum of the file, plus its length.
std::uint32_t checksum(const Bytes& file, std::size_t checksumField)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        // The checksum field does not count towards its own value, so both of its 16-bit words are
        // left out.
        if (i == checksumField || i == checksumField + 2) continue;
        std::uint32_t word = file[i];
        // In a file of odd length the last byte counts as a word with a zero high byte.
        if (i + 1 < file.size()) word |= file[i + 1] << 8;
        sum += word;
        // The carry is added back in at the low end: 0xFFFF + 2 is 0x10001, which folds to 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + file.size());
}

void replaceResourceSection(Image& image, const std::vector<Resource>& resources)
{
    Bytes& f = image.file;
    const std::uint32_t sectionAlignment = get32(f, image.optional + 32);
    const std::uint32_t fileAlignment = get32(f, image.optional + 36);
    const std::uint32_t oldRva = get32(f, image.directory(2));

    // The section that holds the resources is rebuilt where it is when nothing follows it, in
    // memory or in the file; otherwise a new section is appended and the old one left unused.
    const Section* old = oldRva ? image.sectionAt(oldRva) : nullptr;
    std::uint32_t imageEnd = 0;
    std::uint32_t fileEnd = 0;
    for (const Section& s : image.sections) {
        // The first aligned address behind all sections. A section at 0x5000 with 0x1234 bytes and
        // an alignment of 0x1000 gives 0x7000.
        imageEnd = std::max(imageEnd, alignUp(s.virtualAddress + std::max(s.virtualSize, s.rawSize), sectionAlignment));
        fileEnd = std::max(fileEnd, s.rawPointer + s.rawSize);
    }
    // Rebuilding in place cuts the file at the start of the section, so nothing else may share the
    // section ahead of the directory, and no bytes may follow it. Data appended behind the last
    // section makes this false and is kept by the other branch.
    const bool inPlace = old && old->virtualAddress == oldRva
        && alignUp(old->virtualAddress + std::max(old->virtualSize, old->rawSize), sectionAlignment) == imageEnd
        && old->rawPointer + old->rawSize >= f.size() && old->rawSize > 0;

    std::size_t header;
    std::uint32_t rva, rawPointer;
    // Signed, because a section rebuilt in place may shrink.
    std::int64_t initializedDelta = 0;
    if (inPlace) {
        header = old->header;
        rva = old->virtualAddress;
        rawPointer = old->rawPointer;
        initializedDelta -= old->rawSize;
    } else {
        // The new 40-byte header must fit between the section table and the first raw data, since
        // moving that data would mean changing the file pointers to it. The declared size of the
        // headers is a limit as well.
        const std::uint32_t headersEnd = image.sectionTable + 40 * (image.sectionCount + 1);
        std::uint32_t firstRaw = get32(f, image.optional + 60);
        for (const Section& s : image.sections)
            if (s.rawSize) firstRaw = std::min(firstRaw, s.rawPointer);
        if (headersEnd > firstRaw) throw Failure("no room for another section header");
        header = image.sectionTable + 40 * image.sectionCount;
        put16(f, image.coff + 2, image.sectionCount + 1);
        // Tools find the resources by section name: the old section gives its name up.
        if (old && std::memcmp(&f[old->header], ".rsrc", 6) == 0) std::memcpy(&f[old->header], ".unused", 8);
        // Placed directly behind the last section in memory, and in the file behind everything
        // there is, including data that belongs to no section.
        rva = imageEnd;
        rawPointer = alignUp(std::max<std::uint32_t>(fileEnd, f.size()), fileAlignment);
    }

    // Built only now because the data entries contain addresses that depend on `rva`.
    Bytes section = buildSection(resources, rva);
    // Taken before the padding: the header and the directory state the real size, while the raw
    // size is a multiple of the file alignment.
    const std::uint32_t virtualSize = section.size();
    section.resize(alignUp(section.size(), fileAlignment), 0);

    // In place this drops the old section; for an appended one it only pads the file up to the
    // aligned start.
    f.resize(rawPointer, 0);
    f.insert(f.end(), section.begin(), section.end());

    // Clears the whole header first, so that no relocation or line number fields of an old section
    // remain.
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
    put32(f, image.optional + 56, alignUp(rva + virtualSize, sectionAlignment)); // SizeOfImage
    initializedDelta += section.size();
    // The total of initialized data changes by the difference only: a section going from 0x600 to
    // 0x800 raw bytes adds 0x200, an appended one its full raw size.
    put32(f, image.optional + 8, static_cast<std::uint32_t>(get32(f, image.optional + 8) + initializedDelta));
    // This has to stay the last step, because the checksum covers all the bytes changed above.
    put32(f, image.optional + 64, 0);
    put32(f, image.optional + 64, checksum(f, image.optional + 64));
}

int usage()
{
    std::cerr << "usage: kestrel-pe-pack IN OUT [--file NAME PATH]... [--text NAME TEXT]... "
                 "[--remove NAME]...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string in = argv[1];
    const std::string out = argv[2];
    try {
        Image image(readFile(in));
        std::vector<Resource> resources = readResources(image);

        // Removes the RCDATA resource in all its languages. Other types with the same name stay,
        // and a name that is not there is no error.
        auto drop = [&](const Key& name) {
            std::erase_if(resources, [&](const Resource& r) {
                return !r.type.named && r.type.id == rtRcdata && r.name == name;
            });
        };
        for (int i = 3; i < argc; ++i) {
            const std::string option = argv[i];
            if (option == "--file" || option == "--text") {
                // `i` stands on the option itself, so both operands must exist before they are
                // read.
                if (i + 2 >= argc) return usage();
                const Key name = nameKey(argv[i + 1]);
                Resource r;
                r.type.id = rtRcdata;
                r.name = name;
                if (option == "--file") {
                    r.data = readFile(argv[i + 2]);
                } else {
                    const std::string text = argv[i + 2];
                    r.data.assign(text.begin(), text.end());
                    // The NUL lets getResourceText hand out the resource itself instead of a copy.
                    // An empty text is stored as this single byte.
                    r.data.push_back(0);
                }
                // Dropping before adding keeps one entry per name, and the later option wins:
                // --text A x --text A y stores y. The new entry has language 0.
                drop(name);
                resources.push_back(std::move(r));
                i += 2;
            } else if (option == "--remove") {
                if (i + 1 >= argc) return usage();
                drop(nameKey(argv[i + 1]));
                i += 1;
            } else {
                std::cerr << "kestrel-pe-pack: unknown option " << option << '\n';
                return usage();
            }
        }

        replaceResourceSection(image, resources);

        // The image goes to a neighbouring file first and is renamed when complete, so a failed
        // write leaves an existing OUT as it was.
        const std::string temporary = out + ".part";
        {
            std::ofstream o(temporary, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(image.file.data()), image.file.size());
            // The flush also reports an earlier failure to open or write, since the stream keeps
            // its error state. The block closes the file before it is renamed.
            if (!o.flush()) {
                std::remove(temporary.c_str());
                throw Failure("cannot write " + out);
            }
        }
        if (std::rename(temporary.c_str(), out.c_str()) != 0) {
            std::remove(temporary.c_str());
            throw Failure("cannot write " + out);
        }
    } catch (const Failure& e) {
        std::cerr << "kestrel-pe-pack: " << in << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
