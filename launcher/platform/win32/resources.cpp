// Windows: the RCDATA entries of the executable's resources.
#include "../platform.h"

#include <windows.h>

namespace kestrel::platform {

// ---- resources --------------------------------------------------------------------------------

// The RCDATA entries of the executable's resources.
std::optional<std::span<unsigned char>> findResource(const char* name) {
    HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!found) return std::nullopt;
    const DWORD length = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return std::nullopt;

    // The build marks the resource section writable, so the texts can be edited in place. An
    // image whose section is read-only gets copy-on-write pages instead of a fault.
    MEMORY_BASIC_INFORMATION info{};
    if (length != 0 && VirtualQuery(bytes, &info, sizeof info) == sizeof info) {
        const DWORD writable =
            PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (!(info.Protect & writable)) {
            DWORD old = 0;
            if (!VirtualProtect(bytes, length, PAGE_WRITECOPY, &old)) return std::nullopt;
        }
    }
    return std::span(static_cast<unsigned char*>(bytes), length);
}

void releaseResourcePages(const unsigned char*, std::size_t) {
    // The resources are part of the mapped image; the system pages them as it needs.
}

} // namespace kestrel::platform
