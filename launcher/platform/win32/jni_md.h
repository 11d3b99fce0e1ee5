// Machine-dependent part of the JNI headers for 32-bit Windows (mingw-w64 i686): the installed
// JDK's jni.h includes this file when the build puts this folder first on the include path.
// JNI functions use the stdcall convention there.
#ifndef KESTREL_WIN32_JNI_MD_H
#define KESTREL_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
