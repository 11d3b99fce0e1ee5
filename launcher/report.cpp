#include "javacalls.h"
#include "kestrel.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "resources.h"

#include <cstdlib>
#include <string>

namespace kestrel {

void showWarning(const char* message) {
    platform::showWarningBox(thisExecutable().fileName, message != nullptr ? message : "");
}

void reportException(JNIEnv* env, const char* prefix) {
    if (!env->ExceptionCheck()) {
        showWarning(prefix);
        return;
    }
    jthrowable exception = env->ExceptionOccurred();
    env->ExceptionDescribe();
    env->ExceptionClear();

    char* text = nullptr;
    if (jclass throwable = env->FindClass("java/lang/Throwable")) {
        if (jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;")) {
            auto string = static_cast<jstring>(env->CallObjectMethod(exception, toString));
            text = fromJavaString(env, string);
        }
    }
    if (env->ExceptionCheck()) env->ExceptionClear(); // toString itself failed

    // Held in a string of its own size: a long exception text is shown whole.
    std::string message;
    if (prefix != nullptr) message = std::string(prefix) + "\r\n";
    if (text != nullptr) message += text;
    showWarning(message.c_str());
    std::free(text);
}

void JNICALL nativeUncaughtException(JNIEnv* env, jclass handler, jstring text, jstring) {
    // Not freed: the process ends right after. Kept reachable for leak checkers.
    static char* shown = nullptr;
    shown = fromJavaString(env, text);
    showWarning(shown);
    // The process ends through the VM with status -1, as for an exception out of main, so that
    // scripts see the failure and the application's shutdown hooks still run.
    // UncaughtHandler.shutdown returns only when the VM is shutting down already (a shutdown hook
    // threw): that shutdown then finishes once this thread is done.
    if (jmethodID shutdown = env->GetStaticMethodID(handler, "shutdown", "()V")) {
        env->CallStaticVoidMethod(handler, shutdown);
        if (!threw(env)) return;
    }
    // No way through the VM (an older handler class, or exiting is not permitted).
    env->ExceptionClear();
    std::exit(-1);
}

void destroyJavaVm() {
    if (javaVm != nullptr) javaVm->DestroyJavaVM();
}

} // namespace kestrel
