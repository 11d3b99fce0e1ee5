// The Windows entry point: msvcrt's wide arguments (the same quoting rules as its ANSI ones),
// made into the core's UTF-8 texts, so an argument outside the ANSI code page arrives whole.
#include "../../kestrel.h"
#include "../platform.h"
#include "text.h"

#include <cwchar>
#include <string>
#include <vector>

// Marks the file as a launcher stub for kestrel-pack, which refuses any other input.
extern "C" __attribute__((used)) const char kestrelStubMarker[] = "KESTREL-LAUNCHER-STUB/1";

int wmain(int argc, wchar_t** argv) {
    kestrel::platform::initialize();
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(kestrel::platform::utf8(argv[i], std::wcslen(argv[i])));
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return kestrel::launch(argc, pointers.data());
}
