#pragma once
// Key codes and their names, modifier texts, the US keyboard table that the test shell types
// with, and the key bindings that turn keys into commands.
#include <string>
#include <vector>

enum {
    zorm_ShiftFlag = 1,
    zorm_OptionAltFlag = 2,
    zorm_ControlFlag = 4,
    zorm_DownFlag = 8,  // first press (not an auto-repeat)
    zorm_UpFlag = 16,
};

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
