// The installer's own folder dialog: which folders it lists, how typed paths and the buttons move
// it, and that a choice closes it only once it is a folder the check accepts.
#include "app/Installer-f/dialogs/INS_folder_dialog.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_types.h"
#include "core/files/FILE_ops.h"
#include "core/types/UTL_string.h"
#include "tests/GUI/dialog_test_support.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace talvor_test;
namespace fs = std::filesystem;

namespace {

// The expected order ignores case and settles a tie with the capital first: "A", "a", "b", "link",
// "real", "Zulu". Plain byte order would put "Zulu" second. Links count by what they lead to, so
// "link" is listed beside the folder it points at.
TEST(folder_listing, lists_visible_folders_and_links_to_folders_sorted_without_files)
{
    temp_dir dir;
    for (const char* name : {"b", "A", "a", "Zulu", ".hidden", "real"}) fs::create_directories(dir.path() / name);
    std::ofstream(dir.file("c.txt")) << "a file";
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    fs::create_symlink(dir.path() / "c.txt", dir.path() / "file_link");
    // The target "gone" is never created, so this link resolves to nothing and has to be left out,
    // just as the link to a file is.
    fs::create_directory_symlink(dir.path() / "gone", dir.path() / "dangling");
    EXPECT_EQ(INS_list_subfolders(dir.str()), (std::vector<std::string>{"A", "a", "b", "link", "real", "Zulu"}));
    // A path that is a file and a path that does not exist both give an empty list instead of
    // throwing.
    EXPECT_TRUE(INS_list_subfolders(dir.file("c.txt")).empty());
    EXPECT_TRUE(INS_list_subfolders(dir.file("missing/")).empty());
}

// googletest builds a new fixture object for each test, so each one starts with its own folder
// tree and an empty record of checks.
class folder_dialog : public gui_test::gui_fixture {
protected:
    void SetUp() override
    {
        gui_test::gui_fixture::SetUp();
        for (const char* name : {"games/sim/deep", "games/.cache", "taken"}) fs::create_directories(dir.path() / name);
        // The root ends in a slash; the tests append names straight to it, and the check compares
        // whole paths such as root + "taken/".
        root = dir.str();
    }
    // The last argument is the check: an empty answer accepts the folder, any other text refuses
    // it and is shown as the problem. It captures the fixture, so a dialog must not outlive the
    // test that opened it.
    std::unique_ptr<INS_folder_dialog> open(const std::string& start)
    {
        return std::make_unique<INS_folder_dialog>(
            "Select Destination", "Pick a folder.", "Select", start, [this](const std::string& folder) {
                // Recorded before the answer is given, so refused folders are in the record too.
                checked.push_back(folder);
                return folder == root + "taken/" ? std::string("Taken.") : std::string();
            });
    }
    static std::string text(INS_folder_dialog& d, std::int32_t id)
    {
        std::string out;
        d.get_text(id, out);
        return out;
    }
    temp_dir dir;
    std::string root;
    std::vector<std::string> checked;
};

TEST_F(folder_dialog, typed_paths_list_their_folders_and_relative_ones_start_where_the_dialog_stood)
{
    auto d = open(root);
    EXPECT_EQ(text(*d, INS_folder_dialog::k_path), root);
    EXPECT_EQ(d->listed(), (std::vector<std::string>{"games", "taken"}));
    // Typed a key at a time: each text reaches the dialog; relative ones stay relative to the
    // folder it was opened on, not to the one the typing listed on the way.
    for (const std::string typed : {"g", "games/", "games/s", "games/sim/"})
        d->set_text(INS_folder_dialog::k_path, typed);
    // Had "games/s" been taken relative to the "games/" listed one text earlier, it would have
    // meant games/games/s and the last text would not have ended here.
    EXPECT_EQ(d->folder(), root + "games/sim/");
    EXPECT_EQ(d->listed(), (std::vector<std::string>{"deep"}));
    // An absolute path with dots in it: "games/./sim/../" comes back to games/, whose only visible
    // folder is sim.
    d->set_text(INS_folder_dialog::k_path, root + "games/./sim/../");
    EXPECT_EQ(d->listed(), (std::vector<std::string>{"sim"}));
}

// A folder the dialog cannot read (no read permission, too many open files, an I/O error) says so;
// it never looks like a folder without subfolders.
TEST_F(folder_dialog, a_folder_that_cannot_be_listed_says_why_instead_of_looking_empty)
{
    // The hook answers with an errno value to make an operation fail, or 0 to let it through. It
    // looks for "/games/" with both slashes, so the root stays readable and Up has somewhere to
    // go.
    FILE_set_fault_hook([](FILE_operation op, const char* path) {
        return op == FILE_OP_LIST && std::string(path).find("/games/") != std::string::npos ? EACCES : 0;
    });
    UTL_err_code code = 0;
    EXPECT_TRUE(INS_list_subfolders(root + "games/", false, &code).empty());
    EXPECT_NE(code, 0u);
    auto d = open(root + "games/");
    EXPECT_TRUE(d->listed().empty());
    EXPECT_NE(text(*d, INS_folder_dialog::k_problem).find("cannot be read"), std::string::npos);
    d->execute(INS_folder_dialog::k_up);
    EXPECT_EQ(d->listed(), (std::vector<std::string>{"games", "taken"}));
    EXPECT_EQ(text(*d, INS_folder_dialog::k_problem), "") << "a folder that can be read shows no problem";
    // The hook outlives the test unless it is cleared. Only EXPECT checks stand between setting
    // and clearing it, as a failing ASSERT would return with it still set.
    FILE_set_fault_hook(nullptr);
    code = 1;
    EXPECT_TRUE(INS_list_subfolders(root + "missing/", false, &code).empty());
    EXPECT_TRUE(FILE_is_missing_error(code));
}

TEST_F(folder_dialog, rows_step_in_and_up_steps_out)
{
    auto d = open(root + "games/");
    // games/ lists only sim, since .cache is hidden: row 0 is in use and row 1 is not. A row's id
    // is k_first_row plus its index.
    EXPECT_EQ(d->get_value(INS_folder_dialog::k_first_row), 1.0f);
    EXPECT_EQ(d->get_value(INS_folder_dialog::k_first_row + 1), 0.0f) << "only the listed rows are shown";
    d->execute(INS_folder_dialog::k_first_row);
    EXPECT_EQ(d->folder(), root + "games/sim/");
    EXPECT_EQ(text(*d, INS_folder_dialog::k_path), root + "games/sim/");
    d->execute(INS_folder_dialog::k_up);
    d->execute(INS_folder_dialog::k_up);
    EXPECT_EQ(d->folder(), root);
    EXPECT_FALSE(d->is_finished());
}

// The list keeps its height whatever a folder holds: the dialog does not jump as it is browsed.
TEST_F(folder_dialog, keeps_its_height_from_one_listing_to_the_next)
{
    // These seven and sim make the eight folders that are measured against one folder and none.
    for (const char* name : {"games/b", "games/c", "games/d", "games/e", "games/f", "games/g", "games/h"})
        fs::create_directories(dir.path() / name);
    auto d = open(root + "games/sim/");
    gui_widget* list = gui_test::find_named(d->root_widget(), "Folder dialog inner container");
    ASSERT_NE(list, nullptr);
    auto height = [&] {
        // Two frames: the rows take their names, then the view its height.
        for (int frame = 0; frame < 2; ++frame) {
            d->update_tree();
            d->root_widget()->layout({0, 0, 800, 600});
        }
        return list->get_bounds().height();
    };
    const std::int32_t one_row = height();  // "deep"
    d->execute(INS_folder_dialog::k_up);
    EXPECT_EQ(height(), one_row) << "eight folders";
    d->set_text(INS_folder_dialog::k_path, root + "games/sim/deep/");
    EXPECT_EQ(height(), one_row) << "no folder";
}

TEST_F(folder_dialog, a_start_that_is_gone_opens_on_the_nearest_folder_above)
{
    // Neither "none" nor "deeper" exists, so the dialog has to climb two levels to reach games/.
    auto d = open(root + "games/none/deeper/");
    EXPECT_EQ(d->folder(), root + "games/");
}

TEST_F(folder_dialog, a_choice_closes_the_dialog_only_once_it_is_a_folder_the_check_takes)
{
    auto d = open(root);
    d->set_text(INS_folder_dialog::k_path, "nowhere");
    d->execute(INS_folder_dialog::k_choose);
    EXPECT_FALSE(d->is_finished());
    EXPECT_NE(text(*d, INS_folder_dialog::k_problem).find(root + "nowhere/"), std::string::npos);
    EXPECT_TRUE(checked.empty()) << "a folder that is not there is never handed to the check";

    // Typed without a slash, yet the check receives root + "taken/": the path is completed before
    // it is handed over.
    d->set_text(INS_folder_dialog::k_path, "taken");
    EXPECT_EQ(text(*d, INS_folder_dialog::k_problem), "") << "typing clears the last problem";
    d->execute(INS_folder_dialog::k_choose);
    EXPECT_FALSE(d->is_finished());
    EXPECT_EQ(text(*d, INS_folder_dialog::k_problem), "Taken.");

    d->set_text(INS_folder_dialog::k_path, "games/sim");
    d->execute(INS_folder_dialog::k_choose);
    EXPECT_TRUE(d->is_finished());
    ASSERT_TRUE(d->chosen());
    EXPECT_EQ(*d->chosen(), root + "games/sim/");
    EXPECT_EQ(checked, (std::vector<std::string>{root + "taken/", root + "games/sim/"}));
}

// A typed folder is the folder of that name, byte for byte: ':' and '\' are ordinary in a name
// here, and the folder they would read as elsewhere (made here as a twin) is never taken instead.
TEST_F(folder_dialog, a_typed_name_with_a_colon_and_a_backslash_is_that_folder)
{
    // Reading ':' and '\' as separators would turn the typed text into Games/ 2024/back/slash.
    // Because that twin exists, such a reading would choose the wrong folder rather than merely
    // fail.
    fs::create_directories(dir.path() / "Games: 2024" / "back\\slash");
    fs::create_directories(dir.path() / "Games" / " 2024" / "back" / "slash");
    auto d = open(root);
    d->set_text(INS_folder_dialog::k_path, "Games: 2024/back\\slash");
    d->execute(INS_folder_dialog::k_choose);
    ASSERT_TRUE(d->chosen());
    EXPECT_EQ(*d->chosen(), root + "Games: 2024/back\\slash/");
}

TEST_F(folder_dialog, cancel_and_escape_close_without_a_choice)
{
    auto d = open(root);
    d->execute(INS_folder_dialog::k_cancel);
    EXPECT_TRUE(d->is_finished());
    EXPECT_FALSE(d->chosen());

    auto e = open(root);
    // The typed folder exists, which shows that a valid path alone is no choice until the button
    // is used.
    e->set_text(INS_folder_dialog::k_path, "games");
    EXPECT_TRUE(e->dispatch_key(27, ZORM_VK_ESCAPE, GUI_KEY_DOWN));
    EXPECT_TRUE(e->is_finished());
    EXPECT_FALSE(e->chosen());
}


TEST_F(folder_dialog, ctrl_h_shows_and_hides_the_hidden_folders)
{
    auto d = open(root + "games/");
    EXPECT_EQ(d->listed(), (std::vector<std::string>{"sim"}));
    for (const bool shown : {true, false}) {
        EXPECT_TRUE(d->dispatch_key('H', 'H', zorm_ControlFlag | GUI_KEY_DOWN));
        // Only the press may toggle: if the release did so too, the first pass would end with the
        // folders hidden again.
        EXPECT_TRUE(d->dispatch_key('H', 'H', zorm_ControlFlag | GUI_KEY_UP));
        EXPECT_EQ(d->shows_hidden(), shown);
        EXPECT_EQ(d->listed(), shown ? (std::vector<std::string>{".cache", "sim"}) : std::vector<std::string>{"sim"});
    }
}

TEST_F(folder_dialog, a_folder_with_more_folders_than_rows_says_how_many_it_leaves_out)
{
    // Three folders more than there are rows, so exactly three must be counted as left out.
    for (int k = 0; k < INS_folder_dialog::k_max_rows + 3; ++k)
        fs::create_directories(dir.path() / "many" / UTL_string_printf("f%d", 1000 + k));
    auto d = open(root + "many/");
    EXPECT_EQ(d->listed().size(), static_cast<std::size_t>(INS_folder_dialog::k_max_rows));
    EXPECT_EQ(d->not_listed(), 3u);
    EXPECT_EQ(text(*d, INS_folder_dialog::k_not_listed),
              "Folders not listed here: 3. Type the path of one to open it.");
    d->execute(INS_folder_dialog::k_up);
    EXPECT_EQ(text(*d, INS_folder_dialog::k_not_listed), "") << "a folder that fits says nothing";
}

TEST_F(folder_dialog, the_keys_move_among_the_rows_and_stay_on_one_after_a_folder_is_entered)
{
    // With sim from SetUp, games/ shows four rows, numbered 0 to 3.
    for (const char* name : {"games/a", "games/b/inner", "games/c"}) fs::create_directories(dir.path() / name);
    auto d = open(root + "games/");
    GUI_set_root_controller(d.get(), 0);
    d->per_frame_update();  // the path box takes the keys
    // The index of the focused row, or -1 when no button has the focus, as when it is in the path
    // box.
    auto row = [] {
        auto* b = dynamic_cast<gui_basic_button*>(GUI_focus_holder());
        return b ? b->id() - INS_folder_dialog::k_first_row : -1;
    };
    auto press = [&](std::int32_t key) {
        EXPECT_TRUE(GUI_key(0, key, GUI_KEY_DOWN));
        EXPECT_TRUE(GUI_key(0, key, GUI_KEY_UP));
        return row();
    };
    // Rows a, b, c, sim; Up above the first goes back to the box.
    const struct {
        std::int32_t key;
        int row;
    } steps[] = {{ZORM_VK_DOWN, 0},  {ZORM_VK_END, 3},  {ZORM_VK_DOWN, 3}, {ZORM_VK_HOME, 0}, {ZORM_VK_NEXT, 3},
                 {ZORM_VK_PRIOR, 0}, {ZORM_VK_DOWN, 1}, {ZORM_VK_UP, 0},   {ZORM_VK_UP, -1}};
    // Each step starts where the one before ended. Down on the last row stays at 3, and a page is
    // longer than the four rows, so Page Down and Page Up land on the ends. The last Up leaves the
    // list, giving -1.
    for (const auto& step : steps) EXPECT_EQ(press(step.key), step.row) << step.key;
    press(ZORM_VK_DOWN);
    press(ZORM_VK_DOWN);
    // Space acts on the focused row, so going on is pointless unless that is b.
    ASSERT_EQ(row(), 1);
    EXPECT_TRUE(GUI_key(' ', ZORM_VK_SPACE, GUI_KEY_DOWN));
    EXPECT_TRUE(GUI_key(' ', ZORM_VK_SPACE, GUI_KEY_UP));
    EXPECT_EQ(d->folder(), root + "games/b/");
    // games/b/ lists only "inner", so row 1 is gone and the focus has to move to row 0.
    EXPECT_EQ(row(), 0) << "the focus stays on the list";
    // The dialog is a local of this test, so it is taken off as root before it is destroyed.
    GUI_set_root_controller(nullptr, 0);
}

}  // namespace
