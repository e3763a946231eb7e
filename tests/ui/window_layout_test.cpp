// The window manager's arithmetic without a display: desktop layout, the interface scale rule,
// pointer mapping, monitors and display modes on a fake monitor set, "--monitor_bounds".
#include "core/types/UTL_options.h"
#include "core/ui/wmgr_monitors.h"
#include "core/ui/wmgr_windows.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using rect = std::array<int, 4>;

// r holds edges, not a size: {100, 50, 1380, 770} describes a window 1280 wide and 720 high. The
// item's layout is not set here, since wmgr_compute_layout writes it.
wmgr_layout_item window_item(wmgr_mode mode, rect r, int detached = 0)
{
    wmgr_layout_item item;
    item.mode = mode;
    item.detached = detached;
    std::copy(r.begin(), r.end(), item.rect);
    return item;
}

rect layout_of(const wmgr_layout_item& item)
{
    return {item.layout[0], item.layout[1], item.layout[2], item.layout[3]};
}

TEST(window_layout, windows_side_by_side_then_offscreen_divided_by_the_scale)
{
    struct layout_case {
        const char* what;
        std::vector<wmgr_layout_item> windows;
        std::vector<rect> offscreen_sizes;  // width, height in [2], [3]
        float scale;
        std::vector<rect> expected;  // windows, then offscreen
    };
    // An attached window starts at the right edge of the one before it: 1280 + 800 = 2080, with
    // its screen position dropped. At scale 2 that is 640 + 400 = 1040. Edges are cut, not
    // rounded: 1001 / 1.5 = 667.3 gives 667 and 601 / 1.5 = 400.7 gives 400.
    const std::vector<layout_case> cases = {
        {"two windows",
         {window_item(wmgr_mode_window, {100, 50, 1380, 770}), window_item(wmgr_mode_window, {0, 0, 800, 600})},
         {},
         1.0f,
         {{0, 0, 1280, 720}, {1280, 0, 2080, 600}}},
        {"two windows at scale 2",
         {window_item(wmgr_mode_window, {0, 0, 1280, 720}), window_item(wmgr_mode_window, {0, 0, 800, 600})},
         {},
         2.0f,
         {{0, 0, 640, 360}, {640, 0, 1040, 300}}},
        {"a detached pop-out",
         {window_item(wmgr_mode_window, {0, 0, 1280, 720}), window_item(wmgr_mode_window, {5, 5, 805, 605}, 1)},
         {},
         1.0f,
         {{0, 0, 1280, 720}, {100000, 0, 100800, 600}}},
        {"full screen on the second monitor",
         {window_item(wmgr_mode_window, {0, 0, 1920, 1080}), window_item(wmgr_mode_fullscreen, {1920, 0, 3840, 1080})},
         {},
         1.0f,
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}},
        {"an arbitrary window over the main one moves right",
         {window_item(wmgr_mode_window, {0, 0, 1280, 720}), window_item(wmgr_mode_arbitrary, {100, 100, 500, 400})},
         {},
         1.0f,
         {{0, 0, 1280, 720}, {1280, 0, 1680, 300}}},
        {"an offscreen window",
         {window_item(wmgr_mode_window, {0, 0, 1280, 720})},
         {{0, 0, 512, 512}},
         1.0f,
         {{0, 0, 1280, 720}, {1280, 0, 1792, 512}}},
        {"1.5 truncates", {window_item(wmgr_mode_window, {0, 0, 1001, 601})}, {}, 1.5f, {{0, 0, 667, 400}}},
    };
    for (const layout_case& c : cases) {
        // Working copies, because wmgr_compute_layout writes its result into the items and the
        // cases are const.
        std::vector<wmgr_layout_item> windows = c.windows, offscreen;
        for (const rect& size : c.offscreen_sizes) offscreen.push_back(window_item(wmgr_mode_window, size));
        wmgr_compute_layout(windows, offscreen, c.scale);
        std::vector<rect> got;
        for (const auto& w : windows) got.push_back(layout_of(w));
        for (const auto& o : offscreen) got.push_back(layout_of(o));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(window_layout, the_interface_scale_rule_only_lowers)
{
    struct scale_case {
        float in_use;
        int width, height;
        float expected;
    };
    // Scale 2 survives at 1600 x 1200 but falls to 1.5 when the height is one pixel less, and to
    // 1.0 at a width of 1199. A width of 0 leaves the scale as it was.
    const scale_case cases[] = {
        {2.0f, 1280, 1000, 1.5f}, {1.5f, 1920, 1200, 1.5f}, {2.0f, 1600, 1199, 1.5f}, {2.0f, 1199, 1200, 1.0f},
        {1.0f, 2560, 1600, 1.0f}, {2.0f, 1600, 1200, 2.0f}, {2.0f, 0, 1200, 2.0f},
    };
    for (const scale_case& c : cases) {
        // Set again for each case, since the previous call may have lowered the scale and the rule
        // starts from the one in use.
        MACIBM_screen_state.automatic_scale = c.in_use;
        wmgr_set_ui_scale_for_size(c.width, c.height);
        EXPECT_EQ(wmgr_get_ui_scale(), c.expected) << c.in_use << " " << c.width << "x" << c.height;
    }
    // The scale is global state; 1.0 keeps the last case's 2.0 from reaching tests that run later
    // in this process.
    MACIBM_screen_state.automatic_scale = 1.0f;
}

TEST(window_layout, window_pixels_map_to_layout_units_with_y_up)
{
    struct map_case {
        int width, height;
        rect layout;
        int x, y;
        float lx, ly;
    };
    // x runs from layout[0] to layout[2], y from layout[3] down to layout[1]. Pixel 401, 300 of
    // 1600 x 1200 gives 401 / 1600 * 800 = 200.5 and 600 - 300 / 1200 * 600 = 450. A size of zero
    // cannot be divided by, so that axis yields its middle: (0 + 600) / 2 = 300.
    const map_case cases[] = {
        {800, 600, {0, 0, 800, 600}, 0, 0, 0, 600},  // top-left pixel: (left, top)
        {800, 600, {0, 0, 800, 600}, 800, 600, 800, 0},
        {1600, 1200, {0, 0, 800, 600}, 401, 300, 200.5f, 450},  // scale 2
        {800, 0, {1280, 0, 2080, 600}, 400, 77, 1680, 300},     // zero height: the middle
        {0, 600, {1280, 0, 2080, 600}, 9, 0, 1680, 600},
    };
    for (const map_case& c : cases) {
        float p[2];
        wmgr_map_window_point(c.width, c.height, c.layout.data(), c.x, c.y, p);
        EXPECT_FLOAT_EQ(p[0], c.lx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p[1], c.ly) << c.x << "," << c.y;
    }
}

// ---- Monitors ----

struct fake_mode {
    int width, height, bpp, refresh;
};
struct fake_monitor {
    rect bounds;  // x, y, width, height
    std::vector<fake_mode> modes;
};
// The platform callbacks below capture nothing and read this state when they are called, so a test
// can change monitors, scale or refusal after SetUp and the next call sees it.
std::vector<fake_monitor> g_monitors;
float g_dpi = 1.0f;
std::vector<fake_mode> g_switches;
bool g_switch_refused = false;

class monitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_monitors.clear();
        g_switches.clear();
        g_switch_refused = false;
        g_dpi = 1.0f;
        wmgr_monitor_platform p;
        p.count = [] { return static_cast<int>(g_monitors.size()); };
        // Reports the bounds as the current mode, at a fixed 32 bits and 60 Hz whatever the modes
        // list says. Null output pointers are skipped, and an index out of range returns false.
        p.get_mode = [](int i, int* x, int* y, int* w, int* h, int* bpp, int* refresh) {
            if (i < 0 || i >= static_cast<int>(g_monitors.size())) return false;
            const rect& b = g_monitors[static_cast<size_t>(i)].bounds;
            if (x) *x = b[0];
            if (y) *y = b[1];
            if (w) *w = b[2];
            if (h) *h = b[3];
            if (bpp) *bpp = 32;
            if (refresh) *refresh = 60;
            return true;
        };
        p.enum_modes = [](int i, void (*fn)(int, int, int, int, void*), void* user) {
            if (i < 0 || i >= static_cast<int>(g_monitors.size())) return;
            for (const fake_mode& m : g_monitors[static_cast<size_t>(i)].modes)
                fn(m.width, m.height, m.bpp, m.refresh, user);
        };
        // Records the request before answering and leaves g_monitors as it was, so the monitor
        // still reports its old size after a switch that succeeded.
        p.set_mode = [](int, int w, int h, int bpp, int refresh) {
            g_switches.push_back({w, h, bpp, refresh});
            return !g_switch_refused;
        };
        p.dpi_scale = [] { return g_dpi; };
        wmgr_set_monitor_platform(p);
    }
    // An empty platform takes the fake one out, so later tests do not run on these callbacks.
    void TearDown() override { wmgr_set_monitor_platform({}); }
};

TEST_F(monitors, modes_are_filtered_named_and_listed_once)
{
    // Near misses surround the entries that stay. 799 x 1080 and 1280 x 719 fall one pixel short
    // where 800 x 720 passes; 16 and 24 bits are dropped; at 1280 x 1024 the rates 50, 110 and 165
    // go while 140 and 144 stay.
    g_monitors = {{{0, 0, 1920, 1080},
                   {{1920, 1080, 32, 60},
                    {1920, 1080, 32, 59},
                    {1024, 768, 16, 60},
                    {1920, 1080, 32, 60},
                    {800, 720, 32, 0},
                    {799, 1080, 32, 60},
                    {1280, 719, 32, 60},
                    {1280, 1024, 32, 50},
                    {1280, 1024, 32, 110},
                    {1280, 1024, 32, 165},
                    {1280, 1024, 32, 140},
                    {1280, 1024, 32, 144},
                    {1280, 1024, 24, 60}}}};
    std::vector<monitor_res_struct> list;
    wmgr_list_display_modes(list, 0);
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.name);
    // \xC3\x97 is the multiplication sign in UTF-8. The literals are split after it because a hex
    // escape takes in the digits that follow: \x971080 would be one escape, too large for a char.
    const std::vector<std::string> expected = {"Default Monitor Settings",
                                               "1920\xC3\x97"
                                               "1080 (60 hz)",
                                               "800\xC3\x97"
                                               "720",
                                               "1280\xC3\x97"
                                               "1024 (140 hz)",
                                               "1280\xC3\x97"
                                               "1024 (144 hz)"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list[0].width, -1);
    EXPECT_EQ(list[0].refresh, -1);
}

TEST_F(monitors, the_custom_resolution_switches_once_and_logs_what_is_known_when_missing)
{
    g_monitors = {{{0, 0, 2560, 1440}, {{1920, 1080, 32, 60}, {2560, 1440, 32, 60}}}};
    wmgr_window_settings s;
    s.m_mode = wmgr_mode_fullscreen;
    s.m_bpp = 32;

    // 75 Hz is not offered: the first entry of that size is taken.
    s.m_x_res_full = 1920;
    s.m_y_res_full = 1080;
    s.m_refresh_rate = 75;
    {
        // The inner block ends this capture before the next one starts. The log stays empty, so
        // falling back from 75 to 60 Hz is silent.
        talvor_test::log_capture log;
        wmgr_restore_screen_resolution(s, 0);
        EXPECT_EQ(log.text(), "");
    }
    ASSERT_EQ(g_switches.size(), 1u);
    EXPECT_EQ(g_switches[0].refresh, 60);
    // A monitor that refuses the switch is named in the log.
    g_switch_refused = true;
    {
        talvor_test::log_capture log;
        // The same request goes out again although the first switch succeeded: the fake monitor
        // still reports 2560 x 1440, so it does not count as already being at 1920 x 1080.
        wmgr_restore_screen_resolution(s, 0);
        EXPECT_NE(log.text().find("Monitor 0 did not switch to 1920x1080 @ 60 Hz; it stays at 2560x1440."),
                  std::string::npos)
            << log.text();
    }
    g_switch_refused = false;

    // Window mode, or a monitor already at that size: nothing at all.
    g_switches.clear();
    wmgr_window_settings windowed = s;
    windowed.m_mode = wmgr_mode_window;
    wmgr_window_settings same = s;
    same.m_x_res_full = 2560;
    same.m_y_res_full = 1440;
    talvor_test::log_capture quiet;
    wmgr_restore_screen_resolution(windowed, 0);
    wmgr_restore_screen_resolution(same, 0);
    EXPECT_TRUE(g_switches.empty());
    EXPECT_EQ(quiet.text(), "");

    // No custom resolution: the failure and the known modes, default entry first.
    s.m_x_res_full = s.m_y_res_full = 0;
    talvor_test::log_capture log;
    wmgr_restore_screen_resolution(s, 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("Failed to restore custom screen resolution. Monitor 0 does not appear to support a "
                        "resolution of 0x0."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Known modes are:"), std::string::npos);
    EXPECT_NE(text.find("\t-1x-1 @ -1 Hz, -1-bit"), std::string::npos);
    EXPECT_NE(text.find("\t2560x1440 @ 60 Hz, 32-bit"), std::string::npos);
    EXPECT_TRUE(g_switches.empty());

    g_monitors[0].modes.clear();
    talvor_test::log_capture none;
    wmgr_restore_screen_resolution(s, 0);
    EXPECT_NE(none.text().find("No known monitor modes!"), std::string::npos);
}

TEST_F(monitors, dpi_scale_only_where_the_default_window_fits)
{
    struct dpi_case {
        float dpi;
        int width, height;
        float expected;
    };
    // The default 800 x 600 window grows to 1600 x 1200 at scale 2, too tall for 1080, so the
    // scale drops to 1.0. At 1.5 it is 1200 x 900; a width of 1261 is accepted and 1260 is not, so
    // some room beyond the window is required.
    const dpi_case cases[] = {
        {1.25f, 3840, 2160, 1.0f}, {2.0f, 1920, 1080, 1.0f}, {2.0f, 3840, 2160, 2.0f},
        {1.5f, 1261, 946, 1.5f},   {1.5f, 1260, 946, 1.0f},  {1.0f, 3840, 2160, 1.0f},
    };
    for (const dpi_case& c : cases) {
        g_dpi = c.dpi;
        EXPECT_EQ(wmgr_get_dpi_ui_scale(c.width, c.height), c.expected) << c.dpi << " " << c.width;
    }
}

TEST_F(monitors, a_rectangle_lies_on_the_monitor_it_overlaps_most)
{
    const std::array<int, 4> r0{0, 0, 10, 10};
    EXPECT_EQ(wmgr_monitor_for_rect(r0.data()), -1);
    g_monitors = {{{0, 0, 1920, 1080}, {}}, {{1920, 0, 1280, 1024}, {}}};
    struct rect_case {
        rect r;
        int expected;
    };
    // 1800 to 2600 has 120 pixels left of x = 1920 and 680 right of it, so monitor 1 wins; 1520 to
    // 2320 has 400 on both sides. From 4000, 2000 the second monitor's far corner (3200, 1024) is
    // nearer than the first one's (1920, 1080).
    const rect_case cases[] = {
        {{100, 100, 900, 700}, 0},     {{1800, 100, 2600, 700}, 1},  // more on the second
        {{1520, 100, 2320, 700}, 0},                                 // equal overlap: the first stays
        {{4000, 2000, 4100, 2100}, 1},                               // off all: nearest far corner
        {{-500, -500, -100, -100}, 0},
    };
    for (const rect_case& c : cases) EXPECT_EQ(wmgr_monitor_for_rect(c.r.data()), c.expected) << c.r[0];
}

TEST_F(monitors, the_window_records_read_the_same_monitors)
{
    g_monitors = {{{0, 0, 1920, 1080}, {}}};
    const auto records = wmgr_load_window_records();
    ASSERT_EQ(records.size(), 1u);
    // An 800 x 600 window centred: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240, then 560 +
    // 800 = 1360 and 240 + 600 = 840.
    const int expected[4] = {560, 240, 1360, 840};
    EXPECT_TRUE(std::equal(expected, expected + 4, records[0].settings.m_window_bounds));
}

TEST_F(monitors, a_window_record_off_every_monitor_is_brought_back)
{
    g_monitors = {{{0, 0, 1920, 1080}, {}}, {{1920, 0, 1280, 1024}, {}}};
    struct record_case {
        const char* what;
        rect bounds;
        wmgr_mode mode;
        rect expected;
        wmgr_mode expected_mode;
    };
    // The second monitor ends at x = 3200. 1500 to 2300 crosses the seam but is covered by the two
    // together, so it stays. 3000 to 3800 still has 200 pixels on the second monitor, yet is
    // replaced by 800 x 600 at the origin: a visible part is not enough.
    const record_case cases[] = {
        {"inside", {100, 100, 900, 700}, wmgr_mode_window, {100, 100, 900, 700}, wmgr_mode_window},
        {"across both monitors", {1500, 100, 2300, 700}, wmgr_mode_window, {1500, 100, 2300, 700}, wmgr_mode_window},
        {"off the right", {3000, 100, 3800, 700}, wmgr_mode_window, {0, 0, 800, 600}, wmgr_mode_window},
        {"full screen is left alone",
         {3000, 100, 3800, 700},
         wmgr_mode_fullscreen,
         {3000, 100, 3800, 700},
         wmgr_mode_fullscreen},
    };
    for (const record_case& c : cases) {
        wmgr_window_settings r;
        std::copy(c.bounds.begin(), c.bounds.end(), r.m_window_bounds);
        r.m_mode = c.mode;
        wmgr_validate_window_record(r);
        EXPECT_EQ((rect{r.m_window_bounds[0], r.m_window_bounds[1], r.m_window_bounds[2], r.m_window_bounds[3]}),
                  c.expected)
            << c.what;
        EXPECT_EQ(r.m_mode, c.expected_mode) << c.what;
    }

    // A primary monitor too small for 800 x 600: full screen at 800 x 600.
    g_monitors = {{{0, 0, 640, 480}, {{800, 600, 32, 60}, {640, 480, 32, 60}}}};
    // Monitor 3 does not exist and x from -900 to -100 is off the screen. The mode list offers 800
    // x 600 although the monitor stands at 640 x 480.
    wmgr_window_settings small;
    const int off[4] = {-900, 0, -100, 600};
    std::copy(off, off + 4, small.m_window_bounds);
    small.m_mode = wmgr_mode_window;
    small.m_monitor = 3;
    wmgr_validate_window_record(small);
    EXPECT_EQ(small.m_mode, wmgr_mode_fullscreen);
    EXPECT_EQ(small.m_monitor, 0);
    EXPECT_EQ(small.m_x_res_full, 800);
    EXPECT_EQ(small.m_y_res_full, 600);
}

TEST_F(monitors, a_start_size_that_fits_the_monitor_is_kept)
{
    g_monitors = {{{0, 0, 1600, 1200}, {}}, {{1600, 0, 1280, 1024}, {}}};
    struct size_case {
        const char* what;
        int width, height, monitor;
        rect expected;
    };
    // Centring on the chosen monitor: (1600 - 1280) / 2 = 160 and (1200 - 1024) / 2 = 88, so the
    // far edges are 1440 and 1112. On the second monitor 1280 x 1024 fits exactly and starts at
    // its origin, x = 1600.
    const size_case cases[] = {
        {"larger than the default window", 1280, 1024, 0, {160, 88, 1440, 1112}},
        {"the whole monitor", 1600, 1200, 0, {0, 0, 1600, 1200}},
        {"on the second monitor", 1280, 1024, 1, {1600, 0, 2880, 1024}},
        {"a monitor that is gone: centred on the first", 800, 600, 7, {400, 300, 1200, 900}},
        {"larger than every monitor", 2000, 1300, 0, {0, 0, 800, 600}},
    };
    for (const size_case& c : cases) {
        wmgr_set_start_window_size(c.width, c.height);
        wmgr_window_settings r = wmgr_load_window_records().at(0).settings;
        r.m_monitor = c.monitor;
        // The start size is applied first and validated after, so the check sees the bounds it
        // produced and must leave a size that just fits unchanged.
        wmgr_apply_start_window_size(r);
        wmgr_validate_window_record(r);
        EXPECT_EQ((rect{r.m_window_bounds[0], r.m_window_bounds[1], r.m_window_bounds[2], r.m_window_bounds[3]}),
                  c.expected)
            << c.what;
        EXPECT_EQ(r.m_mode, wmgr_mode_window) << c.what;
    }
    // No size asked for: the record keeps its own.
    wmgr_set_start_window_size(0, 0);
    // Setting 0 x 0 also clears the global start size, so later tests do not inherit 2000 x 1300.
    wmgr_window_settings r = wmgr_load_window_records().at(0).settings;
    wmgr_apply_start_window_size(r);
    EXPECT_EQ((rect{r.m_window_bounds[0], r.m_window_bounds[1], r.m_window_bounds[2], r.m_window_bounds[3]}),
              (rect{400, 300, 1200, 900}));
}

TEST(monitor_bounds, the_option_needs_four_numbers_a_monitor)
{
    std::vector<int> out;
    EXPECT_TRUE(wmgr_parse_monitor_bounds("0,0,1920,1080,1920,0,1280,1024", out));
    EXPECT_EQ(out, (std::vector<int>{0, 0, 1920, 1080, 1920, 0, 1280, 1024}));
    for (const char* bad : {"0,0,1920", "", "1,2,3,4,5"}) EXPECT_FALSE(wmgr_parse_monitor_bounds(bad, out)) << bad;
}

TEST(monitor_bounds_death, a_bad_count_ends_the_program_with_the_error)
{
    // The threadsafe style runs the death test in a freshly started copy of the test program, not
    // in a plain fork, so threads left by other tests cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the option it parses does not stay in this one.
    // The last argument is a regular expression matched against stderr, hence the escaped full
    // stop.
    EXPECT_EXIT(
        {
            g_command_line.parse_text("--monitor_bounds=0,0,1920");
            wmgr_init(1);
        },
        ::testing::ExitedWithCode(1), "Error: --monitor_bounds needs to define 4 arguments per monitor\\.\n");
}

}  // namespace
