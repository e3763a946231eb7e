// The window manager's preferences: window and view records through a file, the warp grid's
// size, bounded sizes from files, and the default window on various monitors.
#include "core/types/UTL_options.h"
#include "core/types/UTL_product.h"
#include "core/ui/pref_file.h"
#include "core/ui/wmgr_prefs.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using talvor_test::read_file;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

TEST(window_prefs, window_and_view_records_round_trip)
{
    temp_dir dir;
    const std::string path = dir.file("w.prf");
    wmgr_window_settings s;
    wmgr_view_settings v;
    s.m_window_idx = 1;
    // Just the right edge is changed; the file check below finds the bottom edge at its default of
    // 720, so untouched fields are written too.
    s.m_window_bounds[2] = 1600;
    s.m_mode = wmgr_mode_window;
    s.m_usage = wmgr_usage_misc_popout;
    s.m_bpp = 24;
    v.m_fov_x = 75.5;
    v.m_grid_x[3][17] = 0.5f;
    v.m_gradient_alpha[1][3] = 0.75f;
    {
        // The block closes the writer before the file is read back.
        pref_file f(path, pref_file::k_write);
        wmgr_exchange_window_settings(f, s, v, true);
        // An exchange has to leave no key prefix behind, or the next keys passed through the same
        // file would carry it.
        EXPECT_TRUE(f.key_prefix().empty());
    }
    const std::string text = read_file(path);
    for (const char* line :
         {"\nm_window_bounds/3 720\n", "\nm_is_fullscreen wmgr_mode_window\n", "\nm_usage wmgr_usage_misc_popout\n",
          "\nproj/grid_os_x/3/17 0.500000\n", "\nproj/gradient_alpha/1/3 0.750000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The empty table is skipped.
    EXPECT_EQ(text.find("proj/grid_os_y/"), std::string::npos);

    wmgr_window_settings s2;
    wmgr_view_settings v2;
    pref_file f(path, pref_file::k_read);
    wmgr_exchange_window_settings(f, s2, v2, false);
    EXPECT_EQ(s2.m_window_idx, 1);
    EXPECT_EQ(s2.m_window_bounds[2], 1600);
    EXPECT_EQ(s2.m_mode, wmgr_mode_window);
    EXPECT_EQ(s2.m_usage, wmgr_usage_misc_popout);
    EXPECT_EQ(s2.m_bpp, 24);
    // 75.5, 0.5 and 0.75 are exact in binary and in six decimals, so the text form loses nothing.
    EXPECT_DOUBLE_EQ(v2.m_fov_x, 75.5);
    EXPECT_FLOAT_EQ(v2.m_grid_x[3][17], 0.5f);
    EXPECT_FLOAT_EQ(v2.m_gradient_alpha[1][3], 0.75f);
    EXPECT_TRUE(f.key_prefix().empty());
}

TEST(window_prefs, grid_size_follows_the_cell_counts_and_is_bounded)
{
    struct row {
        int cells, subdiv, points;
    };
    // Points are cells * subdivisions + 1, with enough subdivisions for at least 100 steps: 7
    // cells need 15, since 7 * 14 = 98 falls short, and 7 * 15 + 1 = 106. Huge counts end at 201 =
    // 100 * 2 + 1, as if there were 100 cells, which also keeps 2147483647 from overflowing the
    // product. Zero or negative counts give an empty grid.
    const row rows[] = {{10, 10, 101}, {7, 15, 106}, {30, 4, 121},     {50, 2, 101},
                        {0, 1, 0},     {-3, 1, 0},   {100000, 2, 201}, {2147483647, 2, 201}};
    for (const row& r : rows) {
        wmgr_view_settings v;
        v.m_grid_cells_i = r.cells;
        v.m_grid_cells_j = 7;
        v.resize_grid();
        EXPECT_EQ(v.m_subdiv_i, r.subdiv) << r.cells;
        EXPECT_EQ(v.m_points_i, r.points) << r.cells;
        EXPECT_EQ(v.m_grid_x.size(), static_cast<std::size_t>(r.points)) << r.cells;
        // With no points in i there is no row 0 to look at. The inner size follows j: 7 cells give
        // 106.
        if (r.points) {
            EXPECT_EQ(v.m_grid_y[0].size(), 106u);
        }
    }
    wmgr_view_settings v;
    v.m_grid_x[2][3] = 1.0f;
    v.m_grid_cells_i = 7;
    v.resize_grid();
    EXPECT_FLOAT_EQ(v.m_grid_x[2][3], 1.0f);
}

// Runs each test in a directory of its own, because the stored window positions are looked up
// relative to the working directory.
class window_records : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_command_line.clear();
        m_old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }
    void TearDown() override
    {
        // m_dir is destroyed after TearDown, so the process has left the directory by then.
        std::filesystem::current_path(m_old_cwd);
        wmgr_set_monitor_source({});
        g_command_line.clear();
    }
    static void use_monitor(int w, int h, float dpi)
    {
        // The callbacks capture nothing, so the values reach them through static members.
        s_w = w, s_h = h, s_dpi = dpi;
        wmgr_monitor_source m;
        m.count = [] { return 1; };
        m.current_mode = [](int, int& width, int& height) {
            width = s_w, height = s_h;
            return true;
        };
        m.dpi_scale = [] { return s_dpi; };
        m.modes = [](int) {
            return std::vector<std::pair<int, int>>{{s_w, s_h}, {1920, 1080}, {2560, 1440}, {1600, 1200}};
        };
        wmgr_set_monitor_source(m);
    }
    static inline int s_w, s_h;
    static inline float s_dpi;
    temp_dir m_dir;
    std::filesystem::path m_old_cwd;
};

TEST_F(window_records, default_window_for_each_monitor)
{
    struct row {
        int w, h;
        float dpi;
        int bounds[4];
        int full_w, full_h;
    };
    // At 1.5 the window is 1200 x 900: (1920 - 1200) / 2 = 360 and (1080 - 900) / 2 = 90. The 900
    // high monitor has no room to spare for that, so it gets 800 x 600: (1600 - 800) / 2 = 400.
    // 1.25 also gives 800 x 600.
    const row rows[] = {
        {1920, 1080, 1.25f, {560, 240, 1360, 840}, 0, 0},
        {1920, 1080, 1.5f, {360, 90, 1560, 990}, 0, 0},
        {1600, 900, 1.5f, {400, 150, 1200, 750}, 0, 0},
        {3840, 2160, 2.0f, {1120, 480, 2720, 1680}, 2560, 1440},
    };
    for (const row& r : rows) {
        use_monitor(r.w, r.h, r.dpi);
        const std::vector<wmgr_window_record> records = wmgr_load_window_records();
        ASSERT_EQ(records.size(), 1u);
        const wmgr_window_settings& s = records[0].settings;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.m_window_bounds[i], r.bounds[i]) << r.w << " " << i;
        EXPECT_EQ(s.m_mode, wmgr_mode_window);
        EXPECT_EQ(s.m_bpp, 32);
        EXPECT_EQ(s.m_x_res_full, r.full_w) << r.w;
        EXPECT_EQ(s.m_y_res_full, r.full_h) << r.w;
    }
    g_command_line.parse_text("--window");
    use_monitor(3840, 2160, 1.0f);
    EXPECT_EQ(wmgr_load_window_records()[0].settings.m_x_res_full, 0);
}

TEST_F(window_records, the_stored_file_is_read_bounded_and_dropped)
{
    use_monitor(1920, 1080, 1.0f);
    // Absurd sizes must neither hang nor exhaust memory; a duplicate is still reported.
    talvor_test::alert_recorder alerts;
    write_file(m_dir.path() / wmgr_window_positions_path(),
               "I\n10 Version\nnum_monitors 2000000000\nmonitor/0/proj/grid_os_drag_dim_i 2000000000\n"
               "monitor/0/proj/grid_os_drag_dim_j 2000000000\nmonitor/0/m_bpp 16\nmonitor/0/m_bpp 8\n");
    // The result is one record with the default 32 bits, neither the 16 nor the 8 of the file: the
    // file is read, its duplicate key raises the single alert, and its values are dropped.
    const std::vector<wmgr_window_record> records = wmgr_load_window_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].settings.m_bpp, 32);
    EXPECT_EQ(alerts.alerts().size(), 1u);
}

}  // namespace
