#include "required_version.h"

#include "platform/platform.h"
#include "texts.h"

#include <vector>

namespace kestrel {

namespace {

// A release file is a few hundred bytes; one far larger is not read.
constexpr std::size_t maxReleaseSize = 64 * 1024;

// The leading decimal number of `text` from `pos` (at most 4 digits), or -1 without one.
int leadingNumber(const std::string& text, std::size_t pos) {
    int value = -1;
    for (std::size_t i = pos; i < text.size() && i < pos + 4 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
    return value;
}

} // namespace

int majorVersionOf(const std::string& version) {
    const int first = leadingNumber(version, 0);
    if (first <= 0) return 0;
    if (first != 1) return first;
    // "1.x": the old numbering, whose major version is x.
    if (version.size() < 3 || version[1] != '.') return first;
    const int second = leadingNumber(version, 2);
    return second > 0 ? second : 0;
}

std::vector<int> versionNumbers(const std::string& version) {
    std::vector<int> numbers;
    std::size_t pos = 0;
    while (pos < version.size() && numbers.size() < 8) {
        const int n = leadingNumber(version, pos);
        if (n < 0) break;
        numbers.push_back(n);
        pos = version.find_first_not_of("0123456789", pos);
        if (pos == std::string::npos || (version[pos] != '.' && version[pos] != '_' && version[pos] != '+'))
            break;
        ++pos;
    }
    if (numbers.size() > 1 && numbers[0] == 1) numbers.erase(numbers.begin());
    if (!numbers.empty() && numbers[0] == 0) numbers.clear();
    return numbers;
}

std::string runtimeVersionText(const std::string& javaHome) {
    if (javaHome.empty()) return {};
    const char sep = platform::pathSeparator();
    std::string path = javaHome + sep + "release";
    // The jre folder of a development kit of 8 and before: the kit's release file is one up.
    const std::size_t cut = javaHome.rfind(sep);
    if (!platform::pathExists(path) && cut != std::string::npos && cut > 0 &&
        javaHome.compare(cut + 1, std::string::npos, "jre") == 0)
        path = javaHome.substr(0, cut) + sep + "release";
    std::string text;
    if (platform::readRegularFile(path, maxReleaseSize, text) != platform::FileRead::Done) return {};
    const std::string key = "JAVA_VERSION=";
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, key.size(), key) == 0) {
            std::string value = text.substr(pos + key.size(), end - pos - key.size());
            while (!value.empty() && (value.back() == '\r' || value.back() == '"')) value.pop_back();
            if (!value.empty() && value.front() == '"') value.erase(0, 1);
            return value;
        }
        pos = end + 1;
    }
    return {};
}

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
