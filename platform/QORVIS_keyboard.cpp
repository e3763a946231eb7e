/*
 * Turns keyboard and text events into key-down and key-up callbacks. A scan code becomes a virtual
 * key, and that key together with its plain and shifted characters becomes a key code, while the
 * typed character comes from the text event queued behind the press. The learnt codes and the last
 * press are shared state, so events must be handled in the order they arrive: a release may report
 * what the earlier press typed. Text without a press skips this translation and goes out with key
 * code 0.
 */
#include "platform/QORVIS_keyboard.h"

#include "platform/QORVIS_sdl.h"

#include <cstring>
#include <map>

namespace {

// Keys whose virtual key is also their key code.
bool in_fixed_table(int vk)
{
    // The range ends at 135 because F24, the last function key, is mapped to 124 + 11.
    return vk == 8 || vk == 9 || vk == 12 || vk == 13 || vk == 27 || (vk >= 32 && vk <= 47) || (vk >= 96 && vk <= 135);
}

struct char_code {
    char character;
    int key_code;
};
constexpr char_code k_punctuation[] = {
    {'.', 185},  {' ', 32},  {'=', 176},  {'-', 177}, {']', 178}, {'[', 179},
    {'\'', 180}, {';', 181}, {'\\', 182}, {',', 183}, {'/', 184}, {'`', 186},
};

// Letters give their upper-case code, digits their own.
int key_code_of_character(int c)
{
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= '0' && c <= '9') return c;
    for (const char_code& e : k_punctuation)
        if (e.character == c) return e.key_code;
    return 0;
}

// Codes that no character lookup returns, so a learnt key can't collide with a letter, digit or
// punctuation key. 108 lies inside the fixed range, but no scan code is mapped to it.
constexpr unsigned char k_spare_codes[] = {
    1,   2,   3,   4,   5,   6,   7,   10,  11,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
    25,  26,  28,  29,  30,  31,  58,  59,  60,  61,  62,  63,  64,  91,  92,  93,  94,  95,  108, 136,
    137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156,
    157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
};
// The elements are single bytes, so sizeof is also the count; the bound check on next_spare relies
// on that.
static_assert(sizeof(k_spare_codes) == 79, "79 spare codes");

// What the keyboard has learnt so far. Main thread only.
struct keyboard_state {
    std::map<int, int> learnt;  // virtual key -> spare key code handed to it
    size_t next_spare = 0;      // index into k_spare_codes of the next code to hand out
    // The press a release reports the character of.
    int last_press_code = 0;
    int last_press_char = 0;
};
keyboard_state s_keyboard;

// Picks the character by key code, overriding the typed one for control keys, arrows and the
// keypad's digits and point. Code 101 gives '0' + 5, which is '5', even when no text came with the
// key.
int special_character(int key_code, int character)
{
    switch (key_code) {
    case 8:
    case 9:
    case 13:
    case 27: return key_code;
    case 37: return 28;
    case 38: return 30;
    case 39: return 29;
    case 40: return 31;
    case 110: return '.';
    default:
        if (key_code >= 96 && key_code <= 105) return '0' + key_code - 96;
        return character;
    }
}

// The US layout's shifted characters; other layouts only ever reach this for the lookup.
int shifted_of(int c)
{
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    // The two strings run in parallel: '2' is at index 1, and index 1 of the other is '@'. An edit
    // to one needs the same edit in the other.
    static const char k_plain[] = "1234567890-=[]\\;',./`";
    static const char k_shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    const char* p = c > 0 ? std::strchr(k_plain, c) : nullptr;
    return p ? k_shifted[p - k_plain] : c;
}

// These keys are dropped before translation, so pressing Shift neither uses up a spare code nor
// replaces the remembered last press.
bool is_modifier_only(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE: return true;
    default: return false;
    }
}

// The first character of a UTF-8 text as a code point (the toolkit's key events carry code points).
int first_code_point(const char* text)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    // Stays 0 for a stray continuation byte or a sequence cut short by the terminator, and callers
    // take 0 as no character. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    unsigned cp = 0;
    if (s[0] < 0x80) cp = s[0];
    else if ((s[0] & 0xE0) == 0xC0 && s[1]) cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    else if ((s[0] & 0xF0) == 0xE0 && s[1] && s[2])
        cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    else if ((s[0] & 0xF8) == 0xF0 && s[1] && s[2] && s[3])
        cp = ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    return static_cast<int>(cp);
}

int flags_of_modifiers(unsigned mod)
{
    int flags = 0;
    if (mod & KMOD_SHIFT) flags |= QORVIS_KEY_SHIFT;
    if (mod & KMOD_ALT) flags |= QORVIS_KEY_ALT;
    if (mod & KMOD_CTRL) flags |= QORVIS_KEY_CTRL;
    return flags;
}

}  // namespace

int QORVIS_virtual_key_from_scancode(int scancode, unsigned modifiers)
{
    const bool num_lock = (modifiers & KMOD_NUM) != 0;
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB:
    case SDL_SCANCODE_KP_TAB: return 9;
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR: return 12;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_KP_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_SELECT: return 41;
    case SDL_SCANCODE_EXECUTE: return 43;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_HELP: return 47;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    // Without Num Lock the keypad is the navigation block.
    case SDL_SCANCODE_KP_0: return num_lock ? 96 : 45;
    case SDL_SCANCODE_KP_1: return num_lock ? 97 : 35;
    case SDL_SCANCODE_KP_2: return num_lock ? 98 : 40;
    case SDL_SCANCODE_KP_3: return num_lock ? 99 : 34;
    case SDL_SCANCODE_KP_4: return num_lock ? 100 : 37;
    case SDL_SCANCODE_KP_5: return num_lock ? 101 : 12;
    case SDL_SCANCODE_KP_6: return num_lock ? 102 : 39;
    case SDL_SCANCODE_KP_7: return num_lock ? 103 : 36;
    case SDL_SCANCODE_KP_8: return num_lock ? 104 : 38;
    case SDL_SCANCODE_KP_9: return num_lock ? 105 : 33;
    case SDL_SCANCODE_KP_PERIOD: return num_lock ? 110 : 46;
    default: break;
    }
    // SDL numbers F1 to F12 and F13 to F24 as two separate runs, hence two tests; the results join
    // up at 123 and 124.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 112 + scancode - SDL_SCANCODE_F1;
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 124 + scancode - SDL_SCANCODE_F13;
    // The base lies far above the fixed table, so such a key goes on to the character lookup and
    // then to the learnt codes.
    return QORVIS_VK_SCANCODE_BASE + scancode;
}

void QORVIS_translate_key(int virtual_key, int typed_character, const char* chars, bool pressed, bool released,
                          int* key_code, int* character)
{
    int chr = typed_character;
    int code = 0;
    if (in_fixed_table(virtual_key)) {
        code = virtual_key;
    } else {
        // The unshifted character comes first, so 'a' gives 65 whether or not Shift is held.
        for (const char* c = chars; c && *c && !code; ++c) code = key_code_of_character(static_cast<unsigned char>(*c));
        if (!code) {
            auto it = s_keyboard.learnt.find(virtual_key);
            if (it != s_keyboard.learnt.end()) {
                code = it->second;
            } else if (s_keyboard.next_spare < sizeof(k_spare_codes)) {
                // Once the spares are used up, a new unknown key keeps code 0 and isn't stored.
                code = k_spare_codes[s_keyboard.next_spare++];
                s_keyboard.learnt[virtual_key] = code;
            }
        }
    }
    chr = special_character(code, chr);
    if (pressed) {
        s_keyboard.last_press_code = code;
        s_keyboard.last_press_char = chr;
    } else if (released && code == s_keyboard.last_press_code) {
        // Shift+A released after Shift would otherwise report 'a' for a press that typed 'A'.
        chr = s_keyboard.last_press_char;  // report what the press typed, whatever the modifiers now
    }
    *key_code = code;
    *character = chr;
}

// Spare codes are handed out from the start again, so a key may get a different code than before.
void QORVIS_reset_keyboard_state() { s_keyboard = {}; }

void QORVIS_handle_key_message(const SDL_Event& event, QORVIS_window_callbacks* callbacks)
{
    const SDL_KeyboardEvent& key = event.key;
    const SDL_Scancode sc = key.keysym.scancode;
    if (is_modifier_only(sc)) return;
    const bool down = event.type == SDL_KEYDOWN;
    int flags = flags_of_modifiers(key.keysym.mod);
    if (down && !key.repeat) flags |= QORVIS_KEY_PRESSED;
    if (!down) flags |= QORVIS_KEY_RELEASED;

    int unshifted = SDL_GetKeyFromScancode(sc);
    // Keys without an ASCII character, such as arrows or non-Latin letters, count as having none.
    if (unshifted < 1 || unshifted > 127) unshifted = 0;
    int shifted = shifted_of(unshifted);
    // Room for two characters and the terminator that the lookup stops at.
    char chars[3] = {};
    int n = 0;
    if (unshifted) chars[n++] = static_cast<char>(unshifted);
    if (shifted >= 1 && shifted <= 127 && shifted != unshifted) chars[n++] = static_cast<char>(shifted);

    int typed = 0;
    if (down) {
        // The text a press types is queued right behind it.
        SDL_Event text;
        // Only text at the very head of the queue belongs to this press, so it looks before it
        // takes. Removing the event keeps the same text from being delivered again as text input.
        if (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && text.type == SDL_TEXTINPUT &&
            SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
            typed = first_code_point(text.text.text);
        // Control characters are never sent as text.
        else if ((key.keysym.mod & KMOD_CTRL) && unshifted >= 'a' && unshifted <= 'z') typed = unshifted & 0x1F;
    } else if (unshifted >= 32) {
        // A release has no text event, so its character is rebuilt from the key; it counts when
        // another key was pressed last.
        typed = (key.keysym.mod & KMOD_SHIFT) ? shifted : unshifted;
        // Ctrl+C gives 0x63 & 0x1F = 3, as on the press.
        if (key.keysym.mod & KMOD_CTRL) typed = (unshifted >= 'a' && unshifted <= 'z') ? (unshifted & 0x1F) : 0;
    }

    int code = 0, character = 0;
    QORVIS_translate_key(QORVIS_virtual_key_from_scancode(sc, key.keysym.mod), typed, chars,
                         (flags & QORVIS_KEY_PRESSED) != 0, !down, &code, &character);
    // Only an auto-repeat can have no flags, since a fresh press and a release each set one.
    if (flags == 0 && code == 0 && character == 0) return;
    auto fn = down ? callbacks->key_down : callbacks->key_up;
    if (fn) fn(callbacks->context, character, code, flags);
}

void QORVIS_handle_text_input(const SDL_Event& event, QORVIS_window_callbacks* callbacks)
{
    QORVIS_deliver_text(event.text.text, callbacks);
}

void QORVIS_deliver_text(const char* s, QORVIS_window_callbacks* callbacks)
{
    // Text without a key press of its own (input methods): each character as key code 0.
    while (*s) {
        int unit = first_code_point(s);
        // Starting at 1 moves past even a malformed byte, so the loop ends.
        size_t len = 1;
        while (s[len] && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) ++len;
        if (unit && callbacks->key_down) callbacks->key_down(callbacks->context, unit, 0, QORVIS_KEY_PRESSED);
        if (unit && callbacks->key_up) callbacks->key_up(callbacks->context, unit, 0, QORVIS_KEY_RELEASED);
        s += len;
    }
}

bool QORVIS_shift_down() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }
