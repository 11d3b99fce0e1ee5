// Creating the Java VM: the VM library of the runtime found, loaded and handed the options.
#pragma once

#include <jni.h>

#include <string>

namespace kestrel {

struct LaunchConfig;

// What createJavaVm came to: the main thread's environment, or why there is none.
struct VmCreation {
    JNIEnv* env = nullptr;
    // Without an environment: the box's text (the failed creation's line, then, where known, why:
    // no runtime of the required version, a VM library of the other width, or the VM's refusal).
    std::string failure;
};

// Finds the runtime (into `config.vm`), composes the options, loads the VM library and creates
// the VM; sets javaVm and mainEnv when it is created.
VmCreation createJavaVm(LaunchConfig& config);

} // namespace kestrel
