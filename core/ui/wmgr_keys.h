#pragma once
// Key codes and their names, modifier texts, the US keyboard table that the test shell types
// with, the key bindings that turn keys into commands, and the one path every key event takes.
#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <string>
#include <vector>

// The modifier bits (zorm_ShiftFlag, zorm_OptionAltFlag, zorm_ControlFlag) are the toolkit's.
// Plain constants, so that they combine with the toolkit's modifier bits without mixing enums.
inline constexpr std::int32_t zorm_DownFlag = GUI_KEY_DOWN;  // first press (not set on auto-repeats)
inline constexpr std::int32_t zorm_UpFlag = GUI_KEY_UP;

struct wmgr_key_name {
    int code;
    const char* constant;  // "ZORM_VK_..."
    const char* name;      // display and file name
};
// The 110 named keys, in code order.
const std::vector<wmgr_key_name>& wmgr_key_names();

// "<NONE>" for 0, "KEY<code>" for a code without a name.
std::string wmgr_key_code_to_name(int code);
// A display name (any letter case), or "KEY" and a decimal number within the int range; else 0.
int wmgr_key_name_to_code(const std::string& word);
// Upper-cased, then "SHIFT" and "MAJ" add 1, "ALT" 2, "CTRL" and "STRG" 4.
int wmgr_parse_modifiers(const std::string& word);
// "SHIFT", "ALT", "CTRL" joined by "+", or "<none>".
std::string wmgr_modifiers_to_text(int flags);
// The translated "Shift" and "Ctrl" and the untranslated "Alt", joined by "+", or "<none>".
std::string wmgr_modifiers_to_display_text(int flags);

// The key that types a character on a US keyboard, and whether Shift is needed.
bool MACIBM_char_to_key_code(int character, int& key_code, int& shift);

struct wmgr_key_binding {
    int key_code;
    int modifiers;
    int command;
    int held;
};

// The window manager's keyboard record.
class wmgr_key_state {
public:
    int m_last_key = 0;
    int m_last_flags = 0;
    std::vector<wmgr_key_binding> m_bindings;

    // The process-wide record.
    static wmgr_key_state& get();

    // Mode 0 sets the default bindings of the command table. No key-bindings file is read or
    // written: the installer always runs with its defaults.
    void exchange_key_bindings(int mode);
    // Begins a bound command on a press whose modifiers equal the binding's, ends a held one on
    // a release whatever the modifiers; nothing during a modal frame.
    void dispatch_key_bindings(int key_code, int flags);
    // Continues the command of every held binding (once per frame).
    void continue_held_bindings();
};

// The key path of real, replayed and injected keys: remembers the key, offers it to the widget
// tree, raises this frame's Enter/Escape flags (MACIBM_ui_state) on a press or an auto-repeat,
// holds keys back from the bindings while a framework dialog is open and Enter or Escape went
// down this frame (MACIBM_screen_state.dialog_id), and otherwise dispatches the bindings (code
// not 0).
void wmgr_handle_key(wmgr_key_state& keys, int character, int key_code, int flags);

bool MACIBM_shift_key_down(const wmgr_key_state& keys);
// The framework keeps no focus ring of its own beside the toolkit's: nothing to drop.
inline void wmgr_clear_key_focus() {}
