#include "user_options.h"

#include "common/paths.h"
#include "platform/platform.h"
#include "common/trace.h"

namespace kestrel {

namespace {

// Far above any real list of options; a larger file is something else and is not read.
constexpr std::size_t maxFileSize = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string userOptionsPath(const std::string& exePath, char separator) {
    const ExeLocation exe = describeExecutable(exePath, separator);
    // The path less its file name keeps the folder as it was written, separator included.
    return exePath.substr(0, exePath.size() - exe.fileName.size()) + exe.baseName + ".vmoptions";
}

std::vector<std::string> parseUserOptions(const std::string& text) {
    std::vector<std::string> options;
    std::size_t pos = 0;
    // A byte-order mark, as some editors write before UTF-8 text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    for (int lineNumber = 1; pos < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::size_t first = pos, last = end;
        while (first < last && isBlank(text[first])) ++first;
        while (last > first && isBlank(text[last - 1])) --last;
        const std::string line = text.substr(first, last - first);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '-' || line.find('\0') != std::string::npos) {
            trace("options file: line " + std::to_string(lineNumber) +
                  " skipped, not an option: " + line.substr(0, line.find('\0')));
            continue;
        }
        options.push_back(line);
    }
    return options;
}

std::vector<std::string> readUserOptions(const std::string& path) {
    // Something there that another user could change is passed over; what is missing or cannot
    // be seen (a FIFO under Wine) is left to the read, which says what it found.
    if (const std::string reason = platform::untrustedReason(path);
        !reason.empty() && platform::pathExists(path)) {
        trace("options file: " + path + " passed over, open to other users: " + reason);
        return {};
    }
    std::string text;
    std::string refused;
    switch (platform::readRegularFile(path, maxFileSize, text)) {
        case platform::FileRead::Done: trace("options file: " + path); return parseUserOptions(text);
        case platform::FileRead::Missing: return {};
        case platform::FileRead::NotRegular:
            refused =
                platform::isDirectory(path) ? " is a folder, not read" : " is not a regular file, not read";
            break;
        case platform::FileRead::Unreadable: refused = " cannot be read, not read"; break;
        case platform::FileRead::TooLarge:
            refused = " is larger than " + std::to_string(maxFileSize) + " bytes, not read";
            break;
    }
    trace("options file: " + path + refused);
    return {};
}

} // namespace kestrel
