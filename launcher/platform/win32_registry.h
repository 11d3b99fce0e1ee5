// Registry and image helpers of the Win32 platform layer, shared by its runtime lookups.
#pragma once

#include "platform.h"

#include <windows.h>

#include <optional>
#include <string>

namespace kestrel::platform {

// A string value of an open registry key; none when it is missing or not a string.
std::optional<std::string> queryString(HKEY key, const char* name);

// RegOpenKeyEx of `path` below HKLM for reading, in the registry view `view`.
LONG openKey(const std::string& path, REGSAM view, HKEY& key);

// Processor width, in bits, of the PE image at `path` (the Machine field of its file header);
// 0 when it is no PE image or of a machine this launcher does not know.
int imageBits(const std::string& path);

// The runtimes that current OpenJDK builds register under their vendor's key (an install path
// per version): the newest one of this executable's width that `check` accepts. Every
// registration looked at is traced with its key; javaHome is none when none is taken.
InstalledRuntime findVendorRuntime(RuntimeCheck check);

} // namespace kestrel::platform
