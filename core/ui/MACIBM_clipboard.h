#pragma once
// The desktop clipboard's text, UTF-8, for the toolkit's text boxes. Main thread only.
#include <string>

// False, leaving out unchanged, when the clipboard holds no text or an empty one; the text
// ends at its first NUL.
bool MACIBM_get_clipboard_text(std::string& out);
void MACIBM_set_clipboard_text(const std::string& text);
