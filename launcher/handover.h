// The application archive handed to Java without a second lasting copy (the launch's steps are
// mapped to their functions in docs/ARCHITECTURE.md).
#pragma once

#include <jni.h>

#include <cstdint>

namespace kestrel {

// A new Java byte array with the `size` bytes of the resource at `bytes`, copied in slices; the
// pages of each slice are released once copied (they stay readable). Null when the array cannot
// be made (an exception is then pending).
jbyteArray archiveToJava(JNIEnv* env, const unsigned char* bytes, std::uint32_t size);

} // namespace kestrel
