// What the launcher needs of the resources it starts an application from: the packers refuse an
// output without them, since such an executable could only fail at start.
#include "packer.h"

#include "../common/bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace kestrel::pack {
namespace {

std::uint32_t le(const Bytes& b, std::size_t at, std::size_t width) {
    return std::uint32_t(bytes::readLe(b.data() + at, width));
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Limit on a manifest's size: far above any real one, and a bound on what a hostile archive can
// make the packer inflate.
constexpr std::size_t maxManifest = 16u << 20;

struct LocalEntry {
    std::string name;
    std::size_t start = 0; // its local header
    std::size_t dataStart = 0;
    std::size_t end = 0; // first byte after the entry (its data descriptor included)
    Bytes content;       // inflated when asked for
    bool ok = false;
};

// Reads the archive entry whose local header begins at `at`, as a sequential zip reader does:
// sizes from the header, or (data descriptor flag) found by inflating to the end of the stream.
LocalEntry readEntry(const Bytes& zip, std::size_t at, bool wantContent) {
    LocalEntry e;
    e.start = at;
    if (at > zip.size() || zip.size() - at < 30 || le(zip, at, 4) != 0x04034b50) return e;
    const std::uint32_t flags = le(zip, at + 6, 2);
    const std::uint32_t method = le(zip, at + 8, 2);
    std::size_t compressed = le(zip, at + 18, 4);
    const std::size_t nameLength = le(zip, at + 26, 2);
    const std::size_t extraLength = le(zip, at + 28, 2);
    if (zip.size() - at - 30 < nameLength + extraLength) return e;
    e.name.assign(reinterpret_cast<const char*>(&zip[at + 30]), nameLength);
    e.dataStart = at + 30 + nameLength + extraLength;
    const bool descriptor = flags & 8;
    const std::size_t available = zip.size() - e.dataStart;

    if (method == 0) {
        if (descriptor) return e; // a stored entry must carry its size (as sequential readers need)
        if (compressed > available) return e;
        if (wantContent) {
            if (compressed > maxManifest) return e;
            e.content.assign(zip.begin() + std::ptrdiff_t(e.dataStart),
                             zip.begin() + std::ptrdiff_t(e.dataStart + compressed));
        }
    } else if (method == 8) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return e;
        z.next_in = const_cast<unsigned char*>(&zip[e.dataStart]);
        const std::size_t input = descriptor ? available : std::min(compressed, available);
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(input, 0xFFFFFFFFu));
        unsigned char buffer[16384];
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) break;
            if (wantContent) {
                e.content.insert(e.content.end(), buffer, buffer + (sizeof buffer - z.avail_out));
                if (e.content.size() > maxManifest) status = Z_MEM_ERROR;
            }
            if (status == Z_OK && z.avail_in == 0) status = Z_BUF_ERROR;
        }
        const std::size_t consumed = z.total_in;
        inflateEnd(&z);
        if (status != Z_STREAM_END) return e;
        if (descriptor) compressed = consumed;
    } else {
        return e; // a method that the runtime's zip reader does not know either
    }
    std::size_t end = e.dataStart + compressed;
    if (descriptor) {
        // crc, sizes (optionally after a signature)
        if (zip.size() - end >= 4 && le(zip, end, 4) == 0x08074b50) end += 4;
        end += 12;
        if (end > zip.size()) return e;
    }
    e.end = end;
    e.ok = true;
    return e;
}

// The manifest where the launcher's loader finds it, as JarFile does: the entry of that name
// (without case) wherever it lies; the entries are walked as a sequential zip reader walks them.
// Empty when there is none.
std::optional<Bytes> findManifest(const Bytes& zip) {
    for (LocalEntry e = readEntry(zip, 0, false); e.ok; e = readEntry(zip, e.end, false)) {
        if (!equalsIgnoringCase(e.name, "META-INF/MANIFEST.MF")) continue;
        LocalEntry full = readEntry(zip, e.start, true);
        if (!full.ok) return std::nullopt;
        return full.content;
    }
    return std::nullopt;
}

// The value of Main-Class in the manifest's main section (names without case, continuation lines
// joined), or empty.
std::string mainClass(const Bytes& manifest) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i <= manifest.size(); ++i) {
        const char c = i < manifest.size() ? char(manifest[i]) : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < manifest.size() && manifest[i + 1] == '\n') ++i;
            if (line.empty()) break; // end of the main section
            if (line[0] == ' ' && !lines.empty())
                lines.back() += line.substr(1);
            else
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    for (const std::string& l : lines) {
        const std::size_t colon = l.find(": ");
        if (colon == std::string::npos || !equalsIgnoringCase(l.substr(0, colon), "Main-Class")) continue;
        std::string value = l.substr(colon + 2);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
    }
    return {};
}

bool isClassFile(const Bytes& b) {
    return b.size() >= 10 && b[0] == 0xCA && b[1] == 0xFE && b[2] == 0xBA && b[3] == 0xBE;
}

} // namespace

std::string incompleteness(const std::vector<Resource>& resources) {
    auto find = [&](const char* name) -> const Resource* {
        for (const Resource& r : resources)
            if (r.name == name) return &r;
        return nullptr;
    };
    std::vector<std::string> problems;
    if (const Resource* jar = find("JAR")) {
        const Bytes& zip = jar->bytes;
        if (zip.size() < 30 || le(zip, 0, 4) != 0x04034b50) {
            problems.push_back("JAR is not a zip archive");
        } else if (std::optional<Bytes> manifest = findManifest(zip); !manifest) {
            problems.push_back("JAR has no readable manifest (META-INF/MANIFEST.MF)");
        } else if (mainClass(*manifest).empty()) {
            problems.push_back("JAR's manifest names no Main-Class");
        }
    } else {
        problems.push_back("no JAR resource");
    }
    for (const char* name : {"LOADER", "TOOLKIT"}) {
        const Resource* r = find(name);
        if (r == nullptr)
            problems.push_back(std::string("no ") + name + " resource");
        else if (!isClassFile(r->bytes))
            problems.push_back(std::string(name) + " is not a class file");
    }
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
    return text;
}

} // namespace kestrel::pack
