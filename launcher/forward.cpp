#include "forward.h"

#include "javacalls.h"
#include "kestrel.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "resources.h"
#include "common/threads.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kestrel {
namespace {

void (*forwardWorker)(char*) = nullptr;

// 0: the launch has not yet set mainClass and mainMethod; 1: set; 2: the launch failed first.
std::atomic<int> mainState{0};

} // namespace

std::string getMutexName() { return "KESTREL:MUTEX:" + thisExecutable().fileName; }

std::string composeCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line += argv[i];
        line += '\n';
    }
    line += '\0';
    return line;
}

std::vector<char*> splitLines(char* text) {
    std::vector<char*> lines;
    char* start = text;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            *p = '\0';
            lines.push_back(start);
            start = p + 1;
        }
    }
    return lines;
}

char* acceptPayload(const char* data, std::size_t size) {
    if (data == nullptr) return nullptr;
    const void* nul = std::memchr(data, 0, size);
    if (nul == nullptr) return nullptr;
    const std::size_t length = static_cast<const char*>(nul) - data;
    if (std::memchr(data, '\n', length) == nullptr) return nullptr;
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, data, length + 1);
    return copy;
}

int ddeSingleInstance(void (*worker)(char*), const std::string& name, int argc, char** argv) {
    forwardWorker = worker;
    if (platform::acquireInstanceLock(name) != platform::InstanceLock::HeldElsewhere) {
        platform::startForwardServer(name, receiveCommandLine);
        return 0;
    }
    const std::string line = composeCommandLine(argc, argv);
    platform::forwardToRunningInstance(name, line.data(), line.size());
    return 1;
}

namespace {

// Forwarded starts running at once (waiting for the launch or in main); a further command line
// is refused rather than starting one more thread and window without bound.
constexpr int maxForwardedStarts = 16;
std::atomic<int> forwardedStarts{0};

} // namespace

bool receiveCommandLine(const char* data, std::size_t size) {
    char* text = acceptPayload(data, size);
    if (text == nullptr || forwardWorker == nullptr) {
        std::free(text);
        return true; // no command line: taken and dropped
    }
    const auto run = [text] {
        forwardWorker(text);
        forwardedStarts.fetch_sub(1);
    };
    if (forwardedStarts.fetch_add(1) < maxForwardedStarts && startDetached(run)) return true;
    forwardedStarts.fetch_sub(1);
    std::free(text);
    return false;
}

void publishMain(bool ready) {
    int expected = 0;
    if (mainState.compare_exchange_strong(expected, ready ? 1 : 2)) mainState.notify_all();
}

JNIEnv* attachThread() {
    JNIEnv* env = nullptr;
    if (javaVm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    return env;
}

void detachThread() { javaVm->DetachCurrentThread(); }

void runForwardedMain(char* text) {
    std::vector<char*> lines = splitLines(text);

    // A command line that arrives while the launch is still on its way waits for the main class;
    // if the launch fails first, it is dropped.
    mainState.wait(0);
    if (mainState.load() == 1) {
        if (JNIEnv* env = attachThread()) {
            // The application's own loader, as the first start's main runs with it.
            useContextLoaderOf(env, mainClass);
            const int count = lines.empty() ? 0 : int(lines.size() - 1);
            jobjectArray args = newStringArray(env, lines.data() + (lines.empty() ? 0 : 1), count);
            if (args != nullptr) env->CallStaticVoidMethod(mainClass, mainMethod, args);
            if (env->ExceptionCheck()) reportException(env, nullptr);
            detachThread();
        }
    }
    std::free(text);
}

} // namespace kestrel
