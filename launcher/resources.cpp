#include "resources.h"

#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrel {
namespace {

// The one-entry cache. The placeholder is 32 characters long and names no resource.
char cachedResourceName[33] = "12345678901234567890123456789012";
unsigned char* cachedData = nullptr;
std::uint32_t cachedSize = 0;

void ensureCached(const char* name) {
    if (std::strcmp(name, cachedResourceName) != 0) loadResource(name);
}

} // namespace

void loadResource(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length > 32) {
        // Cannot be cached under its own name, and names no resource.
        cachedData = nullptr;
        cachedSize = 0;
        std::strcpy(cachedResourceName, "12345678901234567890123456789012");
        return;
    }
    // A miss is cached too, as no data and size 0: the previous resource never answers for it.
    const auto found = platform::findResource(name);
    cachedData = found ? found->data() : nullptr;
    cachedSize = found ? std::uint32_t(found->size()) : 0;
    std::memcpy(cachedResourceName, name, length + 1);
}

unsigned char* getResourceBytes(const char* name) {
    ensureCached(name);
    return cachedData;
}

std::uint32_t getResourceSize(const char* name) {
    ensureCached(name);
    return cachedSize;
}

char* getResourceText(const char* name) {
    const std::uint32_t size = getResourceSize(name);
    if (size == 0) return nullptr;
    auto* data = reinterpret_cast<char*>(getResourceBytes(name));
    if (std::memchr(data, 0, size) != nullptr) return data;
    // No terminator inside the resource: work on a terminated copy, kept like the resource.
    auto* copy = static_cast<char*>(std::malloc(std::size_t(size) + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, data, size);
    copy[size] = '\0';
    return copy;
}

LaunchFlags parseLaunchFlags(char* text) {
    LaunchFlags flags;
    if (text == nullptr) return flags;
    for (char* p = text; *p != '\0'; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    flags.ddeConnect = std::strstr(text, "DDE_CONNECT") != nullptr;
    flags.single = std::strstr(text, "SINGLE") != nullptr;
    flags.sharing = std::strstr(text, "CDS") != nullptr;
    flags.lazy = std::strstr(text, "LAZY") != nullptr;
    flags.installed = std::strstr(text, "INSTALLED") != nullptr;
    return flags;
}

jstring toJavaString(JNIEnv* env, const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    // Short texts (the usual case) convert on the stack; longer ones in one heap block rather
    // than an unbounded stack buffer.
    char16_t local[512];
    std::size_t n = platform::textToUtf16(text, length, local, 512);
    if (n <= 512) return env->NewString(reinterpret_cast<const jchar*>(local), jsize(n));
    std::vector<char16_t> big(n);
    n = platform::textToUtf16(text, length, big.data(), big.size());
    return env->NewString(reinterpret_cast<const jchar*>(big.data()), jsize(n));
}

char* fromJavaString(JNIEnv* env, jstring string) {
    if (string == nullptr) return nullptr;
    const jsize total = env->GetStringLength(string);
    const jchar* chars = env->GetStringChars(string, nullptr);
    if (chars == nullptr) return nullptr;
    std::size_t len = 0;
    while (len < std::size_t(total) && chars[len] != 0) ++len;
    const auto* units = reinterpret_cast<const char16_t*>(chars);
    // Sized exactly: a multi-byte character set may need more than two bytes per unit.
    const std::size_t bytes = platform::utf16ToText(units, len, nullptr, 0);
    auto* out = static_cast<char*>(std::calloc(bytes + 1, 1));
    if (out != nullptr) platform::utf16ToText(units, len, out, bytes);
    env->ReleaseStringChars(string, chars);
    return out;
}

} // namespace kestrel
