// Windows: the process's standard output and error held while the VM is created.
#include "../../common/threads.h"
#include "../platform.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::platform {

// ---- output while the VM is created -------------------------------------------------------------

namespace {

// The standard output and error handles are one pipe while a capture runs; a thread drains it.
// The VM's Java side takes that handle for its standard file descriptors when it is created;
// they are pointed at the real streams afterwards (javaStandardHandles), but whatever else kept
// the handle may still write to it, so the pipe stays: once the capture ends, the thread passes
// what arrives on to the real standard error. The end is marked in the pipe itself, so that
// everything written before it is held, whichever thread wrote it.
struct OutputCapture {
    HANDLE originalOut = nullptr;
    HANDLE original = nullptr; // standard error
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    HANDLE ended = nullptr; // set by the thread once it has read the end mark
    bool active = false;
    bool ran = false; // the standard handles were the pipe for a while
    std::string text;
};
// Never destroyed: its thread runs for the life of the process and may still write to it during exit.
OutputCapture& capture = *new OutputCapture;
const char endMark[] = "\x01\x02kestrel: end of the VM's start\x02\x01";
constexpr std::size_t captureLimit = 1u << 20;

void writeHandle(HANDLE to, const char* data, std::size_t size) {
    while (size > 0 && to != nullptr && to != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        if (!WriteFile(to, data, static_cast<DWORD>(size), &n, nullptr) || n == 0) return;
        data += n;
        size -= n;
    }
}

void drainCapture() {
    const std::size_t markSize = sizeof endMark - 1;
    bool holding = true;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(capture.read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        if (!holding) {
            writeHandle(capture.original, buffer, n);
            continue;
        }
        capture.text.append(buffer, n);
        const std::size_t mark = capture.text.find(endMark);
        if (mark != std::string::npos) {
            const std::string after = capture.text.substr(mark + markSize);
            capture.text.resize(mark);
            holding = false;
            SetEvent(capture.ended);
            writeHandle(capture.original, after.data(), after.size());
        } else if (capture.text.size() > captureLimit) {
            // Keep the tail, where a mark cut in two would be.
            const std::size_t keep = markSize;
            writeHandle(capture.original, capture.text.data(), capture.text.size() - keep);
            capture.text.erase(0, capture.text.size() - keep);
        }
    }
}

} // namespace

void beginOutputCapture() {
    if (capture.active) return;
    capture.originalOut = GetStdHandle(STD_OUTPUT_HANDLE);
    capture.original = GetStdHandle(STD_ERROR_HANDLE);
    capture.ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (capture.ended == nullptr) return;
    if (!CreatePipe(&capture.read, &capture.write, nullptr, 0)) {
        CloseHandle(capture.ended);
        return;
    }
    if (!startDetached(drainCapture)) { // it runs for the life of the process
        CloseHandle(capture.read);
        CloseHandle(capture.write);
        CloseHandle(capture.ended);
        return;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, capture.write);
    SetStdHandle(STD_ERROR_HANDLE, capture.write);
    capture.active = true;
    capture.ran = true;
}

std::string endOutputCapture() {
    if (!capture.active) return std::string();
    capture.active = false;
    SetStdHandle(STD_OUTPUT_HANDLE, capture.originalOut);
    SetStdHandle(STD_ERROR_HANDLE, capture.original);
    writeHandle(capture.write, endMark, sizeof endMark - 1);
    // A bound only against a reader that cannot run; it reads as fast as the pipe fills.
    if (WaitForSingleObject(capture.ended, 10000) != WAIT_OBJECT_0) return std::string();
    std::string text;
    text.swap(capture.text);
    return text;
}

std::optional<StandardHandles> javaStandardHandles() {
    if (!capture.ran || capture.active) return std::nullopt;
    // As the VM's Java side holds a handle: the pointer's value, widened with its sign
    // (INVALID_HANDLE_VALUE stays -1).
    const auto value = [](HANDLE h) { return std::int64_t(reinterpret_cast<std::intptr_t>(h)); };
    return StandardHandles{value(capture.originalOut), value(capture.original)};
}

void writeStandardError(const char* data, std::size_t size) {
    writeHandle(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

bool writeVmFileStream(std::FILE*, const char*, std::size_t) {
    // The VM's streams belong to its own C library: one of them cannot be written from here.
    return false;
}

} // namespace kestrel::platform
