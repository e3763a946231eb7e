// The dropdown with its real images in a real window: presses injected through the toolkit's
// pointer entry points, the open list read back as geometry and as pixels.
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_mouse.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_scrollbar.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_texture.h"
#include "core/TEX/tman.h"
#include "tests/GUI/dropdown_test_support.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <array>

using namespace gui_test;

namespace {

constexpr int k_width = 400, k_height = 300;
// The field's image is 30 high: a 50-high widget has 10 above and below its band.
constexpr gui_rect k_field{40, 200, 240, 250};
constexpr std::int32_t k_band_bottom = 210, k_band_top = 240;
constexpr float k_x = 100, k_y = 225;  // on the field's image
QORVIS_window* s_window = nullptr;

class dropdown_gl : public dropdown_world {
protected:
    static void SetUpTestSuite() { s_window = ogl_test::open_live_window(k_width, k_height, "dropdown test"); }
    static void TearDownTestSuite()
    {
        if (!s_window) return;
        GUI_reset_resources();
        ogl_test::close_live_window(s_window);
    }
    void SetUp() override
    {
        dropdown_world::SetUp();
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        QORVIS_make_current(s_window);
        OGL_set_ui_window_size(k_width, k_height);
        GUI_reset_resources();
        TEX_manager().init();
        if (!OGL_batcher().is_ready()) OGL_batcher().init(1 << 20, 1 << 16);
        open_world({0, 0, k_width, k_height});
        d = dropdown(k_field, items, k_interface_images);
        frame();
    }
    void TearDown() override
    {
        if (s_window) {
            close_world();
            GUI_reset_resources();
            TEX_manager().reset_for_testing();
            OGL_invalidate_texture_bindings();
        }
        dropdown_world::TearDown();
    }
    // One frame drawn: the desktop with the screen and the list over it, on black.
    void draw()
    {
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        OGL_disable_scissor();
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GUI_draw(host.bounds(), host.bounds());
        OGL_flush_immediate();
    }
    static std::array<int, 3> pixel(int x, int y)
    {
        unsigned char p[4] = {};
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    gui_basic_button* row(size_t i) { return dynamic_cast<gui_basic_button*>(d->rows().at(i)); }
    static float mid(std::int32_t a, std::int32_t b) { return static_cast<float>(a + b) / 2; }
    void click_row(size_t i)
    {
        const gui_rect r = d->rows().at(i)->get_bounds();
        env.now += 1;  // never a double click
        click(mid(r.left, r.right), mid(r.bottom, r.top));
    }

    item_list items{{"North", "South", "East", "West"}};
    gui_dropdown* d = nullptr;
};

TEST_F(dropdown_gl, the_list_opens_below_its_field)
{
    // Above and below the image band the press is taken but opens nothing.
    for (const float y : {205.0f, 245.0f}) {
        EXPECT_EQ(GUI_mouse_down(press(k_x, y), 1), 0) << y;
        GUI_mouse_up(press(k_x, y));
        EXPECT_FALSE(d->is_open()) << y;
        env.now += 1;
    }
    click(k_x, static_cast<float>(k_band_bottom));  // the band's edges count
    ASSERT_TRUE(d->is_open());

    // Hanging from the band's bottom, left-aligned, at least as wide, as tall as its rows and cap.
    const gui_rect list = d->inner_container()->get_bounds();
    const std::int32_t row_h = d->rows()[0]->get_bounds().height();
    const std::int32_t cap_h = static_cast<std::int32_t>(GUI_get_image("dropdown_expanded_bottom.png").point_height());
    EXPECT_EQ(list.top, k_band_bottom);
    EXPECT_EQ(list.left, k_field.left);
    EXPECT_GE(list.right, k_field.right);
    EXPECT_GT(row_h, 0);
    EXPECT_EQ(list.height(), 4 * row_h + cap_h);
    EXPECT_EQ(d->rows()[0]->get_bounds().top, list.top);  // the first row right under the field

    // Drawn: the list's dark rows below the field, the open field's light image in the band.
    draw();
    const auto inside = pixel(k_field.left + 100, list.top - row_h - row_h / 2);
    EXPECT_GT(inside[2], 30);
    EXPECT_LT(inside[2], 90);
    EXPECT_GT(pixel(k_field.left + 60, (k_band_bottom + k_band_top) / 2)[0], 200);
    EXPECT_EQ(pixel(k_field.left + 100, list.bottom - 5), (std::array<int, 3>{0, 0, 0}));

    // A press on the field closes it; the next opens it at the same place.
    env.now += 1;
    click(k_x, k_y);
    EXPECT_FALSE(d->is_open());
    env.now += 1;
    click(k_x, k_y);
    EXPECT_TRUE(d->is_open());
    EXPECT_EQ(d->inner_container()->get_bounds(), list);
}

// One amber ring on screen, where the keyboard is: on the field while it holds the focus, then on
// the row the arrows reach while the list is open, and on the field again once Escape closed it.
TEST_F(dropdown_gl, one_focus_ring_follows_the_keyboard_from_the_field_to_the_rows_and_back)
{
    d->set_focus_image("focus_res_tertiary.png");
    ASSERT_TRUE(GUI_take_focus(d));
    // Amber pixels on a short scan line across a rectangle's left edge, at its middle height.
    auto ring_at = [](const gui_rect& r) {
        int amber = 0;
        for (int x = r.left - 6; x <= r.left + 6; ++x) {
            const auto p = pixel(x, (r.bottom + r.top) / 2);
            if (p[0] > 200 && p[1] > 110 && p[1] < 215 && p[2] < 110) ++amber;
        }
        return amber > 0;
    };
    const gui_rect field{k_field.left, k_band_bottom, k_field.right, k_band_top};
    auto press_key = [this](std::int32_t character, std::int32_t virtual_key) {
        GUI_key(character, virtual_key, GUI_KEY_DOWN);
        GUI_key(character, virtual_key, GUI_KEY_UP);
        frame();
        draw();
    };
    draw();
    EXPECT_TRUE(ring_at(field));

    press_key(' ', ZORM_VK_SPACE);
    ASSERT_TRUE(d->is_open());
    EXPECT_FALSE(ring_at(field));
    EXPECT_TRUE(ring_at(d->rows()[0]->get_bounds()));
    EXPECT_FALSE(ring_at(d->rows()[1]->get_bounds()));

    press_key(0, ZORM_VK_DOWN);
    EXPECT_FALSE(ring_at(d->rows()[0]->get_bounds()));
    EXPECT_TRUE(ring_at(d->rows()[1]->get_bounds()));
    EXPECT_FALSE(ring_at(field));

    press_key(27, ZORM_VK_ESCAPE);
    EXPECT_FALSE(d->is_open());
    EXPECT_TRUE(ring_at(field));
    EXPECT_EQ(d->get_text(), "North");
}

TEST_F(dropdown_gl, a_row_chosen_by_pointer_is_on_the_next_time)
{
    click(k_x, k_y);
    ASSERT_TRUE(d->is_open());
    click_row(2);
    EXPECT_FALSE(d->is_open());
    EXPECT_EQ(items.chosen, std::vector<std::int32_t>{2});
    EXPECT_EQ(d->get_text(), "East");

    env.now += 1;
    click(k_x, k_y);
    ASSERT_TRUE(d->is_open());
    EXPECT_EQ(row(2)->visual_state(), 3);
    EXPECT_EQ(row(1)->visual_state(), 0);
    // "On" is drawn from its own strip row: the primary blue, unlike its neighbours.
    draw();
    const gui_rect on = d->rows()[2]->get_bounds(), off = d->rows()[1]->get_bounds();
    const auto blue = pixel(on.right - 20, on.bottom + 3), plain = pixel(off.right - 20, off.bottom + 3);
    EXPECT_GT(blue[2], 150);
    EXPECT_LT(plain[2], 90);
}

TEST_F(dropdown_gl, a_change_of_items_while_open_rebuilds_and_places_again_at_the_next_draw)
{
    click(k_x, k_y);
    ASSERT_TRUE(d->is_open());
    const gui_rect before = d->inner_container()->get_bounds();
    items.items = {"One", "-", "Three", "Four", "Five", "Six"};
    items.changed = true;
    draw();
    ASSERT_EQ(d->rows().size(), 6u);
    const gui_rect after = d->inner_container()->get_bounds();
    EXPECT_EQ(after.top, before.top);
    EXPECT_LT(after.bottom, before.bottom);
    // The separator is a line between rows, drawn inside the list.
    EXPECT_NE(dynamic_cast<gui_image*>(d->rows()[1]), nullptr);
    EXPECT_EQ(d->rows()[1]->get_bounds().top, d->rows()[0]->get_bounds().bottom);
    // The new rows answer the pointer at once.
    click_row(5);
    EXPECT_EQ(items.chosen, std::vector<std::int32_t>{5});
}

TEST_F(dropdown_gl, a_list_taller_than_the_window_scrolls_by_wheel_and_bar_and_still_chooses)
{
    items.items.clear();
    for (int i = 1; i <= 30; ++i) items.items.push_back("Airport " + std::to_string(i));
    items.changed = true;
    draw();
    click(k_x, k_y);
    ASSERT_TRUE(d->is_open());

    // Pushed up from the bottom edge and cut 40 inside both edges; the first row at the top, the
    // last out of view.
    const gui_rect list = d->inner_container()->get_bounds();
    EXPECT_EQ(list.top, k_height - 40);
    EXPECT_EQ(list.bottom, 40);
    auto* area = dynamic_cast<gui_scroll_controller*>(d->scroll_area());
    ASSERT_NE(area, nullptr);
    const gui_rect view = area->scroller()->get_bounds();
    const gui_rect bar = area->vertical_bar()->get_bounds();
    ASSERT_GT(bar.width(), 0);
    EXPECT_EQ(bar.left, view.right);
    EXPECT_EQ(d->rows().front()->get_bounds().top, view.top);
    EXPECT_LT(d->rows().back()->get_bounds().top, view.bottom);

    // A press on the bar's lower arrow moves the rows up and neither chooses nor closes.
    const std::int32_t first_top = d->rows().front()->get_bounds().top;
    env.now += 1;
    click(mid(bar.left, bar.right), static_cast<float>(bar.bottom + 3));
    EXPECT_TRUE(d->is_open());
    EXPECT_TRUE(items.chosen.empty());
    EXPECT_GT(d->rows().front()->get_bounds().top, first_top);

    // The wheel brings the last row into view, where the pointer chooses it.
    const float over_list = mid(view.left, view.right), list_middle = mid(view.bottom, view.top);
    for (int i = 0; i < 40 && d->rows().back()->get_bounds().bottom < view.bottom; ++i) {
        GUI_mouse_wheel(over_list, list_middle, -1);
        frame();
    }
    const gui_rect last = d->rows().back()->get_bounds();
    EXPECT_EQ(last.bottom, view.bottom);
    EXPECT_TRUE(d->is_open());
    click_row(29);
    EXPECT_EQ(items.chosen, std::vector<std::int32_t>{29});
    EXPECT_FALSE(d->is_open());
    EXPECT_EQ(d->get_text(), "Airport 30");
}

TEST_F(dropdown_gl, a_long_list_opens_with_its_chosen_row_in_view)
{
    items.items.clear();
    for (int i = 1; i <= 30; ++i) items.items.push_back("Airport " + std::to_string(i));
    items.selection = 20;
    items.changed = true;
    draw();
    click(k_x, k_y);
    ASSERT_TRUE(d->is_open());
    const gui_rect view = static_cast<gui_scroll_controller*>(d->scroll_area())->scroller()->get_bounds();
    const gui_rect chosen = d->rows().at(20)->get_bounds();
    EXPECT_GE(chosen.bottom, view.bottom);
    EXPECT_LE(chosen.top, view.top);
    click_row(20);
    EXPECT_EQ(items.chosen, std::vector<std::int32_t>{20});
}

TEST_F(dropdown_gl, size_follows_the_image_and_the_widest_item_and_the_cursor_the_state)
{
    EXPECT_EQ(d->get_measured_height(200), 30);
    EXPECT_EQ(d->get_measured_width(), 120);  // short items: the image's natural width
    items.items.push_back("A much longer item than the field can show at its natural width");
    d->invalidate(GUI_DIRTY_WIDTH);
    gui_text_style field;
    GUI_text_style_for_id(39, field);
    const float text = field.font.get_font()->string_width(items.items.back());
    EXPECT_EQ(d->get_measured_width(), static_cast<std::int32_t>(text + 41));

    env.has_pointer = true, env.px = k_x, env.py = k_y;
    std::int32_t cursor = -1;
    EXPECT_EQ(GUI_get_cursor(k_x, k_y, cursor), 0);
    EXPECT_EQ(cursor, 18);
    // Open, the field no longer offers the button cursor.
    click(k_x, k_y);
    cursor = -1;
    EXPECT_EQ(d->get_cursor(k_x, k_y, cursor), GUI_DECLINED);
    GUI_get_cursor(k_x, k_y, cursor);
    EXPECT_NE(cursor, 18);
}

}  // namespace
