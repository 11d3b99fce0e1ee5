#include "win32_registry.h"
#include "win32_text.h"

#include "../required_version.h"
#include "../trace.h"

#include <algorithm>
#include <vector>

namespace kestrel::platform {

namespace {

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

} // namespace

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

} // namespace kestrel::platform
