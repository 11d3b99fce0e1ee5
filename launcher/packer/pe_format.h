// The Windows launcher format: the named RCDATA resources of a PE32 or PE32+ executable, read
// and written without any Windows API (kestrel-pe-pack runs on the build machine).
#pragma once

#include "packer.h"

#include <memory>

namespace kestrel::pack {

// The PE format behind kestrel-pe-pack's command line. Every other resource of the input is kept;
// the resource section is rebuilt as the file's last, with the JAR resource's data last in it.
std::unique_ptr<Format> makePeFormat();

} // namespace kestrel::pack
