// The console decision of the Win32 platform layer on real handles: which handles lead
// somewhere, and when a GUI program attaches to its parent's console. Prints "ok" or the cases
// that failed; exit status 0 or 1.
#include "platform/win32/console.h"

#include <cstdio>

using kestrel::platform::leadsSomewhere;
using kestrel::platform::needsParentConsole;

int main() {
    int failures = 0;
    auto expect = [&](const char* what, bool expected, bool actual) {
        if (expected == actual) return;
        std::printf("FAIL: %s: expected %d, got %d\n", what, expected, actual);
        ++failures;
    };
    char temp[MAX_PATH + 1];
    char file[MAX_PATH + 1];
    if (GetTempPathA(sizeof temp, temp) == 0 || GetTempFileNameA(temp, "kcp", 0, file) == 0) {
        std::printf("FAIL: no temporary file\n");
        return 1;
    }
    const HANDLE fileHandle =
        CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    const HANDLE nul =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    CreatePipe(&pipeRead, &pipeWrite, nullptr, 0);
    HANDLE closed = nullptr;
    CreatePipe(&closed, &closed, nullptr, 0); // the write end's value, then closed
    CloseHandle(closed);

    const struct {
        const char* name;
        HANDLE handle;
        bool leads;
    } handles[] = {
        {"null", nullptr, false},           {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, false},
        {"a closed handle", closed, false}, {"a file", fileHandle, true},
        {"the NUL device", nul, true},      {"a pipe", pipeWrite, true},
    };
    for (const auto& h : handles) expect(h.name, h.leads, leadsSomewhere(h.handle));

    // Attach when either stream leads nowhere; never when both lead somewhere (a console, a
    // redirection to a file or a pipe).
    expect("both valid", false, needsParentConsole(fileHandle, pipeWrite));
    expect("no output", true, needsParentConsole(nullptr, pipeWrite));
    expect("no error", true, needsParentConsole(fileHandle, INVALID_HANDLE_VALUE));
    expect("neither", true, needsParentConsole(nullptr, nullptr));

    if (failures == 0) std::printf("ok\n");
    return failures == 0 ? 0 : 1;
}
