// The settings popup: the download platform's dropdown both ways, the languages dealt out over
// three columns with the restart notice, and the proxy host that reaches the HTTP layer, a text
// with a user name or password refused.
#include "app/Installer-f/screens/ins_ui_settings.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_types.h"
#include "core/installer/INS_engine_state.h"
#include "core/sockets/UTL_http.h"
#include "core/ui/pref_groups.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/app/screens/screen_search.h"
#include "tests/installer/data_test_util.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace talvor_test;

namespace {

class settings_popup : public gui_test::gui_fixture {
protected:
    void SetUp() override
    {
        gui_test::gui_fixture::SetUp();
        UTL_http_get_proxy(m_old_proxy);
        m_old_language = TRN_shell_language();
        TRN_use_english();
        // A language chosen here is stored in the installer's preferences: in a folder of the test's.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) m_old_config = config;
        setenv("XDG_CONFIG_HOME", m_config.str().c_str(), 1);
    }
    void TearDown() override
    {
        UTL_http_set_proxy(m_old_proxy);
        TRN_set_shell_language(m_old_language);
        pref_reset_installer_source();
        if (m_old_config.empty()) unsetenv("XDG_CONFIG_HOME");
        else setenv("XDG_CONFIG_HOME", m_old_config.c_str(), 1);
        GUI_idle();  // the dropdowns' lists go
        gui_test::gui_fixture::TearDown();
    }
    test_engine_state state;
    std::string m_old_proxy;
    temp_dir m_config;
    std::string m_old_config;
    int m_old_language = -1;
};

TEST_F(settings_popup, the_platform_dropdown_maps_both_ways_and_all_selects_nothing)
{
    ins_ui_settings s(state.engine());
    ASSERT_EQ(s.item_count(ins_ui_settings::k_os_dropdown), 3);
    struct os_case {
        std::int32_t item;
        const char* text;
        std::int32_t platform;
    };
    for (const os_case& c : {os_case{0, "Windows", 2}, os_case{1, "macOS", 1}, os_case{2, "Linux", 3}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.item_text(ins_ui_settings::k_os_dropdown, c.item), c.text);
        state.engine().m_target_platform = 0;
        s.set_selection(ins_ui_settings::k_os_dropdown, c.item);
        EXPECT_EQ(state.engine().m_target_platform, c.platform);
        EXPECT_EQ(s.get_selection(ins_ui_settings::k_os_dropdown), c.item);
    }
    // ALL (only from the command line) and anything unknown select no item; items outside the
    // list change nothing.
    for (std::int32_t platform : {0, 4, -1}) {
        state.engine().m_target_platform = platform;
        EXPECT_EQ(s.get_selection(ins_ui_settings::k_os_dropdown), ins_ui_settings::k_none_selected) << platform;
    }
    state.engine().m_target_platform = 0;
    for (std::int32_t item : {-1, 3, 7}) {
        s.set_selection(ins_ui_settings::k_os_dropdown, item);
        EXPECT_EQ(state.engine().m_target_platform, 0) << item;
        EXPECT_EQ(s.item_text(ins_ui_settings::k_os_dropdown, item), "") << item;
    }
}

TEST_F(settings_popup, languages_fill_three_columns_and_another_choice_asks_for_a_restart)
{
    using columns = std::array<std::pair<int, int>, 3>;
    EXPECT_EQ(INS_language_columns(9), (columns{{{0, 3}, {3, 6}, {6, 9}}}));
    EXPECT_EQ(INS_language_columns(8), (columns{{{0, 3}, {3, 6}, {6, 8}}}));
    EXPECT_EQ(INS_language_columns(4), (columns{{{0, 2}, {2, 4}, {4, 4}}}));
    EXPECT_EQ(INS_language_columns(1), (columns{{{0, 1}, {1, 1}, {1, 1}}}));

    TRN_set_shell_language(0);
    ins_ui_settings s(state.engine());
    // One radio button per available language, in three columns of the row.
    std::vector<gui_basic_button*> buttons;
    collect_buttons(s.root_widget(), buttons);
    const std::vector<int> languages = TRN_available_languages();
    for (int index : languages) EXPECT_NE(find_button(s.root_widget(), TRN_language_display_name(index)), nullptr);

    EXPECT_EQ(s.get_selection(ins_ui_settings::k_language_group), 2);
    EXPECT_EQ(s.get_value(ins_ui_settings::k_restart_notice), -1.0f);
    s.select(ins_ui_settings::k_language_group, 2 + 3);
    EXPECT_EQ(TRN_shell_language(), 3);
    EXPECT_EQ(s.get_selection(ins_ui_settings::k_language_group), 5);
    EXPECT_EQ(s.get_value(ins_ui_settings::k_restart_notice), 3.0f);
    // Back to the language in use: no restart needed.
    s.select(ins_ui_settings::k_language_group, 2);
    EXPECT_EQ(s.get_value(ins_ui_settings::k_restart_notice), -1.0f);
}

// The choice is the user's own act: in a run that saves its preferences the file holds it at once,
// with the lines of the user's kept.
TEST_F(settings_popup, a_chosen_language_is_stored_at_once_for_the_next_start)
{
    const std::string path = pref_installer_prefs_path();
    std::filesystem::create_directories(m_config.path() / "talvor");
    write_file(path, "I\n10 Version\n_lang 0\nzz_other kept\n");
    pref_read_installer_values();
    ins_ui_settings s(state.engine());
    s.select(ins_ui_settings::k_language_group, 2 + 2);
    EXPECT_EQ(read_file(path), "I\n10 Version\n_lang 2\n_get_beta 0\nzz_other kept\n");
    s.select(ins_ui_settings::k_language_group, 2 + 5);
    EXPECT_EQ(read_file(path), "I\n10 Version\n_lang 5\n_get_beta 0\nzz_other kept\n");
}

TEST_F(settings_popup, the_proxy_text_reaches_the_http_layer_and_credentials_are_refused)
{
    struct proxy_case {
        std::string typed;
        bool taken;
        std::string proxy;  // what the HTTP layer uses afterwards
    };
    const std::vector<proxy_case> cases = {
        {"proxy.example.com:8080", true, "proxy.example.com:8080"},
        {"http://10.0.0.2:3128/", true, "http://10.0.0.2:3128/"},
        {"", true, ""},  // cleared: no proxy
        {"ann:secret@proxy.example.com:8080", false, ""},
        {"http://ann@proxy.example.com", false, ""},
        {"socks5://ann:secret@10.0.0.2:1080/", false, ""},
        {"proxy.example.com/path@x", true, "proxy.example.com/path@x"},  // an "@" past the host is no user
    };
    UTL_http_set_proxy("before:1");
    ins_ui_settings s(state.engine());
    std::string shown;
    s.get_text(ins_ui_settings::k_proxy, shown);
    EXPECT_EQ(shown, "before:1");
    EXPECT_TRUE(s.is_editable(ins_ui_settings::k_proxy));
    EXPECT_FALSE(s.is_editable(ins_ui_settings::k_os_dropdown));
    for (const proxy_case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(INS_proxy_has_credentials(c.typed), !c.taken);
        EXPECT_EQ(s.set_text(ins_ui_settings::k_proxy, c.typed), c.taken);
        std::string proxy;
        UTL_http_get_proxy(proxy);
        EXPECT_EQ(proxy, c.proxy);
        // The box keeps what was typed, so typing goes on; the notice says why it is not used.
        s.get_text(ins_ui_settings::k_proxy, shown);
        EXPECT_EQ(shown, c.typed);
        EXPECT_EQ(s.get_value(ins_ui_settings::k_proxy_refused) > 0, !c.taken);
    }
}

TEST_F(settings_popup, each_control_answers_only_its_own_id_and_another_id_is_reported)
{
    UTL_http_set_proxy("before:1");
    state.engine().m_target_platform = 1;
    ins_ui_settings s(state.engine());
    const int language = TRN_shell_language();
    constexpr std::int32_t k_second_box = 9;  // a widget the popup does not know
    struct stray_case {
        const char* what;
        std::function<void()> ask;
        std::string report;
    };
    const stray_case cases[] = {
        {"a text for a second box", [&] { EXPECT_FALSE(s.set_text(k_second_box, "proxy.example:8080")); },
         "set_text 9"},
        {"a text for the platform list", [&] { EXPECT_FALSE(s.set_text(ins_ui_settings::k_os_dropdown, "x:1")); },
         "set_text 0"},
        {"a choice in another radio group", [&] { s.select(k_second_box, 2 + 3); }, "select 9"},
        {"an item of another list", [&] { s.set_selection(k_second_box, 2); }, "set_selection 9"},
    };
    for (const stray_case& c : cases) {
        SCOPED_TRACE(c.what);
        gui_test::unknown_id_record record;
        c.ask();
        std::string proxy;
        UTL_http_get_proxy(proxy);
        EXPECT_EQ(proxy, "before:1");
        EXPECT_EQ(TRN_shell_language(), language);
        EXPECT_EQ(state.engine().m_target_platform, 1);
        EXPECT_EQ(record.reports, std::vector<std::string>{c.report});
    }
    EXPECT_EQ(s.item_count(k_second_box), 0);
    EXPECT_EQ(s.get_selection(k_second_box), -1);
}

TEST_F(settings_popup, the_popup_has_its_title_and_done_but_no_cancel)
{
    ins_ui_settings s(state.engine());
    EXPECT_EQ(s.title_text(), "INSTALLER SETTINGS");
    EXPECT_EQ(s.ok_text(), "Done");
    EXPECT_FALSE(s.cancel_enabled());
    EXPECT_EQ(s.find_widget(POPUP_CANCEL_ID), nullptr);
    EXPECT_NE(find_button(s.root_widget(), "Done"), nullptr);

    // Without a cancel button Escape still closes it: queued, then deleted by the idle pass
    // (the address sanitizer reports a popup left behind).
    auto* open = new ins_ui_settings(state.engine());
    EXPECT_TRUE(open->handle_key(0, ZORM_VK_ESCAPE, GUI_KEY_DOWN));
    GUI_idle();
}

}  // namespace
