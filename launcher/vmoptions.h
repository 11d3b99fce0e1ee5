// The VM's options: the runtime found beside the executable or installed on the system, the
// option texts composed from the executable's surroundings, and the VMARGS tokenizer.
#pragma once

#include "required_version.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrel {

struct LaunchConfig;

// Option state of a launch (LaunchConfig::vm), written by buildVmOptions and read by
// composeVmOptions and the VM's creation. jvmDir and javaHome are the core's texts; the option
// texts are the VM's (platform::vmPath).
struct VmOptionState {
    std::string jvmDir;
    std::string javaHome;
    std::string appPathOption;
    std::string appNameOption;
    std::string policyOption;
    std::string classPathOption;
    std::vector<std::string> libJars; // with CDS: the jars of the lib folders, in their place
    std::string extDirsOption;
    std::string libraryPathOption;
    // Properties to set once the VM runs (name, exact value), for paths whose option text is
    // another name of the file or missing.
    std::vector<std::pair<std::string, std::string>> lateProperties;
    std::vector<PassedOver> passedOver; // runtimes refused for the required version
};

// Finds the runtime and sets `config.vm`. Returns, when a required runtime version was asked for
// and no runtime has it, what to tell the user (the version and the runtimes passed over);
// otherwise empty.
std::string buildVmOptions(LaunchConfig& config);

// The option texts handed to the VM, in order (the launcher's own, then the VMARGS options of
// `config.vmArgs`, taken apart by nextVmArg, then the user's own).
std::vector<std::string> composeVmOptions(const LaunchConfig& config);

// Splits a VMARGS text in place: an option ends at a space that is followed by '-'.
class VmArgTokenizer {
public:
    // The next option (a pointer into the text), or null when there is none.
    char* next(char* text);

private:
    char* next_ = nullptr;
    char* scan_ = nullptr;
};

// The process-wide tokenizer over the one VMARGS text of the process.
char* nextVmArg(char* text);

} // namespace kestrel
