// Windows: the warning box.
#include "../platform.h"
#include "text.h"

#include <windows.h>

namespace kestrel::platform {

// ---- user interface ---------------------------------------------------------------------------

// MessageBoxW of style 0x10030: a warning icon, brought to the foreground.
void showWarningBox(const std::string& title, const char* text) {
    MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

} // namespace kestrel::platform
