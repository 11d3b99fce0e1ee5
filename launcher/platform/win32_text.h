// Texts of the Win32 platform layer. The core's texts are UTF-8 on Windows; the layer speaks
// UTF-16 to the system (the wide functions) and converts at its edge.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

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

} // namespace kestrel::platform
