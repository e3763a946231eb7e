#include "core/ui/MACIBM_clipboard.h"

#include "platform/QORVIS_shell.h"

#include <utility>

bool MACIBM_get_clipboard_text(std::string& out)
{
    std::string text;
    QORVIS_get_clipboard([](const char* t, void* user) { *static_cast<std::string*>(user) = t; }, &text);
    if (text.empty()) return false;
    out = std::move(text);
    return true;
}

// A NUL inside the text would cut it short anyway: the platform takes a C string.
void MACIBM_set_clipboard_text(const std::string& text) { QORVIS_set_clipboard(text.c_str()); }
