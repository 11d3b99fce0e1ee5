// The resource store: named resources of the executable read through a one-entry cache, the
// launch flags of EXTFLAGS, and the text-to-Java-string bridges.
#pragma once

#include <jni.h>

#include <cstdint>

namespace kestrel {

// Fills the cache for `name`; a name that names no resource leaves no data and size 0.
void loadResource(const char* name);

// Data of the named resource, or null.
unsigned char* getResourceBytes(const char* name);

// Size in bytes of the named resource, or 0.
std::uint32_t getResourceSize(const char* name);

// A text resource (EXTFLAGS, VMARGS) as a NUL-terminated, writable text that never reaches past
// the resource: the resource itself when it holds a NUL, else a terminated copy kept for the
// life of the process. Null when the resource is absent or empty.
char* getResourceText(const char* name);

// The flags of EXTFLAGS (LaunchConfig::flags).
struct LaunchFlags {
    bool ddeConnect = false;
    bool single = false;
    bool sharing = false;   // CDS: a class-data archive per application and runtime
    bool lazy = false;      // LAZY: the archive's classes are defined on first use
    bool installed = false; // INSTALLED: packed for a package; the log goes to the state folder
};

// Upper-cases `text` in place (ASCII letters only) and looks for the flag words anywhere in it.
// Null text: no flags.
LaunchFlags parseLaunchFlags(char* text);

// ANSI text to a new Java string (a local reference of `env`); null text gives null.
jstring toJavaString(JNIEnv* env, const char* text);

// Java string to newly allocated ANSI text (free with std::free), cut at a U+0000; null string
// gives null.
char* fromJavaString(JNIEnv* env, jstring string);

} // namespace kestrel
