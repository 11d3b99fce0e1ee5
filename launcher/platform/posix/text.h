// The POSIX layer's character-set helpers, shared by its files.
#pragma once

#include <string>

namespace kestrel::platform::posix {

// A text of the core's encoding (the locale's character set) in UTF-8, as SDL wants it. In an
// ASCII locale the launcher's texts are ASCII or its own texts, which stay UTF-8 there: both pass
// as they are, as every text does in a UTF-8 locale.
std::string toUtf8(const char* text);

} // namespace kestrel::platform::posix
