#include "kestrel.h"
#include "platform/platform.h"

// Marks the file as a launcher stub for kestrel-pack, which refuses any other input.
extern "C" __attribute__((used)) const char kestrelStubMarker[] = "KESTREL-LAUNCHER-STUB/1";

int main(int argc, char** argv) {
    kestrel::platform::initialize();
    return kestrel::launch(argc, argv);
}
