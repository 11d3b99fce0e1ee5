// Fuzzes the launcher's readers of packed data: the EXTFLAGS flags, the VMARGS tokenizer, the
// resource block (as a section's content, and with a hostile manifest under a valid CRC) and the
// ELF section lookup that finds it.
#include "common/bytes.h"
#include "common/elf_section.h"
#include "common/resource_block.h"
#include "resources.h"
#include "vmoptions.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kestrel;

namespace {

void checkEntries(const std::vector<resblock::Entry>& entries, const resblock::Trailer& t) {
    for (const auto& e : entries)
        if (std::uint64_t(e.offset) + e.size > t.dataSize || !resblock::isValidName(e.name)) std::abort();
}

void parseFile(const std::vector<unsigned char>& file) {
    if (file.size() < resblock::trailerSize) return;
    const auto t = resblock::parseTrailer(file.data() + file.size() - resblock::trailerSize, file.size());
    if (!t) return;
    if (t->blockStart + t->dataSize + t->manifestSize + resblock::trailerSize != file.size()) std::abort();
    if (const auto entries = resblock::parseManifest(file.data() + t->blockStart + t->dataSize, *t))
        checkEntries(*entries, *t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned mode = data[0] % 5;
    std::vector<unsigned char> rest(data + 1, data + size);
    switch (mode) {
        case 0: { // flags
            std::vector<char> text(rest.begin(), rest.end());
            text.push_back('\0');
            parseLaunchFlags(text.data());
            break;
        }
        case 1: { // VMARGS: every option lies inside the text, and the options run out
            std::vector<char> text(rest.begin(), rest.end());
            text.push_back('\0');
            VmArgTokenizer tokenizer;
            std::size_t count = 0;
            while (char* arg = tokenizer.next(text.data())) {
                if (arg < text.data() || arg >= text.data() + text.size()) std::abort();
                if (++count > text.size() + 1) std::abort();
            }
            break;
        }
        case 2: // a file that may end in a block
            parseFile(rest);
            break;
        case 3: { // a well-formed block whose manifest is then overwritten, CRC made to match
            std::vector<resblock::Item> items;
            for (std::size_t i = 0; i + 1 < rest.size() && items.size() < 4; i += 8)
                items.push_back(
                    {"R" + std::to_string(i), std::vector<unsigned char>(rest[i] % 32, rest[i + 1])});
            std::vector<unsigned char> file = resblock::build(items);
            const auto t =
                resblock::parseTrailer(file.data() + file.size() - resblock::trailerSize, file.size());
            if (!t) std::abort();
            unsigned char* manifest = file.data() + t->dataSize;
            for (std::size_t i = 0; i < t->manifestSize && i < rest.size(); ++i) manifest[i] ^= rest[i];
            const std::uint32_t crc = resblock::crc32(manifest, t->manifestSize);
            bytes::writeLe32(file.data() + file.size() - 4, crc);
            parseFile(file);
            break;
        }
        case 4: { // ELF headers: a section found lies inside the file
            const auto r = elf::findSection(rest.data(), rest.size(), elf::resourceSection);
            if (r && (r->offset > rest.size() || r->size > rest.size() - r->offset)) std::abort();
            break;
        }
    }
    return 0;
}
