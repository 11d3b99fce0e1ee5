// Forced into the scripted VM's source for the win32 build: getenv reads the process environment
// as it is now. msvcrt's getenv keeps the copy taken at start-up, which misses what the launcher
// set with SetEnvironmentVariableA (PATH, JAVA_HOME) before it loaded the VM library.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace scriptedjvm_env {
inline const char* liveGetenv(const char* name) {
    // One value per variable name, kept for the life of the process (the VM is short-lived).
    static thread_local std::string values[8];
    static thread_local unsigned next = 0;
    const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0) return nullptr;
    std::string& value = values[next++ % 8];
    value.assign(n, '\0');
    const DWORD got = GetEnvironmentVariableA(name, value.data(), n);
    value.resize(got);
    return value.c_str();
}
} // namespace scriptedjvm_env

namespace std {
using ::scriptedjvm_env::liveGetenv;
}
#define getenv liveGetenv

// Libraries by plain name, through the process's library search.
#define SCRIPTEDJVM_LOAD_LIBRARY(name) (LoadLibraryA(name) != nullptr)

// What the VM's Java code writes to standard error goes to the standard error handle as it is
// when the code first writes (a handle, not msvcrt's descriptor 2).
#define SCRIPTEDJVM_STANDARD_ERROR
namespace {
inline void writeStandardError(const std::string& text) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

// The standard descriptors of the VM's Java side hold a handle each, taken from the standard
// handles when the VM is created, and write through it.
inline std::int64_t standardHandle(int fd) {
    return std::int64_t(
        reinterpret_cast<std::intptr_t>(GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE)));
}
inline void writeDescriptor(int, std::int64_t handle, const std::string& text) {
    DWORD n = 0;
    WriteFile(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)), text.data(),
              static_cast<DWORD>(text.size()), &n, nullptr);
}
} // namespace
