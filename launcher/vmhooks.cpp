#include "vmhooks.h"

#include "kestrel.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kestrel {
namespace {

// The VM calls the hooks from any of its threads; this state is never destroyed, since VM threads
// may still write while exit runs the destructors of static objects.
std::mutex& lock = *new std::mutex;
std::string& held = *new std::string;
bool creating = false;
constexpr std::size_t heldLimit = 1u << 20; // beyond this the oldest words are written out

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

void write(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

[[noreturn]] void failCreation() {
    showWarning(vmCreationFailureText().c_str());
    std::exit(-1);
}

jint JNICALL vfprintfHook(std::FILE* stream, const char* fmt, va_list args) {
    const std::string text = format(fmt, args);
    std::lock_guard<std::mutex> guard(lock);
    if (creating) {
        if (held.size() + text.size() > heldLimit) {
            write(stderr, held);
            held.clear();
        }
        held += text;
    } else {
        // The VM's stream belongs to its own C library on Windows: only its identity is used.
        write(stream == stdout ? stdout : stderr, text);
    }
    return jint(text.size());
}

void JNICALL exitHook(jint code) {
    bool duringCreation;
    {
        std::lock_guard<std::mutex> guard(lock);
        duringCreation = creating;
    }
    // A VM that ends itself with success while starting (it was asked only to print or dump
    // something) has not failed.
    if (duringCreation && code != 0) failCreation();
    if (duringCreation) endVmCreation(true);
    std::exit(code);
}

void JNICALL abortHook() {
    bool duringCreation;
    {
        std::lock_guard<std::mutex> guard(lock);
        duringCreation = creating;
    }
    if (duringCreation) failCreation();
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
    std::lock_guard<std::mutex> guard(lock);
    creating = true;
    held.clear();
}

void endVmCreation(bool created) {
    std::lock_guard<std::mutex> guard(lock);
    creating = false;
    if (created) {
        write(stderr, held);
        held.clear();
    }
}

std::string vmCreationFailureText() {
    std::string words;
    {
        std::lock_guard<std::mutex> guard(lock);
        words = held;
    }
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    std::string text = platform::textCreateVmFailed;
    if (!words.empty()) text += "\r\n\r\n" + words;
    return text;
}

} // namespace kestrel
