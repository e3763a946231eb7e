// Key names, modifier texts, the US keyboard table, and the default key bindings with their
// dispatch into the command manager.
#include "core/GUI/GUI_commander.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/wmgr_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Conversions between key codes, names and modifier flags. A code without a name of its own
// becomes "KEY" and its number, as 108 and 300 show, while 0 has the name "<NONE>".
TEST(key_names, table_and_conversions)
{
    EXPECT_EQ(wmgr_key_names().size(), 110u);
    const std::pair<int, const char*> names[] = {
        {8, "Backspace"},      {13, "Return"},    {33, "PageUp"}, {48, "0"},       {90, "Z"},       {96, "Numpad-0"},
        {109, "Numpad--"},     {115, "F4"},       {135, "F24"},   {178, "]"},      {182, "\\"},     {187, "Enter"},
        {188, "Numpad-Enter"}, {189, "Numpad-="}, {0, "<NONE>"},  {108, "KEY108"}, {300, "KEY300"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(wmgr_key_code_to_name(code), name) << code;

    // Names are found in any case, but the "KEY" form needs capitals: "KEY200" gives 200 and
    // "key200" gives 0. A stray letter, missing digits or a number too large also give 0, the same
    // answer as for an unknown name.
    const std::pair<const char*, int> words[] = {
        {"KEY200", 200},       {"KEY20a", 0},         {"KEY", 0},    {"f4", 115},
        {"numpad-enter", 188}, {"KEY99999999999", 0}, {"key200", 0}, {"Nothing", 0},
    };
    for (const auto& [word, code] : words) EXPECT_EQ(wmgr_key_name_to_code(word), code) << word;

    // The flags are Shift 1, Alt 2 and Ctrl 4, so "shift+CTRL" is 1 + 4 = 5. "MAJ" and "STRG" are
    // accepted as other words for Shift and Ctrl.
    const std::pair<const char*, int> mods[] = {{"shift+CTRL", 5}, {"MAJ", 1}, {"STRG", 4}, {"<NONE>", 0}, {"Alt", 2}};
    for (const auto& [word, flags] : mods) EXPECT_EQ(wmgr_parse_modifiers(word), flags) << word;

    // The order in the text is fixed as Shift, Alt, Ctrl, whatever order was parsed.
    EXPECT_EQ(wmgr_modifiers_to_text(7), "SHIFT+ALT+CTRL");
    EXPECT_EQ(wmgr_modifiers_to_text(6), "ALT+CTRL");
    EXPECT_EQ(wmgr_modifiers_to_text(0), "<none>");
    // 8 is outside the three modifier bits, so it counts as no modifier.
    EXPECT_EQ(wmgr_modifiers_to_text(8), "<none>");
    EXPECT_EQ(wmgr_modifiers_to_display_text(5), "Shift+Ctrl");
}

TEST(key_names, us_keyboard_table)
{
    struct row {
        int character, key, shift;
        bool found;
    };
    // A character maps to the key that types it plus a shift mark: '&' is key 55, the "7", with
    // shift, and 'a' and 'A' share key 65 and differ only in shift.
    const row rows[] = {{'&', 55, 1, true}, {'}', 178, 1, true}, {'{', 179, 1, true}, {'~', 186, 1, true},
                        {'a', 65, 0, true}, {'A', 65, 1, true},  {28, 37, 0, true},   {'\r', 13, 0, true},
                        {')', 48, 1, true}, {'"', 180, 1, true}, {127, 0, 0, false},  {200, 0, 0, false},
                        {1, 0, 0, false}};
    for (const row& r : rows) {
        // Both start at -1 so that the rows not found prove that the function writes 0 to them
        // even when it returns false.
        int key = -1, shift = -1;
        EXPECT_EQ(MACIBM_char_to_key_code(r.character, key, shift), r.found) << r.character;
        EXPECT_EQ(key, r.key) << r.character;
        EXPECT_EQ(shift, r.shift) << r.character;
    }
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        int key, shift;
        // The bool adds 1 for each character found, so the total changes if the table gains or
        // loses a character.
        count += MACIBM_char_to_key_code(c, key, shift);
    }
    EXPECT_EQ(count, 103);
}

struct counter : cmnd_handler {
    int begins = 0, continues = 0, ends = 0;
    void command_begin(int) override { ++begins; }
    void command_continue(int, float, float) override { ++continues; }
    void command_end(int) override { ++ends; }
};

// The key state belongs to the fixture, but its bindings act on the global command manager, so one
// counter is set as the handler of every command.
class key_bindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_keys.exchange_key_bindings(0);
        for (int i = 0; i < cmnd_count; ++i) cmnd_mgr::get().set_command_handler(i, &m_handler);
    }
    void TearDown() override
    {
        MACIBM_set_in_modal_frame(false);
        // The manager outlives the fixture. Holds left over are ended so the next test starts from
        // a count of 0, and the handler is taken out because m_handler is about to be destroyed.
        for (int i = 0; i < cmnd_count; ++i) {
            while (cmnd_mgr::get().hold_count(i) > 0) cmnd_mgr::get().end_command(i);
            cmnd_mgr::get().set_command_handler(i, nullptr);
        }
    }
    wmgr_key_state m_keys;
    counter m_handler;
};

TEST_F(key_bindings, defaults_come_from_the_command_table)
{
    // The loop below indexes the bindings, so a wrong size has to stop the test here.
    ASSERT_EQ(m_keys.m_bindings.size(), 3u);
    // Each row is key code, exact modifiers and command: F4 with Alt, key 32 with Shift, and
    // Escape with none.
    const int expected[3][3] = {{115, 2, cmnd_quit}, {32, 1, cmnd_scrshot}, {27, 0, cmnd_menu}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_keys.m_bindings[i].key_code, expected[i][0]);
        EXPECT_EQ(m_keys.m_bindings[i].modifiers, expected[i][1]);
        EXPECT_EQ(m_keys.m_bindings[i].command, expected[i][2]);
        EXPECT_EQ(m_keys.m_bindings[i].held, 0);
    }
}

TEST_F(key_bindings, press_begins_frames_continue_release_ends)
{
    m_keys.dispatch_key_bindings(115, zorm_OptionAltFlag | zorm_DownFlag);
    EXPECT_EQ(m_handler.begins, 1);
    EXPECT_EQ(cmnd_mgr::get().hold_count(cmnd_quit), 1);
    // Each call stands for one frame and continues the bindings marked as held. After the release
    // below, a further call must leave the count at 2.
    m_keys.continue_held_bindings();
    m_keys.continue_held_bindings();
    EXPECT_EQ(m_handler.continues, 2);
    // Alt was let go first: the release still ends the command.
    m_keys.dispatch_key_bindings(115, zorm_UpFlag);
    EXPECT_EQ(m_handler.ends, 1);
    EXPECT_EQ(cmnd_mgr::get().hold_count(cmnd_quit), 0);
    m_keys.continue_held_bindings();
    EXPECT_EQ(m_handler.continues, 2);
}

TEST_F(key_bindings, modifiers_must_match_exactly)
{
    // Extra modifiers fail as well as missing ones: key 32 is bound with Shift alone, and F4 needs
    // Alt.
    m_keys.dispatch_key_bindings(32, zorm_ShiftFlag | zorm_ControlFlag | zorm_DownFlag);
    m_keys.dispatch_key_bindings(115, zorm_DownFlag);
    EXPECT_EQ(m_handler.begins, 0);
    // A release of a binding that was never held ends nothing.
    m_keys.dispatch_key_bindings(115, zorm_UpFlag);
    EXPECT_EQ(m_handler.ends, 0);
}

TEST_F(key_bindings, press_and_release_in_one_event)
{
    // With both flags in one event the command begins and then ends, and the binding must not stay
    // marked as held.
    m_keys.dispatch_key_bindings(27, zorm_DownFlag | zorm_UpFlag);
    EXPECT_EQ(m_handler.begins, 1);
    EXPECT_EQ(m_handler.ends, 1);
    EXPECT_EQ(m_keys.m_bindings[2].held, 0);
}

// Key dispatch drops releases too in a modal frame, although the manager's own end_command would
// let them through. The Escape begun before the frame therefore stays held until a release arrives
// after it.
TEST_F(key_bindings, a_modal_frame_takes_no_key)
{
    m_keys.dispatch_key_bindings(27, zorm_DownFlag);
    MACIBM_set_in_modal_frame(true);
    m_keys.dispatch_key_bindings(32, zorm_ShiftFlag | zorm_DownFlag);
    m_keys.dispatch_key_bindings(27, zorm_UpFlag);
    EXPECT_EQ(m_handler.begins, 1);
    EXPECT_EQ(m_handler.ends, 0);
    MACIBM_set_in_modal_frame(false);
    m_keys.dispatch_key_bindings(27, zorm_UpFlag);
    EXPECT_EQ(m_handler.ends, 1);
}

// The focus root stands in for the widget tree: it takes letters when asked to.
struct key_root : gui_commander {
    bool take_letters = false;
    std::vector<std::array<int, 3>> seen;
    // The key is noted before the answer is given, so seen also holds keys that were refused.
    // Returning true means the key is taken and must not reach the bindings. The range test is on
    // the key code, which is the capital letter even for a typed 'a'.
    bool dispatch_key(std::int32_t character, std::int32_t key, std::int32_t flags) override
    {
        seen.push_back({character, key, flags});
        return take_letters && key >= 'A' && key <= 'Z';
    }
};

// Adds the layers above the bindings: the focus root, which is asked first, and the shell's Enter
// and Escape flags, which last for one frame.
class key_path : public key_bindings {
protected:
    void SetUp() override
    {
        key_bindings::SetUp();
        GUI_set_focus_root(&m_root);
        MACIBM_shell_pre_frame();
    }
    void TearDown() override
    {
        // The focus root is a global pointer to a member of this fixture, so it has to be cleared
        // before the fixture goes.
        GUI_set_focus_root(nullptr);
        MACIBM_screen_state.dialog_id = 0;
        MACIBM_shell_pre_frame();
        key_bindings::TearDown();
    }
    key_root m_root;
};

TEST_F(key_path, flags_dialogs_and_dispatch)
{
    // The fourth binding uses the same command as Escape, so begins alone can't tell the two keys
    // apart; the rows must be read with their events.
    m_keys.m_bindings.push_back({'A', 0, cmnd_menu, 0});  // a letter binding to see dispatches
    struct event {
        int character, key, flags;
    };
    struct row {
        const char* what;
        bool take_letters;
        int dialog;
        std::vector<event> events;  // one frame
        bool enter, escape;
        int begins, ends;
    };
    const int down = zorm_DownFlag, up = zorm_UpFlag;
    // With a dialog open, Escape sets its flag and begins nothing, and a letter after it in the
    // same frame is held back too. Without that Escape the letter does begin its command, dialog
    // or not. A release of Return sets no flag, but an auto-repeat, which has neither the down nor
    // the up flag, does.
    const row rows[] = {
        {"a field takes the letter", true, 0, {{'a', 'A', down}}, false, false, 0, 0},
        {"Escape without a dialog", false, 0, {{27, 27, down}}, false, true, 1, 0},
        {"dialog open: Escape then a letter", false, 7, {{27, 27, down}, {'a', 'A', down}}, false, true, 0, 0},
        {"dialog open, no Enter or Escape yet", false, 7, {{'a', 'A', down}}, false, false, 1, 0},
        {"release of Return", false, 7, {{13, 13, up}}, false, false, 0, 0},
        {"auto-repeat of Return", false, 0, {{13, 13, 0}}, true, false, 0, 0},
        {"numpad Enter code", false, 0, {{13, 187, down}}, true, false, 0, 0},
        {"code 0 never dispatched", false, 0, {{'x', 0, down | up}}, false, false, 0, 0},
        {"letter press and release", false, 0, {{'a', 'A', down}, {'a', 'A', up}}, false, false, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        m_root.take_letters = r.take_letters;
        MACIBM_screen_state.dialog_id = r.dialog;
        MACIBM_shell_pre_frame();
        // Ending old holds calls the handler, so this must come before the counters are set to 0.
        // The held marks in the bindings are separate from the manager's counts and need their own
        // reset.
        for (int i = 0; i < cmnd_count; ++i)
            while (cmnd_mgr::get().hold_count(i) > 0) cmnd_mgr::get().end_command(i);
        for (wmgr_key_binding& b : m_keys.m_bindings) b.held = 0;
        m_handler.begins = m_handler.ends = 0;
        for (const event& e : r.events) wmgr_handle_key(m_keys, e.character, e.key, e.flags);
        const MACIBM_ui_state& ui = MACIBM_get_ui_state();
        EXPECT_EQ(ui.enter_pressed, r.enter);
        EXPECT_EQ(ui.escape_pressed, r.escape);
        EXPECT_EQ(m_handler.begins, r.begins);
        EXPECT_EQ(m_handler.ends, r.ends);
        // The last key is kept whatever became of it, even when a field took it or its code was 0.
        EXPECT_EQ(m_keys.m_last_key, r.events.back().key);
    }
    MACIBM_shell_pre_frame();
    m_handler.begins = 0;
    // After the frame ends the letter goes through, dialog or not.
    MACIBM_screen_state.dialog_id = 7;
    // The Escape blocks the letter until the frame ends. MACIBM_shell_pre_frame clears the flag
    // while dialog_id stays 7, so the second letter gets through: the block hangs on the flag and
    // not on the dialog alone.
    wmgr_handle_key(m_keys, 27, 27, zorm_DownFlag);
    wmgr_handle_key(m_keys, 'a', 'A', zorm_DownFlag);
    EXPECT_EQ(m_handler.begins, 0);
    MACIBM_shell_pre_frame();
    wmgr_handle_key(m_keys, 'a', 'A', zorm_DownFlag);
    EXPECT_EQ(m_handler.begins, 1);
}

TEST_F(key_path, widgets_see_every_key_with_its_character)
{
    wmgr_handle_key(m_keys, 233, 'E', zorm_ShiftFlag | zorm_ControlFlag | zorm_DownFlag);
    ASSERT_EQ(m_root.seen.size(), 1u);
    // Character and key code travel separately, 233 beside 'E'. The flags are Shift 1 + Ctrl 4 +
    // down 8 = 13.
    EXPECT_EQ(m_root.seen[0], (std::array<int, 3>{233, 'E', 13}));
    EXPECT_EQ(m_keys.m_last_key, 'E');
    // Only the modifiers are kept, 5 of the 13; the down flag is dropped.
    EXPECT_EQ(m_keys.m_last_flags, zorm_ShiftFlag | zorm_ControlFlag);
}

}  // namespace
