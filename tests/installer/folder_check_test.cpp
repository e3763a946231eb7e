// What the run that holds the folder sees again there: before its comparison, which files the scan
// found that it must not take as installed; at its end, which files are not as it installed them,
// kept with the mark for the run that finishes the installation.
#include "core/installer/INS_folder_check.h"
#include "core/installer/INS_installation_folder.h"
#include "tests/installer/checksum_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

const std::string k_release = "11111111111111111111111111111111";
const std::string k_mine = "33333333333333333333333333333333";

enum class on_disk { file, link, nothing };

// Marks the folder unfinished, listing the files as found not as installed.
void mark_with(const std::string& folder, std::vector<std::string> fetch_again)
{
    INS_install_marker marker;
    marker.usage_choice = 1;
    marker.tiles = {{9, 12}};
    marker.fetch_again = std::move(fetch_again);
    ASSERT_TRUE(INS_mark_install_in_progress(folder, marker));
}

}  // namespace

// A file the scan found counts as absent when it is gone, when a link has taken its place (to a
// copy as the release has it: a link to one the user changed is the user's), or when the mark
// lists it and the release still has it.
TEST(folder_check, the_comparison_fetches_what_the_scan_found_but_is_not_installed)
{
    const struct {
        const char* name;
        const char* file;  // relative path
        std::string wanted, present;
        on_disk there;
        bool forgotten;
    } rows[] = {
        {"a file as the release has it", "kept.txt", k_release, k_release, on_disk::file, false},
        {"a file the user changed", "mine.txt", k_release, k_mine, on_disk::file, false},
        {"gone since the scan", "gone.txt", k_release, k_release, on_disk::nothing, true},
        {"a link to a copy as the release has it", "linked.txt", k_release, k_release, on_disk::link, true},
        {"a link to a copy the user changed", "my link.txt", k_release, k_mine, on_disk::link, false},
        {"listed in the mark", "flagged file.txt", k_release, k_mine, on_disk::file, true},
        {"listed in the mark, dropped by the release", "dropped.txt", "GONE", k_mine, on_disk::file, false},
    };
    talvor_test::installation inst;
    talvor_test::temp_dir outside;
    for (const auto& r : rows) {
        inst.add(r.file, r.wanted, r.present);
        if (r.there == on_disk::file) inst.write(r.file, "bytes");
        if (r.there == on_disk::link) {
            talvor_test::write_file(outside.file(r.file), "bytes");
            std::filesystem::create_symlink(outside.file(r.file), inst.folder() + r.file);
        }
    }
    mark_with(inst.folder(), {"flagged file.txt", "dropped.txt"});
    EXPECT_EQ(INS_forget_vanished_files(inst.state()), 3);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(inst.record(i).m_present_checksum == "NONE", rows[i].forgotten);
    }
}

// A file the mark lists stays not installed until a run writes it, also when the run handled only
// another kind of file (scenery); the mark then lists what the end found, and nothing else of it
// changes, its time included.
TEST(folder_check, a_listed_file_stays_listed_until_a_run_writes_it)
{
    talvor_test::installation inst;
    const std::size_t base = inst.add("Resources/settings.txt", k_release, k_release);
    inst.add("Resources/read me.txt", k_release, k_release);
    inst.write("Resources/settings.txt", "bytes");
    inst.write("Resources/read me.txt", "bytes");
    inst.record(base).m_found_bytes = inst.record(1).m_found_bytes = 5;
    mark_with(inst.folder(), {"Resources/settings.txt", "Resources/read me.txt"});

    // A run of scenery only: the base files are none of its task.
    INS_set_file_filter(inst.state(), 0, 1, 1);
    INS_missing_files missing = INS_find_missing_files(inst.state());
    EXPECT_EQ(missing.count, 2);
    EXPECT_EQ(missing.first, inst.folder() + "Resources/settings.txt");

    // A run that wrote one of them.
    INS_set_file_filter(inst.state(), 1, 1, 1);
    inst.record(base).m_transfer = 1;
    inst.record(base).m_written_bytes = 5;
    missing = INS_find_missing_files(inst.state());
    EXPECT_EQ(missing.files, std::vector<std::string>{"Resources/read me.txt"});
    // The mark's time is when its usage answer was given.
    const std::string mark = inst.folder() + INS_install_marker_file;
    const auto answered = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(mark, answered);
    ASSERT_EQ(INS_mark_files_to_fetch_again(inst.folder(), missing), 0);
    EXPECT_EQ(std::filesystem::last_write_time(mark), answered);
    INS_install_marker marker;
    ASSERT_TRUE(INS_read_install_marker(inst.folder(), marker));
    EXPECT_EQ(marker.fetch_again, std::vector<std::string>{"Resources/read me.txt"});
    EXPECT_EQ(marker.usage_choice, 1);
    EXPECT_EQ(marker.tiles, (std::vector<std::pair<int, int>>{{9, 12}}));
}
