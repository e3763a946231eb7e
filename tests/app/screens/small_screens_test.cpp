// The support button and the disk-space line of the wizards.
#include "app/Installer-f/screens/ins_ui_check_boxes.h"
#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/screens/ins_ui_show_disk_space.h"
#include "core/GUI/GUI_button.h"
#include "core/installer/INS_engine_state.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/app/screens/screen_search.h"
#include "tests/installer/data_test_util.h"

using namespace talvor_test;

namespace {

class small_screens : public gui_test::gui_fixture {
protected:
    void TearDown() override
    {
        INS_set_disk_space_provider({});
        gui_test::gui_fixture::TearDown();
    }
    test_engine_state state;
};

TEST_F(small_screens, contact_support_opens_the_support_page_on_the_lookup_host)
{
    std::vector<std::string> opened;
    ins_ui_get_support s([&](const std::string& url) { opened.push_back(url); });
    EXPECT_EQ(s.get_debug_name(), "WC:Support btn");
    auto* button = dynamic_cast<gui_basic_button*>(s.root_widget()->children().at(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->get_button_text(), "Contact Support");
    EXPECT_EQ(button->help_text(), "Click here to go to a web page with contact information for Customer Support.");
    button->activate();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ins_ui_get_support::support_url());
    EXPECT_NE(opened[0].find("http://"), std::string::npos);
    EXPECT_EQ(opened[0].substr(opened[0].size() - 39), "/_lookup_11_/installer_support_400.html");
}

TEST_F(small_screens, each_check_box_writes_only_its_own_value)
{
    bool first = false, second = true;
    ins_ui_check_boxes s({{"First choice", "", [&] { return first; }, [&](bool v) { first = v; }},
                          {"Second choice", "Help", [&] { return second; }, [&](bool v) { second = v; }}});
    gui_basic_button* one = find_button(s.root_widget(), "First choice");
    gui_basic_button* two = find_button(s.root_widget(), "Second choice");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->help_text(), "Help");
    two->activate();
    EXPECT_FALSE(second);
    EXPECT_FALSE(first) << "the other box is untouched";
    one->activate();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(s.get_value(0), 1.0f);
    EXPECT_EQ(s.get_value(1), 0.0f);
}

TEST_F(small_screens, the_disk_line_follows_changes_without_working_every_frame)
{
    int readings = 0;
    std::uint64_t free_bytes = 500ull << 20;
    INS_set_disk_space_provider([&](const std::string&, INS_disk_space& out) {
        ++readings;
        out = {1000ull << 20, free_bytes};
        return true;
    });
    temp_dir dir;
    state.engine().m_install_folder = dir.str();
    state.engine().m_totals.m_disk_kib = 100 * 1024;
    ins_ui_show_disk_space s(state.engine(), "Room", "No room");
    s.per_frame_update();
    EXPECT_EQ(s.report(), "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 100 MB\n\nRoom");
    EXPECT_EQ(readings, 1);
    for (int i = 0; i < 5; ++i) s.per_frame_update();
    EXPECT_EQ(readings, 1);  // nothing changed, nothing read

    // The totals and the folder show in the very next frame. Short of room, what the run takes
    // besides its files (its folders, its mark) shows, rounded up.
    state.engine().m_totals.m_disk_kib = 600 * 1024;
    s.per_frame_update();
    EXPECT_EQ(s.report(),
              "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 601 MB\n\nNo room");
    INS_set_disk_space_provider([](const std::string&, INS_disk_space&) { return false; });
    state.engine().m_install_folder = dir.str() + "elsewhere/";
    s.per_frame_update();
    EXPECT_EQ(s.report(), "");

    // The volume itself is read again now and then: space freed elsewhere shows up.
    INS_set_disk_space_provider([&](const std::string&, INS_disk_space& out) {
        ++readings;
        out = {1000ull << 20, free_bytes};
        return true;
    });
    state.engine().m_install_folder = dir.str();
    s.per_frame_update();
    EXPECT_NE(s.report().find("No room"), std::string::npos);
    free_bytes = 1000ull << 20;
    for (int i = 0; i < ins_ui_show_disk_space::k_refresh_frames; ++i) s.per_frame_update();
    EXPECT_NE(s.report().find("Free disk space: 1000 MB"), std::string::npos) << s.report();
    EXPECT_NE(s.report().find("Room"), std::string::npos);
}

}  // namespace
