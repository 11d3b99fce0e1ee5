#include "paths.h"

#include "../platform/platform.h"

#include <string_view>

namespace kestrel {

ExeLocation describeExecutable(const std::string& fullPath, char sep) {
    ExeLocation loc;
    const std::size_t last = fullPath.rfind(sep);
    if (last == std::string::npos) {
        loc.fileName = fullPath;
    } else {
        loc.exeDir = fullPath.substr(0, last);
        loc.fileName = fullPath.substr(last + 1);
    }
    const std::size_t parentCut = loc.exeDir.rfind(sep);
    if (parentCut != std::string::npos) {
        loc.hasParent = true;
        loc.parentDir = loc.exeDir.substr(0, parentCut);
    }
    const std::size_t dot = loc.fileName.rfind('.');
    loc.baseName = dot == std::string::npos ? loc.fileName : loc.fileName.substr(0, dot);
    return loc;
}

ExeLocation thisExecutable() {
    return describeExecutable(platform::executablePath(), platform::pathSeparator());
}

std::string selfContainedDir(const std::string& dir, char sep) {
    if (dir.find(sep) == std::string::npos) return dir + sep;
    return dir;
}

std::string fileUrl(const std::string& path, char sep) {
    static const char hex[] = "0123456789ABCDEF";
    // "file:/C:/x" for a drive path; a path from the root gets an empty authority ("file:///x"),
    // so a share's "\\\\host" stays part of the path ("file:////host/x").
    std::string url = !path.empty() && path[0] == sep ? "file://" : "file:/";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == sep) {
            url += '/';
        } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                   (byte >= '0' && byte <= '9') ||
                   std::string_view("-._~/:").find(c) != std::string_view::npos) {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
    return url;
}

void prependPath(const std::string& dir) {
    // An empty entry in PATH names the working directory on POSIX: none is ever added, neither
    // for an empty dir nor after it when PATH was empty.
    if (dir.empty()) return;
    const std::string old = platform::getEnv("PATH").value_or("");
    platform::setEnv("PATH", old.empty() ? dir : dir + platform::listSeparator() + old);
}

} // namespace kestrel
