// kestrel-pack: the Linux launcher format. The resources are one resource block (see
// resource_block.h) held in the ELF section ".kestrel.res", which binutils' objcopy writes: a
// section of its own is what strip and install -s keep, and objcopy lays the file out again
// correctly whatever the input's layout.
//
// The archive (resource JAR) is the block's last entry and the section is moved behind every other
// section's contents, so the archive's end lies a few kilobytes before the end of the file: zip
// readers that accept leading and trailing bytes (java.util.zip.ZipFile, JarFile) open the
// executable itself as the application's jar, before and after strip.
#include "packer.h"

#include "../common/bytes.h"
#include "../common/elf_section.h"
#include "../common/resource_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::pack {
namespace {

// The stub's marker, kept reversed here so that this tool's own binary does not carry it.
std::string stubMarker() {
    std::string m = "1/BUTS-REHCNUAL-LERTSEK";
    std::reverse(m.begin(), m.end());
    return m;
}

// A private scratch folder, removed with what it holds (see Leftover).
class ScratchFolder {
public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        ok_ = folder_.make(std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/kestrel-pack-XXXXXX",
                           Leftover::Folder) == 0;
    }
    bool ok() const { return ok_; }
    std::string file(const std::string& name) const { return folder_.path() + "/" + name; }

private:
    Leftover folder_;
    bool ok_ = false;
};

std::uint64_t get(const Bytes& b, std::size_t at, int width) { return bytes::readLe(b.data() + at, width); }
void put(Bytes& b, std::size_t at, int width, std::uint64_t v) { bytes::writeLe(b.data() + at, width, v); }

// Lays out a 64-bit little-endian ELF file again with the contents of section `name` after those
// of every other section (and the section headers after it). Files of another kind, and files
// where a segment or the section headers lie before the section's end, stay as they are: only
// contents that nothing maps are moved.
void moveSectionLast(Bytes& f, const char* name) {
    if (f.size() < 64 || f[4] != 2 || f[5] != 1) return;
    const std::uint64_t phoff = get(f, 0x20, 8), shoff = get(f, 0x28, 8);
    const std::uint64_t phentsize = get(f, 0x36, 2), phnum = get(f, 0x38, 2);
    const std::uint64_t shentsize = get(f, 0x3A, 2), shnum = get(f, 0x3C, 2);
    if (shentsize != 64 || phentsize != 56 || shoff > f.size() || shnum * 64 > f.size() - shoff ||
        phoff > f.size() || phnum * 56 > f.size() - phoff)
        return;
    const auto range = elf::findSection(f.data(), f.size(), name);
    if (!range) return;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::size_t p = phoff + i * 56;
        if (get(f, p + 8, 8) + get(f, p + 32, 8) > range->offset) return;
    }
    if (shoff < range->offset + range->size) return;
    // Every section with contents at or after the resource section, in file order; it comes last.
    std::vector<std::size_t> moved;
    std::size_t resource = 0;
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::size_t h = shoff + i * 64;
        const std::uint64_t type = get(f, h + 4, 4), offset = get(f, h + 0x18, 8), size = get(f, h + 0x20, 8);
        if (type == 8 || size == 0 || offset < range->offset) continue; // no contents, or before it
        if (offset + size > f.size()) return;
        if (offset == range->offset && size == range->size)
            resource = h;
        else
            moved.push_back(h);
    }
    if (resource == 0) return;
    std::sort(moved.begin(), moved.end(),
              [&f](std::size_t a, std::size_t b) { return get(f, a + 0x18, 8) < get(f, b + 0x18, 8); });
    moved.push_back(resource);
    Bytes out(f.begin(), f.begin() + range->offset);
    Bytes headers(f.begin() + shoff, f.begin() + shoff + shnum * 64);
    for (std::size_t h : moved) {
        const std::uint64_t align = std::max<std::uint64_t>(1, get(f, h + 0x30, 8));
        while (out.size() % align != 0) out.push_back(0);
        const std::uint64_t offset = get(f, h + 0x18, 8), size = get(f, h + 0x20, 8);
        put(headers, h - shoff + 0x18, 8, out.size());
        out.insert(out.end(), f.begin() + offset, f.begin() + offset + size);
    }
    while (out.size() % 8 != 0) out.push_back(0);
    put(out, 0x28, 8, out.size());
    out.insert(out.end(), headers.begin(), headers.end());
    f = std::move(out);
}

bool runTool(const std::vector<std::string>& args, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pid = 0;
    const int spawned = spawnChild(argv.data(), pid);
    if (spawned != 0) {
        error = "cannot run " + args[0] + " (binutils): " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            childEnded();
            error = "lost " + args[0] + ": " + std::strerror(errno);
            return false;
        }
    }
    childEnded();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = args[0] + " failed to write the resource section";
        return false;
    }
    return true;
}

class ElfFormat : public Format {
public:
    bool caseInsensitiveNames() const override { return false; }

    bool read(Bytes input, std::vector<Resource>& resources, std::string& error) override {
        const std::string marker = stubMarker();
        if (std::search(input.begin(), input.end(), marker.begin(), marker.end()) == input.end()) {
            error = "not a kestrel launcher stub";
            return false;
        }
        if (input.size() < 4 || std::memcmp(input.data(), "\177ELF", 4) != 0) {
            error = "not an ELF executable";
            return false;
        }
        const auto section = elf::findSection(input.data(), input.size(), elf::resourceSection);
        hasSection_ = section.has_value();
        if (section) {
            const unsigned char* block = input.data() + section->offset;
            const auto trailer =
                section->size < resblock::trailerSize
                    ? std::nullopt
                    : resblock::parseTrailer(block + section->size - resblock::trailerSize, section->size);
            const auto entries =
                trailer ? resblock::parseManifest(block + trailer->blockStart + trailer->dataSize, *trailer)
                        : std::nullopt;
            if (!entries) {
                error = "has a damaged resource block";
                return false;
            }
            const unsigned char* data = block + trailer->blockStart;
            for (const resblock::Entry& e : *entries)
                resources.push_back({e.name, Bytes(data + e.offset, data + e.offset + e.size)});
        }
        input_ = std::move(input);
        return true;
    }

    bool write(const std::vector<Resource>& resources, Bytes& output, std::string& error) override {
        std::uint64_t total = 0;
        std::vector<resblock::Item> items;
        for (const Resource& r : resources) {
            total += r.bytes.size() + r.name.size() + 9;
            items.push_back({r.name, r.bytes});
        }
        // The archive last, so that it ends where the block does.
        std::stable_partition(items.begin(), items.end(),
                              [](const resblock::Item& i) { return i.name != "JAR"; });
        if (total > 0xFFFFFFF0u) {
            error = "resources too large (over 4 GiB)";
            return false;
        }
        ScratchFolder scratch;
        if (!scratch.ok()) {
            error = std::string("cannot make a scratch folder: ") + std::strerror(errno);
            return false;
        }
        const std::string in = scratch.file("in");
        const std::string block = scratch.file("block");
        const std::string out = scratch.file("out");
        if (!writeAtomically(in, input_, error) || !writeAtomically(block, resblock::build(items), error))
            return false;
        const char* objcopy = std::getenv("OBJCOPY");
        std::vector<std::string> args{objcopy != nullptr && *objcopy ? objcopy : "objcopy"};
        if (hasSection_) args.push_back(std::string("--remove-section=") + elf::resourceSection);
        args.insert(args.end(),
                    {"--add-section", std::string(elf::resourceSection) + "=" + block, "--set-section-flags",
                     std::string(elf::resourceSection) + "=contents,readonly", in, out});
        if (!runTool(args, error) || !readFile(out, output, error)) return false;
        moveSectionLast(output, elf::resourceSection);
        return true;
    }

private:
    Bytes input_;
    bool hasSection_ = false;
};

} // namespace
} // namespace kestrel::pack

int main(int argc, char** argv) {
    kestrel::pack::ElfFormat format;
    return kestrel::pack::runPacker(
        argc, argv, "kestrel-pack",
        "Writes OUT: the Linux launcher IN (the stub, or an executable packed before) with its\n"
        "resources replaced, added or removed. The resources live in the ELF section\n"
        ".kestrel.res, written with objcopy (binutils); strip keeps them.",
        format);
}
