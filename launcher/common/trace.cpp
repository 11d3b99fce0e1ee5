/*
 * Writes the start-up trace to standard error, one flushed line at a time, with a single cached
 * look at the environment deciding for every function here.
 */
#include "trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel {

bool traceEnabled() {
    // The initializer runs once even when threads race to it; only the exact text 1 counts, so
    // "01" leaves the trace off.
    static const bool enabled = [] {
        const char* value = std::getenv("KESTREL_DEBUG");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void trace(const std::string& text) {
    if (!traceEnabled()) return;
    const std::string line = "kestrel: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void traceRuntimeCandidate(const char* source, const std::string& root, const char* passedOver) {
    if (!traceEnabled()) return;
    if (passedOver == nullptr)
        trace(std::string("runtime chosen (") + source + "): " + root);
    else
        trace(std::string("runtime passed over (") + source + "): " + root + ": " + passedOver);
}

} // namespace kestrel
