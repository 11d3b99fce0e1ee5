// The start-up trace: with KESTREL_DEBUG=1 in the environment the launcher tells on standard
// error how it found its runtime and what it handed the VM. Without it nothing is written.
#pragma once

#include <string>

namespace kestrel {

// True when the trace is on (KESTREL_DEBUG is set to 1); read once.
bool traceEnabled();

// One line "kestrel: TEXT" on standard error when the trace is on.
void trace(const std::string& text);

// A runtime that the lookup looked at, where it was found (`source`: "JAVA_HOME", "PATH",
// "registry", ...), and either nothing more (`passedOver` null: this one is used) or why it was
// passed over. Called by the platform's runtime lookup for every candidate.
void traceRuntimeCandidate(const char* source, const std::string& root, const char* passedOver);

} // namespace kestrel
