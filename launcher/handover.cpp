#include "handover.h"

#include "platform/platform.h"

namespace kestrel {

jbyteArray archiveToJava(JNIEnv* env, const unsigned char* bytes, std::uint32_t size) {
    jbyteArray array = env->NewByteArray(jsize(size));
    if (array == nullptr) return nullptr;
    // Slices keep the archive from being in memory twice at any moment: the Java array fills
    // while the mapped pages behind it are let go.
    constexpr std::uint32_t slice = 1u << 20;
    std::uint32_t at = 0;
    do {
        const std::uint32_t n = size - at < slice ? size - at : slice;
        env->SetByteArrayRegion(array, jsize(at), jsize(n), reinterpret_cast<const jbyte*>(bytes + at));
        if (n != 0) platform::releaseResourcePages(bytes + at, n);
        at += n;
    } while (at < size);
    return array;
}

} // namespace kestrel
