/*
 * Translates between key codes, key names, modifier text and US keyboard characters, and runs the
 * commands bound to keys. Both lookup tables are built on first use and then only read. A key
 * event enters through wmgr_handle_key, which offers it to the toolkit first, then notes Enter and
 * Escape for dialogs, and last hands it to the bindings. exchange_key_bindings must have filled
 * the bindings from the command table before a key can start a command; continue_held_bindings
 * then drives the commands whose keys stay down.
 */
#include "core/ui/wmgr_keys.h"

#include "core/GUI/GUI_commander.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_keyboard.h"
#include "translation/TRN_translate.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <deque>
#include <string>

namespace {

// The constant and display names of the generated rows, which live as long as the rows. A deque
// never moves what it holds, so the rows' pointers stay valid as it grows.
std::vector<wmgr_key_name> build_key_names(std::deque<std::string>& texts)
{
    std::vector<wmgr_key_name> t = {
        {8, "ZORM_VK_BACK", "Backspace"}, {9, "ZORM_VK_TAB", "Tab"},          {12, "ZORM_VK_CLEAR", "Clear"},
        {13, "ZORM_VK_RETURN", "Return"}, {27, "ZORM_VK_ESCAPE", "Escape"},   {32, "ZORM_VK_SPACE", "Space"},
        {33, "ZORM_VK_PRIOR", "PageUp"},  {34, "ZORM_VK_NEXT", "PageDown"},   {35, "ZORM_VK_END", "End"},
        {36, "ZORM_VK_HOME", "Home"},     {37, "ZORM_VK_LEFT", "Left"},       {38, "ZORM_VK_UP", "Up"},
        {39, "ZORM_VK_RIGHT", "Right"},   {40, "ZORM_VK_DOWN", "Down"},       {41, "ZORM_VK_SELECT", "Select"},
        {42, "ZORM_VK_PRINT", "Print"},   {43, "ZORM_VK_EXECUTE", "Execute"}, {44, "ZORM_VK_SNAPSHOT", "Snapshot"},
        {45, "ZORM_VK_INSERT", "Insert"}, {46, "ZORM_VK_DELETE", "Delete"},   {47, "ZORM_VK_HELP", "Help"},
    };
    auto add = [&](int code, const std::string& constant, const std::string& name) {
        // The pointer is taken before the second text is added. Short strings may keep their
        // characters inside the string object, so a container that moved its elements would leave
        // c dangling.
        const char* c = texts.emplace_back(constant).c_str();
        t.push_back({code, c, texts.emplace_back(name).c_str()});
    };
    // The names of numbered keys: a prefix followed by the number.
    auto numbered = [](const char* prefix, int number) { return std::string(prefix).append(std::to_string(number)); };
    for (int d = 0; d <= 9; ++d) add(48 + d, numbered("ZORM_VK_", d), std::to_string(d));
    // Letter keys use the code of the capital letter, so A is 65 and Z is 90.
    for (char c = 'A'; c <= 'Z'; ++c) add(c, std::string("ZORM_VK_") + c, std::string(1, c));
    for (int d = 0; d <= 9; ++d) add(96 + d, numbered("ZORM_VK_NUMPAD", d), numbered("Numpad-", d));
    t.push_back({106, "ZORM_VK_MULTIPLY", "Numpad-*"});
    t.push_back({107, "ZORM_VK_ADD", "Numpad-+"});
    t.push_back({109, "ZORM_VK_SUBTRACT", "Numpad--"});
    t.push_back({110, "ZORM_VK_DECIMAL", "Numpad-."});
    t.push_back({111, "ZORM_VK_DIVIDE", "Numpad-/"});
    // F1 is 112 and F24 is 135.
    for (int f = 1; f <= 24; ++f) add(111 + f, numbered("ZORM_VK_F", f), numbered("F", f));
    const wmgr_key_name tail[] = {
        {176, "ZORM_VK_EQUAL", "="},
        {177, "ZORM_VK_MINUS", "-"},
        {178, "ZORM_VK_RBRACE", "]"},
        {179, "ZORM_VK_LBRACE", "["},
        {180, "ZORM_VK_QUOTE", "'"},
        {181, "ZORM_VK_SEMICOLON", ";"},
        {182, "ZORM_VK_BACKSLASH", "\\"},
        {183, "ZORM_VK_COMMA", ","},
        {184, "ZORM_VK_SLASH", "/"},
        {185, "ZORM_VK_PERIOD", "."},
        {186, "ZORM_VK_BACKQUOTE", "`"},
        {187, "ZORM_VK_ENTER", "Enter"},
        {188, "ZORM_VK_NUMPAD_ENT", "Numpad-Enter"},
        {189, "ZORM_VK_NUMPAD_EQ", "Numpad-="},
    };
    t.insert(t.end(), std::begin(tail), std::end(tail));
    return t;
}

// The named keys, built once; the texts are made before the rows that point into them.
struct key_name_table {
    key_name_table() = default;
    // A copy's rows would still point into the texts of the table it was copied from.
    key_name_table(const key_name_table&) = delete;
    key_name_table& operator=(const key_name_table&) = delete;

    std::deque<std::string> texts;
    // Members are initialized in the order they are declared, so texts must stay above rows.
    std::vector<wmgr_key_name> rows = build_key_names(texts);
};

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// How one character is typed on a US keyboard: the key's code, and 1 in shift when Shift must be
// held.
struct us_key {
    int character;
    int key;
    int shift;
};

// Lists the editing and arrow characters first, then works out a row for each printable ASCII
// character from 32 to 126.
std::vector<us_key> build_us_table()
{
    // Characters 28 to 31 stand for the left, right, up and down arrows, whose key codes run in
    // another order: 37, 39, 38, 40.
    std::vector<us_key> t = {{13, 13, 0}, {27, 27, 0}, {9, 9, 0},   {8, 8, 0},
                             {28, 37, 0}, {29, 39, 0}, {30, 38, 0}, {31, 40, 0}};
    // The position in this string is the digit on the same key: '#' is at index 3, so it becomes
    // key '3' (51) with Shift.
    const char* shifted_digits = ")!@#$%^&*(";
    for (int c = 32; c <= 126; ++c) {
        int key = 0, shift = 0;
        if (c == ' ') key = 32;
        else if (c >= '0' && c <= '9') key = c;
        else if (c >= 'A' && c <= 'Z') key = c, shift = 1;
        else if (c >= 'a' && c <= 'z') key = c - 32;
        else if (const char* d = std::strchr(shifted_digits, c))
            key = '0' + static_cast<int>(d - shifted_digits), shift = 1;
        else {
            switch (c) {
            case '"':
                key = 180;
                shift = 1;
                break;
            case '\'': key = 180; break;
            case ',': key = 183; break;
            case '-': key = 177; break;
            case '.': key = 185; break;
            case '/': key = 184; break;
            case '<':
                key = 183;
                shift = 1;
                break;
            case '_':
                key = 177;
                shift = 1;
                break;
            case '>':
                key = 185;
                shift = 1;
                break;
            case '?':
                key = 184;
                shift = 1;
                break;
            case ':':
                key = 181;
                shift = 1;
                break;
            case ';': key = 181; break;
            case '=': key = 176; break;
            case '+':
                key = 176;
                shift = 1;
                break;
            case '[': key = 179; break;
            case '{':
                key = 179;
                shift = 1;
                break;
            case '\\': key = 182; break;
            case '|':
                key = 182;
                shift = 1;
                break;
            case ']': key = 178; break;
            case '}':
                key = 178;
                shift = 1;
                break;
            case '`': key = 186; break;
            case '~':
                key = 186;
                shift = 1;
                break;
            default: break;
            }
        }
        // A key of 0 means no match was found, and such a character gets no row.
        if (key) t.push_back({c, key, shift});
    }
    return t;
}

}  // namespace

const std::vector<wmgr_key_name>& wmgr_key_names()
{
    static const key_name_table s_table;
    return s_table.rows;
}

// Gives a text that wmgr_key_name_to_code can read back. A code without a name becomes its number,
// so 200 gives KEY200.
std::string wmgr_key_code_to_name(int code)
{
    if (code == 0) return "<NONE>";
    for (const wmgr_key_name& k : wmgr_key_names())
        if (k.code == code) return k.name;
    return "KEY" + std::to_string(code);
}

// Names match in either case, so "pageup" gives 33. Otherwise the word must be KEY in capitals
// followed by digits only. Everything else gives 0, the code for no key, and that includes
// "<NONE>".
int wmgr_key_name_to_code(const std::string& word)
{
    const std::string w = upper(word);
    for (const wmgr_key_name& k : wmgr_key_names())
        if (upper(k.name) == w) return k.code;
    if (word.size() <= 3 || word.compare(0, 3, "KEY") != 0) return 0;
    long long v = 0;
    for (std::size_t i = 3; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        v = v * 10 + (word[i] - '0');
        // Tested after each digit, so v cannot overflow however long the word is: KEY2147483648
        // gives 0.
        if (v > INT_MAX) return 0;
    }
    return static_cast<int>(v);
}

int wmgr_parse_modifiers(const std::string& word)
{
    const std::string w = upper(word);
    int flags = 0;
    if (w.find("SHIFT") != std::string::npos || w.find("MAJ") != std::string::npos) flags |= zorm_ShiftFlag;
    if (w.find("ALT") != std::string::npos) flags |= zorm_OptionAltFlag;
    if (w.find("CTRL") != std::string::npos || w.find("STRG") != std::string::npos) flags |= zorm_ControlFlag;
    return flags;
}

namespace {
// Joins the words in a fixed order with a plus sign before each one but the first: Shift and Ctrl
// give "SHIFT+CTRL".
std::string join_modifiers(int flags, const std::string& shift, const std::string& alt, const std::string& ctrl)
{
    std::string out;
    if (flags & zorm_ShiftFlag) out += shift;
    if (flags & zorm_OptionAltFlag) out += (out.empty() ? "" : "+") + alt;
    if (flags & zorm_ControlFlag) out += (out.empty() ? "" : "+") + ctrl;
    return out.empty() ? "<none>" : out;
}
}  // namespace

// Uses fixed words that wmgr_parse_modifiers turns back into the same flags, so this form suits
// stored text.
std::string wmgr_modifiers_to_text(int flags) { return join_modifiers(flags, "SHIFT", "ALT", "CTRL"); }

std::string wmgr_modifiers_to_display_text(int flags)
{
    // Translated words are for showing; the parser knows only its own few spellings and may not
    // read them back.
    return join_modifiers(flags, TRN_translate("Shift"), "Alt", TRN_translate("Ctrl"));
}

// Both outputs are set to 0 before the search, so they are defined even when it fails. Characters
// outside the US table, such as accented letters, return false.
bool MACIBM_char_to_key_code(int character, int& key_code, int& shift)
{
    static const std::vector<us_key> s_table = build_us_table();
    key_code = 0;
    shift = 0;
    for (const us_key& k : s_table) {
        if (k.character != character) continue;
        key_code = k.key;
        shift = k.shift;
        return true;
    }
    return false;
}

wmgr_key_state& wmgr_key_state::get()
{
    static wmgr_key_state s_state;
    return s_state;
}

void wmgr_key_state::exchange_key_bindings(int mode)
{
    // Only mode 0 rebuilds the bindings; other values leave them as they are.
    if (mode != 0) return;
    m_bindings.clear();
    const cmnd_mgr& commands = cmnd_mgr::get();
    for (int i = 0; i < cmnd_count; ++i) {
        const cmnd_table_entry& row = cmnd_table_row(i);
        // A row with key 0 has no key assigned and gets no binding.
        if (row.key == 0) continue;
        m_bindings.push_back({row.key, row.modifiers, commands.find_command(row.path), 0});
    }
}

// Starts the commands bound to a pressed key and ends those whose key is released. Several
// bindings may share a key, so the search goes on after a match.
void wmgr_key_state::dispatch_key_bindings(int key_code, int flags)
{
    if (MACIBM_in_modal_frame()) return;
    cmnd_mgr& commands = cmnd_mgr::get();
    // The size is read again each time: a command may change the bindings.
    for (std::size_t i = 0; i < m_bindings.size(); ++i) {
        if (m_bindings[i].key_code != key_code) continue;
        // The low three bits must match exactly, so a binding without modifiers does not start
        // while one of those bits is set.
        if ((flags & 7) == m_bindings[i].modifiers && (flags & zorm_DownFlag)) {
            // Set before the command runs: the command may rebuild the list, and index i could
            // then name another binding.
            m_bindings[i].held = 1;
            commands.begin_command(m_bindings[i].command);
        }
        // The bounds test covers a command that shortened the list. Modifiers are not compared on
        // release, so a Ctrl+S binding still ends when Ctrl was let go first.
        if (i < m_bindings.size() && m_bindings[i].held && (flags & zorm_UpFlag)) {
            m_bindings[i].held = 0;
            commands.end_command(m_bindings[i].command);
        }
    }
}

void wmgr_key_state::continue_held_bindings()
{
    cmnd_mgr& commands = cmnd_mgr::get();
    // As in dispatch_key_bindings, the size is read on each pass because a command may change the
    // list.
    for (std::size_t i = 0; i < m_bindings.size(); ++i)
        if (m_bindings[i].held) commands.continue_command(m_bindings[i].command);
}

void wmgr_handle_key(wmgr_key_state& keys, int character, int key_code, int flags)
{
    // The last key and its modifiers are noted before the toolkit sees the event, so they are
    // current even for keys it takes.
    keys.m_last_key = key_code;
    keys.m_last_flags = flags & (zorm_ShiftFlag | zorm_OptionAltFlag | zorm_ControlFlag);
    // The toolkit takes any code point: edit fields insert non-ASCII text as UTF-8.
    if (GUI_key(character, key_code, flags)) return;
    // A release skips this block, so it can still reach the bindings and end a held command while
    // a dialog is open.
    if (!(flags & zorm_UpFlag)) {
        MACIBM_ui_state& ui = MACIBM_get_ui_state();
        if (key_code == ZORM_VK_RETURN || key_code == ZORM_VK_ENTER) ui.enter_pressed = true;
        if (key_code == ZORM_VK_ESCAPE) ui.escape_pressed = true;
        // With a dialog open, Enter and Escape are left to it and start no bound command.
        if (MACIBM_screen_state.dialog_id != 0 && (ui.enter_pressed || ui.escape_pressed)) return;
    }
    // Code 0 means the event carries a character only, and no binding has that code.
    if (key_code != 0) keys.dispatch_key_bindings(key_code, flags);
}

// Asks the platform for the key's present state; the key state passed in is not used.
bool MACIBM_shift_key_down(const wmgr_key_state&) { return QORVIS_shift_down(); }
