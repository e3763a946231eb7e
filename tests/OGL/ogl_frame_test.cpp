// The frame end without a window, the timeline switch and the hitch logger.
#include "core/OGL/OGL_buffer_allocator.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/UTL_timeline.h"
#include "tests/OGL/ogl_test_support.h"

#include <gtest/gtest.h>

namespace {

using ogl_frame = ogl_test::recorded_gl;

// Clock reading handed to the hitch logger through fake_now. Tests move it by hand in steps of
// 1,000 to the millisecond, so durations come out exact and no test has to wait.
std::uint64_t s_now = 0;
std::uint64_t fake_now() { return s_now; }

// The timeline is set up but not recording, so a record call returns null, and the frame end must
// still do its other work with no window to swap.
TEST_F(ogl_frame, end_frame_with_recording_off_still_recycles_and_checks_in)
{
    UTL_timeline_init(16);
    EXPECT_EQ(UTL_timeline_record(2, 4, "swap", nullptr), nullptr);
    ctx.make_current();
    OGL_end_frame();  // no window registered: no swap, the rest runs
    // The counter goes from 0 to 1, which shows that the frame end recycled the allocator that
    // make_current created.
    EXPECT_EQ(ctx.uniform_allocator->frame_counter(), 1u);
    EXPECT_EQ(rec.count("glVertexAttrib4f"), 1u);  // the colour goes back to white
}

class ogl_hitch : public ::testing::Test {
protected:
    ogl_hitch()
    {
        // The logger is global, so history from an earlier test is dropped before the fake clock
        // goes in.
        UTL_hitch_reset();
        UTL_hitch_set_clock(&fake_now);
        UTL_hitch().enabled = 1;
        s_now = 1000000;
    }
    ~ogl_hitch() override
    {
        UTL_hitch().enabled = 0;
        // Null takes the fake clock out again, so later tests do not read s_now.
        UTL_hitch_set_clock(nullptr);
        UTL_hitch_reset();
    }
};

TEST_F(ogl_hitch, slow_steps_only_and_their_milliseconds)
{
    UTL_hitch_checkpoint(UTL_hitch_history(), "start", false);
    // One unit short of 2,000: this step is not logged, while the next one, at exactly 2,000, is.
    s_now += 1999;
    UTL_hitch_checkpoint(UTL_hitch_history(), "quick", false);
    EXPECT_EQ(UTL_hitch_current_line(), "");
    s_now += 2000;
    UTL_hitch_checkpoint(UTL_hitch_history(), "widgets2", false);
    // The step is named from the checkpoint before it, even though "quick" itself was not logged,
    // and 2,000 units print as 2 in a field four wide.
    EXPECT_EQ(UTL_hitch_current_line(), "quick->widgets2=   2    ");
    // Passing true ends the frame: the current line moves into the history and starts again empty.
    UTL_hitch_checkpoint(UTL_hitch_history(), "", true);
    ASSERT_EQ(UTL_hitch_history().size(), 1u);
    EXPECT_EQ(UTL_hitch_history().front().substr(0, 10), "frame=   0");
    EXPECT_NE(UTL_hitch_history().front().find("quick->widgets2=   2    "), std::string::npos);
    EXPECT_EQ(UTL_hitch_current_line(), "");
}

TEST_F(ogl_hitch, history_is_cut_by_300_past_1800)
{
    for (int i = 0; i < 1800; ++i) UTL_hitch_checkpoint(UTL_hitch_history(), "", true);
    EXPECT_EQ(UTL_hitch_history().size(), 1800u);
    // Entry 1,801 goes past the limit, and 1,801 - 300 leaves 1,501.
    UTL_hitch_checkpoint(UTL_hitch_history(), "", true);
    EXPECT_EQ(UTL_hitch_history().size(), 1501u);
}

TEST(ogl_hitch_off, disabled_logger_keeps_nothing)
{
    // Uses no fixture because ogl_hitch switches the logger on. Both a step and a frame end must
    // leave the history empty.
    UTL_hitch_reset();
    UTL_hitch().enabled = 0;
    UTL_hitch_checkpoint(UTL_hitch_history(), "x", false);
    UTL_hitch_checkpoint(UTL_hitch_history(), "", true);
    EXPECT_TRUE(UTL_hitch_history().empty());
}

}  // namespace
