// The screen that picks an existing installation: what it chooses by itself, the rows and messages
// it shows, the user's choices, and "Find It" walking up from the chosen folder.
#include "app/Installer-f/screens/INS_pickers.h"
#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/wizard/wizard_func.h"
#include "app/Installer-f/wizards/add_remove_scenery_wizard.h"
#include "app/Installer-f/wizards/main_menu_existing_install.h"
#include "app/Installer-f/wizards/run_sim_wizard.h"
#include "core/GUI/GUI_button.h"
#include "tests/app/wizard_test_support.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/UTL_installer_discs.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace talvor_test;

namespace {

class pick_dest : public gui_test::gui_fixture {
protected:
    // A screen over the installation folder, with a picker that answers what the test says.
    std::unique_ptr<ins_ui_pick_dest> screen()
    {
        return std::make_unique<ins_ui_pick_dest>(
            state.engine, "One", "Several",
            [this](const std::string& title, const std::string&, const std::string&, const std::string& start) {
                asked.push_back(title + " @ " + start);
                return answer;
            });
    }
    // An installation under the temporary folder, with a plug-ins folder inside.
    std::string make_installation(const std::string& name)
    {
        const fs::path root = installs.path() / name;
        for (const char* f : {"Airfoils", "Instructions", "Output", "Resources/plugins"})
            fs::create_directories(root / f);
        return root.string() + "/";
    }

    test_state state;
    temp_dir data;
    temp_dir installs;
    env_guard xdg{"XDG_DATA_HOME", data.path().string()};
    options_guard options;
    alert_recorder alerts;
    std::optional<std::string> answer;
    std::vector<std::string> asked;
};

// What the picker shows: the texts of its visible rows, in order.
std::vector<std::string> picker_rows(ins_ui_pick_dest& s)
{
    s.per_frame_update();
    std::vector<std::string> rows;
    for (int k = 0; k < ins_ui_pick_dest::k_max_rows; ++k)
        if (s.get_value(ins_ui_pick_dest::k_first_row + k) != 0.0f) rows.push_back(s.radio_buttons()[k]->get_text());
    return rows;
}

// What the steps that pick an installation make of the folder now chosen: the run step's Next and
// the scenery step's Next, after each has been entered and shown.
struct step_view {
    std::string run_folder;
    bool run_may_start = false;
    std::string scenery_folder;
    bool scenery_may_go_on = false;
};
step_view steps_view(INS_state& state)
{
    const std::string chosen = state.engine.m_install_folder;
    step_view v;
    run_sim_wizard run(state, nullptr);
    (void)run.first_step()->enter();
    wizard_page page;
    const wizard_target answer = run.first_step()->go(page);
    v.run_folder = state.engine.m_install_folder;
    v.run_may_start = answer == wizard_step_launch || page.next_step == wizard_step_launch;

    state.engine.m_install_folder = chosen;
    add_remove_scenery_wizard scenery(state, "", nullptr);
    wizard_func* pick = scenery.steps()[1].get();
    (void)pick->enter();
    page.reset();
    (void)pick->go(page);
    v.scenery_folder = state.engine.m_install_folder;
    v.scenery_may_go_on = !page.next_step.is_none();
    state.engine.m_install_folder = chosen;
    return v;
}

TEST_F(pick_dest, one_plain_installation_is_chosen_at_once)
{
    struct start_case {
        const char* what;
        std::vector<std::string> known;
        std::string target;
        std::string chosen;
    };
    const start_case cases[] = {
        {"one", {"/home/ann/Talvor 11/"}, "", "/home/ann/Talvor 11/"},
        {"one under Program Files", {"/mnt/c/Program Files/Talvor/"}, "", ""},
        {"one managed by Steam", {"/games/steam/Talvor/"}, "", ""},
        {"two", {"/a/", "/b/"}, "", ""},
        {"a target already", {"/a/"}, "/elsewhere/", "/elsewhere/"},
    };
    for (const start_case& c : cases) {
        state.engine.m_known_installs = c.known;
        state.engine.m_install_folder = c.target;
        auto s = screen();
        EXPECT_EQ(state.engine.m_install_folder, c.chosen) << c.what;
    }
    EXPECT_TRUE(alerts.alerts().empty());  // a place that needs a warning is never chosen silently
}

TEST_F(pick_dest, ten_rows_at_the_most_and_the_messages_for_one_or_several)
{
    for (int i = 0; i < 12; ++i) state.engine.m_known_installs.push_back("/talvor/" + std::to_string(i) + "/");
    state.engine.m_install_folder = state.engine.m_known_installs[10];  // the eleventh: listed nowhere
    auto s = screen();
    s->per_frame_update();
    ASSERT_EQ(s->radio_buttons().size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_first_row + k), 1.0f) << k;
        EXPECT_EQ(s->radio_buttons()[k]->get_text(), state.engine.m_known_installs[k]) << k;
        EXPECT_FALSE(s->radio_buttons()[k]->is_checked()) << k;
    }
    EXPECT_EQ(s->get_selection(0), 11);
    EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_top_switcher), ins_ui_pick_dest::k_several);

    // Down to one: the other rows empty and hide, the messages speak of one copy.
    state.engine.m_known_installs.resize(1);
    s->per_frame_update();
    EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_first_row), 1.0f);
    EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_first_row + 1), 0.0f);
    EXPECT_EQ(s->radio_buttons()[1]->get_text(), "");
    EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_top_switcher), ins_ui_pick_dest::k_one);
    EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_bottom_switcher), ins_ui_pick_dest::k_one);
}

TEST_F(pick_dest, choices_from_the_list_pass_the_location_check)
{
    state.engine.m_known_installs = {"/a/", "/games/Steam/Talvor/", "/c/Program Files/Talvor/"};
    auto s = screen();
    struct choice_case {
        const char* what;
        bool by_command;
        std::int32_t choice;
        std::string target;
        std::size_t alerts;
    };
    const choice_case cases[] = {
        {"the first", false, 1, "/a/", 0},
        {"Steam: refused", false, 2, "/a/", 1},
        {"Program Files: taken with a warning", true, 3, "/c/Program Files/Talvor/", 2},
        {"the same again: nothing", true, 3, "/c/Program Files/Talvor/", 2},
        {"past the list: nothing", false, 4, "/c/Program Files/Talvor/", 2},
        {"by command", true, 1, "/a/", 2},
    };
    for (const choice_case& c : cases) {
        if (c.by_command) s->execute(c.choice);
        else s->select(0, c.choice);
        EXPECT_EQ(state.engine.m_install_folder, c.target) << c.what;
        EXPECT_EQ(alerts.alerts().size(), c.alerts) << c.what;
        EXPECT_EQ(s->get_selection(0), static_cast<std::int32_t>(INS_index_of_install(state.engine, c.target)) + 1)
            << c.what;
    }
}

TEST_F(pick_dest, find_it_walks_up_to_the_installation_and_registers_it)
{
    state.engine.m_known_installs = {"/a/", "/b/"};
    state.engine.m_install_folder = "/a/";
    const std::string found = make_installation("Talvor 11");
    auto s = screen();
    answer = found + "Resources/plugins/";
    s->execute(ins_ui_pick_dest::k_find_it);
    // The picker opens at the folder that holds the current copy, not inside it.
    EXPECT_EQ(asked, (std::vector<std::string>{"Select Talvor 11 @ /"}));
    EXPECT_EQ(state.engine.m_install_folder, found);
    // Registered and read back: the list is the file's, and the new copy is in it.
    std::vector<std::string> registered;
    UTL_read_known_installs(registered);
    EXPECT_EQ(registered, std::vector<std::string>{found});
    EXPECT_EQ(state.engine.m_known_installs, registered);
    EXPECT_TRUE(alerts.alerts().empty());
}

TEST_F(pick_dest, find_it_keeps_the_target_when_nothing_is_found)
{
    state.engine.m_known_installs = {"/a/", "/b/"};
    state.engine.m_install_folder = "/a/";
    auto s = screen();
    // Cancelled: nothing happens.
    s->execute(ins_ui_pick_dest::k_find_it);
    EXPECT_EQ(state.engine.m_install_folder, "/a/");
    EXPECT_TRUE(alerts.alerts().empty());

    // No installation anywhere above: the alert names the chosen folder; the walk ends at "/".
    answer = installs.str() + "plain/";
    fs::create_directories(installs.path() / "plain");
    s->execute(ins_ui_pick_dest::k_find_it);
    EXPECT_EQ(state.engine.m_install_folder, "/a/");
    const std::vector<alert_record> seen = alerts.alerts();
    ASSERT_EQ(seen.size(), 1u);
    const alert_record& a = seen[0];
    EXPECT_EQ(a.lines[0], "You selected the folder path:");
    EXPECT_EQ(a.lines[1], *answer);
    EXPECT_EQ(a.lines[2], "But it does not appear to be an installed copy of Talvor 11.");

    // A copy that Steam manages is refused with its own alert, and the target stays.
    const std::string steam = make_installation("steamapps");
    answer = steam;
    s->execute(ins_ui_pick_dest::k_find_it);
    EXPECT_EQ(state.engine.m_install_folder, "/a/");
    ASSERT_EQ(alerts.alerts().size(), 2u);
    EXPECT_EQ(alerts.alerts()[1].lines[0], "The copy of Talvor you selected appears to have been created by Steam.");
    EXPECT_EQ(state.engine.m_known_installs, (std::vector<std::string>{"/a/", "/b/"}));
}

TEST_F(pick_dest, a_copy_registered_during_the_run_is_offered_by_the_picker_and_the_steps_alike)
{
    const std::string a = make_installation("A");
    const std::string b = make_installation("B");
    // The install step registers the copy it installs into; the picker is open already.
    ASSERT_TRUE(INS_register_known_install(state.engine, a));
    auto s = screen();
    EXPECT_EQ(state.engine.m_install_folder, a) << "the only copy is chosen by the picker";
    EXPECT_EQ(picker_rows(*s), std::vector<std::string>{a});
    step_view v = steps_view(state);
    EXPECT_EQ(v.run_folder, a);
    EXPECT_TRUE(v.run_may_start);
    EXPECT_EQ(v.scenery_folder, a);
    EXPECT_TRUE(v.scenery_may_go_on);

    // A second copy registered meanwhile (and the first again: listed once) shows on the next frame,
    // and the choice the picker makes is one the steps accept.
    ASSERT_TRUE(INS_register_known_install(state.engine, b));
    ASSERT_TRUE(INS_register_known_install(state.engine, a));
    EXPECT_EQ(picker_rows(*s), (std::vector<std::string>{a, b}));
    s->select(0, 2);
    ASSERT_EQ(state.engine.m_install_folder, b);
    v = steps_view(state);
    EXPECT_EQ(v.run_folder, b);
    EXPECT_TRUE(v.run_may_start);
    EXPECT_EQ(v.scenery_folder, b);
    EXPECT_TRUE(v.scenery_may_go_on);
}

TEST_F(pick_dest, a_copy_whose_folder_is_gone_is_dropped_by_the_picker_and_the_steps_alike)
{
    const std::string a = make_installation("A");
    const std::string b = make_installation("B");
    ASSERT_TRUE(INS_register_known_install(state.engine, a));
    ASSERT_TRUE(INS_register_known_install(state.engine, b));
    state.engine.m_install_folder = a;
    auto s = screen();
    EXPECT_EQ(picker_rows(*s), (std::vector<std::string>{a, b}));

    // The chosen copy is deleted; the menu reads the list again when the user comes back to it.
    fs::remove_all(installs.path() / "A");
    main_menu_existing_install_wizard menu(state);
    (void)menu.menu_step()->enter();
    EXPECT_EQ(picker_rows(*s), std::vector<std::string>{b});
    EXPECT_EQ(s->get_value(ins_ui_pick_dest::k_top_switcher), ins_ui_pick_dest::k_one);
    const step_view v = steps_view(state);
    EXPECT_EQ(v.run_folder, b) << "the run step starts the copy that is left, not the gone one";
    EXPECT_TRUE(v.run_may_start);
    EXPECT_EQ(v.scenery_folder, b);
    EXPECT_TRUE(v.scenery_may_go_on);

    // Registering again brings a copy back only when its folder holds an installation again.
    ASSERT_TRUE(INS_register_known_install(state.engine, a));
    EXPECT_EQ(state.engine.m_known_installs, std::vector<std::string>{b});
    fs::create_directories(installs.path() / "A");
    INS_read_known_installs_again(state.engine);
    EXPECT_EQ(state.engine.m_known_installs, std::vector<std::string>{b}) << "an empty folder is no installation";
    make_installation("A");
    INS_read_known_installs_again(state.engine);
    EXPECT_EQ(picker_rows(*s), (std::vector<std::string>{a, b})) << "the file's order";
}

}  // namespace
