/*
 * Clips rectangles, sorts key events into key-mask classes and encodes typed characters as UTF-8.
 * The class comes from the virtual key where that settles it and otherwise from the character, the
 * same value the encoder turns into bytes. Nothing here keeps state between calls.
 */
#include "core/GUI/GUI_types.h"

#include <algorithm>

gui_rect GUI_intersect(const gui_rect& a, const gui_rect& b)
{
    // Rectangles that do not meet give an inverted result, which is_empty reports: spans 0 to 10
    // and 20 to 30 give left 20 and right 10.
    return {std::max(a.left, b.left), std::max(a.bottom, b.bottom), std::min(a.right, b.right), std::min(a.top, b.top)};
}

std::uint32_t GUI_key_class(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    // By virtual key first, then by character.
    switch (virtual_key) {
    case ZORM_VK_TAB: return GUI_KEYS_TAB;
    case ZORM_VK_RETURN:
    case ZORM_VK_ENTER:
    case ZORM_VK_NUMPAD_ENT: return GUI_KEYS_RETURN;
    case ZORM_VK_BACK:
    case ZORM_VK_DELETE: return GUI_KEYS_DELETE;
    case ZORM_VK_ESCAPE: return GUI_KEYS_ESCAPE;
    default: break;
    }
    if (virtual_key >= ZORM_VK_PRIOR && virtual_key <= ZORM_VK_DOWN) return GUI_KEYS_NAVIGATION;
    // The narrower classes must come before the printable range, which would otherwise claim
    // signs, digits and letters.
    if (character == '+' || character == '-') return GUI_KEYS_PLUS_MINUS;
    if (character >= '0' && character <= '9') return GUI_KEYS_DIGITS;
    if ((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')) return GUI_KEYS_LETTERS;
    if (character == ' ') return GUI_KEYS_SPACE;
    // The C locale's printable range, plus every non-ASCII character.
    if (character >= 128 || (character > 32 && character < 127)) return GUI_KEYS_PRINTABLE;
    // Ctrl+C gets this far because it carries character 3, which matches no character test above;
    // a plain c has already returned as a letter.
    if ((virtual_key == 'C' || virtual_key == 'V' || virtual_key == 'X') && (flags & zorm_ControlFlag))
        return GUI_KEYS_CLIPBOARD;
    return GUI_KEYS_OTHER;
}

void GUI_append_utf8(std::string& text, std::int32_t c)
{
    // Negative values must stop here, before the cast makes them huge unsigned ones.
    if (c <= 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        text += static_cast<char>(u);
    } else if (u < 0x800) {
        // Each trailing byte holds six bits: 0xE9 becomes C3 A9.
        text += static_cast<char>(0xC0 | (u >> 6));
        text += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        text += static_cast<char>(0xE0 | (u >> 12));
        text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (u >> 18));
        text += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (u & 0x3F));
    }
}
