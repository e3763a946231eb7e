/*
 * Checks the steps that change the disk: creating folders, deleting obsolete files and clearing
 * leftover temporary files. The marks that a comparison would set are set by hand, so each step
 * runs alone in a temporary installation. Folder errors arrive through a hook at a recorder that
 * must be alive before the step starts, while deletions are followed through the captured log. The
 * links and the paths that lead outside check that a deletion stays within the installation
 * folder.
 */
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_hooks.h"
#include "tests/installer/checksum_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string k_sum = "11111111111111111111111111111111";
// The parent comes first, the five folders inside it after; a failure inside Output is therefore
// counted five times, not six.
const char* const k_output_folders[] = {"Output/",         "Output/FMS plans/",  "Output/logbooks/",
                                        "Output/replays/", "Output/situations/", "Output/preferences/"};

struct folder_error_recorder {
    struct call {
        std::string folder;
        UTL_err_code code;
    };
    // Static because the hook is a plain function; each recorder empties it on construction, so
    // calls from an earlier test are not counted.
    static inline std::vector<call> calls;
    static void record(const std::string&, const std::string& folder, UTL_err_code code)
    {
        calls.push_back({folder, code});
    }
    folder_error_recorder() : m_previous(INS_set_folder_error_hook(&record)) { calls.clear(); }
    ~folder_error_recorder() { INS_set_folder_error_hook(m_previous); }
    INS_folder_error_fn m_previous;
};

// The present checksum and the up-to-date mark are set even for a file to be deleted, so a test
// can see the deletion reset both.
std::size_t add_marked(talvor_test::installation& inst, const std::string& path, bool transfer, bool del)
{
    const std::size_t e = inst.add(path, del ? "GONE" : k_sum, k_sum);
    inst.record(e).m_transfer = transfer;
    inst.record(e).m_delete = del;
    inst.record(e).m_up_to_date = 1;
    return e;
}

TEST(compare_folders, creates_the_installation_needed_folders_and_output_folders)
{
    talvor_test::installation inst;
    folder_error_recorder errors;
    const std::string saved = inst.state().m_install_folder;
    // None of the three levels exists yet, so the installation folder itself must be created
    // together with its parents. The path ends in a slash because the folders below are appended
    // to it directly.
    inst.state().m_install_folder = inst.folder() + "new/deeper/Talvor 11/";
    add_marked(inst, "Aircraft/Cessna/c172.acf", true, false);
    add_marked(inst, "Aircraft/readme.txt", true, false);
    add_marked(inst, "top.txt", true, false);
    // Not marked for transfer, so its folder must not appear.
    add_marked(inst, "Unchanged/x.txt", false, false);

    EXPECT_EQ(INS_create_install_folders(inst.state()), 0u);
    for (const char* folder : {"", "Aircraft/", "Aircraft/Cessna/"})
        EXPECT_TRUE(fs::is_directory(inst.state().m_install_folder + folder)) << folder;
    for (const char* folder : k_output_folders)
        EXPECT_TRUE(fs::is_directory(inst.state().m_install_folder + folder)) << folder;
    EXPECT_FALSE(fs::exists(inst.state().m_install_folder + "Unchanged"));
    EXPECT_TRUE(errors.calls.empty());
    inst.state().m_install_folder = saved;
}

TEST(compare_folders, a_file_in_the_way_stops_with_the_folder_error)
{
    talvor_test::installation inst;
    folder_error_recorder errors;
    // A plain file takes the name of a folder the first entry needs, which makes creating
    // Aircraft/Cessna fail.
    inst.write("Aircraft", "not a folder");
    add_marked(inst, "Aircraft/Cessna/c172.acf", true, false);
    add_marked(inst, "Zulu/z.txt", true, false);

    const UTL_err_code code = INS_create_install_folders(inst.state());
    EXPECT_NE(code, 0u);
    ASSERT_EQ(errors.calls.size(), 1u);
    // The error names the whole folder the entry needed, without a trailing slash, and not the
    // part of the path that was in the way.
    EXPECT_EQ(errors.calls[0].folder, inst.folder() + "Aircraft/Cessna");
    EXPECT_EQ(errors.calls[0].code, code);
    EXPECT_FALSE(fs::exists(inst.folder() + "Zulu")) << "stops at the first failure";
}

TEST(compare_folders, output_folder_failures_are_shown_but_do_not_fail)
{
    talvor_test::installation inst;
    folder_error_recorder errors;
    inst.write("Output", "not a folder");
    // No entry is marked, so only the output folders are tried here, and their errors leave the
    // result at 0.
    EXPECT_EQ(INS_create_install_folders(inst.state()), 0u);
    EXPECT_EQ(errors.calls.size(), 5u);  // "Output/" exists as a name; the five inside it fail
}

TEST(compare_folders, deletes_marked_files_and_the_folders_left_empty)
{
    talvor_test::installation inst;
    talvor_test::log_capture log;
    inst.write("A/B/only.txt", "x");
    inst.write("H/gone.txt", "x");
    // This file is not in the directory, so the deletion learns of it only when removing H fails.
    inst.write("H/.keep", "");
    inst.write("K/gone.txt", "x");
    // This one is in the directory, added below without a mark, unlike H/.keep.
    inst.write("K/stays.txt", "x");
    inst.write("top.txt", "x");
    const std::size_t only = add_marked(inst, "A/B/only.txt", false, true);
    add_marked(inst, "H/gone.txt", false, true);
    add_marked(inst, "K/gone.txt", false, true);
    add_marked(inst, "top.txt", false, true);
    const std::size_t kept = add_marked(inst, "K/stays.txt", false, false);

    EXPECT_EQ(INS_delete_obsolete_files(inst.state()), 0u);
    EXPECT_FALSE(fs::exists(inst.folder() + "A")) << "inner and outer folder removed";
    EXPECT_TRUE(fs::exists(inst.folder() + "H/.keep")) << "never a recursive removal";
    EXPECT_FALSE(fs::exists(inst.folder() + "H/gone.txt"));
    EXPECT_TRUE(fs::exists(inst.folder() + "K/stays.txt"));
    EXPECT_FALSE(fs::exists(inst.folder() + "top.txt"));
    EXPECT_TRUE(fs::is_directory(inst.folder())) << "the installation folder stays";
    // The record now says what the disk does: the file is absent and no longer up to date, so a
    // later comparison does not take it for installed.
    EXPECT_EQ(inst.record(only).m_present_checksum, "NONE");
    EXPECT_EQ(inst.record(only).m_up_to_date, 0);
    EXPECT_EQ(inst.record(kept).m_up_to_date, 1);

    const std::string text = log.text();
    // The log lines that end in a slash are the attempts on folders. The inner one must come
    // first, because A is not empty until A/B is gone.
    const auto inner = text.find("Deleting file " + inst.folder() + "A/B/: ");
    const auto outer = text.find("Deleting file " + inst.folder() + "A/: ");
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(outer, std::string::npos) << text;
    EXPECT_LT(inner, outer);
    // The attempt on H is made and fails because of .keep; the failure is logged, yet the deletion
    // still returned 0.
    EXPECT_NE(text.find("Deleting file " + inst.folder() + "H/: " + FILE_get_error_text(UTL_err_from_errno(ENOTEMPTY))),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Deleting file " + inst.folder() + "top.txt: "), std::string::npos) << text;
    // Neither the installation folder, after top.txt, nor K, where a listed file stays, is even
    // tried.
    EXPECT_EQ(text.find("Deleting file " + inst.folder() + ": "), std::string::npos) << text;
    EXPECT_EQ(text.find("Deleting file " + inst.folder() + "K/: "), std::string::npos) << text;
}

TEST(compare_folders, never_deletes_outside_the_installation)
{
    talvor_test::temp_dir outside;
    talvor_test::write_file(outside.path() / "victim.txt", "precious");
    talvor_test::installation inst;
    talvor_test::log_capture log;
    fs::create_symlink(outside.path(), inst.folder() + "link");
    inst.write("real/inside.txt", "x");
    fs::create_symlink(inst.folder() + "real", inst.folder() + "alias");

    // A path made of parent steps that really leads to the victim, so a deletion that followed it
    // would succeed and be noticed.
    const std::string dotdot = fs::relative(outside.path(), inst.folder()).string() + "/victim.txt";
    // The directory reader drops paths with parent steps and absolute ones, but these records
    // bypass it, so the deletion has to check for itself. The third path looks harmless as text
    // and leaves the installation only through the link.
    for (const std::string& path : {dotdot, outside.file("victim.txt"), std::string("link/victim.txt")})
        add_marked(inst, path, false, true);
    add_marked(inst, "alias/inside.txt", false, true);  // a link that stays inside is followed
    // An obsolete file that is a link to a read-only file elsewhere: the link goes, the file
    // and its permissions stay.
    talvor_test::write_file(outside.path() / "read_only.txt", "shared");
    // Read-only, so that a deletion which changed permissions through the link before removing it
    // would show in the check at the end.
    fs::permissions(outside.path() / "read_only.txt", fs::perms::owner_read);
    fs::create_symlink(outside.path() / "read_only.txt", inst.folder() + "linked.txt");
    add_marked(inst, "linked.txt", false, true);

    // Refusing the three outside paths is not counted as an error.
    EXPECT_EQ(INS_delete_obsolete_files(inst.state()), 0u);
    EXPECT_EQ(talvor_test::read_file(outside.path() / "victim.txt"), "precious");
    EXPECT_FALSE(fs::exists(inst.folder() + "real/inside.txt"));
    EXPECT_TRUE(fs::is_symlink(inst.folder() + "link"));
    // Asks about the link itself; fs::exists would follow it and report on the target.
    EXPECT_FALSE(fs::is_symlink(inst.folder() + "linked.txt"));
    EXPECT_EQ(fs::status(outside.path() / "read_only.txt").permissions(), fs::perms::owner_read);
    fs::permissions(outside.path() / "read_only.txt", fs::perms::owner_all);
}

}  // namespace

TEST(compare_folders, leftover_temporary_files_of_ended_runs_go_and_nothing_else)
{
    talvor_test::installation inst;
    // A process that has ended: the run that was killed while writing.
    const pid_t child = fork();
    // The child leaves through _exit, so it runs no exit handlers and flushes no output buffers
    // copied from the test process. Once waitpid has collected it, its id belongs to an ended
    // process.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    // The process id is part of the name, which is how a leftover of an ended run can be told from
    // the file of one still writing.
    const std::string leftover = ".talvor-" + std::to_string(child) + "-00000000000000aa.tmp";
    add_marked(inst, "Aircraft/Cessna/c172.acf", true, false);
    // Unmarked, but it names the installation folder itself as one to look through; marks do not
    // matter for that.
    add_marked(inst, "top.txt", false, false);
    for (const std::string folder : {"", "Aircraft/Cessna/", "Unlisted/"}) inst.write(folder + leftover, "partial");
    inst.write("Aircraft/Cessna/c172.acf", "user's copy");
    // Has the ending .tmp but not the rest of the name, so it must stay.
    inst.write("Aircraft/Cessna/notes.tmp", "user file");

    // Three leftovers were written and two lie in folders that the entries name.
    EXPECT_EQ(INS_remove_leftover_temp_files(inst.state()), 2);
    EXPECT_FALSE(fs::exists(inst.folder() + leftover));
    EXPECT_FALSE(fs::exists(inst.folder() + "Aircraft/Cessna/" + leftover));
    EXPECT_TRUE(fs::exists(inst.folder() + "Unlisted/" + leftover)) << "only the folders the directory names are read";
    EXPECT_TRUE(fs::exists(inst.folder() + "Aircraft/Cessna/c172.acf"));
    EXPECT_TRUE(fs::exists(inst.folder() + "Aircraft/Cessna/notes.tmp"));
}
