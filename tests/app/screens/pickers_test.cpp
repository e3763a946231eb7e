// The checks behind the installation pickers: whether a new folder may be made, what counts as an
// installation, which places are refused or warned about, and the known installations' order.
#include "app/Installer-f/screens/INS_pickers.h"
#include "app/Installer-f/steps/any_pick_install.h"
#include "app/Installer-f/wizards/INS_cmdline_folder.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace talvor_test;

namespace {

UTL_err_code fails_with(UTL_err_code code, int* calls = nullptr)
{
    if (calls) ++*calls;
    return code;
}

TEST(install_path, codes_in_the_order_they_are_checked)
{
    temp_dir dir;
    fs::create_directories(dir.path() / "there");
    fs::create_directories(dir.path() / "line\nend");
    // A run of ours began this one and did not complete: the new installation continues into it.
    fs::create_directories(dir.path() / "unfinished");
    write_file(dir.path() / "unfinished" / INS_install_marker_file, "TILES\n");
    const std::string fresh = dir.str() + "Talvor 11/";
    struct path_case {
        const char* what;
        std::string name, path;
        int code;
    };
    const path_case cases[] = {
        {"a new folder", "Talvor 11", fresh, INS_PATH_VALID},
        {"a colon in the name, even for a good path", "Talvor:11", fresh, INS_PATH_BAD_NAME},
        {"a backslash in the name", "a\\b", fresh, INS_PATH_BAD_NAME},
        {"an existing folder, before any place test", "there", dir.str() + "there/", INS_PATH_EXISTS},
        {"an unfinished installation of ours", "unfinished", dir.str() + "unfinished/", INS_PATH_UNFINISHED},
        {"a drive root", "x", "C:\\", INS_PATH_FORBIDDEN},
        {"under Program Files", "x", "C:\\Program Files\\Talvor\\", INS_PATH_FORBIDDEN},
        {"under /Applications", "x", "/Applications/Talvor/", INS_PATH_FORBIDDEN},
        // The same places written with "/" are ordinary folders here: only making them can fail.
        {"a parent that is missing", "x", dir.str() + "missing/Talvor/", INS_PATH_OTHER_FAILURE},
        // The known installations are lines: such a folder could never be registered.
        {"a line end in the parent", "x", dir.str() + "line\nend/x/", INS_PATH_OTHER_FAILURE},
        {"a line end in the name", "a\rb", dir.str() + "a\rb/", INS_PATH_OTHER_FAILURE},
    };
    for (const path_case& c : cases) EXPECT_EQ(INS_validate_install_path(c.name, c.path), c.code) << c.what;
    EXPECT_FALSE(fs::exists(fresh));  // the trial folder is gone again
}

TEST(install_path, failures_of_making_and_removing_the_folder)
{
    temp_dir dir;
    const std::string path = dir.str() + "new/";
    const auto ok = [](const std::string&) { return UTL_err_code{0}; };
    struct failure_case {
        const char* what;
        UTL_err_code make, remove;
        int code;
    };
    // A privileged user is never refused and a writable disk never read-only: these come injected.
    const failure_case cases[] = {
        {"refused (system numbering)", UTL_err_from_errno_system(EACCES), 0, INS_PATH_REFUSED},
        {"not permitted", UTL_err_from_errno_system(EPERM), 0, INS_PATH_REFUSED},
        {"refused (C runtime numbering)", UTL_make_err(UTL_ERR_ERRNO, 13), 0, INS_PATH_REFUSED},
        {"read-only (system numbering)", UTL_err_from_errno_system(EROFS), 0, INS_PATH_READ_ONLY},
        {"read-only (C runtime numbering)", UTL_make_err(UTL_ERR_ERRNO, 30), 0, INS_PATH_READ_ONLY},
        {"disk full", UTL_err_from_errno_system(ENOSPC), 0, INS_PATH_OTHER_FAILURE},
        {"made but not removable", 0, UTL_err_from_errno_system(EBUSY), INS_PATH_OTHER_FAILURE},
    };
    for (const failure_case& c : cases) {
        int removes = 0;
        const int code = INS_validate_install_path(
            "new", path, [&](const std::string&) { return c.make; },
            [&](const std::string&) { return fails_with(c.remove, &removes); });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(removes, c.make == 0 ? 1 : 0) << c.what;  // only a folder that was made is removed
    }
    EXPECT_EQ(INS_validate_install_path("new", path, ok, ok), INS_PATH_VALID);

    // The real refusal, where the user is not privileged.
    if (geteuid() != 0) {
        fs::create_directories(dir.path() / "locked");
        ASSERT_EQ(chmod((dir.path() / "locked").c_str(), 0555), 0);
        EXPECT_EQ(INS_validate_install_path("x", dir.str() + "locked/x/"), INS_PATH_REFUSED);
        chmod((dir.path() / "locked").c_str(), 0755);
    }
}

TEST(install_folder, four_kinds_of_sub_folder_make_an_installation)
{
    struct folder_case {
        const char* what;
        std::vector<std::string> folders, files;
        bool installation;
    };
    const folder_case cases[] = {
        {"the four", {"Airfoils", "Instructions", "Output", "Resources"}, {}, true},
        {"names that contain them", {"Airfoils2", "Old Instructions", "Output", "Resources"}, {}, true},
        {"one folder naming all four", {"AirfoilsInstructionsOutputResources"}, {}, true},
        {"one missing", {"Airfoils", "Instructions", "Output"}, {}, false},
        {"one is a file", {"Airfoils", "Instructions", "Output"}, {"Resources"}, false},
        {"letter case counts", {"airfoils", "Instructions", "Output", "Resources"}, {}, false},
        {"empty", {}, {}, false},
    };
    test_engine_state state;
    for (const folder_case& c : cases) {
        temp_dir dir;
        for (const std::string& f : c.folders) fs::create_directories(dir.path() / f);
        for (const std::string& f : c.files) write_file(dir.path() / f, "x");
        state.engine().m_install_folder = dir.str();
        EXPECT_EQ(INS_is_installation_folder(state.engine()), c.installation) << c.what;
    }
    state.engine().m_install_folder = "/no/such/folder/";
    EXPECT_FALSE(INS_is_installation_folder(state.engine()));
}

TEST(install_location, steam_is_refused_and_program_files_warned_about)
{
    struct location_case {
        const char* folder;
        bool accepted;
        const char* first_line;  // of the alert; empty for none
    };
    const location_case cases[] = {
        {"/home/ann/.local/share/Steam/steamapps/common/Talvor 11/", false,
         "The copy of Talvor you selected appears to have been created by Steam."},
        {"/games/STEAM library/Talvor/", false,
         "The copy of Talvor you selected appears to have been created by Steam."},
        {"/mnt/c/program files/Talvor 11/", true,
         "The path you selected may be protected by the operating system against writing."},
        {"/home/ann/Talvor 11/", true, ""},
        {"/home/ann/Programs Files/", true, ""},
    };
    for (const location_case& c : cases) {
        alert_recorder alerts;
        EXPECT_EQ(INS_check_install_location(c.folder), c.accepted) << c.folder;
        const auto seen = alerts.alerts();
        if (*c.first_line == 0) {
            EXPECT_TRUE(seen.empty()) << c.folder;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.folder;
        EXPECT_EQ(seen[0].lines[0], c.first_line);
        EXPECT_EQ(seen[0].kind, 1);
    }
}

TEST(install_location, index_among_the_known_installations)
{
    test_engine_state state;
    state.engine().m_known_installs = {"/a/", "/b/", "/c/"};
    EXPECT_EQ(INS_index_of_install(state.engine(), "/b/"), 1u);
    EXPECT_EQ(INS_index_of_install(state.engine(), "/b"), 3u);  // bytes, not folders
    EXPECT_EQ(INS_index_of_install(state.engine(), ""), 3u);
}

// The pickers open where the user can see the current copy among its neighbours: at the folder
// that holds it, or at the nearest folder above that still exists.
TEST(picker_start, the_folder_that_holds_the_installation_or_the_nearest_one_above_it)
{
    temp_dir dir;
    fs::create_directories(dir.path() / "a" / "inst");
    fs::create_directories(dir.path() / "home");
    const std::string root = dir.str(), home = root + "home/";
    struct start_case {
        const char* what;
        std::string installation, start;
    };
    const start_case cases[] = {
        {"an existing installation", root + "a/inst/", root + "a/"},
        {"an installation whose folder is gone", root + "a/inst/gone/", root + "a/inst/"},
        {"a missing path two levels deep", root + "a/gone/deeper/inst/", root + "a/"},
        {"the root", "/", "/"},
        {"the home folder itself", home, root},
        {"nothing chosen yet", "", home},
        {"a relative path that reaches nothing", "nowhere/inst/", home},
    };
    for (const start_case& c : cases) EXPECT_EQ(INS_picker_start_folder(c.installation, home), c.start) << c.what;

    // A new installation's parent folder opens as it is, or at the nearest folder above it.
    EXPECT_EQ(INS_nearest_existing_folder(root + "a/", home), root + "a/");
    EXPECT_EQ(INS_nearest_existing_folder(root + "a/gone/deeper/", home), root + "a/");
    EXPECT_EQ(INS_nearest_existing_folder("", home), home);
}

}  // namespace

// What the command line does with the folder it names, and how each kind of folder reads. A
// folder that cannot be listed is never taken for an empty one.
TEST(cmdline_folder, each_kind_of_folder_gets_its_verdict)
{
    temp_dir dir;
    const std::string home = dir.str() + "home/";
    fs::create_directories(home);
    env_guard home_guard("HOME", home);
    const std::string installation = make_installation(dir.path() / "installation");
    const std::string empty = dir.str() + "empty/", letters = dir.str() + "letters/",
                      unfinished = dir.str() + "unfinished/", locked = dir.str() + "locked/";
    fs::create_directories(empty);
    write_file(letters + "letter.txt", "Dear Ann");
    write_file(unfinished + INS_install_marker_file, "TILES\n");
    write_file(unfinished + "Talvor.exe", "half");
    write_file(locked + "secret.txt", "x");
    chmod(locked.c_str(), 0311);  // may be entered, not listed (a privileged user lists it anyway)
    const bool can_list_locked = geteuid() == 0;
    using c = INS_folder_content;
    using v = INS_cmdline_folder_verdict;
    const struct {
        const char* what;
        std::string folder;
        c content;
        v unattended, watched;
        const char* reason = "";  // what a refusal says of why the folder cannot be read
    } cases[] = {
        {"a new folder", dir.str() + "new/", c::absent, v::use, v::use},
        {"an empty folder", empty, c::empty, v::use, v::use},
        {"an installation", installation, c::installation, v::use, v::use},
        {"an interrupted installation of ours", unfinished, c::interrupted, v::use, v::use},
        {"the user's files", letters, c::foreign, v::refuse, v::ask},
        {"a folder that cannot be listed", locked, can_list_locked ? c::foreign : c::unreadable, v::refuse,
         can_list_locked ? v::ask : v::refuse, can_list_locked ? "" : "(Permission denied)"},
        {"a folder under a regular file", letters + "letter.txt/inst/", c::unreadable, v::refuse, v::refuse,
         "(Not a directory)"},
        {"the home folder", home, c::empty, v::refuse, v::refuse},
        {"the root", "/", c::foreign, v::refuse, v::refuse},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(INS_classify_folder(k.folder), k.content);
        const INS_cmdline_folder_check alone = INS_check_cmdline_folder(k.folder, true);
        EXPECT_EQ(alone.verdict, k.unattended);
        EXPECT_EQ(INS_check_cmdline_folder(k.folder, false).verdict, k.watched);
        if (alone.verdict != v::use) {
            EXPECT_NE(alone.message.find(k.folder), std::string::npos) << alone.message;
            EXPECT_NE(alone.message.find(k.reason), std::string::npos) << alone.message;
        }
    }
    chmod(locked.c_str(), 0755);
}

// The destination page continues into an unfinished installation of ours, and says so.
TEST(cmdline_folder, the_destination_page_continues_an_unfinished_installation)
{
    const INS_pick_install_verdict verdict = INS_pick_install_subtitle(INS_PATH_UNFINISHED, "Talvor 11", "/home/ann",
                                                                       INS_parent_place::k_elsewhere);
    EXPECT_TRUE(verdict.next_allowed);
    EXPECT_NE(verdict.subtitle.find("will finish the installation in the folder “Talvor 11”"), std::string::npos)
        << verdict.subtitle;
}
