#include "required_version.h"

#include "common/release.h"
#include "resources.h"
#include "texts.h"

#include <vector>

namespace kestrel {

namespace {

struct PassedOver {
    std::string source;
    std::string javaHome;
    int version;
};
std::vector<PassedOver> passedOver;
} // namespace

int runtimeMajorVersion(const std::string& javaHome) { return majorVersionOf(runtimeVersionText(javaHome)); }

int requiredJavaVersion() {
    static const int required = [] {
        if (getResourceSize("MINJAVA") == 0) return 0;
        const std::string text = getResourceText("MINJAVA");
        const int n = leadingNumber(text, 0);
        return n > 0 ? n : 0;
    }();
    return required;
}

std::string checkRuntimeVersion(const char* source, const std::string& javaHome) {
    const int required = requiredJavaVersion();
    if (required == 0) return {};
    const int version = runtimeMajorVersion(javaHome);
    if (version >= required) return {};
    passedOver.push_back(PassedOver{source, javaHome, version});
    const std::string needed = std::to_string(required) + " or later needed";
    return version == 0 ? "version unknown, " + needed : "version " + std::to_string(version) + ", " + needed;
}

std::string versionNeededText() {
    const int required = requiredJavaVersion();
    if (required == 0) return {};
    std::string message = text(Text::VersionNeeded, {std::to_string(required)}) + "\r\n";
    if (passedOver.empty()) return message + text(Text::NoRuntimeFound);
    message += text(Text::RuntimesFound);
    for (const PassedOver& p : passedOver) {
        // The trace's names of the places, in the user's words.
        const std::string where = p.source == "beside the executable" ? text(Text::FoundBesideExecutable)
                                  : p.source == "registry"            ? text(Text::FoundInRegistry)
                                                                      : p.source;
        const std::string folder = p.javaHome.empty() ? text(Text::NoFolder) : p.javaHome;
        message += "\r\n";
        message += p.version == 0 ? text(Text::RuntimeOfNoVersion, {folder, where})
                                  : text(Text::RuntimeOfVersion, {folder, std::to_string(p.version), where});
    }
    return message;
}

} // namespace kestrel
