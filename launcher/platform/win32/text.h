// Texts of the Win32 platform layer. The core's texts are UTF-8 on Windows; the layer speaks
// UTF-16 to the system (the wide functions) and converts at its edge.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::platform {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::wstring wide(const std::string& text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8(const wchar_t* text, std::size_t length);
inline std::string utf8(const std::wstring& text) { return utf8(text.data(), text.size()); }

// `text` in the ANSI code page when every character of it has a place there (no best-fit
// substitutes, no default character); none otherwise.
std::optional<std::string> exactAnsi(const std::wstring& text);

// The short (8.3) form of an existing path; none where the volume keeps no short names or the
// path does not exist.
std::optional<std::wstring> shortPath(const std::wstring& path);

// A system call that fills a UTF-16 buffer and returns the units written (or, when the buffer is
// too small, the size it needs or the buffer's size): called with a larger buffer until the text fits.
template <typename Fill>
std::optional<std::wstring> grown(Fill fill) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 65536) return std::nullopt;
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, std::size_t(n) + 1));
    }
}

} // namespace kestrel::platform
