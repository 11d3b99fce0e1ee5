// Runtime discovery and VM creation: the option texts composed from the executable's
// surroundings, the VMARGS tokenizer and the creation of the VM.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace kestrel {

// The executable's full path taken apart with the platform's separator.
struct ExeLocation {
    std::string exeDir;   // full path cut at its last separator (no trailing separator)
    bool hasParent = false;
    std::string parentDir; // exe dir cut at its own last separator; only when hasParent
    std::string fileName;  // after the last separator, extension included
    std::string baseName;  // file name up to its last '.', or the whole file name
};
ExeLocation describeExecutable(const std::string& fullPath, char separator);

// `dir` as a folder that stands for itself in a path list: a root ("" on POSIX, "C:" on
// Windows) gets its separator, since the bare text would name the working directory.
std::string selfContainedDir(const std::string& dir, char separator);

// Option state, written by buildVmOptions and read by createJavaVm.
struct VmOptionState {
    std::string jvmDir;
    std::string javaHome;
    std::string appPathOption;
    std::string appNameOption;
    std::string policyOption;
    std::string classPathOption;
    std::string extDirsOption;
    std::string libraryPathOption;
    // Set by createJavaVm when the VM library has the other processor width: what to tell the user.
    std::string widthMismatch;
    // Set by buildVmOptions when a required runtime version was asked for and no runtime has it:
    // what to tell the user.
    std::string versionNeeded;
};
extern VmOptionState vmOptions;

void buildVmOptions();

// The option texts handed to the VM, in order (the launcher's own, then the VMARGS options);
// `text` is the writable VMARGS text or null.
std::vector<std::string> composeVmOptions(char* text);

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

// Puts `dir` in front of PATH.
void prependPath(const std::string& dir);

// After createJavaVm failed: what the user is told (no runtime of the required version, a VM
// library of the other width, or the VM's refusal).
std::string vmFailureMessage();

// Finds the runtime, composes the options, loads the VM library and creates the VM. Returns the
// main thread's environment (and sets javaVm and mainEnv), or null.
JNIEnv* createJavaVm(char* text);

} // namespace kestrel
