// Windows: the core's UTF-8 texts and UTF-16, the ANSI code page of the VM's texts, short names.
#include "../platform.h"
#include "text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace kestrel::platform {

// ---- texts ------------------------------------------------------------------------------------

std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> exactAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // A system whose ANSI code page is UTF-8 has a place for everything (and takes no flags).
    if (GetACP() == CP_UTF8) return utf8(text);
    BOOL lossy = FALSE;
    const int n =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), n, nullptr, &lossy);
    if (lossy) return std::nullopt;
    return out;
}

// ---- character sets ---------------------------------------------------------------------------

// The core's texts are UTF-8, so these are UTF-8 conversions; UTF-16 counts as wchar_t here.
std::size_t textToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t capacity) {
    const std::wstring all = wide(std::string(text, length));
    if (out != nullptr) std::memcpy(out, all.data(), std::min(capacity, all.size()) * sizeof(wchar_t));
    return all.size();
}

std::size_t utf16ToText(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
    const std::string all = utf8(reinterpret_cast<const wchar_t*>(text), length);
    if (out != nullptr) std::memcpy(out, all.data(), std::min(capacity, all.size()));
    return all.size();
}

std::string fromUtf8(const char* text) { return text; }

// ---- texts of the VM ----------------------------------------------------------------------------

namespace {

// KESTREL_NO_SHORT_NAMES set: every short-name lookup fails, as on a volume that keeps none.
bool shortNamesOff() { return GetEnvironmentVariableW(L"KESTREL_NO_SHORT_NAMES", nullptr, 0) != 0; }

} // namespace

std::optional<std::wstring> shortPath(const std::wstring& path) {
    if (shortNamesOff()) return std::nullopt;
    return grown(
        [&path](wchar_t* buffer, DWORD size) { return GetShortPathNameW(path.c_str(), buffer, size); });
}

std::optional<std::string> vmPath(const std::string& path) {
    const std::wstring full = wide(path);
    if (auto ansi = exactAnsi(full)) return ansi;
    // The short form of the longest leading part that exists, then the rest as it is where the
    // code page holds it: what is not made yet has no short name.
    for (std::size_t cut = full.size(); cut != std::wstring::npos && cut > 0;
         cut = full.find_last_of(L'\\', cut - 1)) {
        const std::wstring head = full.substr(0, cut);
        if (GetFileAttributesW(head.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        const std::optional<std::wstring> shortForm = shortPath(head);
        const std::optional<std::string> headAnsi = shortForm ? exactAnsi(*shortForm) : std::nullopt;
        const std::optional<std::string> rest = exactAnsi(full.substr(cut));
        if (!headAnsi || !rest) return std::nullopt;
        return *headAnsi + *rest;
    }
    return std::nullopt;
}

std::string fromVmText(const std::string& text) {
    if (text.empty()) return text;
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return std::string();
    std::wstring units(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, units.data(), n);
    return utf8(units);
}

} // namespace kestrel::platform
