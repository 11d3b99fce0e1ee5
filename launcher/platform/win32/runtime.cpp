// Windows: the installed Java runtime (the JavaSoft keys, the vendors' keys, JAVA_HOME) and its
// VM library.
#include "../../common/bytes.h"
#include "../../common/release.h"
#include "../../common/trace.h"
#include "../platform.h"
#include "files.h"
#include "text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrel::platform {

// ---- Java runtime -----------------------------------------------------------------------------

namespace {

// A string value of an open registry key; none when it is missing or not a string.
std::optional<std::string> queryString(HKEY key, const char* name) {
    const std::wstring value = wide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buffer[std::min<std::size_t>(size / sizeof(wchar_t), buffer.size() - 1)] = L'\0';
    return utf8(std::wstring(buffer.data()));
}

// RegOpenKeyEx of `path` below HKLM for reading, in the registry view `view`.
LONG openKey(const std::string& path, REGSAM view, HKEY& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, KEY_READ | view, &key);
}

// Processor width, in bits, of the PE image at `path` (the Machine field of its file header);
// 0 when it is no PE image or of a machine this launcher does not know.
int imageBits(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openFile(path, "rb"), &std::fclose);
    if (!in) return 0;
    unsigned char dos[64];
    if (std::fread(dos, 1, sizeof dos, in.get()) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') return 0;
    const std::uint32_t pe = bytes::readLe32(dos + 0x3C);
    unsigned char header[6];
    if (std::fseek(in.get(), static_cast<long>(pe), SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, in.get()) != sizeof header)
        return 0;
    if (std::memcmp(header, "PE\0\0", 4) != 0) return 0;
    switch (bytes::readLe16(header + 4)) {
        case IMAGE_FILE_MACHINE_I386: return 32;
        case IMAGE_FILE_MACHINE_AMD64: return 64;
        case 0xAA64 /* IMAGE_FILE_MACHINE_ARM64 */: return 64;
        default: return 0;
    }
}

// The vendors' keys under HKLM and how deep below them a registration may lie: a version key,
// then for some a VM and an installer key ("JDK\21.0.1.12\hotspot\MSI").
const char* const vendorKeys[] = {
    "SOFTWARE\\Eclipse Adoptium",   // JDK|JRE\<version>\hotspot\MSI, value Path
    "SOFTWARE\\Eclipse Foundation", // the same layout, older installers
    "SOFTWARE\\AdoptOpenJDK",       // the same layout, before the move to Adoptium
    "SOFTWARE\\Microsoft\\JDK",     // <version>\hotspot\MSI, value Path
    "SOFTWARE\\Azul Systems\\Zulu", // zulu-<major>[-jre], value InstallationPath
    "SOFTWARE\\BellSoft\\Liberica", // a key per version, value InstallationPath
    "SOFTWARE\\Amazon Corretto",    // a key per version, value InstallationPath or Path
};
constexpr int maxDepth = 4;
constexpr int maxKeys = 512; // a bound on the walk, far above any real set of installations

// The values that hold a runtime's root folder, in the vendors' spellings.
const char* const homeValues[] = {"Path", "InstallationPath", "JavaHome"};

struct Registration {
    std::string key;  // below HKLM
    std::string home; // the runtime's root folder
    std::string jvmDir;
    std::vector<int> version;
};

void collect(REGSAM view, const std::string& keyPath, int depth, int& visited,
             std::vector<Registration>& out) {
    if (++visited > maxKeys) return;
    HKEY key = nullptr;
    if (openKey(keyPath, view, key) != ERROR_SUCCESS) return;
    for (const char* name : homeValues) {
        std::string home = queryString(key, name).value_or("");
        if (home.empty()) continue;
        while (home.size() > 3 && (home.back() == '\\' || home.back() == '/')) home.pop_back();
        out.push_back(Registration{keyPath, home, {}, {}});
        break;
    }
    std::vector<std::string> children;
    if (depth < maxDepth) {
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name / sizeof name[0];
            const LONG status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) continue; // no real registration has such a name
            if (status != ERROR_SUCCESS) break;
            children.push_back(utf8(name, length));
        }
    }
    RegCloseKey(key);
    for (const std::string& child : children) collect(view, keyPath + '\\' + child, depth + 1, visited, out);
}

// The runtimes that current OpenJDK builds register under their vendor's key (an install path
// per version): the newest one of this executable's width that `check` accepts. Every
// registration looked at is traced with its key; javaHome is none when none is taken.
InstalledRuntime findVendorRuntime(RuntimeCheck check) {
    // A 64-bit program looks in both views (runtimes of its width register in the 64-bit one); a
    // 32-bit one reads its own.
    const int own = static_cast<int>(sizeof(void*) * 8);
    const std::vector<REGSAM> views =
        own == 64 ? std::vector<REGSAM>{KEY_WOW64_64KEY, KEY_WOW64_32KEY} : std::vector<REGSAM>{0};
    std::vector<Registration> all;
    int visited = 0;
    for (REGSAM view : views)
        for (const char* root : vendorKeys) collect(view, root, 0, visited, all);

    std::vector<Registration> usable;
    for (Registration& r : all) {
        r.jvmDir = sideBySideJvmDir(r.home);
        const std::string library = r.jvmDir + "\\jvm.dll";
        const DWORD attributes = GetFileAttributesW(wide(library).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            traceRuntimeCandidate("registry", r.key + " -> " + r.home, "holds no jvm.dll");
            continue;
        }
        if (imageBits(library) != own) {
            traceRuntimeCandidate("registry", r.key + " -> " + r.home, "of the other width");
            continue;
        }
        r.version = versionNumbers(runtimeVersionText(r.home));
        usable.push_back(std::move(r));
    }
    // The newest first; among equals the order of the walk.
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Registration& a, const Registration& b) { return a.version > b.version; });
    for (const Registration& r : usable) {
        if (const std::string refused = check("registry", r.home); !refused.empty()) {
            traceRuntimeCandidate("registry", r.key + " -> " + r.home, refused.c_str());
            continue;
        }
        traceRuntimeCandidate("registry", r.key + " -> " + r.home, nullptr);
        return {r.jvmDir, r.home};
    }
    return {};
}

} // namespace

// The client VM, as the runtimes of old shipped it; recent 32-bit runtimes often have only a
// server VM, and 64-bit runtimes never had another: it is taken when the client folder holds no
// jvm.dll.
std::string sideBySideJvmDir(const std::string& root) {
    const std::string client = root + "\\bin\\client";
    const std::string server = root + "\\bin\\server";
    if (!holdsFile(client, "jvm.dll") && holdsFile(server, "jvm.dll")) return server;
    return client;
}

// The JavaSoft keys (each key's CurrentVersion entry), then the vendors' keys, then JAVA_HOME.
InstalledRuntime findInstalledRuntime(RuntimeCheck check) {
    // Runtimes before 9 register under "Java Runtime Environment"; 9 and later under "JRE" (and a
    // JDK under "JDK"). Each key names its current version; the first key whose runtime is
    // usable and accepted wins.
    static const char* const keys[] = {
        "SOFTWARE\\JavaSoft\\Java Runtime Environment",
        "SOFTWARE\\JavaSoft\\JRE",
        "SOFTWARE\\JavaSoft\\JDK",
    };
    // A 64-bit program reads the registry's 64-bit view, where 64-bit runtimes register, then the
    // 32-bit one, as a 32-bit program does (a runtime found there has the other width, which the
    // launch then reports as such). A 32-bit program reads its own view alone.
    const std::vector<REGSAM> views =
        sizeof(void*) == 8 ? std::vector<REGSAM>{KEY_WOW64_64KEY, KEY_WOW64_32KEY} : std::vector<REGSAM>{0};
    bool registered = false;
    for (REGSAM view : views) {
        for (const char* keyPath : keys) {
            HKEY key = nullptr;
            if (openKey(keyPath, view, key) != ERROR_SUCCESS) continue;
            registered = true;
            const std::optional<std::string> version = queryString(key, "CurrentVersion");
            RegCloseKey(key);
            if (!version) {
                traceRuntimeCandidate("registry", keyPath, "no CurrentVersion");
                continue;
            }
            const std::string versionKey = std::string(keyPath) + '\\' + *version;
            if (openKey(versionKey, view, key) != ERROR_SUCCESS) {
                traceRuntimeCandidate("registry", versionKey, "key not readable");
                continue;
            }
            const std::optional<std::string> runtimeLib = queryString(key, "RuntimeLib");
            const std::optional<std::string> home = runtimeLib ? queryString(key, "JavaHome") : std::nullopt;
            RegCloseKey(key);
            if (!runtimeLib) {
                traceRuntimeCandidate("registry", versionKey, "no RuntimeLib");
                continue;
            }
            const std::string homeText = home.value_or("");
            if (const std::string refused = check("registry", homeText); !refused.empty()) {
                traceRuntimeCandidate("registry", versionKey + " -> " + homeText, refused.c_str());
                continue;
            }
            if (!home) {
                // The VM library is known, the runtime's folder is not: the list options stay empty.
                traceRuntimeCandidate("registry", versionKey, "no JavaHome");
                return {parentOf(*runtimeLib), std::nullopt};
            }
            traceRuntimeCandidate("registry", versionKey + " -> " + *home, nullptr);
            return {parentOf(*runtimeLib), home};
        }
    }
    // Today's runtime builds register under their vendor's key instead.
    if (InstalledRuntime vendor = findVendorRuntime(check); vendor.javaHome) return vendor;
    // Some write no registry keys at all: JAVA_HOME.
    if (!registered) traceRuntimeCandidate("registry", "HKLM\\SOFTWARE\\JavaSoft", "no runtime registered");
    std::string home = getEnv("JAVA_HOME").value_or("");
    if (home.empty()) return {};
    while (home.size() > 1 && (home.back() == '\\' || home.back() == '/')) home.pop_back();
    if (const std::string refused = check("JAVA_HOME", home); !refused.empty()) {
        traceRuntimeCandidate("JAVA_HOME", home, refused.c_str());
        return {};
    }
    traceRuntimeCandidate("JAVA_HOME", home, nullptr);
    return {sideBySideJvmDir(home), home};
}

void* loadJvmLibrary(const std::string& jvmDir) {
    // By full path only: a plain name is searched for in the working folder too. No runtime
    // found means no VM library, never whatever jvm.dll the search would turn up.
    if (jvmDir.empty()) return nullptr;
    const std::wstring file = wide(jvmDir + "\\jvm.dll");
    const std::optional<std::wstring> full = grown([&file](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(file.c_str(), size, buffer, nullptr);
    });
    if (!full || !holdsFile(parentOf(utf8(*full)), "jvm.dll")) return nullptr;

    // The runtime's own bin folder follows jvmDir in PATH: the VM's libraries load the C runtime
    // DLLs that the runtime ships there.
    const std::string bin = parentOf(jvmDir);
    const std::optional<std::string> path = getEnv("PATH");
    if (path && !bin.empty() && isDirectory(bin)) {
        const std::string head = jvmDir + ';';
        if (path->compare(0, head.size(), head) == 0)
            setEnv("PATH", head + bin + ';' + path->substr(head.size()));
        else
            setEnv("PATH", bin + ';' + *path);
    }
    // The library's own imports are looked for in its folder first. A path the ANSI code page
    // cannot hold is loaded by its short form where the volume has one: a VM that reads its own
    // module name with the ANSI function then still finds its runtime's folders.
    std::wstring load = *full;
    if (!exactAnsi(load))
        if (auto shortForm = shortPath(load); shortForm && exactAnsi(*shortForm)) load = *shortForm;
    return reinterpret_cast<void*>(LoadLibraryExW(load.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::optional<WidthMismatch> vmWidthMismatch(const std::string& jvmDir) {
    const int own = static_cast<int>(sizeof(void*) * 8);
    const std::string library = jvmDir + "\\jvm.dll";
    const int found = imageBits(library);
    if (found == 0 || found == own) return std::nullopt;
    return WidthMismatch{library, found, own};
}

std::string libraryPath(void* library) {
    const auto module = static_cast<HMODULE>(library);
    const std::optional<std::wstring> path =
        grown([module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
    return path ? utf8(*path) : "?";
}

} // namespace kestrel::platform
