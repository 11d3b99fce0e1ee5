// Creating the Java VM: the VM library of the runtime found, loaded and handed the options.
#pragma once

#include <jni.h>

#include <string>

namespace kestrel {

// Finds the runtime, composes the options, loads the VM library and creates the VM. Returns the
// main thread's environment (and sets javaVm and mainEnv), or null.
JNIEnv* createJavaVm(char* text);

// After createJavaVm failed: what the user is told (no runtime of the required version, a VM
// library of the other width, or the VM's refusal).
std::string vmFailureMessage();

} // namespace kestrel
