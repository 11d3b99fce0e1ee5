// The lowest runtime version an application needs (the text resource MINJAVA, a major version
// such as "8" or "17"). During the runtime search a runtime below it is passed over and the next
// candidate is tried; when none qualifies the user is told which version is needed and which
// runtimes were found where. Without MINJAVA every runtime qualifies.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

// The major version of the runtime whose root folder is `javaHome`, from the JAVA_VERSION line
// of its "release" file; 0 when it cannot be told.
int runtimeMajorVersion(const std::string& javaHome);

// The major version a MINJAVA text asks for; 0 without one (null text, or no number).
int requiredJavaVersion(const char* text);

// A runtime the search passed over for its version, for the box of versionNeededText.
struct PassedOver {
    std::string source;
    std::string javaHome;
    int version;
};

// For each runtime the search would use, found through `source` at `javaHome`: empty when it
// has at least the `required` major version (always when `required` is 0); otherwise why it is
// passed over, and it is added to `passedOver`.
std::string checkRuntimeVersion(int required, const char* source, const std::string& javaHome,
                                std::vector<PassedOver>& passedOver);

// After the search found no qualifying runtime: the message that names the version needed and
// the runtimes passed over. Empty when `required` is 0.
std::string versionNeededText(int required, const std::vector<PassedOver>& passedOver);

} // namespace kestrel
