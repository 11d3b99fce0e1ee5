// Class-data sharing on request (EXTFLAGS CDS): one dynamic class-data archive per application
// and runtime in the user's cache folder, and the VM options that write and use it.
//
// The archive's name holds a digest of the application archive and of the runtime (its path and
// its release text), so a changed application or runtime never meets a stale archive. The launcher
// records the identity of every archive it lets the VM write; an archive whose identity differs
// (damaged, truncated, replaced) is removed before the VM could map it and is written again.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {
struct LaunchConfig;
}

namespace kestrel::sharing {

// 16 hexadecimal digits over the application archive (its size and zip central directory, or all
// of it when it has none), the runtime's path and release text, and the VM options given after
// the launcher's own (a runtime refuses an archive made with other options of some kinds: module
// options, another heap layout or collector, and then runs without any). Reads only the end of
// `jar`.
std::string archiveDigest(const unsigned char* jar, std::size_t size, const std::string& runtimePath,
                          const std::string& releaseText, const std::vector<std::string>& vmOptions = {});

// The class path with CDS, since the runtimes refuse to write an archive while the class path
// holds a non-empty folder and take an empty class path as the working folder: the jars of the
// lib folders, else `emptyJar` alone (a jar without entries, so every entry names a real file).
std::string classPathOption(const std::vector<std::string>& libJars, const std::string& emptyJar, char list);

// What a start does with the archive at `archivePath`.
struct Plan {
    std::vector<std::string> options; // after the launcher's own, before VMARGS
    std::string writeTo;              // file the VM writes at exit (13 to 18), renamed over the archive
    bool record = false;              // record the archive's identity at exit when the VM wrote it
};
// `usable`: the archive exists and its identity is the recorded one. `mayWrite`: the cache has room
// for a new archive. A VM that fails to write its archive at exit ends with status 1 whatever the
// program's own, so without room nothing is written: a usable archive is only read.
Plan plan(int featureVersion, const std::string& archivePath, bool usable, bool mayWrite, unsigned processId);

// Free bytes the cache must have before a VM is asked to write an archive for an application
// archive of `jarSize` bytes: far more than any archive of it takes.
std::uint64_t roomForArchive(std::uint64_t jarSize);

// The most the cache folder holds, in bytes, counting every file in it (archives, their records,
// temporaries, any other kind of cache): when an archive is written, the least recently used
// files beyond it are removed.
inline constexpr std::uint64_t cacheBound = std::uint64_t(256) << 20;

// A file of the cache folder: name, size in bytes, last use (its modification time; an identity
// record is touched whenever its archive is used).
struct CacheFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t lastUse = 0;
};

// The files to remove once the archive `current` was written for the executable `exeName`: the
// archives of that name for another runtime or build (with their records and temporaries), then
// the least recently used of the rest while the folder would hold more than `bound` bytes. A file
// belongs with the archive whose name it extends (".id", ".PID.tmp"), and goes with it; the files
// of `current` and the empty class-path jar are never removed.
std::vector<std::string> cacheRemovals(const std::vector<CacheFile>& files, const std::string& exeName,
                                       const std::string& current, std::uint64_t bound);

// The jar that stands for an empty class path, in the cache folder: starts of every executable
// name it, so the bound never removes it.
inline constexpr char emptyJarName[] = "kestrel-empty.jar";

// Temporaries (NAME.PID.tmp) that starts which were killed or crashed left behind: those not
// written for `staleAfter` before `now` (nanoseconds since 1970). A start's own temporaries live as
// long as it runs (the VM creates its class record when it starts and writes it when it ends), so
// only those older than any run are stale.
std::vector<std::string> staleTemporaries(const std::vector<CacheFile>& files, std::int64_t now,
                                          std::int64_t staleAfter);
inline constexpr std::int64_t staleTemporaryAge = std::int64_t(7 * 24 * 3600) * 1000000000; // a week

// Removes what cacheRemovals names once `current` was written into the cache folder.
void keepWithinBound(const platform::CheckedFolder& folder, const std::string& exeName,
                     const std::string& current);

// Appends the sharing options for the start of `config` (nothing without CDS, on a runtime older
// than 13, or without a writable cache folder) and arranges for the archive to be kept at exit.
// When it does, `classPath` (the class path option among `options`) becomes the one of
// classPathOption. `laterOptions`: those that will follow (VMARGS, the user's own), which the
// archive's name follows.
void appendOptions(std::vector<std::string>& options, std::size_t classPath, const LaunchConfig& config,
                   const std::vector<std::string>& laterOptions);

} // namespace kestrel::sharing
