#include "vmhooks.h"

#include "kestrel.h"
#include "platform/platform.h"
#include "sharing_aot.h"
#include "texts.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kestrel {
namespace {

// The VM calls the hooks from any of its threads; this state is never destroyed, since VM threads
// may still write while exit runs the destructors of static objects.
std::atomic<bool> creating{false};
std::mutex& wordsLock = *new std::mutex;
std::string& words = *new std::string; // what the VM wrote while it was being created

std::string format(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (std::size_t(n) < sizeof small) return std::string(small, std::size_t(n));
    std::string text(std::size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(std::size_t(n));
    return text;
}

// Ends the capture of the output once (the main thread after JNI_CreateJavaVM, or the thread
// on which the VM gives up while starting).
void finishCreation(bool created) {
    if (!creating.exchange(false)) return;
    const std::string text = platform::endOutputCapture();
    std::lock_guard<std::mutex> guard(wordsLock);
    words = text;
    // A VM that started has only warned: its words are shown as they would have been.
    if (created) platform::writeStandardError(words.data(), words.size());
}

[[noreturn]] void failCreation() {
    finishCreation(false);
    showWarning(createVmFailedBecause(vmCreationWords()));
    std::exit(-1);
}

jint JNICALL vfprintfHook(std::FILE* stream, const char* fmt, va_list args) {
    const std::string text = format(fmt, args);
    // A log file the VM was told to write (-Xlog:...:file=) gets its own lines.
    if (platform::writeVmFileStream(stream, text.data(), text.size())) return jint(text.size());
    // The VM's note that it recorded a first start's classes for the AOT cache: not the user's.
    if (stream == stdout && sharing::aot::dropVmText(text)) return jint(text.size());
    // While the VM starts, all it says goes into the held output, in order: its refusal may be
    // spread over both streams. The VM's stream belongs to its own C library on Windows:
    // only its identity is used.
    if (stream == stdout && !creating.load()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        platform::writeStandardError(text.data(), text.size());
    }
    return jint(text.size());
}

void JNICALL exitHook(jint code) {
    // A VM that ends itself with success while starting (it was asked only to print or dump
    // something) has not failed.
    if (creating.load() && code != 0) failCreation();
    finishCreation(true);
    std::exit(code);
}

void JNICALL abortHook() {
    if (creating.load()) failCreation();
    // Later the VM is crashing: it goes on to its own abort.
}

} // namespace

std::vector<JavaVMOption> vmHookOptions() {
    return {
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&vfprintfHook)},
        {const_cast<char*>("exit"), reinterpret_cast<void*>(&exitHook)},
        {const_cast<char*>("abort"), reinterpret_cast<void*>(&abortHook)},
    };
}

void beginVmCreation() {
    platform::beginOutputCapture();
    creating = true;
}

void endVmCreation(bool created) { finishCreation(created); }

std::string vmCreationWords() {
    std::string said;
    {
        std::lock_guard<std::mutex> guard(wordsLock);
        said = platform::fromVmText(words);
    }
    const auto blank = [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; };
    while (!said.empty() && blank(said.back())) said.pop_back();
    std::size_t first = 0;
    while (first < said.size() && blank(said[first])) ++first;
    said.erase(0, first);
    return said;
}

} // namespace kestrel
