// Fuzzes what the first instance does with a received payload: the check, the copy, the split.
#include "forward.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (char* text = kestrel::acceptPayload(bytes, size)) {
        const std::size_t length = std::strlen(text);
        std::size_t feeds = 0;
        for (std::size_t i = 0; i < length; ++i) feeds += text[i] == '\n';
        const auto lines = kestrel::splitLines(text);
        if (lines.size() != feeds || feeds == 0) std::abort();
        for (char* line : lines)
            if (line < text || line > text + length) std::abort();
        std::free(text);
    }
    // The receiver itself, with no worker installed: checks and drops.
    kestrel::receiveCommandLine(bytes, size);
    return 0;
}
