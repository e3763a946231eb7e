// The download runner's own rules: how tickets are cut and named, what counts as a corrupt
// download, a run with nothing to do, how long a run that nobody watches waits, and how a full disk
// is named.
#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/utils/INS_disk_name.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/installer/INS_engine_state.h"
#include "core/types/UTL_tunable.h"
#include "tests/installer/checksum_test_support.h"
#include "tests/installer/data_test_util.h"

#include <gtest/gtest.h>

using namespace talvor_test;

namespace {

std::size_t add_file(installation& inst, const std::string& path, int compression, int transfer = 1)
{
    const std::size_t i = inst.add(path, "0123456789abcdef0123456789abcdef");
    inst.record(i).m_compression = compression;
    inst.record(i).m_transfer = transfer;
    return i;
}

}  // namespace

TEST(transfer_runner, cuts_and_names_tickets)
{
    installation inst;
    add_file(inst, "A/one.txt", INS_COMPRESS_FOLDER);         // 0
    add_file(inst, "A/skipped.txt", INS_COMPRESS_FOLDER, 0);  // 1: not transferred, passed over
    add_file(inst, "A/two.txt", INS_COMPRESS_FOLDER);         // 2
    add_file(inst, "A/zipped.txt", INS_COMPRESS_ZIP);         // 3: ends the folder ticket
    add_file(inst, "A/three.txt", INS_COMPRESS_FOLDER);       // 4: same archive, second ticket
    add_file(inst, "A/B/deeper.txt", INS_COMPRESS_FOLDER);    // 5: another folder
    add_file(inst, "root.txt", INS_COMPRESS_FOLDER);          // 6: no folder: a ticket of its own
    add_file(inst, "A/packed.bin", INS_COMPRESS_7Z);          // 7
    add_file(inst, "A/plain.bin", INS_COMPRESS_NONE);         // 8

    const struct {
        std::int32_t first;
        ins_index_list ticket;
        std::int32_t next;
        const char* archive;
    } cases[] = {
        {0, {0, 2}, 3, "A.zip"},    {3, {3}, 4, "A/zipped.txt.zip"}, {4, {4}, 5, "A.zip"},
        {5, {5}, 6, "A/B.zip"},     {6, {6}, 7, "root.txt.zip"},     {7, {7}, 8, "A/packed.bin.7z"},
        {8, {8}, 9, "A/plain.bin"},
    };
    for (const auto& c : cases) {
        ins_req_file ticket;
        EXPECT_EQ(INS_collect_ticket_files(inst.state().m_directory, c.first, ticket), c.next) << c.first;
        EXPECT_EQ(ticket.indices, c.ticket) << c.first;
        EXPECT_EQ(INS_archive_name_for_file(inst.state().m_directory, inst.record(c.first).m_path, c.first), c.archive);
    }
}

TEST(transfer_runner, corrupt_downloads)
{
    const struct {
        UTL_err_code ticket;
        UTL_err_code file;
        bool bad;
    } cases[] = {
        {0, 0, false},
        {INS_ERR_ARCHIVE_OPEN, 0, true},
        {0x5FFFFF97, 0, true},
        {0, INS_ERR_SHORT_MEMBER, true},
        {0, INS_ERR_MEMBER_MISSING, true},
        {0, INS_ERR_CHECKSUM, true},
        {INS_ERR_TOO_LONG, 0, false},  // the server's failure, not the data's
        {0x20000194, 0, false},        // HTTP status
        {0x10000007, 0, false},        // connection
        {0, 0x4000001C, false},        // disk full
        {INS_ERR_CANCELLED, 0, false},
    };
    for (const auto& c : cases) {
        ins_file_result result;
        result.error.code = c.ticket;
        result.statuses.resize(2);
        result.statuses[1].error.code = c.file;
        EXPECT_EQ(INS_is_bad_download(result), c.bad) << std::hex << c.ticket << " " << c.file;
    }
}

TEST(transfer_runner, nothing_to_transfer_is_done_at_once)
{
    installation inst;
    add_file(inst, "A/one.txt", INS_COMPRESS_ZIP, 0);
    inst.state().m_directory.m_mode = INS_MODE_NETWORK;
    std::int32_t next = 0, mark = 0;
    EXPECT_EQ(INS_poll_install_pipeline(inst.state(), next, -1, mark), INS_POLL_DONE);
    EXPECT_FALSE(INS_install_pipeline_exists());
    EXPECT_EQ(next, 1);
    EXPECT_EQ(mark, 1);
    INS_download_stats stats;
    INS_get_download_stats(stats);
    EXPECT_EQ(stats.files, 0);
    EXPECT_EQ(stats.chunks, 0);
    EXPECT_EQ(stats.mean_rate, 0.0f);
    EXPECT_EQ(stats.rate_deviation, 0.0f);
    std::vector<std::pair<std::string, float>> rates;
    double done = -1, total = -1;
    INS_get_transfer_rates(rates, done, total);
    EXPECT_TRUE(rates.empty());
    EXPECT_EQ(total, 0.0);
}

TEST(transfer_runner, download_limits_hold_what_each_archive_holds)
{
    installation inst;
    auto sized = [&](const std::string& path, int compression, double kib, int transfer = 1) {
        const std::size_t i = add_file(inst, path, compression, transfer);
        inst.record(i).m_download_size = kib;
        inst.record(i).m_disk_size = kib / 2;
        return static_cast<std::int32_t>(i);
    };
    const std::int32_t one = sized("A/one.txt", INS_COMPRESS_FOLDER, 10);
    sized("A/skipped.txt", INS_COMPRESS_FOLDER, 20, 0);  // in the archive all the same
    const std::int32_t zipped = sized("A/zipped.txt", INS_COMPRESS_ZIP, 40);
    const std::int32_t two = sized("A/two.txt", INS_COMPRESS_FOLDER, 80);
    const std::int32_t deeper = sized("A/B/deeper.txt", INS_COMPRESS_FOLDER, 160);
    const std::int32_t root = sized("root.txt", INS_COMPRESS_FOLDER, 320);
    sized("other.txt", INS_COMPRESS_FOLDER, 640);
    // Each file counts its size plus 1 KiB of slack, and nothing more.
    auto bytes = [](std::initializer_list<double> kibs) {
        std::uint64_t sum = 0;
        for (double kib : kibs) sum += static_cast<std::uint64_t>(kib * 1024) + 1024;
        return sum;
    };
    const UTL_installer_directory& dir = inst.state().m_directory;
    INS_prepare_download_limits(dir);
    const struct {
        ins_index_list ticket;
        std::uint64_t limit;
    } cases[] = {
        {{one, two}, bytes({10, 20, 80})}, {{two}, bytes({10, 20, 80})}, {{zipped}, bytes({40})},
        {{deeper}, bytes({160})},          {{root}, bytes({320})},       {{}, bytes({})},
    };
    for (const auto& c : cases) EXPECT_EQ(INS_download_limit_bytes(dir, c.ticket), c.limit) << c.ticket.size();

    // Folder sums come from the directory as it was prepared, not from a scan per ticket.
    sized("A/late.txt", INS_COMPRESS_FOLDER, 1000);
    EXPECT_EQ(INS_download_limit_bytes(dir, {one}), bytes({10, 20, 80}));
    INS_forget_download_limits();
    EXPECT_EQ(INS_download_limit_bytes(dir, {one}), bytes({10, 20, 80, 1000}));
    INS_forget_download_limits();
}

TEST(transfer_runner, give_up_limit_comes_from_the_option_else_the_setting)
{
    const float old_setting = g_install_give_up_seconds.get_float();
    const struct {
        const char* options;
        float setting;
        double seconds;
    } cases[] = {
        {"", 300, 300},
        {"--give_up_after=7", 300, 7},
        {"--give_up_after=0.5", 300, 0.5},
        {"--give_up_after=0", 300, 300},  // no limit is no choice of the option: the setting holds
        {"--give_up_after=-3", 300, 300},
        {"--give_up_after=soon", 45, 45},
        {"", 0, 1},  // a setting of 0 must not give up at the first busy poll
        {"", -20, 1},
        {"--give_up_after=2", 0, 2},
    };
    for (const auto& c : cases) {
        options_guard options(c.options);
        g_install_give_up_seconds.set(c.setting);
        EXPECT_DOUBLE_EQ(INS_unattended_give_up_seconds(), c.seconds) << c.options << " / " << c.setting;
    }
    g_install_give_up_seconds.set(old_setting);

    const double old_limit = INS_run_give_up_seconds();
    for (const auto& [set, kept] : {std::pair{12.0, 12.0}, {0.0, 0.0}, {-4.0, 0.0}, {0.25, 0.25}}) {
        INS_set_run_give_up_seconds(set);
        EXPECT_DOUBLE_EQ(INS_run_give_up_seconds(), kept) << set;
    }
    INS_set_run_give_up_seconds(old_limit);
}

// The full disk is named as its user finds it: the mount point that holds the installation (the
// longest one), with the device when that is a file under /dev; the folder itself when no mount
// holds it.
TEST(transfer_runner, a_full_disk_is_named_by_its_mount_point_and_device)
{
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
        "31 22 0:40 / /home/me/Games\\040Disk rw - tmpfs tmpfs rw\n";
    const struct {
        const char* folder;
        const char* table;
        const char* name;
    } cases[] = {
        {"/home/me/Talvor 11/", table.c_str(), "/home (/dev/sda2)"},
        {"/opt/Talvor 11/", table.c_str(), "/ (/dev/sda1)"},
        {"/home/me/Games Disk/Talvor 11/", table.c_str(), "/home/me/Games Disk"},
        {"/home2/Talvor 11/", table.c_str(), "/ (/dev/sda1)"},
        {"/home/Talvor/", "", "/home/Talvor/"},
    };
    for (const auto& c : cases) EXPECT_EQ(INS_disk_name(c.folder, c.table), c.name) << c.folder;
}
