// kestrel-pack: the Linux launcher format. The resources are one resource block (see
// resource_block.h) held in the ELF section ".kestrel.res", which binutils' objcopy writes: a
// section of its own is what strip and install -s keep, and objcopy lays the file out again
// correctly whatever the input's layout.
#include "packer.h"

#include "../elf_section.h"
#include "../resource_block.h"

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
        return runTool(args, error) && readFile(out, output, error);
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
