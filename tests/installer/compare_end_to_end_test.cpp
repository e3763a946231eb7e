// A small installation on disk against a directory from the sample release tool: the checksum
// pass, the totals, the comparison with a question, folder creation and deletion, as the
// installer's "Run Install" step runs them.
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_hooks.h"
#include "tests/installer/checksum_test_support.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using talvor_sample::sample_file;

namespace {

// At file scope because the hook is a plain function and has nowhere else to leave what it was
// asked; cleared just before the comparison.
std::vector<std::string> s_asked;
// Keeps each file it is asked about, whether the question is about replacing or deleting it.
int keep_it(const std::string& path, int deleting)
{
    s_asked.push_back(path);
    return 1;
}

// The default flags 64 name neither a platform nor a tile; callers add 1 for a platform or 8 for a
// scenery tile. Older contents stand for earlier releases of the same path.
sample_file file(const std::string& path, const std::string& bytes, std::vector<std::string> older = {}, int flags = 64)
{
    sample_file f;
    f.path = path;
    f.bytes = bytes;
    f.flags = flags;
    f.older_contents = std::move(older);
    return f;
}

TEST(compare_end_to_end, update_an_installation)
{
    talvor_test::installation inst;
    std::vector<sample_file> files = {
        file("Aircraft/Cessna/c172.acf", "c172 v2", {"c172 v1"}),
        file("Resources/fonts.txt", "fonts"),
        file("Resources/settings.txt", "settings new"),
        file("Resources/new.txt", "new"),
        file("Custom/Deep/brand_new.txt", "brand new"),
        file("Old/Stuff/obsolete.dat", "", {"obsolete v1"}),
        file("Global Scenery/+40-080.dsf", "tile", {}, 64 | 8),
        file("Mac only.app", "mac", {}, 64 | 1),
        file("Never installed.dat", ""),
    };
    // Both are gone from the release, but only the first is on disk below, so one is deleted and
    // the other needs nothing. The positions in this list are also those of the expected marks
    // further down.
    files[5].gone = true;
    files[8].gone = true;
    const int tile[4] = {10, 13, 10, 13};
    std::memcpy(files[6].tile_range, tile, sizeof tile);

    talvor_test::temp_dir temp;
    talvor_test::write_file(temp.file("directory.txt"), talvor_sample::sample_release_directory_text(files, 1100, 0));
    ASSERT_EQ(UTL_read_installer_directory(temp.file("directory.txt"), inst.state().m_directory, INS_MODE_NETWORK), 0);
    // The checks below use one index for both the sample files and the directory entries, so the
    // counts have to agree before going on.
    ASSERT_EQ(inst.state().m_directory.entry_count(), files.size());
    // The file flagged with platform 1 now belongs to another platform, and with the tiles cleared
    // the installed scenery file becomes one to delete.
    inst.state().m_target_platform = 2;
    INS_clear_selected_tiles(inst.state());

    inst.write("Aircraft/Cessna/c172.acf", "c172 v1");
    inst.write("Resources/fonts.txt", "fonts");
    inst.write("Resources/settings.txt", "my own settings");
    inst.write("Old/Stuff/obsolete.dat", "obsolete v1");
    inst.write("Global Scenery/+40-080.dsf", "tile");
    inst.write("Mac only.app", "mac");

    int cursor = 0;
    int result = 0;
    // A result of 0 means the pass is still running, so it is polled with the same cursor until it
    // ends; the bound on the frames turns a pass that never ends into a failure instead of a hang.
    for (int frame = 0; frame < 100000 && result == 0; ++frame) {
        float progress = 0;
        result = INS_poll_checksum_pass(inst.state(), cursor, 0, progress);
        if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(inst.record(1).m_up_to_date, 1);
    EXPECT_EQ(inst.record(7).m_present_checksum, "") << "another platform's file is not scanned";

    // The disk-space page: no questions, a changed file counts as replaced.
    INS_compute_update_totals(inst.state());
    // The transfers are c172.acf, settings.txt, new.txt and brand_new.txt; the deletions are
    // obsolete.dat and the scenery tile.
    EXPECT_EQ(inst.state().m_totals.m_transfer_count, 4);
    EXPECT_EQ(inst.state().m_totals.m_delete_count, 2);
    EXPECT_DOUBLE_EQ(inst.state().m_totals.m_disk_kib, 16.0);  // four small files, one 4 KiB block each

    // "Run Install": the user keeps the changed settings.
    s_asked.clear();
    const INS_file_modified_fn previous = INS_set_file_modified_hook(&keep_it);
    testing::internal::CaptureStdout();
    EXPECT_EQ(INS_diff_file_lists(inst.state(), 1), 1);
    testing::internal::GetCapturedStdout();
    INS_set_file_modified_hook(previous);
    // Only the settings match no release. The c172 v1 and obsolete v1 files match older records,
    // so they are replaced and deleted without a question.
    EXPECT_EQ(s_asked, std::vector<std::string>{inst.folder() + "Resources/settings.txt"});

    // Against the four transfers counted before, settings.txt has dropped out, because its
    // question was answered with keep.
    const int transfer[] = {1, 0, 0, 1, 1, 0, 0, 0, 0};
    const int del[] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(inst.record(i).m_transfer, transfer[i]) << files[i].path;
        EXPECT_EQ(inst.record(i).m_delete, del[i]) << files[i].path;
    }

    // Folders are created once before the deletion and once after it, since deleting files also
    // removes folders left empty. Both calls must succeed, the second over folders that already
    // exist.
    ASSERT_EQ(INS_create_install_folders(inst.state()), 0u);
    EXPECT_EQ(INS_delete_obsolete_files(inst.state()), 0u);
    ASSERT_EQ(INS_create_install_folders(inst.state()), 0u);
    for (const char* folder : {"Custom/Deep", "Aircraft/Cessna", "Resources", "Output/preferences"})
        EXPECT_TRUE(fs::is_directory(inst.folder() + folder)) << folder;
    // The deleted file lay in Old/Stuff, so the outer folder goes as well once the inner one is
    // empty.
    for (const char* gone : {"Old", "Global Scenery"}) EXPECT_FALSE(fs::exists(inst.folder() + gone)) << gone;
    EXPECT_EQ(talvor_test::read_file(inst.folder() + "Resources/settings.txt"), "my own settings");
    EXPECT_TRUE(fs::exists(inst.folder() + "Mac only.app"));
}

}  // namespace
