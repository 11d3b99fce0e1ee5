// VM options the user can edit without repacking: a text file beside the executable, named after
// it with the extension ".vmoptions", one option per line. Its options follow VMARGS, so a line
// there overrides the packed ones.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

// The options file of the executable at `exePath` (its base name + ".vmoptions", in its folder).
std::string userOptionsPath(const std::string& exePath, char separator);

// The options of the file's text: lines end at LF (a CR before it is dropped), surrounding
// blanks are trimmed, blank lines and lines that start with '#' are ignored, and a line that is
// not an option (does not start with '-', or holds a NUL) is skipped with a trace line.
std::vector<std::string> parseUserOptions(const std::string& text);

// Reads and parses the options file at `path`; no file, one that is no regular file (a folder, a
// FIFO, a device: never waited on), an unreadable one or one larger than 64 KiB gives no options
// (all but the first with a trace line).
std::vector<std::string> readUserOptions(const std::string& path);

} // namespace kestrel
