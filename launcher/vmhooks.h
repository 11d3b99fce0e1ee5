// The invocation interface's vfprintf, exit and abort hooks. While the VM is being created, what
// it writes (through the hook, its C library or its Java code) is held back, and shown on
// standard error if the VM starts after all; an exit or abort of the VM then, or a failed
// creation, is reported with the box of a failed creation, the VM's own words appended (the
// hooks show it themselves, since the VM does not return from its exit or abort). Once the
// VM runs, its output goes to standard output or error again and its exit ends the process with
// the VM's status.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace kestrel {

// The three hook options ("vfprintf", "exit", "abort", each with its function as extraInfo).
std::vector<JavaVMOption> vmHookOptions();

// Called right before JNI_CreateJavaVM: from now on the VM's words are held.
void beginVmCreation();

// Called once JNI_CreateJavaVM has returned. Created: what the VM wrote meanwhile (warnings) goes
// to standard error. Not created: the words stay for the report.
void endVmCreation(bool created);

// After a failed creation: what the VM wrote meanwhile, in the core's encoding, without the blank
// lines around it.
std::string vmCreationWords();

} // namespace kestrel
