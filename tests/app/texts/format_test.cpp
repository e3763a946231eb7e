// The amounts the installer shows: durations, rates and sizes as text, and the disk-space report
// and test against a volume whose figures the test decides.
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_full_disk_texts.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t k_mib = 1024 * 1024;

TEST(ins_format, durations_rates_and_sizes)
{
    const std::pair<double, const char*> durations[] = {
        {0, "0 seconds"},
        {1, "1 second"},
        {119.9, "119 seconds"},
        {120, "2 minutes"},
        {7199, "119 minutes"},
        {7200, "2 hours"},
        {3 * 3600 + 59, "3 hours"},
        // Nothing undefined reaches the count: NaN and negatives are nothing, the unbounded the most.
        {k_nan, "0 seconds"},
        {-30, "0 seconds"},
        {-k_inf, "0 seconds"},
        {k_inf, "2147483647 hours"},
        {1e300, "2147483647 hours"},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(INS_format_duration(seconds), text) << seconds;

    const std::pair<double, const char*> rates[] = {
        {0.9, "0 kilobytes/second"},           {1.5, "1 kilobyte/second"},
        {250.7, "250 kilobytes/second"},       {k_nan, "0 kilobytes/second"},
        {1e12, "2147483647 kilobytes/second"},
    };
    for (const auto& [rate, text] : rates) EXPECT_EQ(INS_format_rate(rate), text) << rate;

    const std::pair<double, const char*> sizes[] = {
        {0, "0 KB"},         {0.35, "1 KB"},      {0.6, "1 KB"},       {3.6, "4 KB"},
        {1024, "1024 KB"},   {1025, "1 MB"},      {1536, "2 MB"},      {1024000, "1000 MB"},
        {1024001, "1.0 GB"}, {1048576, "1.0 GB"}, {3145728, "3.0 GB"},
    };
    for (const auto& [kib, text] : sizes) EXPECT_EQ(INS_format_size(kib), text) << kib;
    EXPECT_EQ(INS_int_to_text(-42), "-42");
}

TEST(ins_format, a_transfer_time_needs_a_known_rate)
{
    // 1024 KiB at 1 KiB a second.
    EXPECT_EQ(INS_format_transfer_time(1024, 1024), "17 minutes");
    EXPECT_EQ(INS_format_transfer_time(0, 1024), "0 seconds");
    for (const double rate : {0.0, -1.0, k_nan, k_inf}) EXPECT_EQ(INS_format_transfer_time(1024, rate), "") << rate;
}

class disk_space : public ::testing::Test {
protected:
    void TearDown() override { INS_set_disk_space_provider({}); }

    // An installation in the test's folder, its folders all made, and a release of files of these
    // KiB on disk to write into it. Besides its files, the run takes the mark and the two
    // preference files: k_besides on a disk of 4 KiB blocks.
    static constexpr double k_besides = 12;
    void release_of(const std::vector<double>& files_kib)
    {
        engine.m_install_folder = dir.str();
        for (const std::string& folder : INS_output_folder_list(engine)) std::filesystem::create_directories(folder);
        engine.m_directory.m_entries.clear();
        for (std::size_t i = 0; i < files_kib.size(); ++i) {
            UTL_installer_file f;
            f.m_path = "file" + std::to_string(i) + ".bin";
            f.m_disk_size = files_kib[i];
            f.m_download_size = static_cast<float>(files_kib[i]);
            f.m_transfer = 1;
            engine.m_directory.m_entries.push_back({f});
        }
    }

    talvor_test::temp_dir dir;
    INS_engine_state engine;  // the totals and the folder the report is about
};

TEST_F(disk_space, the_report_and_the_test_against_the_volume)
{
    struct report_case {
        const char* name;
        std::uint64_t total, free_bytes;
        double needed_kib, download_kib;  // needed: what the run takes, k_besides included
        float fetch_rate;                 // bytes per second
        const char* report;
        bool enough;
    };
    const report_case cases[] = {
        {"no rate: no download line", 1000 * k_mib, 500 * k_mib, 100 * 1024, 50 * 1024, 0,
         "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 100 MB\n\nRoom", true},
        {"a rate: the download and its time", 1000 * k_mib, 500 * k_mib, 100 * 1024, 50 * 1024, 1024 * 1024,
         "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 100 MB\n"
         "Download size: 50 MB (50 seconds)\n\nRoom",
         true},
        {"too small", 1000 * k_mib, 500 * k_mib, 600 * 1024, 50 * 1024, 0,
         "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 600 MB\n\nNo room", false},
        // What the run takes counts every block it writes: exactly that much free is enough.
        {"needed equals free", 1000 * k_mib, 500 * k_mib, 500 * 1024, 0, 0,
         "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 500 MB\n\nRoom", true},
        // Bytes become kibibytes by 1024, like the totals: 1,024,000 bytes are 1000 KiB, not 1024.
        {"kibibytes on both sides", 1048576000, 1024000, 1000, 0, 0,
         "Disk size: 1000 MB\nFree disk space: 1000 KB\nDisk space needed to install: 1000 KB\n\nRoom", true},
        // Short of room by a few KiB: what is needed reads more than what is free.
        {"short by a little", 1000 * k_mib, 6 * k_mib + 1000 * 1024, 6 * 1024 + 1020, 0, 0,
         "Disk size: 1000 MB\nFree disk space: 6 MB\nDisk space needed to install: 7 MB\n\nNo room", false},
    };
    for (const report_case& c : cases) {
        INS_set_disk_space_provider(INS_fixed_disk_space(c.total, c.free_bytes));
        release_of({c.needed_kib - k_besides});
        engine.m_totals.m_disk_kib = c.needed_kib - k_besides;
        engine.m_totals.m_download_kib = c.download_kib;
        engine.m_directory_fetch_rate = c.fetch_rate;
        EXPECT_EQ(INS_format_disk_space_report(engine, dir.str(), "Room", "No room"), c.report) << c.name;
        EXPECT_EQ(INS_has_enough_disk_space(engine), c.enough) << c.name;
    }
}

// The check asks for what the file system takes: each file in whole blocks of the volume, each
// folder the run makes, the mark and the preference files. A disk with that much free is enough,
// one with a KiB less is not.
TEST_F(disk_space, the_check_counts_what_the_file_system_takes)
{
    struct room_case {
        const char* name;
        std::vector<double> files_kib;
        std::uint64_t block_bytes;
        const char* folder;  // the installation's, under the test's folder ("": the test's folder)
        double takes_kib;
    };
    const room_case cases[] = {
        {"files in 4 KiB blocks", {4, 8, 400}, 4096, "", 412 + k_besides},
        {"files in 64 KiB blocks", {4, 8, 400}, 65536, "", 64 + 64 + 448 + 3 * 64},
        {"an empty file takes no block", {0, 4}, 4096, "", 4 + k_besides},
        // A new installation: its folder, the one above it and the six output folders.
        {"the folders it makes", {4}, 4096, "new/inst/", 4 + 8 * 4 + k_besides},
    };
    for (const room_case& c : cases) {
        release_of(c.files_kib);
        engine.m_install_folder = dir.str() + c.folder;
        engine.m_totals.m_disk_kib = 0;
        for (const double kib : c.files_kib) engine.m_totals.m_disk_kib += kib;
        INS_set_disk_space_provider([&](const std::string&, INS_disk_space& out) {
            out = {1000 * k_mib, static_cast<std::uint64_t>(c.takes_kib) * 1024, c.block_bytes};
            return true;
        });
        INS_disk_space space;
        ASSERT_TRUE(INS_get_disk_space(engine.m_install_folder, space));
        EXPECT_DOUBLE_EQ(INS_needed_disk_kib(engine, space), c.takes_kib) << c.name;
        EXPECT_TRUE(INS_has_enough_disk_space(engine)) << c.name;
        INS_set_disk_space_provider([&](const std::string&, INS_disk_space& out) {
            out = {1000 * k_mib, static_cast<std::uint64_t>(c.takes_kib - 1) * 1024, c.block_bytes};
            return true;
        });
        EXPECT_FALSE(INS_has_enough_disk_space(engine)) << c.name;
    }
}

// What a refusal names: what the run needs rounded up, so that freeing that much is enough, and
// what is free rounded down, so that it never reads as much as what is needed.
TEST(ins_format, the_disk_check_refusal_names_what_frees_enough)
{
    struct refusal_case {
        bool new_installation;
        double needed_kib, free_kib;
        const char* amounts;
    };
    const refusal_case cases[] = {
        {true, 6 * 1024 + 8, 6 * 1024, "needs 7 MB of free disk space, but only 6 MB is free there."},
        {true, 7 * 1024, 7 * 1024 - 4, "needs 7 MB of free disk space, but only 6 MB is free there."},
        {true, 1000.2, 999, "needs 1001 KB of free disk space, but only 999 KB is free there."},
        {true, 2.01 * 1048576, 1.58 * 1048576, "needs 2.1 GB of free disk space, but only 1.5 GB is free there."},
        {false, 6 * 1024 + 8, 100, "needs 7 MB of free disk space, but only 100 KB is free there."},
    };
    for (const refusal_case& c : cases) {
        const std::string text = INS_disk_check_refusal(c.new_installation, "/f/", c.needed_kib, c.free_kib);
        const std::string start = c.new_installation ? "A new installation of Talvor 11 in /f/ "
                                                     : "There is a newer version of Talvor 11 available, but you do "
                                                       "not have enough free disk space to download and install the "
                                                       "update. The update of /f/ ";
        EXPECT_EQ(text, start + c.amounts + "\n\nPlease free some space on your hard drive.") << c.needed_kib;
    }
    EXPECT_EQ(INS_format_size_up(0), "0 KB");
    EXPECT_EQ(INS_format_size_down(1025), "1 MB");
}

TEST_F(disk_space, an_unreadable_volume_gives_no_report_and_blocks_nothing)
{
    INS_set_disk_space_provider([](const std::string&, INS_disk_space&) { return false; });
    engine.m_totals.m_disk_kib = 1e12;
    engine.m_install_folder = dir.str();
    EXPECT_EQ(INS_format_disk_space_report(engine, dir.str(), "Room", "No room"), "");
    EXPECT_TRUE(INS_has_enough_disk_space(engine));
}

TEST_F(disk_space, a_folder_not_made_yet_is_measured_on_its_nearest_existing_ancestor)
{
    std::filesystem::create_directories(dir.path() / "made");
    const std::pair<std::string, std::string> folders[] = {
        {dir.str() + "made/", dir.str() + "made/"},
        {dir.str() + "made", dir.str() + "made/"},
        {dir.str() + "made/new/deeper/", dir.str() + "made/"},
        {dir.str() + "made/../new/", dir.str()},
        {"/", "/"},
    };
    for (const auto& [folder, existing] : folders) EXPECT_EQ(INS_nearest_existing_folder(folder), existing) << folder;

    // The provider is asked about the existing folder; the file layer's own answer for a new
    // folder is its volume's.
    std::string asked;
    INS_set_disk_space_provider([&](const std::string& f, INS_disk_space& out) {
        asked = f;
        out = {1, 1};
        return true;
    });
    INS_disk_space space;
    ASSERT_TRUE(INS_get_disk_space(dir.str() + "made/new/", space));
    EXPECT_EQ(asked, dir.str() + "made/");
    INS_set_disk_space_provider({});
    INS_disk_space here, fresh;
    ASSERT_TRUE(INS_get_disk_space(dir.str(), here));
    ASSERT_TRUE(INS_get_disk_space(dir.str() + "not/yet/made/", fresh));
    EXPECT_GT(here.total_bytes, 0u);
    EXPECT_EQ(fresh.total_bytes, here.total_bytes);
    // With no folder yet, the report still describes the volume.
    engine.m_totals.m_disk_kib = 1;
    EXPECT_NE(INS_format_disk_space_report(engine, dir.str() + "not/yet/made/", "Room", "No room"), "");
}

TEST_F(disk_space, a_test_option_sets_the_volume)
{
    struct option_case {
        const char* options;
        bool taken;
    };
    const option_case cases[] = {
        {"--disk_space=1000,1", true},
        {"--disk_space=1000", false},
        {"--disk_space=10,20", false},
        {"--disk_space=a,b", false},
        {"--disk_space=10,-1", false},
        {"--disk_space=10,1x", false},
        {"", false},
    };
    for (const option_case& c : cases) {
        talvor_test::options_guard options(c.options);
        INS_set_disk_space_provider([](const std::string&, INS_disk_space&) { return false; });
        EXPECT_EQ(INS_use_disk_space_option(), c.taken) << c.options;
        INS_disk_space space;
        EXPECT_EQ(INS_get_disk_space(dir.str(), space), c.taken) << c.options;
        if (c.taken) {
            EXPECT_EQ(space.free_bytes, 1ull << 20);
        }
    }
}

}  // namespace
