#include "console.h"

#include <cstdio>

namespace kestrel::platform {

bool leadsSomewhere(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    // An unknown type with an error is a handle that is not (or no longer) open.
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool needsParentConsole(HANDLE output, HANDLE error) {
    return !leadsSomewhere(output) || !leadsSomewhere(error);
}

bool attachParentConsole() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!needsParentConsole(output, error)) return false;
    // Fails when the parent has no console (Explorer, a service): nothing changes then.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    const struct {
        DWORD id;
        HANDLE old;
        std::FILE* stream;
    } streams[] = {{STD_OUTPUT_HANDLE, output, stdout}, {STD_ERROR_HANDLE, error, stderr}};
    for (const auto& s : streams) {
        if (leadsSomewhere(s.old)) continue;
        const HANDLE console =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) continue;
        SetStdHandle(s.id, console);
        if (std::freopen("CONOUT$", "w", s.stream) != nullptr) std::setvbuf(s.stream, nullptr, _IONBF, 0);
    }
    return true;
}

} // namespace kestrel::platform
