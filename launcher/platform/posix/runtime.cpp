// POSIX: the installed Java runtime (JAVA_HOME, then the java on PATH) and its VM library.
#include "../../common/trace.h"
#include "../platform.h"

#include <cstdlib>
#include <string_view>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::platform {

// ---- Java runtime -----------------------------------------------------------------------------

namespace {

#if defined(__x86_64__)
constexpr const char* archDir = "amd64";
#elif defined(__aarch64__)
constexpr const char* archDir = "aarch64";
#elif defined(__i386__)
constexpr const char* archDir = "i386";
#else
constexpr const char* archDir = "";
#endif

bool hasJvmLibrary(const std::string& dir) { return pathExists(dir + "/libjvm.so"); }

// The folder of libjvm.so inside a runtime root, or empty.
std::string findJvmDir(const std::string& root) {
    const std::string candidates[] = {
        root + "/lib/server", root + "/lib/client", root + "/lib/" + archDir + "/server",
        root + "/jre/lib/" + archDir + "/server", // an 8 development kit
    };
    for (const std::string& dir : candidates)
        if (hasJvmLibrary(dir)) return dir;
    return {};
}

// The `java` of PATH with its links resolved, as a runtime root (its bin folder's parent).
std::string runtimeOnPath() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty()) continue; // an empty entry would mean the working directory
        const std::string candidate = std::string(entry) + "/java";
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(candidate.c_str(), X_OK) != 0)
            continue;
        char* real = realpath(candidate.c_str(), nullptr);
        if (real == nullptr) continue;
        std::string resolved(real);
        std::free(real);
        const std::string suffix = "/bin/java";
        if (resolved.size() > suffix.size() &&
            resolved.compare(resolved.size() - suffix.size(), suffix.size(), suffix) == 0)
            return resolved.substr(0, resolved.size() - suffix.size());
        return {};
    }
    return {};
}

} // namespace

// The first of root/lib/server, root/lib/client, root/lib/<arch>/server and an 8 development
// kit's jre/lib/<arch>/server that holds libjvm.so, else root/lib/server.
std::string sideBySideJvmDir(const std::string& root) {
    const std::string dir = findJvmDir(root);
    return dir.empty() ? root + "/lib/server" : dir;
}

// JAVA_HOME, else the `java` found on PATH with its links resolved; a failed lookup finds no
// VM folder either.
InstalledRuntime findInstalledRuntime(RuntimeCheck check) {
    const char* home = std::getenv("JAVA_HOME");
    if (home != nullptr && *home != '\0') {
        const std::string dir = findJvmDir(home);
        if (dir.empty()) {
            traceRuntimeCandidate("JAVA_HOME", home, "holds no libjvm.so");
        } else if (const std::string refused = check("JAVA_HOME", home); !refused.empty()) {
            traceRuntimeCandidate("JAVA_HOME", home, refused.c_str());
        } else {
            traceRuntimeCandidate("JAVA_HOME", home, nullptr);
            return {dir, home};
        }
    }
    const std::string root = runtimeOnPath();
    if (root.empty()) {
        traceRuntimeCandidate("PATH", "java", "no runtime's bin/java on PATH");
        return {};
    }
    const std::string dir = findJvmDir(root);
    if (dir.empty()) {
        traceRuntimeCandidate("PATH", root, "holds no libjvm.so");
        return {};
    }
    if (const std::string refused = check("PATH", root); !refused.empty()) {
        traceRuntimeCandidate("PATH", root, refused.c_str());
        return {};
    }
    traceRuntimeCandidate("PATH", root, nullptr);
    return {dir, root};
}

// By full path, else by plain name through the dynamic linker's search (LD_LIBRARY_PATH, the
// cache, the system folders).
void* loadJvmLibrary(const std::string& jvmDir) {
    if (!jvmDir.empty()) {
        if (void* lib = dlopen((jvmDir + "/libjvm.so").c_str(), RTLD_NOW | RTLD_GLOBAL)) return lib;
    }
    return dlopen("libjvm.so", RTLD_NOW | RTLD_GLOBAL);
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

// A libjvm.so of the wrong class is refused by dlopen like any other unloadable library.
std::optional<WidthMismatch> vmWidthMismatch(const std::string&) { return std::nullopt; }

std::string libraryPath(void* library) {
    Dl_info info{};
    void* symbol = dlsym(library, "JNI_CreateJavaVM");
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return "?";
    return info.dli_fname;
}

} // namespace kestrel::platform
