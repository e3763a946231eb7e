#pragma once
// Plain types shared by the widget toolkit: rectangles, pointer events and answers, key events.
#include <cstdint>
#include <string>

// Layout units with y growing upwards; empty unless left < right and bottom < top.
struct gui_rect {
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;

    bool operator==(const gui_rect&) const = default;
    bool is_empty() const { return !(left < right && bottom < top); }
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return top - bottom; }
};

// Largest left and bottom, smallest right and top.
gui_rect GUI_intersect(const gui_rect& a, const gui_rect& b);

// {1, 1} takes the event (a press also captures the button); {0, 0} declines it.
struct gui_mouse_result {
    std::int32_t handled = 0;
    std::int32_t keep = 0;

    bool operator==(const gui_mouse_result&) const = default;
};
constexpr gui_mouse_result GUI_TAKEN{1, 1};
constexpr gui_mouse_result GUI_DECLINED{0, 0};

struct gui_mouse_event {
    float x = 0;
    float y = 0;
    std::int32_t button = 0;  // 0 left, 1 right
    std::int32_t count = 1;   // callers pass 1
    double time = 0;          // seconds of the clock
};

// Key events: every press arrives twice, once with the down flag and once with the up flag.
//
// The contract with the window layer (which merges its key and text events into this pair):
// - character: the Unicode code point the press types, 0 when it types nothing. 1 to 127 is
//   plain ASCII; control combinations carry their control character (Ctrl+C is 3, Ctrl+V 22,
//   Ctrl+X 24), Backspace 8, Tab 9, Return 13, Escape 27. A press that types non-ASCII text
//   carries its code point (128 or more; key-mask class 0x200) and a widget that inserts it
//   encodes it as UTF-8 (GUI_append_utf8). A press is typed once: the down event and the up
//   event carry the same character, and the up event is never inserted.
// - virtual key: the ZORM_VK_ code below; letters and digits are their upper-case character.
// - flags: modifiers plus exactly one of GUI_KEY_DOWN and GUI_KEY_UP.
enum : std::int32_t {
    zorm_ShiftFlag = 1,
    zorm_OptionAltFlag = 2,
    zorm_ControlFlag = 4,
    GUI_KEY_DOWN = 8,
    GUI_KEY_UP = 16,
};

enum : std::int32_t {
    ZORM_VK_BACK = 8,
    ZORM_VK_TAB = 9,
    ZORM_VK_RETURN = 13,
    ZORM_VK_ESCAPE = 27,
    ZORM_VK_SPACE = 32,
    ZORM_VK_PRIOR = 33,
    ZORM_VK_NEXT = 34,
    ZORM_VK_END = 35,
    ZORM_VK_HOME = 36,
    ZORM_VK_LEFT = 37,
    ZORM_VK_UP = 38,
    ZORM_VK_RIGHT = 39,
    ZORM_VK_DOWN = 40,
    ZORM_VK_DELETE = 46,
    ZORM_VK_ENTER = 187,
    ZORM_VK_NUMPAD_ENT = 188,
};

// Key classes of a commander's key mask.
enum : std::uint32_t {
    GUI_KEYS_TAB = 0x1,
    GUI_KEYS_RETURN = 0x2,
    GUI_KEYS_DELETE = 0x4,
    GUI_KEYS_ESCAPE = 0x8,
    GUI_KEYS_NAVIGATION = 0x10,
    GUI_KEYS_LETTERS = 0x20,
    GUI_KEYS_DIGITS = 0x40,
    GUI_KEYS_PLUS_MINUS = 0x80,
    GUI_KEYS_SPACE = 0x100,
    GUI_KEYS_PRINTABLE = 0x200,
    GUI_KEYS_CLIPBOARD = 0x400,
    GUI_KEYS_OTHER = 0x800,
    GUI_KEYS_TEXT_ENTRY = 0x1000,  // not a class: marks a text-entry commander
    GUI_KEYS_DEFAULT = 0xFFF,
    GUI_KEYS_EDIT = 0x1FFE,
    GUI_KEYS_EDIT_RESTRICTED = 0x1DFE,
};

// The key class a key event belongs to (one of the bits above).
std::uint32_t GUI_key_class(std::int32_t character, std::int32_t virtual_key, std::int32_t flags);

// Appends a key event's character to UTF-8 text; nothing for 0, surrogates or values past U+10FFFF.
void GUI_append_utf8(std::string& text, std::int32_t character);
