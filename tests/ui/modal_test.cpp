// Modal frames in a real window: each draws the root controller's tree, runs the framework's
// frame with the modal flag set, presents through the frame's one buffer swap, and waits out
// the rest of a short frame instead of spinning.
#include "tests/GUI/gui_test_support.h"
#include "tests/ui/modal_framework.h"

#include "core/OGL/OGL_gl_recorder.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_shell.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace gui_test;

namespace {

// What a participant of the frame saw.
struct frame_seen {
    int frames = 0;
    int modal = 0;
    int cursor_visible = 0;
    bool nest = false;  // the first frame draws a modal frame of its own
    bool modal_after_inner = false;
};
frame_seen s_seen;

class counting_screen : public gui_layout_widget_controller {
public:
    counting_screen() : gui_layout_widget_controller("counting screen") { set_root_widget(new probe("root", nullptr)); }
    void clear_background() override { ++clears; }
    int clears = 0;
};

class modal_frames : public modal_framework_test {
protected:
    void SetUp() override
    {
        if (!s_main) TALVOR_WINDOW_MISSING("no display");
        s_seen = frame_seen{};
        start_framework(
            [](void*) {
                ++s_seen.frames;
                s_seen.modal += MACIBM_in_modal_frame();
                s_seen.cursor_visible += QORVIS_cursor_visible();
                if (s_seen.nest) {
                    s_seen.nest = false;
                    MACIBM_draw_modal_frame();
                    s_seen.modal_after_inner = MACIBM_in_modal_frame();
                }
            },
            &screen);
    }

    counting_screen screen;
};

TEST_F(modal_frames, each_frame_draws_swaps_once_and_sleeps)
{
    OGL_gl_recorder rec;
    MACIBM_get_ui_state().enter_pressed = true;
    constexpr int n = 5;
    for (int i = 0; i < n; ++i) MACIBM_draw_modal_frame();
    EXPECT_EQ(rec.swaps(), static_cast<std::size_t>(n));
    EXPECT_EQ(screen.clears, n) << "the root controller's tree is drawn every frame";
    EXPECT_EQ(s_seen.frames, n);
    EXPECT_EQ(s_seen.modal, n) << "the frame runs with the modal flag set";
    EXPECT_FALSE(MACIBM_in_modal_frame());
    EXPECT_FALSE(MACIBM_get_ui_state().enter_pressed) << "the pre-frame callback ran";
    // Every frame took 5 ms of the fake clock, so each waits the rest of 33 ms.
    EXPECT_EQ(s_sleeps, std::vector<std::uint64_t>(n, 28000));
}

TEST_F(modal_frames, the_pointer_shows_during_a_modal_frame_and_hides_again)
{
    QORVIS_hide_cursor();
    QORVIS_hide_cursor();
    MACIBM_draw_modal_frame();
    EXPECT_EQ(s_seen.cursor_visible, 1);
    EXPECT_FALSE(QORVIS_cursor_visible());
    EXPECT_EQ(QORVIS_show_cursor(), 1) << "hidden twice before, hidden twice after";
    QORVIS_show_cursor();
}

TEST_F(modal_frames, a_modal_frame_inside_another_leaves_the_flag_set)
{
    s_seen.nest = true;
    MACIBM_draw_modal_frame();
    EXPECT_EQ(s_seen.frames, 2);
    EXPECT_TRUE(s_seen.modal_after_inner);
    EXPECT_FALSE(MACIBM_in_modal_frame());
}

TEST_F(modal_frames, without_a_framework_a_step_only_pumps_messages)
{
    MACIBM_set_modal_framework(nullptr);
    OGL_gl_recorder rec;
    MACIBM_draw_modal_frame();
    EXPECT_EQ(s_seen.frames, 0);
    EXPECT_EQ(rec.swaps(), 0u);
    EXPECT_EQ(screen.clears, 1);
}

}  // namespace
