// The screen that places a new installation: what its text ids show and take, the step told once
// per change of the name or the folder, and the folder chooser.
#include "app/Installer-f/screens/INS_pickers.h"
#include "app/Installer-f/screens/ins_ui_pick_install.h"
#include "app/Installer-f/texts/INS_format.h"
#include "core/installer/INS_engine_state.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/app/screens/screen_search.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

using namespace talvor_test;

namespace {

class change_counter : public UTL_listener {
public:
    void receive(std::uint64_t message, std::uint64_t parameter) override
    {
        ++count;
        EXPECT_EQ(message, 7u);
        EXPECT_EQ(parameter, 9u);
    }
    int count = 0;
};

class pick_install : public gui_test::gui_fixture {
protected:
    void SetUp() override
    {
        gui_test::gui_fixture::SetUp();
        folder = dir.str();
        INS_set_disk_space_provider([this](const std::string& where, INS_disk_space& out) {
            measured.push_back(where);
            out = {1000ull << 20, 500ull << 20};
            return true;
        });
        state.engine().m_totals.m_disk_kib = 100 * 1024;
    }
    void TearDown() override
    {
        INS_set_disk_space_provider({});
        gui_test::gui_fixture::TearDown();
    }
    std::unique_ptr<ins_ui_pick_install> screen()
    {
        return std::make_unique<ins_ui_pick_install>(
            state.engine(), &folder, &name, texts, UTL_postcard(&changes, 7, 9),
            [this](const std::string& title, const std::string& message, const std::string& button,
                   const std::string& start) {
                asked.push_back(title + "|" + message + "|" + button + "|" + start);
                return answer;
            });
    }

    test_engine_state state;
    temp_dir dir;
    std::string folder;
    std::string name = "Talvor 11";
    INS_install_texts texts{"Talvor 11", "Name it", "Where should Talvor go?", "Room", "No room"};
    change_counter changes;
    std::vector<std::string> measured;
    std::vector<std::string> asked;
    std::optional<std::string> answer;
};

TEST_F(pick_install, only_the_name_takes_text_and_is_stored_normalised)
{
    auto s = screen();
    EXPECT_EQ(s->get_debug_name(), "WC:Installation location picker WC");
    struct text_case {
        std::int32_t id;
        std::string typed;
        bool taken;
        std::string name_after;
    };
    const std::vector<text_case> cases = {
        {ins_ui_pick_install::k_name, "My Copy", true, "My Copy"},
        {ins_ui_pick_install::k_name, "a\\b", true, "a/b"},  // pasted: "\" becomes "/"
        {ins_ui_pick_install::k_name, "x:y", true, "x/y"},
        {ins_ui_pick_install::k_name, "", true, ""},
        {ins_ui_pick_install::k_folder, "/elsewhere/", false, "unchanged"},
        {5, "other", false, "unchanged"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.typed);
        name = "unchanged";
        EXPECT_EQ(s->set_text(c.id, c.typed), c.taken);
        EXPECT_EQ(s->is_editable(c.id), c.id == ins_ui_pick_install::k_name);
        EXPECT_EQ(name, c.name_after);
        EXPECT_EQ(folder, dir.str());
        std::string shown;
        s->get_text(c.id, shown);
        if (c.id == ins_ui_pick_install::k_name) {
            EXPECT_EQ(shown, c.name_after);
        }
    }
    std::string shown;
    s->get_text(ins_ui_pick_install::k_folder, shown);
    EXPECT_EQ(shown, dir.str());
    shown = "C:\\given";  // other ids give back what they were handed, in the native form
    s->get_text(9, shown);
    EXPECT_EQ(shown, "C:\\given");

    // The pasted separator makes the name one the destination step refuses.
    ASSERT_TRUE(s->set_text(ins_ui_pick_install::k_name, "a\\b"));
    EXPECT_EQ(INS_validate_install_path(name, folder + name + "/"), INS_PATH_BAD_NAME);
}

TEST_F(pick_install, each_change_of_name_or_folder_recomputes_the_report_and_tells_the_step_once)
{
    auto s = screen();
    EXPECT_EQ(s->space_report(),
              "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 100 MB\n\nRoom");
    // A folder not made yet is measured on the nearest one that exists.
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured.back(), dir.str());
    s->per_frame_update();
    s->per_frame_update();
    EXPECT_EQ(changes.count, 0);  // nothing changed yet
    EXPECT_EQ(measured.size(), 1u);

    ASSERT_TRUE(s->set_text(ins_ui_pick_install::k_name, "Second"));
    s->per_frame_update();
    s->per_frame_update();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(measured.size(), 2u);

    folder = dir.str() + "sub/";  // the step moved it (the test shell's destination command)
    state.engine().m_totals.m_disk_kib = 600 * 1024;
    s->per_frame_update();
    EXPECT_EQ(changes.count, 2);
    EXPECT_NE(s->space_report().find("No room"), std::string::npos) << s->space_report();
}

// The destination step counts what the installation needs a frame after the screen told it of a
// change; the report then shows the new figures, and the step is not told again.
TEST_F(pick_install, the_report_follows_totals_counted_after_a_change_without_telling_the_step_again)
{
    auto s = screen();
    EXPECT_NE(s->space_report().find("Disk space needed to install: 100 MB"), std::string::npos);
    state.engine().m_totals.m_disk_kib = 300 * 1024;
    s->per_frame_update();
    EXPECT_NE(s->space_report().find("Disk space needed to install: 300 MB"), std::string::npos) << s->space_report();
    const std::size_t measured_once = measured.size();
    s->per_frame_update();
    EXPECT_EQ(measured.size(), measured_once) << "unchanged figures are not measured again";
    EXPECT_EQ(changes.count, 0);
}

TEST_F(pick_install, change_destination_asks_from_the_current_folder_and_a_cancel_changes_nothing)
{
    auto s = screen();
    gui_basic_button* change = find_button(s->root_widget(), "Change Destination");
    ASSERT_NE(change, nullptr);

    answer.reset();
    change->activate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Select Destination|Where should Talvor go?|Select|" + dir.str());
    EXPECT_EQ(folder, dir.str());
    EXPECT_EQ(changes.count, 0);

    // A chooser that answers without the final "/" still leaves a stored folder with one.
    std::filesystem::create_directories(dir.path() / "picked");
    answer = dir.str() + "picked";
    s->execute(ins_ui_pick_install::k_change_destination);
    EXPECT_EQ(folder, dir.str() + "picked/");
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(measured.back(), dir.str() + "picked/");
    s->per_frame_update();
    EXPECT_EQ(changes.count, 1);  // already told
}

}  // namespace
