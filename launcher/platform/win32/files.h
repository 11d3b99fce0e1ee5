// Path helpers of the Win32 layer, shared by its files.
#pragma once

#include <string>

namespace kestrel::platform {

// `path` cut at its last backslash; empty without one.
std::string parentOf(const std::string& path);

// True when `dir` holds a file (not a folder) named `name`.
bool holdsFile(const std::string& dir, const char* name);

} // namespace kestrel::platform
