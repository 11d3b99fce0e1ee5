// POSIX: the resource block in the executable's own ELF section, mapped where it lies.
#include "../../common/elf_section.h"
#include "../../common/resource_block.h"
#include "../platform.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::platform {

// ---- resources --------------------------------------------------------------------------------

namespace {

struct ResourceTable {
    bool loaded = false;
    unsigned char* data = nullptr; // data region, then the manifest; never freed
    bool mapped = false;           // a mapping of the file (else heap memory)
    std::vector<resblock::Entry> entries;
};
ResourceTable resources;

bool readAt(int fd, unsigned char* out, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool readFromFd(void* context, unsigned char* out, std::size_t size, std::uint64_t offset) {
    return readAt(*static_cast<int*>(context), out, size, offset);
}

// The section's bytes, mapped copy-on-write (the texts are edited in place), else read into
// private memory. Mapping touches nothing: a page is read from the file when it is first used,
// so the launcher's work before the VM does not grow with the archive. Null when neither works.
unsigned char* mapSection(int fd, const elf::Range& section, bool& mapped) {
    const long page = sysconf(_SC_PAGESIZE);
    const std::uint64_t start = section.offset - section.offset % std::uint64_t(page > 0 ? page : 4096);
    const std::size_t length = std::size_t(section.offset - start + section.size);
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, off_t(start));
    mapped = map != MAP_FAILED;
    if (mapped) return static_cast<unsigned char*>(map) + (section.offset - start);
    auto* block = static_cast<unsigned char*>(std::malloc(std::size_t(section.size)));
    if (block != nullptr && readAt(fd, block, std::size_t(section.size), section.offset)) return block;
    std::free(block);
    return nullptr;
}

// Finds the resource block once, in its ELF section (through the section headers, so a
// stripped executable keeps it); any inconsistency means no resources. The block stays for the
// life of the process (a block found inconsistent is left too: it is never used).
void loadResourceBlock() {
    resources.loaded = true;
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    std::optional<elf::Range> section;
    std::optional<resblock::Trailer> trailer;
    unsigned char* block = nullptr;
    bool mapped = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (section = elf::findSection(readFromFd, &fd, std::uint64_t(st.st_size), elf::resourceSection)) &&
        section->size >= resblock::trailerSize && section->size <= 0xFFFFFFFFu &&
        section->offset + section->size <= std::uint64_t(st.st_size) &&
        (block = mapSection(fd, *section, mapped)) != nullptr &&
        (trailer = resblock::parseTrailer(block + section->size - resblock::trailerSize, section->size))) {
        unsigned char* data = block + trailer->blockStart;
        if (auto entries = resblock::parseManifest(data + trailer->dataSize, *trailer)) {
            resources.data = data;
            resources.mapped = mapped;
            resources.entries = std::move(*entries);
        }
    }
    close(fd); // a mapping outlives its descriptor
}

} // namespace

void releaseResourcePages(const unsigned char* data, std::size_t size) {
    // Only whole pages inside the range: a page shared with a text edited in place keeps its copy.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    // On a copy-on-write mapping the pages are read from the file again when next used.
    if (to > from && resources.mapped) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

std::optional<std::span<unsigned char>> findResource(const char* name) {
    if (!resources.loaded) loadResourceBlock();
    for (const resblock::Entry& e : resources.entries)
        if (e.name == name) return std::span(resources.data + e.offset, e.size);
    return std::nullopt;
}

} // namespace kestrel::platform
