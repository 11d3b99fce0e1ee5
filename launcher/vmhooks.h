// The invocation interface's vfprintf, exit and abort hooks. While the VM is being created, what
// it writes is held back, and an exit or abort of the VM ends the launch with the report of a
// failed creation, the VM's own words appended. Once the VM runs, its output goes straight to
// standard output or error again and its exit ends the process with the VM's status.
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
// to standard error and later output passes through. Not created: the words stay for the report.
void endVmCreation(bool created);

// The text of the box for a failed creation: the fixed text, then what the VM wrote, if anything.
std::string vmCreationFailureText();

} // namespace kestrel
