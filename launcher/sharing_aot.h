// The ahead-of-time cache that replaces the dynamic class-data archive on runtimes 25 and later
// (EXTFLAGS CDS, POSIX). A first start records which classes the application uses
// (-XX:AOTMode=record, written by the VM at exit); once the process has ended, a detached run of
// the runtime's own `java` assembles the cache from that record (-XX:AOTMode=create), and later
// starts map it (-XX:AOTCache). The cache lives in the class-data cache folder under the same
// naming and identity rules as the archive: only a file whose identity is the recorded one is
// ever handed to a VM.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::sharing::aot {

// True when a runtime of `featureVersion` gets an AOT cache on this platform.
bool supported(int featureVersion);

// The runtime's `java` program, which assembles the cache; empty when the runtime has none (a
// cut-down runtime), which then keeps the dynamic archive.
std::string assembler(const std::string& javaHome);

// What a start does with the cache `cacheName` in the folder `dir`.
struct Plan {
    std::vector<std::string> options; // after the launcher's own, before VMARGS
    std::string configuration;        // file name of the record the VM writes at exit (a first start)
    std::string cacheTemp;            // file name the assembler writes, renamed over the cache
};
// `usable`: the cache exists and its identity is the recorded one. `mayWrite`: the folder has room
// for the record and the cache.
Plan plan(const std::string& dir, const std::string& cacheName, bool usable, bool mayWrite,
          unsigned processId);

// The assembler's command line: the start's own VM options (its class path as -cp; no option of
// the AOT cache, of logging or of agents), then those that assemble `cachePath` from
// `configurationPath`. No main class: the create step only writes the cache and never runs the
// application.
std::vector<std::string> assemblyCommand(const std::string& java, const std::vector<std::string>& vmOptions,
                                         const std::string& configurationPath, const std::string& cachePath);

// True for the text with which the VM tells at exit that it recorded `configurationPath` (on
// standard output, whatever the logging options say), or for the blank text around it.
bool isRecordingNote(std::string_view text, const std::string& configurationPath);

// Appends this start's options and, on a first start, arranges the cache's assembly at exit; a
// new cache brings the folder back within its bound. `exeName`: the executable's file name.
void arrange(std::vector<std::string>& options, platform::CheckedFolder folder, const std::string& exeName,
             const std::string& cacheName, bool usable, bool mayWrite, const std::string& java);

// The start's VM options once they are all known (VMARGS and the user's own included), for the
// assembler, which must see the options the cache was recorded with.
void useVmOptions(const std::vector<std::string>& options);

// Whether a VM text on standard output is to be dropped: the recording note of this start.
bool dropVmText(std::string_view text);

} // namespace kestrel::sharing::aot
