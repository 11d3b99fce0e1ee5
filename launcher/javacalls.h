// JNI calls that the launch and the forwarding workers share: exception checks after every call
// that may throw, argument arrays that hold no local reference per element, and the context
// class loader of a thread that runs the application.
#pragma once

#include <jni.h>

namespace kestrel {

// True when the last JNI call left an exception pending (ExceptionCheck).
bool threw(JNIEnv* env);

// A silent step's miss: clears the exception it left, if any.
void forgetException(JNIEnv* env);

// A new String[] of the texts items[0..count-1]. Each element's local reference is freed
// once it is stored, so any number of arguments fits the thread's local frame. Null, with the
// exception pending, when the VM could not make it.
jobjectArray newStringArray(JNIEnv* env, char* const* items, int count);

// Makes the loader that defined `cls` the calling thread's context class loader, as Loader.load
// makes it for the first start. A miss is silent (no exception is left pending).
void useContextLoaderOf(JNIEnv* env, jclass cls);

// System.setProperty(name, value), the texts made into Java strings. A miss is silent.
void setSystemProperty(JNIEnv* env, const char* name, const char* value);

// Points java.io.FileDescriptor.out and .err at the handles `output` and `error` (the field
// their writes go through on Windows), so that what the application writes to the standard
// descriptors reaches the real streams. False when either could not be set (it keeps the handle
// it had); no exception is left pending.
bool setStandardHandles(JNIEnv* env, jlong output, jlong error);

} // namespace kestrel
