/*
 * Wraps lookups and calls into Java so that callers get a plain result instead of checking each
 * JNI step. In the silent helpers a lookup runs only if the one before it succeeded, because JNI
 * allows few calls while an exception is pending; a miss falls through to a shared end that clears
 * the exception and frees the local references. newStringArray differs: it leaves its exception
 * pending for the caller to report.
 */
#include "javacalls.h"

#include "resources.h"

#include <initializer_list>

namespace kestrel {

bool threw(JNIEnv* env) { return env->ExceptionCheck() == JNI_TRUE; }

void forgetException(JNIEnv* env) {
    if (threw(env)) env->ExceptionClear();
}

jobjectArray newStringArray(JNIEnv* env, char* const* items, int count) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == nullptr) return nullptr;
    jobjectArray array = env->NewObjectArray(jsize(count), stringClass, nullptr);
    // Freed ahead of the null check, so that both outcomes drop it.
    env->DeleteLocalRef(stringClass);
    if (array == nullptr) return nullptr;
    // A count of 0 skips the loop and gives an empty array, not null, so main still gets an
    // argument.
    for (int i = 0; i < count; ++i) {
        jstring item = toJavaString(env, items[i]);
        if (item == nullptr) {
            env->DeleteLocalRef(array);
            return nullptr; // out of memory: the exception is pending
        }
        env->SetObjectArrayElement(array, jsize(i), item);
        env->DeleteLocalRef(item);
    }
    return array;
}

void setSystemProperty(JNIEnv* env, const char* name, const char* value) {
    jclass system = env->FindClass("java/lang/System");
    jmethodID set = system
                        ? env->GetStaticMethodID(system, "setProperty",
                                                 "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;")
                        : nullptr;
    jstring key = set ? toJavaString(env, name) : nullptr;
    jstring text = key ? toJavaString(env, value) : nullptr;
    if (text != nullptr) {
        // setProperty returns the property's former value, or null when it had none; only its
        // reference needs freeing here.
        jobject old = env->CallStaticObjectMethod(system, set, key, text);
        if (old != nullptr) env->DeleteLocalRef(old);
    }
    forgetException(env);
    for (jobject local :
         {static_cast<jobject>(text), static_cast<jobject>(key), static_cast<jobject>(system)})
        if (local != nullptr) env->DeleteLocalRef(local);
}

bool setStandardHandles(JNIEnv* env, jlong output, jlong error) {
    jclass descriptor = env->FindClass("java/io/FileDescriptor");
    jfieldID handle = descriptor ? env->GetFieldID(descriptor, "handle", "J") : nullptr;
    const struct {
        const char* name;
        jlong value;
    } streams[] = {{"out", output}, {"err", error}};
    // Counts the streams done: with out set and err not found it stays 1 and the result is false,
    // yet out keeps its new handle.
    int set = 0;
    for (const auto& s : streams) {
        jfieldID field =
            handle ? env->GetStaticFieldID(descriptor, s.name, "Ljava/io/FileDescriptor;") : nullptr;
        jobject stream = field ? env->GetStaticObjectField(descriptor, field) : nullptr;
        // The failed lookup may have left an exception pending, so the next stream is not tried.
        if (stream == nullptr) break;
        env->SetLongField(stream, handle, s.value);
        env->DeleteLocalRef(stream);
        ++set;
    }
    forgetException(env);
    if (descriptor != nullptr) env->DeleteLocalRef(descriptor);
    return set == 2;
}

void useContextLoaderOf(JNIEnv* env, jclass cls) {
    jclass classClass = env->FindClass("java/lang/Class");
    jclass threadClass = classClass ? env->FindClass("java/lang/Thread") : nullptr;
    jmethodID getLoader =
        threadClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    jmethodID current =
        getLoader ? env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;") : nullptr;
    jmethodID setLoader =
        current ? env->GetMethodID(threadClass, "setContextClassLoader", "(Ljava/lang/ClassLoader;)V")
                : nullptr;
    if (setLoader != nullptr) {
        // A null loader without an exception means that the bootstrap loader defined `cls`; it is
        // passed on as it is, not taken for a miss.
        jobject loader = env->CallObjectMethod(cls, getLoader);
        jobject thread = threw(env) ? nullptr : env->CallStaticObjectMethod(threadClass, current);
        if (thread != nullptr && !threw(env)) {
            env->CallVoidMethod(thread, setLoader, loader);
            threw(env);
        }
        if (thread != nullptr) env->DeleteLocalRef(thread);
        if (loader != nullptr) env->DeleteLocalRef(loader);
    }
    forgetException(env);
    if (threadClass != nullptr) env->DeleteLocalRef(threadClass);
    if (classClass != nullptr) env->DeleteLocalRef(classClass);
}

} // namespace kestrel
