// The POSIX trust walk, shared by the platform's files (the instance folder, the checked folders).
#pragma once

#include <string>

#include <sys/stat.h>

namespace kestrel::platform::posix {

// Opens `path` one part at a time from the root (relative paths from the working folder), each
// part through the folder opened before it and without following links on its own: a link is
// read, checked like any part (owned by this user or root) and its text walked in turn. Every
// part must be owned by this user or root and not writable by group or others unless it is a
// sticky folder of root's. Returns a descriptor opened with O_PATH of what `path` names (close it),
// or -1 with `reason` set.
int openChecked(const std::string& path, std::string& reason);

// The text fileIdentity gives for a file of this status.
std::string identityOf(const struct stat& st);

} // namespace kestrel::platform::posix
