// The inputs of one launch, read once by launch() from the executable's resources and location,
// and handed by reference to the steps that need them (the VM's options, class-data sharing, the
// VM's creation, the calls into Java).
#pragma once

#include "common/paths.h"
#include "resources.h"
#include "vmoptions.h"

#include <span>
#include <string>

namespace kestrel {

struct LaunchConfig {
    LaunchFlags flags;                  // EXTFLAGS
    char* vmArgs = nullptr;             // VMARGS: the writable text, or null
    int requiredVersion = 0;            // MINJAVA: the lowest major version; 0 takes any runtime
    std::span<const unsigned char> jar; // the application archive (JAR); empty when there is none
    std::string exePath;                // the running executable's full path
    ExeLocation exe;                    // that path taken apart
    VmOptionState vm;                   // the runtime found and the option texts (buildVmOptions)
};

} // namespace kestrel
