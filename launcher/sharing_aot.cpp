#include "sharing_aot.h"

#include "sharing.h"
#include "common/trace.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace kestrel::sharing::aot {
namespace {

const char recordingNote[] = "AOTConfiguration recorded: ";

// What the exit and the assembler's end do. Every file is reached through the cache folder opened
// and checked at the start; the names are file names in it. Read by the exit handler and by the
// detached assembler: never destroyed.
struct Pending {
    platform::CheckedFolder folder;
    std::string exeName;
    std::string cache;
    std::string record;
    std::string configuration;
    std::string cacheTemp;
    std::string java;
    std::vector<std::string> vmOptions;
    std::string configurationPath; // as the VM names it in its note
    unsigned processId = 0;
};
Pending& pending = *new Pending;
std::atomic<bool> training{false};
std::mutex& noteLock = *new std::mutex;
bool afterNote = false; // the note was dropped; the line end that follows it goes too

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// In the detached process, once the assembler has ended: the cache renamed into place and its
// identity recorded, or everything it left removed.
void assembled(bool succeeded) {
    const Pending& p = pending;
    p.folder.remove(p.configuration);
    if (!succeeded || !p.folder.stillAt() || !p.folder.rename(p.cacheTemp, p.cache)) {
        p.folder.remove(p.cacheTemp);
        return;
    }
    const std::string identity = p.folder.identity(p.cache);
    if (identity.empty() ||
        !p.folder.write(p.record, p.record + "." + std::to_string(p.processId) + ".tmp", identity + "\n"))
        return;
    keepWithinBound(p.folder, p.exeName, p.cache);
}

// At exit after a first start: the VM has written its record by path, so only a record in the
// folder that was checked is used. The assembly runs detached, so that the process ends (and
// gives up its instance lock) as soon as the application has.
void assembleAtExit() {
    const Pending& p = pending;
    if (!p.folder.stillAt()) {
        trace("AOT cache: " + p.folder.path() + " changed during the run, cache not assembled");
        return;
    }
    if (p.folder.identity(p.configuration).empty()) { // the VM recorded nothing (a crash, a kill)
        p.folder.remove(p.configuration);
        return;
    }
    p.folder.remove(p.cacheTemp);
    const char sep = platform::pathSeparator();
    const std::vector<std::string> command =
        assemblyCommand(p.java, p.vmOptions, p.configurationPath, p.folder.path() + sep + p.cacheTemp);
    // The VM took no options from it; the runtime's `java` would.
    platform::setEnv("JDK_JAVA_OPTIONS", "");
    if (!platform::runDetached(command, p.folder.handle(), &assembled)) {
        trace("AOT cache: the assembler could not be started");
        p.folder.remove(p.configuration);
    }
}

} // namespace

bool supported(int featureVersion) {
#ifdef _WIN32
    (void)featureVersion;
    return false; // the assembler's behaviour there is unknown: Windows keeps the dynamic archive
#else
    // 24 has the record and create steps too, but other log tags; it keeps the dynamic archive.
    return featureVersion >= 25;
#endif
}

std::string assembler(const std::string& javaHome) {
    const char sep = platform::pathSeparator();
    const std::string java = javaHome + sep + "bin" + sep + "java";
    return platform::pathExists(java) && !platform::isDirectory(java) ? java : std::string();
}

Plan plan(const std::string& dir, const std::string& cacheName, bool usable, bool mayWrite,
          unsigned processId) {
    Plan p;
    const char sep = platform::pathSeparator();
    // Notes about classes that cannot be cached (those defined from memory) or about a cache that
    // does not fit the runtime would reach the console.
    if (usable) {
        p.options = {"-Xlog:aot=off", "-Xlog:cds=off", "-XX:AOTCache=" + dir + sep + cacheName};
    } else if (mayWrite) {
        // Appended, not inserted in front: GCC 12 warns of an overlap that cannot happen in the
        // insertion ("." + text).
        std::string suffix = ".";
        suffix += std::to_string(processId) + ".tmp";
        p.configuration = cacheName + ".conf" + suffix;
        p.cacheTemp = cacheName + suffix;
        p.options = {"-Xlog:aot=off", "-Xlog:cds=off", "-XX:AOTMode=record",
                     "-XX:AOTConfiguration=" + dir + sep + p.configuration};
    }
    return p;
}

std::vector<std::string> assemblyCommand(const std::string& java, const std::vector<std::string>& vmOptions,
                                         const std::string& configurationPath, const std::string& cachePath) {
    std::vector<std::string> command{java};
    const std::string classPath = "-Djava.class.path=";
    for (const std::string& option : vmOptions) {
        // Its own cache options; and nothing that would make it log into the start's files or
        // run agents (a debugger's port among them): it only assembles.
        bool skip = false;
        for (const char* prefix :
             {"-XX:AOT", "-Xlog", "-verbose", "-agentlib:", "-agentpath:", "-javaagent:", "-Xrunjdwp"})
            skip = skip || option.rfind(prefix, 0) == 0;
        if (skip) continue;
        if (option.rfind(classPath, 0) == 0) {
            command.insert(command.end(), {"-cp", option.substr(classPath.size())});
            continue;
        }
        if (option.empty() || option[0] != '-') continue; // a main class would run the application
        command.push_back(option);
    }
    command.insert(command.end(), {"-Xlog:aot=off", "-Xlog:cds=off", "-XX:AOTMode=create",
                                   "-XX:AOTConfiguration=" + configurationPath, "-XX:AOTCache=" + cachePath});
    return command;
}

bool isRecordingNote(std::string_view text, const std::string& configurationPath) {
    const std::size_t at = text.find(recordingNote);
    if (at == std::string_view::npos) return false;
    const std::string_view rest = text.substr(at + sizeof recordingNote - 1);
    return rest.substr(0, configurationPath.size()) == configurationPath && blank(text.substr(0, at)) &&
           blank(rest.substr(configurationPath.size()));
}

void arrange(std::vector<std::string>& options, platform::CheckedFolder folder, const std::string& exeName,
             const std::string& cacheName, bool usable, bool mayWrite, const std::string& java) {
    const unsigned pid = platform::currentProcessId();
    Plan p = plan(folder.path(), cacheName, usable, mayWrite, pid);
    options.insert(options.end(), p.options.begin(), p.options.end());
    if (p.configuration.empty()) return;
    folder.remove(p.configuration);
    pending.exeName = exeName;
    pending.cache = cacheName;
    pending.record = cacheName + ".id";
    pending.configuration = p.configuration;
    pending.cacheTemp = p.cacheTemp;
    pending.java = java;
    pending.configurationPath = folder.path() + platform::pathSeparator() + p.configuration;
    pending.processId = pid;
    pending.folder = std::move(folder);
    training = true;
    std::atexit(assembleAtExit);
}

void useVmOptions(const std::vector<std::string>& options) {
    if (training.load()) pending.vmOptions = options;
}

bool dropVmText(std::string_view text) {
    if (!training.load()) return false;
    std::lock_guard<std::mutex> guard(noteLock);
    if (isRecordingNote(text, pending.configurationPath)) {
        afterNote = true;
        return true;
    }
    const bool lineEnd = afterNote && blank(text) && !text.empty();
    afterNote = false;
    return lineEnd;
}

} // namespace kestrel::sharing::aot
