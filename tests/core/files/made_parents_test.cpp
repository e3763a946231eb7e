/*
 * Checks how missing parent folders are recorded before an installation and removed after an
 * abandoned one. The lookup has to run before the folders are created, since afterwards the disk
 * no longer shows which of them are new. Removal is handed that record and must spare any folder
 * that still holds something.
 */
#include "core/files/FILE_made_parents.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talvor_test::temp_dir;
using talvor_test::write_file;

TEST(file_made_parents, only_the_folders_that_do_not_exist_are_found_deepest_first)
{
    temp_dir dir;
    fs::create_directories(dir.path() / "there");
    const FILE_made_parents made = FILE_find_missing_parents(dir.str() + "there/new1/new2/inst/");
    // The installation folder itself is not listed. Deepest first matters because new1 cannot be
    // empty until new2 is gone.
    EXPECT_EQ(made.folders, (std::vector<std::string>{dir.str() + "there/new1/new2/", dir.str() + "there/new1/"}));
    EXPECT_TRUE(FILE_find_missing_parents(dir.str() + "there/inst/").folders.empty()) << "its parent exists";
    EXPECT_TRUE(FILE_find_missing_parents("relative/inst/").folders.empty());
}

TEST(file_made_parents, an_abandoned_run_takes_away_only_the_empty_folders_it_made)
{
    // Where a file lies once the run is over (none: the installation folder alone went), and
    // which of the made folders must then still be there.
    const struct {
        const char* user_file;
        std::vector<std::string> stay;
    } cases[] = {
        {nullptr, {}},
        {"new1/notes.txt", {"new1"}},
        {"new1/new2/notes.txt", {"new1", "new1/new2"}},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        fs::create_directories(dir.path() / "there");
        const std::string inst = dir.str() + "there/new1/new2/inst/";
        const FILE_made_parents made = FILE_find_missing_parents(inst);
        fs::create_directories(inst);
        // Removes just inst, which is empty, so new1 and new2 are left for the call under test.
        fs::remove(inst);
        if (c.user_file) write_file(dir.path() / "there" / c.user_file, "the user's");
        // Two folders were made; with new1/notes.txt only new2 can go, so the count is 2 - 1 = 1.
        EXPECT_EQ(FILE_remove_made_parents(made), 2 - static_cast<int>(c.stay.size()));
        EXPECT_TRUE(fs::is_directory(dir.path() / "there")) << "it was there before the run";
        for (const std::string& kept : c.stay) {
            EXPECT_TRUE(fs::is_directory(dir.path() / "there" / kept)) << kept;
        }
        if (c.stay.empty()) {
            EXPECT_FALSE(fs::exists(dir.path() / "there/new1"));
        }
    }
}
