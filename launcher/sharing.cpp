#include "sharing.h"

#include "common/bytes.h"
#include "common/release.h"
#include "launch_config.h"
#include "platform/platform.h"
#include "sharing_aot.h"
#include "common/trace.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kestrel::sharing {
namespace {

// A zip file without entries: its end record alone.
constexpr char emptyZip[22] = {'P', 'K', 5, 6};

using bytes::fnv1a;
using bytes::readLe32;

// The archive's central directory with its end record: every entry's name, sizes and CRC-32, so
// any change of content changes it. The whole archive when there is no such directory.
void archiveSummary(const unsigned char* jar, std::size_t size, const unsigned char*& from,
                    std::size_t& length) {
    from = jar;
    length = size;
    if (size < 22) return;
    const std::size_t lowest = size - 22 > 0xFFFF ? size - 22 - 0xFFFF : 0;
    for (std::size_t at = size - 22 + 1; at-- > lowest;) {
        const unsigned char* e = jar + at;
        if (readLe32(e) != 0x06054b50u) continue;
        const std::uint32_t dirSize = readLe32(e + 12);
        const std::uint32_t dirOffset = readLe32(e + 16);
        if (std::uint64_t(dirOffset) + dirSize > at) return; // ZIP64 or inconsistent: all of it
        from = jar + dirOffset;
        length = size - dirOffset;
        return;
    }
}

// What keepArchive does at exit. Every file is reached through the cache folder opened and
// checked at the start; the names are file names in it.
struct Pending {
    platform::CheckedFolder folder;
    std::string exeName;
    std::string archive;
    std::string record;        // the identity of the archive that the VM wrote
    std::string writeTo;       // 13 to 18: the VM's output, renamed over the archive
    std::string startIdentity; // of a usable archive at the start
    bool recordChange = false; // 19 and later: the VM may rewrite the archive itself
    unsigned processId = 0;
};
Pending& pending = *new Pending; // read by the exit handler: never destroyed

void keepArchive() {
    const Pending& p = pending;
    // The VM wrote by path: only what it wrote into the folder that was checked is kept.
    if (!p.folder.stillAt()) {
        trace("class-data cache: " + p.folder.path() + " changed during the run, archive not kept");
        return;
    }
    if (!p.writeTo.empty()) {
        if (!p.folder.rename(p.writeTo, p.archive)) { // nothing written (a crash, a kill), or no file
            p.folder.remove(p.writeTo);
            return;
        }
    } else if (!p.recordChange) {
        return;
    }
    const std::string identity = p.folder.identity(p.archive);
    if (identity.empty() || identity == p.startIdentity) return;
    p.folder.write(p.record, p.record + "." + std::to_string(p.processId) + ".tmp", identity + "\n");
    keepWithinBound(p.folder, p.exeName, p.archive);
}

// The length of `name` less its ".PID.tmp", or npos when it is no such temporary.
std::size_t temporaryStem(const std::string& name) {
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) return std::string::npos;
    const std::size_t dot = name.rfind('.', name.size() - 5);
    if (dot == std::string::npos || dot + 1 == name.size() - 4 ||
        name.find_first_not_of("0123456789", dot + 1) != name.size() - 4)
        return std::string::npos;
    return dot;
}

// Removes the temporaries that killed or crashed starts left in the cache folder.
void removeStaleTemporaries(const platform::CheckedFolder& folder) {
    std::vector<CacheFile> files;
    for (const platform::FolderFile& f : platform::listFiles(folder))
        files.push_back({f.name, f.size, f.modified});
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    for (const std::string& name : staleTemporaries(files, now, staleTemporaryAge)) folder.remove(name);
}

// The archive a cache file belongs with: its name less ".PID.tmp" and ".id".
std::string stemOf(std::string name) {
    auto endsWith = [&name](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (const std::size_t stem = temporaryStem(name); stem != std::string::npos) name.erase(stem);
    if (endsWith(".id")) name.erase(name.size() - 3);
    if (endsWith(".aot.conf")) name.erase(name.size() - 5); // an AOT cache's class record
    return name;
}

// True when `stem` is an archive name of the executable `exeName`: EXE-DIGEST.jsa, or
// EXE-DIGEST.aot for an AOT cache.
bool isArchiveOf(const std::string& stem, const std::string& exeName) {
    const std::size_t digits = 16;
    if (stem.size() != exeName.size() + 1 + digits + 4 || stem.compare(0, exeName.size(), exeName) != 0 ||
        stem[exeName.size()] != '-' ||
        (stem.compare(stem.size() - 4, 4, ".jsa") != 0 && stem.compare(stem.size() - 4, 4, ".aot") != 0))
        return false;
    return stem.find_first_not_of("0123456789abcdef", exeName.size() + 1) == stem.size() - 4;
}

} // namespace

void keepWithinBound(const platform::CheckedFolder& folder, const std::string& exeName,
                     const std::string& current) {
    std::vector<CacheFile> files;
    for (const platform::FolderFile& f : platform::listFiles(folder))
        files.push_back({f.name, f.size, f.modified});
    for (const std::string& name : cacheRemovals(files, exeName, current, cacheBound)) folder.remove(name);
}

std::vector<std::string> cacheRemovals(const std::vector<CacheFile>& files, const std::string& exeName,
                                       const std::string& current, std::uint64_t bound) {
    struct Group {
        std::vector<std::string> names;
        std::uint64_t size = 0;
        std::int64_t lastUse = 0;
    };
    std::map<std::string, Group> groups;
    std::uint64_t total = 0;
    for (const CacheFile& f : files) {
        Group& g = groups[stemOf(f.name)];
        g.names.push_back(f.name);
        g.size += f.size;
        g.lastUse = g.names.size() == 1 ? f.lastUse : std::max(g.lastUse, f.lastUse);
        total += f.size;
    }
    std::vector<std::string> removed;
    auto remove = [&](const Group& g) {
        removed.insert(removed.end(), g.names.begin(), g.names.end());
        total -= g.size;
    };
    std::vector<const Group*> rest;
    for (const auto& [stem, g] : groups) {
        if (stem == current || stem == emptyJarName) continue;
        if (isArchiveOf(stem, exeName))
            remove(g);
        else
            rest.push_back(&g);
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Group* a, const Group* b) { return a->lastUse < b->lastUse; });
    for (const Group* g : rest) {
        if (total <= bound) break;
        remove(*g);
    }
    return removed;
}

std::vector<std::string> staleTemporaries(const std::vector<CacheFile>& files, std::int64_t now,
                                          std::int64_t staleAfter) {
    std::vector<std::string> stale;
    for (const CacheFile& f : files)
        if (temporaryStem(f.name) != std::string::npos && f.lastUse < now - staleAfter)
            stale.push_back(f.name);
    return stale;
}

std::string archiveDigest(const unsigned char* jar, std::size_t size, const std::string& runtimePath,
                          const std::string& releaseText, const std::vector<std::string>& vmOptions) {
    const unsigned char* from = nullptr;
    std::size_t length = 0;
    if (jar != nullptr) archiveSummary(jar, size, from, length);
    std::uint64_t h = bytes::fnvStart;
    const std::uint64_t total = size;
    h = fnv1a(h, &total, sizeof total);
    if (length != 0) h = fnv1a(h, from, length);
    const char sep = '\0'; // keeps ("ab", "c") apart from ("a", "bc")
    h = fnv1a(h, runtimePath.data(), runtimePath.size());
    h = fnv1a(h, &sep, 1);
    h = fnv1a(h, releaseText.data(), releaseText.size());
    for (const std::string& option : vmOptions) {
        h = fnv1a(h, &sep, 1);
        h = fnv1a(h, option.data(), option.size());
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string classPathOption(const std::vector<std::string>& libJars, const std::string& emptyJar, char list) {
    std::string option = "-Djava.class.path=";
    for (const std::string& jar : libJars) option += jar + list;
    if (libJars.empty())
        option += emptyJar;
    else
        option.pop_back();
    return option;
}

std::uint64_t roomForArchive(std::uint64_t jarSize) { return (std::uint64_t(64) << 20) + 8 * jarSize; }

Plan plan(int featureVersion, const std::string& archivePath, bool usable, bool mayWrite,
          unsigned processId) {
    Plan p;
    if (featureVersion < 13 || (!usable && !mayWrite)) return p;
    // The runtime's notes about classes it cannot archive (those defined from memory by the
    // launcher) would reach the console on every first start.
    p.options.emplace_back("-Xlog:cds=off");
    if (featureVersion >= 19 && mayWrite) {
        // The VM writes the archive at exit when it is missing or out of date.
        p.options.emplace_back("-XX:+AutoCreateSharedArchive");
        p.options.push_back("-XX:SharedArchiveFile=" + archivePath);
        p.record = true;
    } else if (usable) {
        p.options.push_back("-XX:SharedArchiveFile=" + archivePath);
    } else {
        p.writeTo = archivePath + "." + std::to_string(processId) + ".tmp";
        p.options.push_back("-XX:ArchiveClassesAtExit=" + p.writeTo);
    }
    return p;
}

void appendOptions(std::vector<std::string>& options, std::size_t classPath, const LaunchConfig& config,
                   const std::vector<std::string>& laterOptions) {
    const std::string& javaHome = config.vm.javaHome;
    const std::vector<std::string>& libJars = config.vm.libJars;
    if (!config.flags.sharing || javaHome.empty()) return;
    const char sep = platform::pathSeparator();
    const std::string release = releaseFileText(javaHome);
    const int version = majorVersionOf(javaVersionOf(release));
    if (version < 13) return;

    const std::string base = platform::userCacheDir();
    if (base.empty()) return;
    const std::string dir = base + sep + "kestrel";
    // Any missing folders above the cache folder, as a fresh account may lack them.
    for (std::size_t cut = base.find(sep, 1); cut != std::string::npos; cut = base.find(sep, cut + 1))
        platform::makeDirectory(base.substr(0, cut));
    platform::makeDirectory(base);
    std::string reason;
    platform::CheckedFolder folder = platform::CheckedFolder::open(dir, true, reason);
    if (!folder.isOpen()) {
        trace("class-data cache passed over: " + reason);
        return;
    }
    if (!platform::isWritableDirectory(dir)) return;
    removeStaleTemporaries(folder);

    const ExeLocation& exe = config.exe;
    const std::string digest = archiveDigest(config.jar.data(), config.jar.size(),
                                             javaHome + '\0' + config.vm.jvmDir, release, laterOptions);
    // Runtimes with an AOT cache that they can assemble get one under the archive's rules.
    const std::string java = aot::supported(version) ? aot::assembler(javaHome) : std::string();
    const std::string archive = exe.fileName + "-" + digest + (java.empty() ? ".jsa" : ".aot");
    const std::string record = archive + ".id";

    // Only an archive that is exactly what the VM wrote is handed to it: a damaged one can
    // crash a runtime while it maps the file. Anything else under its name (a link included)
    // goes before the VM may write there.
    const std::string identity = folder.identity(archive);
    const bool usable = !identity.empty() && identity + "\n" == folder.read(record, 1u << 16).value_or("");
    if (!usable) {
        folder.remove(archive);
        folder.remove(record);
    }

    const std::optional<std::uint64_t> free = platform::freeSpace(dir);
    const bool mayWrite = free && *free >= roomForArchive(config.jar.size());
    if (!mayWrite) trace("class-data archive: too little room in " + dir + " to write one");
    // The VM is told of the archive in the form its options carry; without one, no sharing.
    const std::optional<std::string> archiveForVm = platform::vmPath(dir + sep + archive);
    if (!archiveForVm) return;
    if (usable) platform::touchFile(folder, record); // its last use, for the bound's order
    // Both kinds of archive refuse a folder on the class path.
    const std::string emptyJar = emptyJarName;
    if (libJars.empty() && folder.read(emptyJar, 64) != std::string(emptyZip, sizeof emptyZip)) {
        const std::string temp = emptyJar + "." + std::to_string(platform::currentProcessId()) + ".tmp";
        folder.remove(temp);
        if (!folder.write(emptyJar, temp, std::string(emptyZip, sizeof emptyZip))) {
            trace("class-data sharing left out: no empty jar for the class path");
            return;
        }
    }
    const std::optional<std::string> emptyJarForVm = platform::vmPath(dir + sep + emptyJar);
    if (!emptyJarForVm) return;
    options[classPath] = classPathOption(libJars, *emptyJarForVm, platform::listSeparator());
    if (!java.empty()) {
        // The AOT cache's options name the folder as it is: only where the VM reads it so.
        if (platform::fromVmText(*archiveForVm) != dir + sep + archive) return;
        aot::arrange(options, std::move(folder), exe.fileName, archive, usable, mayWrite, java);
        return;
    }
    const unsigned pid = platform::currentProcessId();
    Plan p = plan(version, *archiveForVm, usable, mayWrite, pid);
    options.insert(options.end(), p.options.begin(), p.options.end());
    pending.exeName = exe.fileName;
    pending.archive = archive;
    pending.record = record;
    if (!p.writeTo.empty()) {
        // The same file as the VM's, by its name in the folder.
        pending.writeTo = archive + p.writeTo.substr(archiveForVm->size());
        folder.remove(pending.writeTo);
    }
    pending.startIdentity = usable ? identity : std::string();
    pending.recordChange = p.record;
    pending.processId = pid;
    pending.folder = std::move(folder);
    std::atexit(keepArchive);
}

} // namespace kestrel::sharing
