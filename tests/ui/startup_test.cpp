// The framework's frame limit and the installation argument, without a display.
#include "core/ui/MACIBM_startup.h"
#include "core/OGL/OGL_color_table.h"
#include "core/ui/MACIBM_colors.h"
#include "core/ui/MACIBM_loading.h"
#include "core/thread/UTL_runloop.h"
#include "core/ui/wmgr_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A clock that moves only when the frame "works" or the limiter sleeps.
struct fake_time {
    static inline std::uint64_t now = 0;
    static inline std::vector<std::uint64_t> sleeps;
    static std::uint64_t clock() { return now; }
    static void sleep(std::uint64_t usec)
    {
        sleeps.push_back(usec);
        now += usec;
    }
};

}  // namespace

TEST(frame_limiter, pads_short_frames_to_33_ms_and_leaves_long_ones)
{
    fake_time::now = 1'000'000;
    fake_time::sleeps.clear();
    MACIBM_frame_limiter limiter(&fake_time::clock, &fake_time::sleep);
    limiter.start();
    // frame work in microseconds -> expected wait
    const struct {
        std::uint64_t work, wait;
    } frames[] = {{0, 33000}, {5000, 28000}, {29999, 3001}, {30000, 0}, {250000, 0}};
    for (const auto& f : frames) {
        fake_time::now += f.work;
        EXPECT_EQ(limiter.end_frame(), f.wait) << "work " << f.work;
    }
    // Only real waits reach the sleep: an idle program sleeps, it never spins.
    EXPECT_EQ(fake_time::sleeps, (std::vector<std::uint64_t>{33000, 28000, 3001}));
}

TEST(frame_limiter, idle_frames_come_at_about_30_per_second)
{
    fake_time::now = 0;
    fake_time::sleeps.clear();
    MACIBM_frame_limiter limiter(&fake_time::clock, &fake_time::sleep);
    limiter.start();
    int frames = 0;
    while (fake_time::now < 1'000'000) {
        fake_time::now += 2000;  // an idle frame's own work
        limiter.end_frame();
        ++frames;
    }
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
}

TEST(frame_limiter, a_hurried_frame_sleeps_at_most_what_was_asked_and_only_once)
{
    fake_time::now = 0;
    fake_time::sleeps.clear();
    MACIBM_frame_limiter limiter(&fake_time::clock, &fake_time::sleep);
    limiter.start();
    // hurry requests before the frame ends (none: 0) -> frame work -> expected wait
    const struct {
        std::vector<std::uint64_t> hurry;
        std::uint64_t work, wait;
    } frames[] = {
        {{2000}, 1000, 2000},           // padded to 33 ms otherwise
        {{}, 1000, 32000},              // the next frame is held again
        {{5000, 1500, 9000}, 0, 1500},  // the shortest wins
        {{0}, 1000, 0},                 // no sleep at all
        {{40000}, 1000, 32000},         // never longer than the frame would have slept
        {{2000}, 45000, 0},             // a long frame waits nothing either way
        {{}, 0, 33000},
    };
    for (const auto& f : frames) {
        for (std::uint64_t usec : f.hurry) limiter.hurry(usec);
        fake_time::now += f.work;
        EXPECT_EQ(limiter.end_frame(), f.wait) << "work " << f.work;
    }
    EXPECT_EQ(fake_time::sleeps, (std::vector<std::uint64_t>{2000, 32000, 1500, 32000, 33000}));
    // Held: the frames whose whole padding was slept (no hurry, or one asking for more).
    EXPECT_EQ(limiter.held_frames(), 3);
}

TEST(frame_limiter, a_clock_that_goes_back_waits_nothing)
{
    EXPECT_EQ(MACIBM_frame_limiter::sleep_seconds(-0.5), 0.0);
    EXPECT_DOUBLE_EQ(MACIBM_frame_limiter::sleep_seconds(0.0), 0.033);
}

TEST(installation_argument, is_rebuilt_from_the_non_option_arguments)
{
    const struct {
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        {{"prog"}, ""},
        {{"prog", "--log_path=/tmp/a b/log.txt", "--exit_when_done"}, ""},
        {{"prog", "/home/u/My Talvor"}, "/home/u/My Talvor"},
        {{"prog", "--os=LIN", "/home/u/My Talvor", "--exit_when_done"}, "/home/u/My Talvor"},
        // The same folder typed without quotes arrives as two arguments.
        {{"prog", "/home/u/My", "--num_workers=2", "Talvor"}, "/home/u/My Talvor"},
        {{"prog", "", "dir"}, "dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MACIBM_installation_argument(static_cast<int>(c.args.size()), c.args.data()), c.expected)
            << c.args.size() << " arguments";
    }
}

// Entries 18 to 31 come from the start-up's own table; 23 is the mean of 19 and 22, and the
// entries around them keep their values.
TEST(startup_colors, entries_18_to_31_and_the_mean_of_19_and_22)
{
    OGL_color_table_t table;
    OGL_reset_color_table(table);
    OGL_color_table_t before = table;
    MACIBM_set_startup_colors(table);
    int count = 0;
    const macibm_color_entry* colors = MACIBM_startup_colors(&count);
    ASSERT_EQ(count, 13);
    std::vector<int> seen;
    for (int i = 0; i < count; ++i) {
        const macibm_color_entry& c = colors[i];
        seen.push_back(c.entry);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(table.entries[c.entry][k], c.rgb[k] / 255.0f) << c.entry;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{18, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31}));
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(table.entries[23][k], (table.entries[19][k] + table.entries[22][k]) / 2);
    EXPECT_EQ(std::vector<float>(table.entries[18], table.entries[18] + 3),
              (std::vector<float>{22 / 255.0f, 120 / 255.0f, 181 / 255.0f}))
        << "the brand blue";
    for (int e : {17, 32})
        EXPECT_EQ(std::vector<float>(table.entries[e], table.entries[e] + 3),
                  std::vector<float>(before.entries[e], before.entries[e] + 3));
}

// The loading bar creeps on by eighteenths and never looks done on its own; a caller's fraction
// is kept inside the bar.
TEST(loading_progress, automatic_steps_and_given_fractions)
{
    macibm_loading_progress p;
    std::vector<float> shown;
    for (int i = 0; i < 20; ++i) shown.push_back(p.next_automatic());
    EXPECT_FLOAT_EQ(shown[0], 0.02f);
    EXPECT_NEAR(shown[1], 0.0556f, 1e-4);
    EXPECT_NEAR(shown[2], 0.1111f, 1e-4);
    EXPECT_NEAR(shown[16], 0.8889f, 1e-4);
    for (int i = 17; i < 20; ++i) EXPECT_FLOAT_EQ(shown[i], 0.9f) << i;
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));

    const struct {
        float given, shown;
    } rows[] = {{0.0f, 0.02f}, {-3.0f, 0.02f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {NAN, 0.02f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(p.given(r.given), r.shown) << r.given;
    EXPECT_EQ(p.automatic_steps(), 20) << "given fractions are not steps";
}

// While the alert is up the run loop keeps its tasks; the first frame after it runs them.
TEST(run_loop_participant, holds_tasks_while_the_alert_is_current)
{
    struct counted : UTL_runloop_task {
        int* runs;
        explicit counted(int* r) : runs(r) {}
        void run() override { ++*runs; }
        const char* name() const override { return "counted"; }
    };
    UTL_runloop_init();
    int runs = 0;
    counted task(&runs);
    UTL_runloop_post(&task);
    const UTL_frame_participant p = MACIBM_run_loop_participant();
    const int dialog = MACIBM_screen_state.dialog_id;
    MACIBM_screen_state.dialog_id = 994;
    p.run(p.context);
    EXPECT_EQ(runs, 0);
    MACIBM_screen_state.dialog_id = 0;
    p.run(p.context);
    EXPECT_EQ(runs, 1);
    MACIBM_screen_state.dialog_id = dialog;
    UTL_runloop_shutdown();
}
