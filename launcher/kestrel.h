// The launcher's process-wide VM state and its ways of telling the user about trouble.
#pragma once

#include <jni.h>

#include <string>

namespace kestrel {

// Written once on the main thread during the launch, never cleared. Forwarding workers read
// them only after the launch has published them (see forward.h).
extern JavaVM* javaVm;
extern JNIEnv* mainEnv;
extern jclass mainClass;     // a global reference: valid on every thread
extern jmethodID mainMethod; // static main(String[]) of mainClass

// The launch sequence; returns the process exit code.
int launch(int argc, char** argv);

// One warning box titled with the executable's file name; returns once it is closed.
void showWarning(const char* message);
inline void showWarning(const std::string& message) { showWarning(message.c_str()); }

// Shows the pending Java exception of `env` (the calling thread's environment) after `prefix`
// (ANSI or null) and clears it; with no exception pending shows `prefix` alone.
void reportException(JNIEnv* env, const char* prefix);

// Native body of UncaughtHandler.UncaughtException: shows `text` and ends the process with -1.
void JNICALL nativeUncaughtException(JNIEnv* env, jclass cls, jstring text, jstring trace);

// DestroyJavaVM on javaVm when it is set; waits for the last non-daemon Java thread.
void destroyJavaVm();

} // namespace kestrel
