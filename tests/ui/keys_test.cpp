// Key names, modifier texts, the US keyboard table, and the default key bindings with their
// dispatch into the command manager.
#include "core/ui/MACIBM_modal.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/wmgr_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(key_names, table_and_conversions)
{
    EXPECT_EQ(wmgr_key_names().size(), 110u);
    const std::pair<int, const char*> names[] = {
        {8, "Backspace"}, {13, "Return"}, {33, "PageUp"},   {48, "0"},   {90, "Z"},        {96, "Numpad-0"},
        {109, "Numpad--"}, {115, "F4"},   {135, "F24"},     {178, "]"}, {182, "\\"},      {187, "Enter"},
        {188, "Numpad-Enter"}, {189, "Numpad-="}, {0, "<NONE>"}, {108, "KEY108"}, {300, "KEY300"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(wmgr_key_code_to_name(code), name) << code;

    const std::pair<const char*, int> words[] = {
        {"KEY200", 200}, {"KEY20a", 0}, {"KEY", 0}, {"f4", 115}, {"numpad-enter", 188}, {"KEY99999999999", 0},
        {"key200", 0},   {"Nothing", 0},
    };
    for (const auto& [word, code] : words) EXPECT_EQ(wmgr_key_name_to_code(word), code) << word;

    const std::pair<const char*, int> mods[] = {{"shift+CTRL", 5}, {"MAJ", 1}, {"STRG", 4}, {"<NONE>", 0}, {"Alt", 2}};
    for (const auto& [word, flags] : mods) EXPECT_EQ(wmgr_parse_modifiers(word), flags) << word;

    EXPECT_EQ(wmgr_modifiers_to_text(7), "SHIFT+ALT+CTRL");
    EXPECT_EQ(wmgr_modifiers_to_text(6), "ALT+CTRL");
    EXPECT_EQ(wmgr_modifiers_to_text(0), "<none>");
    EXPECT_EQ(wmgr_modifiers_to_text(8), "<none>");
    EXPECT_EQ(wmgr_modifiers_to_display_text(5), "Shift+Ctrl");
}

TEST(key_names, us_keyboard_table)
{
    struct row {
        int character, key, shift;
        bool found;
    };
    const row rows[] = {{'&', 55, 1, true},  {'}', 178, 1, true}, {'{', 179, 1, true}, {'~', 186, 1, true},
                        {'a', 65, 0, true},  {'A', 65, 1, true},  {28, 37, 0, true},   {'\r', 13, 0, true},
                        {')', 48, 1, true},  {'"', 180, 1, true}, {127, 0, 0, false},  {200, 0, 0, false},
                        {1, 0, 0, false}};
    for (const row& r : rows) {
        int key = -1, shift = -1;
        EXPECT_EQ(MACIBM_char_to_key_code(r.character, key, shift), r.found) << r.character;
        EXPECT_EQ(key, r.key) << r.character;
        EXPECT_EQ(shift, r.shift) << r.character;
    }
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        int key, shift;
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
    ASSERT_EQ(m_keys.m_bindings.size(), 3u);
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
    m_keys.dispatch_key_bindings(32, zorm_ShiftFlag | zorm_ControlFlag | zorm_DownFlag);
    m_keys.dispatch_key_bindings(115, zorm_DownFlag);
    EXPECT_EQ(m_handler.begins, 0);
    // A release of a binding that was never held ends nothing.
    m_keys.dispatch_key_bindings(115, zorm_UpFlag);
    EXPECT_EQ(m_handler.ends, 0);
}

TEST_F(key_bindings, press_and_release_in_one_event)
{
    m_keys.dispatch_key_bindings(27, zorm_DownFlag | zorm_UpFlag);
    EXPECT_EQ(m_handler.begins, 1);
    EXPECT_EQ(m_handler.ends, 1);
    EXPECT_EQ(m_keys.m_bindings[2].held, 0);
}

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

}  // namespace
