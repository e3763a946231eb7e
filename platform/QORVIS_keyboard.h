#pragma once
// Key events to the application's key codes, characters and modifier flags.
#include "platform/QORVIS_window.h"

enum QORVIS_key_flags : int {
    QORVIS_KEY_SHIFT = 1,
    QORVIS_KEY_ALT = 2,
    QORVIS_KEY_CTRL = 4,
    QORVIS_KEY_PRESSED = 8,  // a fresh press, not an auto-repeat
    QORVIS_KEY_RELEASED = 16,
};

// Virtual keys of keys that have none of their own are learnt under this offset plus the scan code.
constexpr int QORVIS_VK_SCANCODE_BASE = 0x10000;

// Turns one SDL_KEYDOWN/SDL_KEYUP (with the SDL_TEXTINPUT queued behind a key-down) into a
// key-down or key-up callback; keys that type only text (input methods) arrive with key code 0.
// The character is the Unicode code point typed (0 for none), so it is typed once, by the press.
void QORVIS_handle_key_message(const SDL_Event& event, QORVIS_window_callbacks* callbacks);
void QORVIS_handle_text_input(const SDL_Event& event, QORVIS_window_callbacks* callbacks);
// UTF-8 text as text input arrives: a press and a release of key code 0 per code point.
void QORVIS_deliver_text(const char* utf8, QORVIS_window_callbacks* callbacks);

// `chars` holds the key's unshifted character followed by its shifted one (ASCII only).
void QORVIS_translate_key(int virtual_key, int typed_character, const char* chars, bool pressed, bool released,
                          int* key_code, int* character);
// The virtual key of an SDL scan code under the given key modifiers (Num Lock matters).
int QORVIS_virtual_key_from_scancode(int scancode, unsigned modifiers);
// Forgets the learnt keys and the last press.
void QORVIS_reset_keyboard_state();

bool QORVIS_shift_down();
