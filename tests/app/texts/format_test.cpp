// The amounts the installer shows: durations, rates and sizes as text, and the disk-space report
// and test against a volume whose figures the test decides.
#include "app/Installer-f/texts/INS_format.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/data_test_util.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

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
    talvor_test::temp_dir dir;
    INS_engine_state engine;  // the totals and the folder the report is about
};

TEST_F(disk_space, the_report_and_the_test_against_the_volume)
{
    struct report_case {
        const char* name;
        std::uint64_t total, free_bytes;
        double needed_kib, download_kib;
        float fetch_rate;  // bytes per second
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
        // Exactly full: the report calls it enough, the test wants room to spare.
        {"needed equals free", 1000 * k_mib, 500 * k_mib, 500 * 1024, 0, 0,
         "Disk size: 1000 MB\nFree disk space: 500 MB\nDisk space needed to install: 500 MB\n\nRoom", false},
        // Bytes become kibibytes by 1024, like the totals: 1,024,000 bytes are 1000 KiB, not 1024.
        {"kibibytes on both sides", 1048576000, 1024000, 1000, 0, 0,
         "Disk size: 1000 MB\nFree disk space: 1000 KB\nDisk space needed to install: 1000 KB\n\nRoom", false},
    };
    for (const report_case& c : cases) {
        INS_set_disk_space_provider(INS_fixed_disk_space(c.total, c.free_bytes));
        engine.m_totals.m_disk_kib = c.needed_kib;
        engine.m_totals.m_download_kib = c.download_kib;
        engine.m_directory_fetch_rate = c.fetch_rate;
        engine.m_install_folder = dir.str();
        EXPECT_EQ(INS_format_disk_space_report(engine, dir.str(), "Room", "No room"), c.report) << c.name;
        EXPECT_EQ(INS_has_enough_disk_space(engine), c.enough) << c.name;
    }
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
