/*
 * Drives the checksum pass as its caller does: poll repeatedly with a cursor until the result is
 * no longer 0, then look at the installation's records. A result of 1 means complete and
 * INS_POLL_FAILED means a read error, whose details are fetched separately. The cursor belongs to
 * the caller and must go back to 0 before a new pass. Cancelling ends a pass early or clears up
 * after a failed one, and the cases check what it leaves in the records.
 */
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/checksum_test_support.h"
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

namespace {

using talvor_sample::sample_release_md5;

// Polls as a frame loop would until the pass leaves the running state.
int poll_until_done(INS_engine_state& state, int& cursor, int exists_only, std::vector<float>* progress_seen = nullptr)
{
    // A bound instead of an endless loop: with at least 1 ms of sleep per frame, a stuck pass
    // gives up after 100 seconds or more and returns -1.
    for (int frame = 0; frame < 100000; ++frame) {
        // Preset to a value no poll should produce, so a poll that fails to set it is caught by
        // the comparison below.
        float progress = -1;
        const int r = INS_poll_checksum_pass(state, cursor, exists_only, progress);
        const int entries = static_cast<int>(state.m_directory.entry_count());
        // Progress is the cursor over the number of entries, for example 100 of 400 gives 0.25.
        // With no entries it is 0, which avoids dividing by zero.
        EXPECT_FLOAT_EQ(progress, entries ? static_cast<float>(cursor) / entries : 0.0f);
        if (progress_seen) progress_seen->push_back(progress);
        if (r != 0) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

TEST(checksum_pass, a_missing_or_empty_installation_folder_marks_all_absent_at_once_without_threads)
{
    // folder -> whether it exists (empty) or not; a fresh installation's folder is either
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty folder" : "no folder");
        talvor_test::installation inst;
        inst.add("a.txt", sample_release_md5("a"), "stale");
        inst.add("b.txt", "NONE", "stale");
        // This record has its tile flag set and the filter is configured next, so the shortcut is
        // also tried on a record the filter may treat differently.
        inst.record(inst.add("c.txt", "NONE", "stale")).m_tile_flag = 1;  // filtered or not, all are reset
        INS_set_file_filter(inst.state(), 1, 0, 1);
        // Only the folder path is swapped, to one inside the fixture's folder, and it is restored
        // before inst is destroyed.
        const std::string saved = inst.state().m_install_folder;
        inst.state().m_install_folder = inst.folder() + "fresh/";
        if (exists) std::filesystem::create_directory(inst.state().m_install_folder);

        testing::internal::CaptureStdout();
        int cursor = 0;
        float progress = 0;
        EXPECT_EQ(INS_poll_checksum_pass(inst.state(), cursor, 0, progress), 1);
        // The reader's line on standard output would show that a stage had started, so its absence
        // stands for no threads.
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("Checksum Reader:"), std::string::npos);
        INS_cancel_checksum_pass();
        inst.state().m_install_folder = saved;

        // An absent file is up to date only if absence is wanted: "a.txt" wants an MD5 and gets 0,
        // the two wanting "NONE" get 1.
        const int up[] = {0, 1, 1};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(inst.record(i).m_present_checksum, "NONE");
            EXPECT_EQ(inst.record(i).m_up_to_date, up[i]);
        }
    }
}

TEST(checksum_pass, empty_directory_completes_at_once)
{
    talvor_test::installation inst;
    int cursor = 0;
    float progress = -1;
    EXPECT_EQ(INS_poll_checksum_pass(inst.state(), cursor, 0, progress), 1);
    EXPECT_EQ(progress, 0.0f);
}

TEST(checksum_pass, many_files_over_several_frames)
{
    // More entries than the 128-slot request queue holds, so feeding spans several polls.
    talvor_test::installation inst;
    // Gives 100 files to each of the four cases below, spread over seven folders.
    constexpr int count = 400;
    for (int i = 0; i < count; ++i) {
        const std::string path = "Folder " + std::to_string(i % 7) + "/file" + std::to_string(i) + ".txt";
        const std::string bytes = "contents " + std::to_string(i);
        switch (i % 4) {
        case 0: inst.write(path, bytes); break;               // up to date
        case 1: inst.write(path, bytes + " changed"); break;  // modified
        case 2: break;                                        // missing
        case 3: inst.write(path, bytes); break;               // excluded by the filter below
        }
        // The wanted checksum is that of the unchanged bytes in all four cases, so the file on
        // disk alone decides the first three.
        const std::size_t e = inst.add(path, sample_release_md5(bytes), "before");
        if (i % 4 == 3) inst.record(e).m_optional_bits = 0x20;
    }
    // With this filter value the records carrying bit 0x20 are left out, yet the cursor still has
    // to pass them to reach 400.
    inst.state().m_file_filter.m_optional2 = 0;

    int cursor = 0;
    std::vector<float> progress;
    ASSERT_EQ(poll_until_done(inst.state(), cursor, 0, &progress), 1);
    EXPECT_EQ(cursor, count);
    // Progress may stand still between polls but must not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (int i = 0; i < count; ++i) {
        const UTL_installer_file& f = inst.record(static_cast<std::size_t>(i));
        const std::string bytes = "contents " + std::to_string(i);
        // The null entries are never read: the first two cases are computed below, and only 2 and
        // 3 index this array.
        const char* want_present[] = {nullptr, nullptr, "NONE", "before"};
        const std::string present = i % 4 == 0   ? sample_release_md5(bytes)
                                    : i % 4 == 1 ? sample_release_md5(bytes + " changed")
                                                 : want_present[i % 4];
        ASSERT_EQ(f.m_present_checksum, present) << i;
        ASSERT_EQ(f.m_up_to_date, i % 4 == 0 ? 1 : 0) << i;
    }
}

TEST(checksum_pass, exists_only_takes_the_wanted_checksum)
{
    talvor_test::installation inst;
    // The contents do not match the wanted checksum, yet the record ends up with the wanted one:
    // in this mode presence alone decides.
    inst.write("a.txt", "whatever is there");
    inst.add("a.txt", sample_release_md5("a"));
    inst.add("b.txt", sample_release_md5("b"));
    int cursor = 0;
    ASSERT_EQ(poll_until_done(inst.state(), cursor, 1), 1);
    EXPECT_EQ(inst.record(0).m_present_checksum, sample_release_md5("a"));
    EXPECT_EQ(inst.record(0).m_up_to_date, 1);
    EXPECT_EQ(inst.record(1).m_present_checksum, "NONE");
}

TEST(checksum_pass, failed_read_ends_with_2_and_cancel_collects_everything)
{
    talvor_test::installation inst;
    talvor_test::log_capture log;
    // With a plain file named "Aircraft", opening a path below it fails with ENOTDIR. That is a
    // real error, unlike a missing file, which would just be recorded as "NONE".
    inst.write("Aircraft", "a file where a folder should be");
    for (int i = 0; i < 300; ++i) inst.write("ok/" + std::to_string(i), "x");
    inst.add("Aircraft/a.acf", sample_release_md5("a"));
    // These 300 healthy entries follow the bad one and exceed the request queue, so the failure
    // can come while other requests are still under way.
    for (int i = 0; i < 300; ++i) inst.add("ok/" + std::to_string(i), sample_release_md5("x"));

    int cursor = 0;
    ASSERT_EQ(poll_until_done(inst.state(), cursor, 0), INS_POLL_FAILED);
    std::string message;
    EXPECT_EQ(INS_get_checksum_error(message), UTL_err_from_errno(ENOTDIR));
    EXPECT_EQ(message, inst.folder() + "Aircraft/a.acf");
    EXPECT_NE(log.text().find("Error processing " + inst.folder() + "Aircraft/a.acf: "), std::string::npos);

    // Returns only once every issued request is back; the stages and queues are gone after it.
    EXPECT_TRUE(INS_cancel_checksum_pass());
    // A second cancel with no pass left must also succeed.
    EXPECT_TRUE(INS_cancel_checksum_pass());

    // A new pass from the start works once the cause is gone.
    std::filesystem::remove(inst.folder() + "Aircraft");
    cursor = 0;
    ASSERT_EQ(poll_until_done(inst.state(), cursor, 0), 1);
    // With the blocking file gone, the same path is simply missing, so the result is "NONE" and no
    // error.
    EXPECT_EQ(inst.record(0).m_present_checksum, "NONE");
    EXPECT_EQ(inst.record(300).m_up_to_date, 1);
    // The earlier error must not survive into a pass that succeeded.
    EXPECT_EQ(INS_get_checksum_error(message), 0u);
}

TEST(checksum_pass, cancel_mid_pass_leaves_records_right_or_untouched)
{
    talvor_test::installation inst;
    constexpr int count = 600;
    for (int i = 0; i < count; ++i) {
        inst.write("f/" + std::to_string(i), "x");
        inst.add("f/" + std::to_string(i), sample_release_md5("x"), "before");
    }
    int cursor = 0;
    float progress = 0;
    // 600 entries do not fit in the request queue at once, so a single poll must report the pass
    // as still running.
    ASSERT_EQ(INS_poll_checksum_pass(inst.state(), cursor, 0, progress), 0);
    EXPECT_TRUE(INS_cancel_checksum_pass());
    for (int i = 0; i < count; ++i) {
        const UTL_installer_file& f = inst.record(static_cast<std::size_t>(i));
        // Which records were finished before the cancel depends on timing. A record either still
        // says "before" or was completed, and then it must be up to date, since every file matches
        // its wanted checksum.
        if (f.m_present_checksum != "before") {
            ASSERT_EQ(f.m_up_to_date, 1) << i;
        }
    }
    cursor = 0;
    ASSERT_EQ(poll_until_done(inst.state(), cursor, 0), 1);
    EXPECT_EQ(inst.record(count - 1).m_up_to_date, 1);
}

}  // namespace
