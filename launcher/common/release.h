// A runtime's version from its "release" file: the one reading of JAVA_VERSION that the runtime
// search, the required version and class-data sharing share.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

// The text of the release file of the runtime whose root folder is `javaHome` (for the jre
// folder of a development kit of 8 and before, the kit's file one up); empty when there is none
// or it is no regular file of at most 64 KiB.
std::string releaseFileText(const std::string& javaHome);

// The value of the JAVA_VERSION line of a release file's text, without its quotes; empty without
// one (JAVA_RUNTIME_VERSION and the like are other keys).
std::string javaVersionOf(const std::string& releaseText);

// The decimal number at `pos` of `text` (at most 4 digits), or -1 without one.
int leadingNumber(const std::string& text, std::size_t pos = 0);

// The major version of a runtime's version text: "1.8.0_392" and "1.8" give 8, "17.0.2" and
// "21" give 17 and 21, "25-ea" gives 25; 0 when the text starts with no version ("1." and "1.x"
// included: the old numbering without its major number).
int majorVersionOf(const std::string& version);

// The numbers of a runtime's version text in order, the "1." of the old numbering dropped:
// "1.8.0_392" gives 8 0 392, "17.0.9+9" gives 17 0 9 9; empty when it is none. Compared as
// lists they order runtimes from the oldest to the newest.
std::vector<int> versionNumbers(const std::string& version);

// The JAVA_VERSION of the release file of the runtime at `javaHome`; empty when there is none.
inline std::string runtimeVersionText(const std::string& javaHome) {
    return javaVersionOf(releaseFileText(javaHome));
}

} // namespace kestrel
