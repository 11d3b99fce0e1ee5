/*
 * Reads a runtime's version out of its release file in steps: find the file's text, cut out the
 * JAVA_VERSION value, then turn that into a major number or a list of numbers. Each step takes the
 * plain result of the one before and reports failure as an empty or zero value, so they can be
 * chained without checks between. Both number readers build on leadingNumber.
 */
#include "release.h"

#include "../platform/platform.h"

namespace kestrel {

namespace {

// A release file is a few hundred bytes; one far larger is not read.
constexpr std::size_t maxReleaseSize = 64 * 1024;

} // namespace

int leadingNumber(const std::string& text, std::size_t pos) {
    int value = -1;
    // Four digits keep the value far from overflow: "12345" gives 1234.
    for (std::size_t i = pos; i < text.size() && i < pos + 4 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
    return value;
}

std::string releaseFileText(const std::string& javaHome) {
    if (javaHome.empty()) return {};
    const char sep = platform::pathSeparator();
    std::string path = javaHome + sep + "release";
    // The jre folder of a development kit of 8 and before: the kit's release file is one up.
    const std::size_t cut = javaHome.rfind(sep);
    // The kit's file is tried only when the folder has none of its own; `cut > 0` leaves out a
    // "jre" directly under the POSIX root.
    if (!platform::pathExists(path) && cut != std::string::npos && cut > 0 &&
        javaHome.compare(cut + 1, std::string::npos, "jre") == 0)
        path = javaHome.substr(0, cut) + sep + "release";
    std::string text;
    platform::readRegularFile(path, maxReleaseSize, text); // empty unless read whole
    return text;
}

std::string javaVersionOf(const std::string& text) {
    const std::string key = "JAVA_VERSION=";
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Matching only at a line's start keeps keys that merely contain this one from being
        // taken.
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

int majorVersionOf(const std::string& version) {
    const int first = leadingNumber(version, 0);
    if (first <= 0) return 0;
    // "1.x": the old numbering, whose major version is x.
    if (first != 1 || version.size() < 2 || version[1] != '.') return first;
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
        // Skips the whole run of digits, including those past the four that leadingNumber reads,
        // so one run never yields two numbers.
        pos = version.find_first_not_of("0123456789", pos);
        if (pos == std::string::npos || (version[pos] != '.' && version[pos] != '_' && version[pos] != '+'))
            break;
        ++pos;
    }
    // Runs before the zero test, so "1.0" becomes a lone 0 and then an empty list; a bare "1"
    // stays.
    if (numbers.size() > 1 && numbers[0] == 1) numbers.erase(numbers.begin());
    if (!numbers.empty() && numbers[0] == 0) numbers.clear();
    return numbers;
}

} // namespace kestrel
