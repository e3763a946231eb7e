// The installer application's hooks: defaults without a window, and replacing them.
#include "core/installer/INS_hooks.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

using namespace talvor_test;

namespace {

// Checks what the installer's hooks do when nothing has replaced them, and that a replacement can
// be undone. The counter goes up once for each call of the test's own answer function, so a test
// can tell who answered.
int s_asked = 0;
int ask_overwrite(const std::string&, int) { return ++s_asked, 0; }

}  // namespace

TEST(installer_hooks, folder_error_default_is_a_kind_1_alert_naming_both_folders)
{
    alert_recorder alerts;
    INS_show_folder_error("/opt/Talvor 11/", "/opt/Talvor 11/Aircraft/", 0x40000005);
    const auto got = alerts.alerts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 1);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(got[0].lines[0].rfind("The installer is unable to install or update Talvor.", 0), 0u);
    EXPECT_EQ(got[0].lines[1].rfind("Error: ", 0), 0u);
    EXPECT_EQ(got[0].lines[2], "Install Location: /opt/Talvor 11/");
    EXPECT_EQ(got[0].lines[3], "Install Path:/opt/Talvor 11/Aircraft/");
}

TEST(installer_hooks, file_question_keeps_the_file_by_default_and_hooks_can_be_restored)
{
    EXPECT_EQ(INS_run_file_modified_dialog("/x/a.txt", 0), 1);
    const INS_file_modified_fn previous = INS_set_file_modified_hook(ask_overwrite);
    EXPECT_EQ(INS_run_file_modified_dialog("/x/a.txt", 1), 0);
    EXPECT_EQ(s_asked, 1);
    INS_set_file_modified_hook(previous);
    EXPECT_EQ(INS_run_file_modified_dialog("/x/a.txt", 0), 1);
    // A null pointer brings the default back, just as handing back the saved previous hook does.
    INS_set_file_modified_hook(nullptr);
    EXPECT_EQ(INS_run_file_modified_dialog("/x/a.txt", 0), 1);
}
