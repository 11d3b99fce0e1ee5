// The lowest runtime version an application needs (the text resource MINJAVA, a major version
// such as "8" or "17"). During the runtime search a runtime below it is passed over and the next
// candidate is tried; when none qualifies the user is told which version is needed and which
// runtimes were found where. Without MINJAVA every runtime qualifies.
#pragma once

#include <string>

namespace kestrel {

// The major version of the runtime whose root folder is `javaHome`, from the JAVA_VERSION line
// of its "release" file; 0 when it cannot be told.
int runtimeMajorVersion(const std::string& javaHome);

// The major version MINJAVA asks for; 0 without it (or when it holds no number).
int requiredJavaVersion();

// For each runtime the search would use, found through `source` at `javaHome`: empty when it
// qualifies; otherwise why it is passed over (and it is remembered for versionNeededText).
std::string checkRuntimeVersion(const char* source, const std::string& javaHome);

// After the search found no qualifying runtime: the message that names the version needed and
// the runtimes passed over. Empty without MINJAVA.
std::string versionNeededText();

} // namespace kestrel
