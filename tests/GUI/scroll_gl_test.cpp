// Scroll areas in a real window: the bar's sizes from the interface images, pointer and wheel
// events injected through the toolkit's entry points, and what the bar, thumb, corner and clipped
// content draw, read back from the window.
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_scrollbar.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/TEX/tman.h"
#include "tests/GUI/gui_live_screen.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace gui_test;

namespace {

using rgb = std::array<int, 3>;
// The generated images' fills: track and arrow buttons, a pressed arrow, the thumb.
constexpr rgb k_track{236, 239, 242}, k_pressed{214, 219, 224}, k_thumb{168, 174, 180}, k_black{0, 0, 0};

// A widget that fills its rectangle with one colour-table colour.
class fill : public gui_widget {
public:
    fill(gui_widget* parent, int color) : gui_widget(parent, 0), m_color(color) {}
    int pref_h = 1000;
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        b->fill_round_rect(r.left, r.bottom, r.right, r.top, 0, m_color, 1);
    }
    void measure_width(std::int32_t& out) override { out = 100; }
    void measure_height(std::int32_t, std::int32_t& out) override { out = pref_h; }

private:
    int m_color;
};

class scroll_gl : public live_screen_fixture {
protected:
    // An area over the window's lower 200 x 200 points, holding one fill of red (entry 1).
    gui_scroll_controller* make_area(bool horizontal, bool vertical, int content_height = 1000)
    {
        auto* area = new gui_scroll_controller(horizontal, vertical, "", root, &GUI_installer_style_table());
        content = new fill(area->scroller(), 1);
        content->pref_h = content_height;
        area->set_bounds({20, 20, 220, 220});
        root->layout();
        return area;
    }
    void draw()
    {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        OGL_batcher().reset_color();
        root->layout();
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        GUI_draw_tree(root, {0, 0, k_width, k_height});
    }
    static rgb pixel(int x, int y)
    {
        unsigned char px[4] = {};
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }
    static bool near(const rgb& a, const rgb& b)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 6) return false;
        return true;
    }
    fill* content = nullptr;
};

TEST_F(scroll_gl, The_images_give_the_bar_sizes_the_thumb_can_tile)
{
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical);
        const gui_scrollbar_sizes s = GUI_scrollbar_sizes_of(GUI_installer_style_table(), vertical);
        EXPECT_FLOAT_EQ(s.thickness, 12);
        EXPECT_FLOAT_EQ(s.button_length, 12);
        EXPECT_EQ(s.min_thumb, 24);
        EXPECT_EQ(s.thumb_step, 8);
        // The thumb is as long as the track image and as wide as the bar, so its tiles fit.
        const gui_image_entry& thumb = GUI_get_image(GUI_installer_style_table().images[vertical ? 4 : 5]);
        EXPECT_FLOAT_EQ(vertical ? thumb.point_height() : thumb.point_width(), static_cast<float>(s.min_thumb));
        EXPECT_FLOAT_EQ(vertical ? thumb.point_width() : thumb.point_height(), s.thickness);
    }
}

TEST_F(scroll_gl, Pointer_and_wheel_events_move_the_view_and_the_thumb_follows)
{
    gui_scroll_controller* area = make_area(false, true);
    gui_scrollbar& bar = *area->vertical_bar();
    gui_scroller& view = *area->scroller();
    ASSERT_EQ(bar.get_bounds(), (gui_rect{208, 20, 220, 220}));
    draw();
    // At the top: the thumb touches the track's upper end, the arrows draw unpressed.
    std::int32_t e[4];
    ASSERT_TRUE(bar.get_thumb_extent(e));
    EXPECT_EQ(e[2], e[3]);
    EXPECT_TRUE(near(pixel(214, e[2] - 4), k_thumb));
    EXPECT_TRUE(near(pixel(214, e[1] - 4), k_track));
    EXPECT_TRUE(near(pixel(209, 21), k_track));
    EXPECT_TRUE(near(pixel(100, 215), rgb{255, 51, 51}));  // the content's top is in view

    // Holding the bottom arrow: one step of a tenth of the view, drawn pressed until the release.
    ASSERT_EQ(GUI_mouse_down(press(214, 25), 1), 0);
    EXPECT_FLOAT_EQ(view.offset_y(), 20);
    draw();
    EXPECT_TRUE(near(pixel(209, 21), k_pressed));
    ASSERT_EQ(GUI_mouse_up(press(214, 25)), 0);
    draw();
    EXPECT_TRUE(near(pixel(209, 21), k_track));

    // Three wheel clicks down over the content, then far past the end.
    EXPECT_EQ(GUI_mouse_wheel(100, 100, -3), 0);
    EXPECT_FLOAT_EQ(view.offset_y(), 170);
    EXPECT_EQ(GUI_mouse_wheel(100, 100, -40), 0);
    EXPECT_FLOAT_EQ(view.offset_y(), 800);
    EXPECT_EQ(GUI_mouse_wheel(100, 100, -1), 1);  // nothing left: the wheel is not taken
    draw();
    ASSERT_TRUE(bar.get_thumb_extent(e));
    EXPECT_EQ(e[1], e[0]);  // the thumb now touches the lower end
    EXPECT_TRUE(near(pixel(214, e[1] + 4), k_thumb));
    EXPECT_TRUE(near(pixel(214, e[2] + 4), k_track));

    // Dragging the thumb all the way up comes back to the top of the content.
    const float grab = static_cast<float>(e[1] + 6);
    ASSERT_EQ(GUI_mouse_down(press(214, grab), 1), 0);
    EXPECT_EQ(bar.pressed_part(), GUI_BAR_THUMB);
    GUI_mouse_drag(press(214, grab + 100));
    GUI_mouse_drag(press(214, grab + 400));
    GUI_mouse_up(press(214, grab + 400));
    EXPECT_FLOAT_EQ(view.offset_y(), 0);
    // The cursor over the thumb is the handle.
    draw();
    ASSERT_TRUE(bar.get_thumb_extent(e));
    env.has_pointer = true;
    env.px = 214;
    env.py = static_cast<float>(e[1] + 10);
    std::int32_t cursor = -1;
    EXPECT_EQ(GUI_get_cursor(env.px, env.py, cursor), 0);
    EXPECT_EQ(cursor, GUI_cursor_handle);
}

TEST_F(scroll_gl, Content_is_clipped_to_the_view_and_the_thumb_tiles_without_gaps)
{
    gui_scroll_controller* area = make_area(false, true, 260);  // a long thumb of several tiles
    area->scroller()->set_scroll_offset(0, 30);
    draw();
    EXPECT_TRUE(near(pixel(100, 221), k_black));  // the content reaches above the view, unseen
    EXPECT_TRUE(near(pixel(100, 200), rgb{255, 51, 51}));
    std::int32_t e[4];
    ASSERT_TRUE(area->vertical_bar()->get_thumb_extent(e));
    ASSERT_GT(e[2] - e[1], 48);
    for (int y = e[1] + 3; y < e[2] - 3; ++y) EXPECT_TRUE(near(pixel(214, y), k_thumb)) << y;
}

TEST_F(scroll_gl, The_corner_shows_only_when_both_bars_may)
{
    struct corner_case {
        bool h, v;
        rgb corner;
    };
    // Content that fits: no bar covers the corner, so only the corner image can draw there.
    const corner_case cases[] = {{true, true, k_track}, {false, true, k_black}, {true, false, k_black}};
    for (const corner_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << c.v);
        auto* area = make_area(c.h, c.v, 50);
        content->set_alpha(0);
        draw();
        EXPECT_TRUE(near(pixel(214, 26), c.corner));
        EXPECT_TRUE(near(pixel(200, 40), k_black));
        delete area;
    }
}

}  // namespace
