// A scripted stand-in for a Java VM library: the JNI invocation interface and the JNIEnv
// functions the launcher calls, without any Java. Every call is appended to a log; a test names
// one call to fail (or return null) and can make a method throw. Built as libjvm.so (and, from
// the same source, as a 32-bit and a 64-bit jvm.dll).
//
// Environment:
//   SCRIPTEDJVM_LOG       file that receives one line per call (appended)
//   SCRIPTEDJVM_FAIL      CALL or CALL:ARG - that call fails or returns null. ARG is the class
//                         name (FindClass, DefineClass) or the method name (GetStaticMethodID,
//                         GetMethodID, CallStaticObjectMethod)
//   SCRIPTEDJVM_THROW     METHOD:TEXT - calling METHOD (load, main, initialize, getRuntimeVersion,
//                         or CLASS.METHOD such as FileLogStream.initialize) leaves a pending
//                         exception whose toString() is TEXT; load then returns null
//   SCRIPTEDJVM_VERSION   what Loader.getRuntimeVersion returns (default 160)
//   SCRIPTEDJVM_UNCAUGHT  TEXT - DestroyJavaVM hands TEXT to the registered UncaughtException
//                         native, as the VM does for an exception nobody caught
//   SCRIPTEDJVM_WAIT_MS   DestroyJavaVM waits this long first (a window still open)
//   SCRIPTEDJVM_WAIT_FILE PATH - DestroyJavaVM then waits until PATH exists (at most 300 s): the
//                         test decides when the VM ends
//   SCRIPTEDJVM_MAIN_MS   every main call takes this long (a main that runs a while)
//   SCRIPTEDJVM_SIGNALS   JNI_CreateJavaVM takes SIGTERM and SIGINT as a VM does: a handler
//                         that only notes them for a thread of the VM to act on
//   SCRIPTEDJVM_CREATE_MS JNI_CreateJavaVM takes this long (a slow start)
//   SCRIPTEDJVM_SAY       TEXT - JNI_CreateJavaVM writes TEXT through the vfprintf hook (to
//                         standard error without one), as a VM reports a refused option
//   SCRIPTEDJVM_END       exit:N or abort - JNI_CreateJavaVM then ends the process as a VM that
//                         refuses to start: the exit hook with N, or the abort hook and exit(1)
//   SCRIPTEDJVM_SAY_RAW   TEXT - then writes TEXT and a line feed to the process's standard
//                         error itself, past the hook, as the VM's Java code does
//   SCRIPTEDJVM_SAY_LATER TEXT - DestroyJavaVM writes TEXT through the vfprintf hook first
//   SCRIPTEDJVM_LOAD      NAME - JNI_CreateJavaVM loads the library NAME by plain name, as a VM
//                         loads its own libraries, and logs whether it was found
//   SCRIPTEDJVM_ARCHIVE_SIZE N - a class-data archive written at exit has N bytes (sparse)
//   SCRIPTEDJVM_MAIN_OUT  TEXT - main writes TEXT to java.io.FileDescriptor.out, as a program's
//                         own command writes to the real standard output
//   SCRIPTEDJVM_MAIN_ERR  TEXT - then TEXT to FileDescriptor.err
//   SCRIPTEDJVM_MAIN_EXIT N - main then ends the process with System.exit(N)
//
// FileDescriptor.out and .err are the two standard descriptors of java.io.FileDescriptor: as on a
// real VM, each takes its handle (Windows) when the VM is created and writes through that handle
// from then on, whatever the launcher sets as standard handles later; SetLongField on their
// "handle" field changes it (logged as "SetLongField FileDescriptor.NAME.handle").
//
// The hooks of the invocation interface (options "vfprintf", "exit", "abort" with the function
// as extraInfo) are logged as "  hook NAME"; System.exit (UncaughtHandler.shutdown here) ends the
// process through the exit hook, as a VM does.
//
// Like a real VM, DestroyJavaVM writes the file of -XX:ArchiveClassesAtExit, and the missing
// file of -XX:SharedArchiveFile under -XX:+AutoCreateSharedArchive, and under -XX:AOTMode=record
// the file of -XX:AOTConfiguration, with the note a real VM prints on standard output.
//
// Lines of calls start with the call's name; details of a call (options, arguments) are
// indented by two spaces. Strings are written as UTF-8 in double quotes, with \" \\ \n \r \t
// and \uXXXX escapes for other control characters.
#include <jni.h>

#ifndef SCRIPTEDJVM_LOAD_LIBRARY
#include <dlfcn.h>
#define SCRIPTEDJVM_LOAD_LIBRARY(name) (dlopen(name, RTLD_NOW) != nullptr)
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef SCRIPTEDJVM_STANDARD_ERROR
#include <unistd.h>
#endif

namespace {

// ---- configuration and log --------------------------------------------------------------------

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

std::atomic_flag logLock = ATOMIC_FLAG_INIT;

void logLine(const std::string& line) {
    static const std::string& path = *new std::string(envOr("SCRIPTEDJVM_LOG", ""));
    if (path.empty()) return;
    while (logLock.test_and_set(std::memory_order_acquire)) {}
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
    logLock.clear(std::memory_order_release);
}

// Fail the call `call` (optionally only for `arg`)?
bool failing(const char* call, const std::string& arg = "") {
    static const std::string& rule = *new std::string(envOr("SCRIPTEDJVM_FAIL", ""));
    if (rule.empty()) return false;
    const std::size_t colon = rule.find(':');
    if (rule.compare(0, colon, call) != 0 || (colon == std::string::npos && rule.size() != std::strlen(call)))
        return false;
    return colon == std::string::npos || rule.substr(colon + 1) == arg;
}

// The text an exception thrown by `method` of `owner` carries, or none.
bool throwing(const std::string& owner, const std::string& method, std::string& text) {
    static const std::string& rule = *new std::string(envOr("SCRIPTEDJVM_THROW", ""));
    const std::size_t colon = rule.find(':');
    if (colon == std::string::npos) return false;
    const std::string who = rule.substr(0, colon);
    if (who != method && who != owner + "." + method) return false;
    text = rule.substr(colon + 1);
    return true;
}

std::u16string utf8ToUtf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        } else {
            cp = 0xFFFD;
            n = 1;
        }
        i += n;
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string quote(const std::u16string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        char buf[8];
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(cp));
            out += buf;
        } else if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out + "\"";
}

[[noreturn]] void fault(const std::string& what) {
    logLine("FAULT " + what);
    std::fprintf(stderr, "scripted jvm: %s\n", what.c_str());
    std::abort();
}

// ---- objects ----------------------------------------------------------------------------------

struct Object {
    enum Kind { Class, String, ObjectArray, ByteArray, Loader, Throwable, Thread, Descriptor } kind;
    std::string name;           // class name; throwable's class
    std::u16string text;        // string content; throwable's toString()
    std::vector<Object*> items; // object array
    std::vector<jbyte> bytes;   // byte array
    Object* element = nullptr;  // object array's element class
    std::int64_t handle = -1;   // descriptor's handle (Windows)
};

struct Method {
    Object* owner;
    std::string name;
    std::string signature;
    bool isStatic;
};

std::atomic_flag heapLock = ATOMIC_FLAG_INIT;
// Never freed, and never destroyed: like a real VM's heap, they outlive exit's destructors, which
// may run while attached threads still call in.
std::deque<Object>& objects = *new std::deque<Object>;
std::deque<Method>& methods = *new std::deque<Method>;

Object* make(Object::Kind kind, std::string name = {}, std::u16string text = {}) {
    while (heapLock.test_and_set(std::memory_order_acquire)) {}
    objects.push_back(Object{kind, std::move(name), std::move(text), {}, {}, nullptr, -1});
    Object* o = &objects.back();
    heapLock.clear(std::memory_order_release);
    return o;
}

Method* makeMethod(Object* owner, const char* name, const char* sig, bool isStatic) {
    while (heapLock.test_and_set(std::memory_order_acquire)) {}
    methods.push_back(Method{owner, name, sig, isStatic});
    Method* m = &methods.back();
    heapLock.clear(std::memory_order_release);
    return m;
}

Object* as(jobject o, Object::Kind kind, const char* what) {
    auto* obj = reinterpret_cast<Object*>(o);
    if (obj == nullptr || obj->kind != kind) fault(std::string("bad object passed as ") + what);
    return obj;
}

thread_local Object* pending = nullptr;

void raise(const std::string& className, const std::string& text) {
    pending = make(Object::Throwable, className, utf8ToUtf16(text));
}

// JNI allows only the exception functions and the releases while an exception is pending; a real
// VM would fail or misbehave on anything else, so this one stops there.
void noPendingException(const char* call) {
    if (pending != nullptr) fault(std::string(call) + " called with an exception pending");
}

Object* systemLoader = nullptr;
Object* archiveLoader = nullptr; // the loader that defines the main class (Loader's instance)
void* uncaughtNative = nullptr;
Object* uncaughtClass = nullptr;

// The invocation interface's hooks, when the launcher passed them.
using VfprintfHook = jint(JNICALL*)(std::FILE*, const char*, va_list);
using ExitHook = void(JNICALL*)(jint);
using AbortHook = void(JNICALL*)();
VfprintfHook vfprintfHook = nullptr;
ExitHook exitHook = nullptr;
AbortHook abortHook = nullptr;

jint sayThrough(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const jint n = vfprintfHook != nullptr ? vfprintfHook(stream, format, args)
                                           : jint(std::vfprintf(stream, format, args));
    va_end(args);
    return n;
}

#ifndef SCRIPTEDJVM_STANDARD_ERROR
// What the VM's Java code writes to standard error goes to the process's file descriptor 2.
void writeStandardError(const std::string& text) {
    std::fflush(stderr);
    if (::write(2, text.data(), text.size()) < 0) fault("write to standard error");
}

// The standard descriptors write to the process's file descriptors 1 and 2; they hold no handle.
std::int64_t standardHandle(int) { return -1; }
void writeDescriptor(int fd, std::int64_t, const std::string& text) {
    if (::write(fd, text.data(), text.size()) < 0) fault("write to a standard descriptor");
}
#endif

// FileDescriptor.out and .err, made when the VM is created.
Object* descriptorOut = nullptr;
Object* descriptorErr = nullptr;

// The VM's own way out: the exit hook, and the C library's exit should the hook return.
[[noreturn]] void vmExit(int code) {
    if (exitHook != nullptr) exitHook(jint(code));
    std::exit(code);
}

// ---- JNIEnv functions -------------------------------------------------------------------------

jclass JNICALL FindClass(JNIEnv*, const char* name) {
    noPendingException("FindClass");
    logLine(std::string("FindClass ") + name);
    static const char* known[] = {"java/lang/ClassLoader", "java/lang/String", "java/lang/Throwable",
                                  "java/lang/Thread",      "java/lang/Class",  "java/lang/System",
                                  "java/io/FileDescriptor"};
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || std::strcmp(k, name) == 0;
    if (!isKnown || failing("FindClass", name)) {
        raise("java.lang.NoClassDefFoundError", std::string("java.lang.NoClassDefFoundError: ") + name);
        return nullptr;
    }
    return reinterpret_cast<jclass>(make(Object::Class, name));
}

jclass JNICALL DefineClass(JNIEnv*, const char* name, jobject loader, const jbyte* buf, jsize len) {
    noPendingException("DefineClass");
    logLine(std::string("DefineClass ") + name + " size=" + std::to_string(len));
    as(loader, Object::Loader, "DefineClass loader");
    if (buf == nullptr || len <= 0 || failing("DefineClass", name)) {
        raise("java.lang.ClassFormatError", std::string("java.lang.ClassFormatError: ") + name);
        return nullptr;
    }
    return reinterpret_cast<jclass>(make(Object::Class, name));
}

jmethodID lookup(const char* call, jclass cls, const char* name, const char* sig, bool isStatic) {
    noPendingException(call);
    Object* owner = as(cls, Object::Class, call);
    logLine(std::string(call) + " " + owner->name + "." + name + " " + sig);
    if (failing(call, name)) {
        raise("java.lang.NoSuchMethodError", std::string("java.lang.NoSuchMethodError: ") + name);
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(makeMethod(owner, name, sig, isStatic));
}

// Fields: FileDescriptor's "handle" and its static "out" and "err", nothing else.
jfieldID fieldLookup(const char* call, jclass cls, const char* name, const char* sig, bool isStatic) {
    noPendingException(call);
    Object* owner = as(cls, Object::Class, call);
    logLine(std::string(call) + " " + owner->name + "." + name + " " + sig);
    const std::string field = name;
    const bool known =
        owner->name == "java/io/FileDescriptor" &&
        (isStatic ? (field == "out" || field == "err") && std::strcmp(sig, "Ljava/io/FileDescriptor;") == 0
                  : field == "handle" && std::strcmp(sig, "J") == 0);
    if (!known || failing(call, name)) {
        raise("java.lang.NoSuchFieldError", std::string("java.lang.NoSuchFieldError: ") + name);
        return nullptr;
    }
    return reinterpret_cast<jfieldID>(makeMethod(owner, name, sig, isStatic));
}

jfieldID JNICALL GetFieldID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    return fieldLookup("GetFieldID", cls, name, sig, false);
}

jfieldID JNICALL GetStaticFieldID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    return fieldLookup("GetStaticFieldID", cls, name, sig, true);
}

jobject JNICALL GetStaticObjectField(JNIEnv*, jclass cls, jfieldID id) {
    noPendingException("GetStaticObjectField");
    as(cls, Object::Class, "GetStaticObjectField class");
    auto* f = reinterpret_cast<Method*>(id);
    if (f == nullptr || !f->isStatic) fault("GetStaticObjectField with a bad field");
    logLine("GetStaticObjectField " + f->owner->name + "." + f->name);
    return reinterpret_cast<jobject>(f->name == "out" ? descriptorOut : descriptorErr);
}

void JNICALL SetLongField(JNIEnv*, jobject obj, jfieldID id, jlong value) {
    noPendingException("SetLongField");
    Object* o = as(obj, Object::Descriptor, "SetLongField object");
    auto* f = reinterpret_cast<Method*>(id);
    if (f == nullptr || f->isStatic) fault("SetLongField with a bad field");
    logLine("SetLongField FileDescriptor." + o->name + "." + f->name);
    o->handle = value;
}

jmethodID JNICALL GetStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    return lookup("GetStaticMethodID", cls, name, sig, true);
}

jmethodID JNICALL GetMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    return lookup("GetMethodID", cls, name, sig, false);
}

Method* method(jmethodID id) {
    auto* m = reinterpret_cast<Method*>(id);
    if (m == nullptr) fault("null method id");
    return m;
}

std::string arrayText(Object* array) {
    std::string out = "[";
    for (std::size_t i = 0; i < array->items.size(); ++i) {
        if (i) out += ", ";
        Object* s = array->items[i];
        out +=
            s == nullptr ? "null" : quote(as(reinterpret_cast<jobject>(s), Object::String, "argument")->text);
    }
    return out + "]";
}

jobject callStaticObject(jclass cls, jmethodID id, va_list args) {
    noPendingException("CallStaticObjectMethod");
    as(cls, Object::Class, "CallStaticObjectMethod class");
    Method* m = method(id);
    if (m->name == "getSystemClassLoader") {
        logLine("CallStaticObjectMethod " + m->owner->name + ".getSystemClassLoader");
        if (failing("CallStaticObjectMethod", m->name)) return nullptr;
        if (systemLoader == nullptr) systemLoader = make(Object::Loader, "system");
        return reinterpret_cast<jobject>(systemLoader);
    }
    if (m->name == "currentThread") {
        logLine("CallStaticObjectMethod " + m->owner->name + ".currentThread");
        if (failing("CallStaticObjectMethod", m->name)) return nullptr;
        return reinterpret_cast<jobject>(make(Object::Thread, "thread"));
    }
    if (m->name == "setProperty") {
        auto text = [&args] {
            auto* s = reinterpret_cast<Object*>(va_arg(args, jobject));
            return s == nullptr ? std::string("null")
                                : quote(as(reinterpret_cast<jobject>(s), Object::String, "property")->text);
        };
        const std::string key = text();
        logLine("CallStaticObjectMethod " + m->owner->name + ".setProperty " + key + " " + text());
        return nullptr;
    }
    if (m->name == "load" || m->name == "loadLazily") {
        Object* jar = as(va_arg(args, jobject), Object::ByteArray, "Loader.load argument");
        unsigned hash = 2166136261u;
        for (jbyte b : jar->bytes) hash = (hash ^ static_cast<unsigned char>(b)) * 16777619u;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", hash);
        logLine("CallStaticObjectMethod " + m->owner->name +
                ".load size=" + std::to_string(jar->bytes.size()) + " fnv=" + hex);
        std::string text;
        if (throwing(m->owner->name, "load", text)) {
            raise("java.lang.ClassNotFoundException", text);
            return nullptr;
        }
        if (failing("CallStaticObjectMethod", m->name)) return nullptr;
        return reinterpret_cast<jobject>(
            make(Object::Class, envOr("SCRIPTEDJVM_MAIN_CLASS", "velkor/Velkor")));
    }
    fault("CallStaticObjectMethod of unknown method " + m->name);
}

jobject JNICALL CallStaticObjectMethodV(JNIEnv*, jclass cls, jmethodID id, va_list args) {
    return callStaticObject(cls, id, args);
}

jobject JNICALL CallStaticObjectMethod(JNIEnv*, jclass cls, jmethodID id, ...) {
    va_list args;
    va_start(args, id);
    jobject r = callStaticObject(cls, id, args);
    va_end(args);
    return r;
}

void callStaticVoid(jclass cls, jmethodID id, va_list args) {
    noPendingException("CallStaticVoidMethod");
    as(cls, Object::Class, "CallStaticVoidMethod class");
    Method* m = method(id);
    std::string line = "CallStaticVoidMethod " + m->owner->name + "." + m->name;
    if (m->signature == "(Ljava/lang/String;)V") {
        auto* s = reinterpret_cast<Object*>(va_arg(args, jobject));
        line +=
            " " + (s == nullptr
                       ? std::string("null")
                       : quote(as(reinterpret_cast<jobject>(s), Object::String, "string argument")->text));
    } else if (m->signature == "([Ljava/lang/String;)V") {
        line += " " + arrayText(as(va_arg(args, jobject), Object::ObjectArray, "main argument"));
    } else if (m->signature != "()V") {
        fault("CallStaticVoidMethod with signature " + m->signature);
    }
    logLine(line);
    if (m->name == "main") {
        const int busy = std::atoi(envOr("SCRIPTEDJVM_MAIN_MS", "0").c_str());
        if (busy > 0) std::this_thread::sleep_for(std::chrono::milliseconds(busy));
        if (const char* out = std::getenv("SCRIPTEDJVM_MAIN_OUT"))
            writeDescriptor(1, descriptorOut->handle, out);
        if (const char* err = std::getenv("SCRIPTEDJVM_MAIN_ERR"))
            writeDescriptor(2, descriptorErr->handle, err);
        if (const char* code = std::getenv("SCRIPTEDJVM_MAIN_EXIT")) vmExit(std::atoi(code));
    }
    std::string text;
    if (throwing(m->owner->name, m->name, text))
        raise("java.lang.RuntimeException", text);
    else if (m->name == "shutdown")
        vmExit(-1); // UncaughtHandler.shutdown: System.exit(-1)
}

void JNICALL CallStaticVoidMethodV(JNIEnv*, jclass cls, jmethodID id, va_list args) {
    callStaticVoid(cls, id, args);
}

void JNICALL CallStaticVoidMethod(JNIEnv*, jclass cls, jmethodID id, ...) {
    va_list args;
    va_start(args, id);
    callStaticVoid(cls, id, args);
    va_end(args);
}

jint callStaticInt(jclass cls, jmethodID id) {
    noPendingException("CallStaticIntMethod");
    as(cls, Object::Class, "CallStaticIntMethod class");
    Method* m = method(id);
    logLine("CallStaticIntMethod " + m->owner->name + "." + m->name);
    if (m->name != "getRuntimeVersion") fault("CallStaticIntMethod of " + m->name);
    std::string text;
    if (throwing(m->owner->name, m->name, text)) {
        raise("java.lang.RuntimeException", text);
        return 0;
    }
    return std::atoi(envOr("SCRIPTEDJVM_VERSION", "160").c_str());
}

jint JNICALL CallStaticIntMethodV(JNIEnv*, jclass cls, jmethodID id, va_list) {
    return callStaticInt(cls, id);
}

jint JNICALL CallStaticIntMethod(JNIEnv*, jclass cls, jmethodID id, ...) { return callStaticInt(cls, id); }

jobject callObject(jobject obj, jmethodID id) {
    noPendingException("CallObjectMethod");
    Method* m = method(id);
    Object* o = reinterpret_cast<Object*>(obj);
    if (o == nullptr) fault("CallObjectMethod on null");
    logLine("CallObjectMethod " + m->name);
    if (m->name == "toString" && o->kind == Object::Throwable)
        return reinterpret_cast<jobject>(make(Object::String, {}, o->text));
    if (m->name == "getClassLoader" && o->kind == Object::Class) {
        if (failing("CallObjectMethod", m->name)) return nullptr;
        if (archiveLoader == nullptr) archiveLoader = make(Object::Loader, "archive");
        return reinterpret_cast<jobject>(archiveLoader);
    }
    fault("CallObjectMethod of " + m->name);
}

void callVoid(jobject obj, jmethodID id, va_list args) {
    noPendingException("CallVoidMethod");
    Method* m = method(id);
    as(obj, Object::Thread, "CallVoidMethod object");
    if (m->name != "setContextClassLoader") fault("CallVoidMethod of " + m->name);
    auto* loader = reinterpret_cast<Object*>(va_arg(args, jobject));
    logLine("CallVoidMethod " + m->owner->name + "." + m->name + " " +
            (loader == nullptr
                 ? std::string("null")
                 : as(reinterpret_cast<jobject>(loader), Object::Loader, "context loader")->name));
}

void JNICALL CallVoidMethodV(JNIEnv*, jobject obj, jmethodID id, va_list args) { callVoid(obj, id, args); }

void JNICALL CallVoidMethod(JNIEnv*, jobject obj, jmethodID id, ...) {
    va_list args;
    va_start(args, id);
    callVoid(obj, id, args);
    va_end(args);
}

jobject JNICALL CallObjectMethodV(JNIEnv*, jobject obj, jmethodID id, va_list) { return callObject(obj, id); }

jobject JNICALL CallObjectMethod(JNIEnv*, jobject obj, jmethodID id, ...) { return callObject(obj, id); }

jint JNICALL RegisterNatives(JNIEnv*, jclass cls, const JNINativeMethod* natives, jint n) {
    noPendingException("RegisterNatives");
    Object* owner = as(cls, Object::Class, "RegisterNatives class");
    std::string line = "RegisterNatives " + owner->name + " n=" + std::to_string(n);
    for (jint i = 0; i < n; ++i) line += std::string(" ") + natives[i].name + " " + natives[i].signature;
    logLine(line);
    if (failing("RegisterNatives")) return -1;
    if (n == 1) {
        uncaughtNative = natives[0].fnPtr;
        uncaughtClass = owner;
    }
    return 0;
}

jstring JNICALL NewString(JNIEnv*, const jchar* chars, jsize len) {
    noPendingException("NewString");
    std::u16string text(reinterpret_cast<const char16_t*>(chars), std::size_t(len));
    logLine("NewString " + quote(text));
    return reinterpret_cast<jstring>(make(Object::String, {}, std::move(text)));
}

jsize JNICALL GetStringLength(JNIEnv*, jstring s) {
    noPendingException("GetStringLength");
    logLine("GetStringLength");
    return jsize(as(s, Object::String, "GetStringLength")->text.size());
}

const jchar* JNICALL GetStringChars(JNIEnv*, jstring s, jboolean* isCopy) {
    noPendingException("GetStringChars");
    logLine("GetStringChars");
    Object* o = as(s, Object::String, "GetStringChars");
    if (isCopy) *isCopy = JNI_TRUE;
    auto* copy = new jchar[o->text.size() + 1];
    std::memcpy(copy, o->text.data(), o->text.size() * sizeof(jchar));
    copy[o->text.size()] = 0;
    return copy;
}

void JNICALL ReleaseStringChars(JNIEnv*, jstring, const jchar* chars) {
    logLine("ReleaseStringChars");
    delete[] chars;
}

jbyteArray JNICALL NewByteArray(JNIEnv*, jsize len) {
    noPendingException("NewByteArray");
    logLine("NewByteArray " + std::to_string(len));
    if (len < 0 || failing("NewByteArray")) {
        raise("java.lang.OutOfMemoryError", "java.lang.OutOfMemoryError");
        return nullptr;
    }
    Object* a = make(Object::ByteArray);
    a->bytes.resize(std::size_t(len));
    return reinterpret_cast<jbyteArray>(a);
}

void JNICALL SetByteArrayRegion(JNIEnv*, jbyteArray array, jsize start, jsize len, const jbyte* buf) {
    noPendingException("SetByteArrayRegion");
    logLine("SetByteArrayRegion " + std::to_string(start) + " " + std::to_string(len));
    Object* a = as(array, Object::ByteArray, "SetByteArrayRegion");
    if (start < 0 || len < 0 || std::size_t(start) + std::size_t(len) > a->bytes.size())
        fault("SetByteArrayRegion out of bounds");
    if (len > 0) std::memcpy(a->bytes.data() + start, buf, std::size_t(len));
}

jobjectArray JNICALL NewObjectArray(JNIEnv*, jsize len, jclass element, jobject init) {
    noPendingException("NewObjectArray");
    Object* cls = as(element, Object::Class, "NewObjectArray element class");
    logLine("NewObjectArray " + std::to_string(len) + " " + cls->name);
    if (len < 0 || failing("NewObjectArray")) {
        raise("java.lang.OutOfMemoryError", "java.lang.OutOfMemoryError");
        return nullptr;
    }
    Object* a = make(Object::ObjectArray);
    a->element = cls;
    a->items.assign(std::size_t(len), reinterpret_cast<Object*>(init));
    return reinterpret_cast<jobjectArray>(a);
}

void JNICALL SetObjectArrayElement(JNIEnv*, jobjectArray array, jsize index, jobject value) {
    noPendingException("SetObjectArrayElement");
    logLine("SetObjectArrayElement " + std::to_string(index));
    Object* a = as(array, Object::ObjectArray, "SetObjectArrayElement");
    if (index < 0 || std::size_t(index) >= a->items.size()) fault("SetObjectArrayElement out of bounds");
    a->items[std::size_t(index)] = reinterpret_cast<Object*>(value);
}

jboolean JNICALL ExceptionCheck(JNIEnv*) {
    logLine("ExceptionCheck");
    return pending != nullptr ? JNI_TRUE : JNI_FALSE;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv*) {
    logLine("ExceptionOccurred");
    return reinterpret_cast<jthrowable>(pending);
}

void JNICALL ExceptionDescribe(JNIEnv*) { logLine("ExceptionDescribe"); }

void JNICALL ExceptionClear(JNIEnv*) {
    logLine("ExceptionClear");
    pending = nullptr;
}

jobject JNICALL NewGlobalRef(JNIEnv*, jobject o) {
    noPendingException("NewGlobalRef");
    logLine("NewGlobalRef");
    return o;
}

void JNICALL DeleteLocalRef(JNIEnv*, jobject) { logLine("DeleteLocalRef"); }

// Any other slot: the launcher called something this library does not script.
template <int N>
void JNICALL unexpected() {
    fault("unexpected JNIEnv function #" + std::to_string(N));
}

template <int... N>
void fillTraps(void** slots, std::size_t count, std::integer_sequence<int, N...>) {
    void* traps[] = {reinterpret_cast<void*>(&unexpected<N>)...};
    for (std::size_t i = 0; i < count && i < sizeof...(N); ++i) slots[i] = traps[i];
}

JNINativeInterface_ makeFunctions() {
    JNINativeInterface_ f;
    fillTraps(reinterpret_cast<void**>(&f), sizeof f / sizeof(void*), std::make_integer_sequence<int, 320>());
    f.FindClass = FindClass;
    f.DefineClass = DefineClass;
    f.GetStaticMethodID = GetStaticMethodID;
    f.GetMethodID = GetMethodID;
    f.CallStaticObjectMethod = CallStaticObjectMethod;
    f.CallStaticObjectMethodV = CallStaticObjectMethodV;
    f.CallStaticVoidMethod = CallStaticVoidMethod;
    f.CallStaticVoidMethodV = CallStaticVoidMethodV;
    f.CallStaticIntMethod = CallStaticIntMethod;
    f.CallStaticIntMethodV = CallStaticIntMethodV;
    f.CallObjectMethod = CallObjectMethod;
    f.CallObjectMethodV = CallObjectMethodV;
    f.CallVoidMethod = CallVoidMethod;
    f.CallVoidMethodV = CallVoidMethodV;
    f.RegisterNatives = RegisterNatives;
    f.NewString = NewString;
    f.GetStringLength = GetStringLength;
    f.GetStringChars = GetStringChars;
    f.ReleaseStringChars = ReleaseStringChars;
    f.NewByteArray = NewByteArray;
    f.SetByteArrayRegion = SetByteArrayRegion;
    f.NewObjectArray = NewObjectArray;
    f.SetObjectArrayElement = SetObjectArrayElement;
    f.ExceptionCheck = ExceptionCheck;
    f.ExceptionOccurred = ExceptionOccurred;
    f.ExceptionDescribe = ExceptionDescribe;
    f.ExceptionClear = ExceptionClear;
    f.NewGlobalRef = NewGlobalRef;
    f.DeleteLocalRef = DeleteLocalRef;
    f.GetFieldID = GetFieldID;
    f.GetStaticFieldID = GetStaticFieldID;
    f.GetStaticObjectField = GetStaticObjectField;
    f.SetLongField = SetLongField;
    return f;
}

const JNINativeInterface_ functions = makeFunctions();
JNIEnv_ theEnv{&functions};

// ---- invocation interface ---------------------------------------------------------------------

using UncaughtFn = void(JNICALL*)(JNIEnv*, jclass, jstring, jstring);

// The class-data archive that the options ask for at exit (ArchiveClassesAtExit, or
// SharedArchiveFile with AutoCreateSharedArchive when it is missing); written as a real VM does.
std::string& archiveAtExit = *new std::string;

void writeArchiveAtExit() {
    if (archiveAtExit.empty()) return;
    if (std::FILE* f = std::fopen(archiveAtExit.c_str(), "wb")) {
        std::fputs("scripted class-data archive\n", f);
        std::fclose(f);
    }
    // As large as a real archive, without writing the bytes.
    if (const char* size = std::getenv("SCRIPTEDJVM_ARCHIVE_SIZE")) {
        std::error_code ignored;
        std::filesystem::resize_file(archiveAtExit, std::strtoull(size, nullptr, 10), ignored);
    }
}

// -XX:AOTConfiguration under -XX:AOTMode=record.
std::string& configurationAtExit = *new std::string;

void writeConfigurationAtExit() {
    if (configurationAtExit.empty()) return;
    if (std::FILE* f = std::fopen(configurationAtExit.c_str(), "wb")) {
        std::fputs("scripted AOT configuration\n", f);
        std::fclose(f);
        sayThrough(stdout, " AOTConfiguration recorded: %s\n", configurationAtExit.c_str());
    }
}

jint JNICALL DestroyJavaVM(JavaVM*) {
    logLine("DestroyJavaVM");
    writeArchiveAtExit();
    writeConfigurationAtExit();
    if (const char* later = std::getenv("SCRIPTEDJVM_SAY_LATER")) sayThrough(stderr, "%s", later);
    const int wait = std::atoi(envOr("SCRIPTEDJVM_WAIT_MS", "0").c_str());
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (const char* file = std::getenv("SCRIPTEDJVM_WAIT_FILE")) {
        const std::string path = file; // getenv's text may not outlive the next call
        for (int i = 0; i < 3000; ++i) {
            if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
                std::fclose(f);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const char* uncaught = std::getenv("SCRIPTEDJVM_UNCAUGHT");
    if (uncaught != nullptr && uncaughtNative != nullptr) {
        logLine("  uncaught " + quote(utf8ToUtf16(uncaught)));
        auto text = reinterpret_cast<jstring>(make(Object::String, {}, utf8ToUtf16(uncaught)));
        auto trace = reinterpret_cast<jstring>(make(Object::String, {}, u"\tat somewhere"));
        reinterpret_cast<UncaughtFn>(uncaughtNative)(&theEnv, reinterpret_cast<jclass>(uncaughtClass), text,
                                                     trace);
        logLine("  uncaught native returned");
    }
    return 0;
}

jint JNICALL AttachCurrentThread(JavaVM*, void** penv, void*) {
    logLine("AttachCurrentThread");
    if (failing("AttachCurrentThread")) return JNI_ERR;
    *penv = &theEnv;
    return JNI_OK;
}

jint JNICALL DetachCurrentThread(JavaVM*) {
    logLine("DetachCurrentThread");
    return JNI_OK;
}

jint JNICALL GetEnv(JavaVM*, void** penv, jint) {
    logLine("GetEnv");
    *penv = &theEnv;
    return JNI_OK;
}

JNIInvokeInterface_ makeInvoke() {
    JNIInvokeInterface_ f{};
    f.DestroyJavaVM = DestroyJavaVM;
    f.AttachCurrentThread = AttachCurrentThread;
    f.DetachCurrentThread = DetachCurrentThread;
    f.GetEnv = GetEnv;
    f.AttachCurrentThreadAsDaemon = AttachCurrentThread;
    return f;
}

const JNIInvokeInterface_ invoke = makeInvoke();
JavaVM_ theVm{&invoke};

} // namespace

namespace {
volatile std::sig_atomic_t signalNoted = 0;
void noteSignal(int) { signalNoted = 1; }
} // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void*) {
    logLine("JNI_GetDefaultJavaVMInitArgs");
    return JNI_OK;
}

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** penv, void* rawArgs) {
    if (std::getenv("SCRIPTEDJVM_SIGNALS") != nullptr) {
        std::signal(SIGTERM, noteSignal);
        std::signal(SIGINT, noteSignal);
    }
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    const auto cpu = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::duration<double>(double(std::clock()) / CLOCKS_PER_SEC))
                         .count();
    auto* args = static_cast<JavaVMInitArgs*>(rawArgs);
    char version[16];
    std::snprintf(version, sizeof version, "0x%05x", unsigned(args->version));
    logLine(std::string("JNI_CreateJavaVM version=") + version + " ignoreUnrecognized=" +
            std::to_string(int(args->ignoreUnrecognized)) + " nOptions=" + std::to_string(args->nOptions) +
            " t=" + std::to_string(now) + " cpu=" + std::to_string(cpu));
    for (const char* name : {"JAVA_HOME", "PATH"}) {
        const char* value = std::getenv(name);
        logLine(std::string("  env ") + name + (value ? std::string("=") + value : std::string(" unset")));
    }
    bool autoCreate = false;
    bool record = false;
    std::string shared;
    std::string configuration;
    for (jint i = 0; i < args->nOptions; ++i) {
        const JavaVMOption& o = args->options[i];
        if (o.extraInfo == nullptr) {
            const std::string option = o.optionString;
            logLine("  option " + option);
            if (option.rfind("-XX:ArchiveClassesAtExit=", 0) == 0) archiveAtExit = option.substr(25);
            if (option.rfind("-XX:SharedArchiveFile=", 0) == 0) shared = option.substr(22);
            if (option == "-XX:+AutoCreateSharedArchive") autoCreate = true;
            if (option == "-XX:AOTMode=record") record = true;
            if (option.rfind("-XX:AOTConfiguration=", 0) == 0) configuration = option.substr(21);
            continue;
        }
        const std::string name = o.optionString;
        if (name == "vfprintf")
            vfprintfHook = reinterpret_cast<VfprintfHook>(o.extraInfo);
        else if (name == "exit")
            exitHook = reinterpret_cast<ExitHook>(o.extraInfo);
        else if (name == "abort")
            abortHook = reinterpret_cast<AbortHook>(o.extraInfo);
        else
            fault("option with extraInfo: " + name);
        logLine("  hook " + name);
    }
    if (record) configurationAtExit = configuration;
    if (autoCreate && !shared.empty()) {
        if (std::FILE* existing = std::fopen(shared.c_str(), "rb"))
            std::fclose(existing);
        else
            archiveAtExit = shared;
    }
    if (const char* load = std::getenv("SCRIPTEDJVM_LOAD"))
        logLine(std::string("  load ") + load + (SCRIPTEDJVM_LOAD_LIBRARY(load) ? " found" : " missing"));
    const int slow = std::atoi(envOr("SCRIPTEDJVM_CREATE_MS", "0").c_str());
    if (slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    if (const char* say = std::getenv("SCRIPTEDJVM_SAY")) sayThrough(stderr, "%s\n", say);
    if (const char* raw = std::getenv("SCRIPTEDJVM_SAY_RAW")) writeStandardError(std::string(raw) + "\n");
    const std::string end = envOr("SCRIPTEDJVM_END", "");
    if (end.rfind("exit:", 0) == 0) {
        logLine("  exit " + end.substr(5));
        vmExit(std::atoi(end.c_str() + 5));
    }
    if (end == "abort") {
        logLine("  abort");
        if (abortHook != nullptr) abortHook();
        std::exit(1); // as the VM does after its abort hook when it is not to dump core
    }
    if (failing("JNI_CreateJavaVM")) return JNI_ERR;
    descriptorOut = make(Object::Descriptor, "out");
    descriptorOut->handle = standardHandle(1);
    descriptorErr = make(Object::Descriptor, "err");
    descriptorErr->handle = standardHandle(2);
    *vm = &theVm;
    *penv = &theEnv;
    return JNI_OK;
}

JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** vms, jsize, jsize* count) {
    logLine("JNI_GetCreatedJavaVMs");
    if (vms) vms[0] = &theVm;
    if (count) *count = 1;
    return JNI_OK;
}

} // extern "C"
