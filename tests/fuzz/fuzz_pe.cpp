// Fuzzes kestrel-pe-pack's PE format: an untrusted executable read, written back with changed
// entries, and the output read and written again. The input is either the executable itself or,
// since most changes of a raw input end at the first header, changes to a well-formed one.
#include "pe_fixture.h"
#include "pe_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using kestrel::pack::Resource;
using pefixture::Bytes;

namespace {

Bytes wellFormed(unsigned mode) {
    using pefixture::language;
    using pefixture::named;
    using pefixture::numbered;
    const pefixture::Layout layout{(mode & 2) != 0, 0x400, (mode & 4) != 0};
    Bytes f =
        pefixture::image({numbered(10, {named(u"JAR", {language(0x411, "PK-ARCHIVE")}),
                                        named(u"EXTFLAGS", {language(0x409, std::string("CDS\0", 4))}),
                                        numbered(1, {language(0, "numbered")})}),
                          numbered(3, {numbered(1, {language(0x411, "icon"), language(0x409, "icon2")})}),
                          named(u"TYPE", {named(u"NAME", {language(0, "named type")})})},
                         layout);
    if (mode & 8) pefixture::sign(f, layout, "certificate");
    return f;
}

std::vector<Resource> sorted(std::vector<Resource> r) {
    std::sort(r.begin(), r.end(), [](const Resource& a, const Resource& b) { return a.name < b.name; });
    return r;
}

bool same(const std::vector<Resource>& a, const std::vector<Resource>& b) {
    const auto x = sorted(a), y = sorted(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const Resource& p, const Resource& q) {
        return p.name == q.name && p.bytes == q.bytes;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned mode = data[0];
    Bytes file;
    if (mode & 1) {
        file.assign(data + 1, data + size);
    } else {
        // Three bytes a change: a 16-bit offset into the file and the bits flipped there.
        file = wellFormed(mode);
        for (std::size_t i = 1; i + 2 < size; i += 3)
            file[kestrel::bytes::readLe16(data + i) % file.size()] ^= data[i + 2];
    }

    const auto format = kestrel::pack::makePeFormat();
    format->removeSignature = (mode & 16) != 0;
    std::vector<Resource> entries;
    std::string error;
    if (!format->read(file, entries, error)) {
        if (error.empty()) std::abort(); // every refusal says why
        return 0;
    }
    // What a packing does: one entry replaced or added, another removed.
    auto jar =
        std::find_if(entries.begin(), entries.end(), [](const Resource& r) { return r.name == "JAR"; });
    if (jar != entries.end())
        jar->bytes.assign(size % 64, 'J');
    else
        entries.push_back({"JAR", Bytes(size % 64, 'J')});
    if ((mode & 32) && entries.size() > 1) entries.erase(entries.begin());

    Bytes out;
    if (!format->write(entries, out, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // The output is an input again, holding exactly those entries, and packing it again with them
    // changes nothing.
    const auto again = kestrel::pack::makePeFormat();
    std::vector<Resource> reread;
    if (!again->read(out, reread, error) || !same(entries, reread)) std::abort();
    Bytes twice;
    if (!again->write(reread, twice, error) || twice != out) std::abort();
    return 0;
}
