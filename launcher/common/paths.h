// Paths of the executable and its surroundings: the executable's path taken apart, folders that
// stand for themselves in a path list, and PATH edited in front.
#pragma once

#include <string>

namespace kestrel {

// The executable's full path taken apart with the platform's separator.
struct ExeLocation {
    std::string exeDir; // full path cut at its last separator (no trailing separator)
    bool hasParent = false;
    std::string parentDir; // exe dir cut at its own last separator; only when hasParent
    std::string fileName;  // after the last separator, extension included
    std::string baseName;  // file name up to its last '.', or the whole file name
};
ExeLocation describeExecutable(const std::string& fullPath, char separator);

// The running executable's path taken apart (empty parts when its path cannot be read).
ExeLocation thisExecutable();

// `dir` as a folder that stands for itself in a path list: a root ("" on POSIX, "C:" on
// Windows) gets its separator, since the bare text would name the working directory.
std::string selfContainedDir(const std::string& dir, char separator);

// `path` as a file URL that any code page holds: the path with '/' for the separator, each byte
// outside letters, digits and "-._~/:" written %XX (the bytes are UTF-8 text, as Java decodes
// file URLs); "file:/" before a drive path, "file://" before a path from the root.
std::string fileUrl(const std::string& path, char separator);

// Puts `dir` in front of PATH.
void prependPath(const std::string& dir);

} // namespace kestrel
