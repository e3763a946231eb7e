// The add-or-remove-scenery wizard without a window: its steps for a folder given or not, the
// installation it settles on, and the result page's first sentence.
#include "app/Installer-f/wizards/add_remove_scenery_wizard.h"
#include "tests/app/wizard_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using talvor_test::count_of;
using talvor_test::step_names;

// Runs the wizard's steps by hand: a test calls enter and go itself, then reads the page they
// filled in, the shared engine state and the captured log. Each go call stands for one frame, so
// calling it three times shows that a one-time action does not repeat while a page stays up. The
// sentence table needs no state and therefore uses no fixture.
class scenery_wizard : public testing::Test {
protected:
    talvor_test::test_state state;
};

TEST_F(scenery_wizard, from_the_command_line_welcome_logs_once_and_there_is_no_pick_step)
{
    talvor_test::log_capture log;
    // A folder given here removes the pick step, so steps()[1] below is the internet step; with an
    // empty folder, as in the next test, the same index is the pick step.
    add_remove_scenery_wizard w(state, "/data/Talvor 11/", nullptr);
    EXPECT_EQ(step_names(w),
              (std::vector<std::string>{"Main Menu - Add or Remove Scenery", "Get Installation Info from Internet",
                                        "Scan Existing Files", "Select Scenery to Add or Remove", "Run Install",
                                        "Scenery Installation Complete"}));
    wizard_func* welcome = w.first_step();
    for (int frame = 0; frame < 3; ++frame) {
        wizard_page page;
        // A step that answers with itself stays on screen, which is what lets the loop show it
        // again.
        EXPECT_EQ(welcome->go(page), wizard_target(welcome));
        EXPECT_TRUE(page.back_step.is_none()) << "started with no owner";
        EXPECT_EQ(page.next_step, wizard_target(w.steps()[1].get()));
    }
    EXPECT_EQ(state.engine.m_install_folder, "/data/Talvor 11/");
    EXPECT_EQ(count_of(log.text(), "Adding/removing scenery for /data/Talvor 11/"), 1u);
}

TEST_F(scenery_wizard, picking_the_installation)
{
    struct row {
        const char* name;
        std::vector<std::string> known;
        std::string folder_before;  // what an earlier step left behind
        std::string folder_after;
        bool next_enabled;
        std::size_t defaults_logged;
    } rows[] = {
        {"one known: chosen at once, logged once", {"/a/"}, "", "/a/", true, 1},
        {"one known, already chosen", {"/a/"}, "/a/", "/a/", true, 0},
        {"two known: Next waits for a choice", {"/a/", "/b/"}, "", "", false, 0},
        {"two known, one chosen before", {"/a/", "/b/"}, "/b/", "/b/", true, 0},
        {"a stale folder that is no installation is not a choice",
         {"/a/", "/b/"},
         "/home/u/Desktop/Talvor 11/",
         "",
         false,
         0},
        {"none known", {}, "", "", false, 0},
    };
    for (const row& r : rows) {
        talvor_test::log_capture log;
        // Hides the fixture's member so that each row starts from an untouched state; the log is
        // new per row too, which keeps the counts separate.
        talvor_test::test_state state;
        state.engine.m_known_installs = r.known;
        state.engine.m_install_folder = r.folder_before;
        add_remove_scenery_wizard w(state, "", nullptr);
        // Stops the test if index 1 is another step, since everything after it would check the
        // wrong page.
        ASSERT_EQ(w.steps()[1]->get_name(), "Select an Installation to Add or Remove Scenery");
        wizard_func* pick = w.steps()[1].get();
        EXPECT_EQ(pick->get_title(), "Select a Talvor Installation");
        EXPECT_EQ(pick->enter(), wizard_target(pick)) << r.name;
        wizard_page page;
        for (int frame = 0; frame < 3; ++frame) {
            // Clears the page so that the Next checked after the loop comes from the last frame
            // and not from an earlier one.
            page.reset();
            pick->go(page);
        }
        EXPECT_EQ(page.title, "Select a Talvor Installation to Add or Remove Scenery") << r.name;
        EXPECT_EQ(state.engine.m_install_folder, r.folder_after) << r.name;
        EXPECT_EQ(!page.next_step.is_none(), r.next_enabled) << r.name;
        // With "/a/" alone and no folder set, the choice is logged once and later frames find it
        // made: 1. If "/a/" was set beforehand, nothing is defaulted: 0.
        EXPECT_EQ(count_of(log.text(), "Defaulting to adding/removing scenery for"), r.defaults_logged) << r.name;
    }
}

TEST(scenery_result, first_sentence_by_outcome_and_counts)
{
    // Only zero or non-zero varies in the counts, so two outcomes, transfers or none, and
    // deletions or none give the eight rows.
    struct row {
        bool failed;
        int transfer, del;
        const char* sentence;
    } rows[] = {
        {false, 3, 2, "Scenery has been added/removed to match your choices on the map."},
        {false, 3, 0, "New scenery has been installed to match your choices on the map."},
        {false, 0, 2, "Scenery has been removed to match your choices on the map."},
        {false, 0, 0, "Your scenery has been updated to match your choices on the map."},
        {true, 3, 2, "There were errors while adding and removing your scenery."},
        {true, 3, 0, "There were errors while installing your scenery."},
        {true, 0, 2, "There were errors while removing your scenery."},
        {true, 0, 0, "There were errors while updating your scenery."},
    };
    for (const row& r : rows)
        EXPECT_EQ(INS_scenery_result_sentence(r.failed, r.transfer, r.del), r.sentence)
            << r.failed << " " << r.transfer << " " << r.del;
}

}  // namespace
