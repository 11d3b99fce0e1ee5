// Machine-dependent part of the JNI headers for Windows (mingw-w64 i686 and x86-64): the
// installed JDK's jni.h includes this file when the build puts this folder first on the include
// path. 32-bit JNI functions use the stdcall convention; 64-bit Windows has one calling
// convention, so there the macro stays empty.
#ifndef KESTREL_WIN32_JNI_MD_H
#define KESTREL_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#ifdef _WIN64
#define JNICALL
#else
#define JNICALL __stdcall
#endif

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
