/*
 * Turns a required major version into a verdict on each runtime that is checked and, when none
 * passes, into a text for the user. checkRuntimeVersion appends each refused runtime to the
 * caller's list and versionNeededText reads that list, so both need the same vector, with the
 * checks run first. A required version of 0 means no requirement, while a runtime's version of 0
 * means that it is unknown.
 */
#include "required_version.h"

#include "common/release.h"
#include "texts.h"

#include <vector>

namespace kestrel {

int runtimeMajorVersion(const std::string& javaHome) { return majorVersionOf(runtimeVersionText(javaHome)); }

int requiredJavaVersion(const char* text) {
    if (text == nullptr) return 0;
    const int n = leadingNumber(text, 0);
    return n > 0 ? n : 0;
}

std::string checkRuntimeVersion(int required, const char* source, const std::string& javaHome,
                                std::vector<PassedOver>& passedOver) {
    if (required == 0) return {};
    const int version = runtimeMajorVersion(javaHome);
    // An unknown version is 0, below any positive requirement, so it is refused too. With 17
    // required, a runtime of version 11 gives "version 11, 17 or later needed".
    if (version >= required) return {};
    passedOver.push_back(PassedOver{source, javaHome, version});
    const std::string needed = std::to_string(required) + " or later needed";
    return version == 0 ? "version unknown, " + needed : "version " + std::to_string(version) + ", " + needed;
}

std::string versionNeededText(int required, const std::vector<PassedOver>& passedOver) {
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
