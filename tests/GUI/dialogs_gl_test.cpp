// The loading screen, the centred dialog and a popup laid out with real fonts and images and,
// for the loading screen, drawn and read back.
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_loading_screen.h"
#include "core/GUI/GUI_popup.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_slider.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_texture.h"
#include "core/TEX/tman.h"
#include "core/types/UTL_product.h"
#include "tests/GUI/dialog_test_support.h"
#include "tests/GUI/gui_test_support.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace gui_test;

namespace {

// Lays out the loading screen, a centred dialog, a page block, a popup and a question in one live
// window, checks their rectangles and, where colour matters, their pixels. The window is opened
// once for the suite and shared through s_window, while SetUp and TearDown renew the resources,
// fonts and textures around each test. A pixel test draws into the back buffer, then calls read,
// which flushes the queued geometry before copying it out. Expected blends come from the same
// fills drawn by hand and read back, so the driver's own rounding falls on both sides of the
// comparison.
constexpr int k_width = 640, k_height = 480;
QORVIS_window* s_window = nullptr;

class dialogs_gl : public gui_fixture {
protected:
    static void SetUpTestSuite() { s_window = ogl_test::open_live_window(k_width, k_height, "dialogs test"); }
    // The resets come before the window closes, so that anything they release on the GL side still
    // has its context. Without a window there is nothing to give back.
    static void TearDownTestSuite()
    {
        if (!s_window) return;
        GUI_reset_fonts();
        GUI_fbo_library_reset();
        GUI_reset_resources();
        ogl_test::close_live_window(s_window);
    }
    void SetUp() override
    {
        gui_fixture::SetUp();
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        QORVIS_make_current(s_window);
        OGL_set_ui_window_size(k_width, k_height);
        GUI_reset_resources();
        TEX_manager().init();
        GUI_install_fonts();
        // TearDown does not release the batcher, so one made by an earlier test is found ready
        // here and is not set up twice.
        if (!OGL_batcher().is_ready()) OGL_batcher().init(1048576, 16384);
    }
    void TearDown() override
    {
        // The controllers are locals of the test bodies and are gone by now, so none may stay
        // registered as root for the next test.
        GUI_set_root_controller(nullptr, 0);
        // googletest runs TearDown even after SetUp has skipped or failed, so the GL part needs
        // its own check for the window.
        if (s_window) {
            GUI_fbo_library_reset();
            GUI_reset_resources();
            TEX_manager().reset_for_testing();
            // GL may hand out the names of deleted textures again, so remembered bindings must not
            // outlive the textures.
            OGL_invalidate_texture_bindings();
        }
        gui_fixture::TearDown();
    }
    // Rows of RGB pixels of the back buffer, bottom row first.
    struct pixels {
        gui_rect r;
        std::vector<unsigned char> px;
        // Takes window coordinates, not offsets into r, and does no range check beyond what the
        // rectangle implies: x and y must lie inside r. Four bytes are stored per pixel and the
        // alpha is dropped. With r = {20, 100, 24, 102}, at(21, 101) is one row up and one pixel
        // in: (1 * 4 + 1) * 4 = byte 20.
        std::array<int, 3> at(int x, int y) const
        {
            const std::size_t i = (static_cast<std::size_t>(y - r.bottom) * r.width() + (x - r.left)) * 4;
            return {px[i], px[i + 1], px[i + 2]};
        }
    };
    // Both queues are emptied first, or geometry still waiting in them would be absent from the
    // copy. The pack alignment of 1 keeps the rows free of padding, which the index in at() relies
    // on.
    static pixels read(const gui_rect& r)
    {
        OGL_batcher().flush_and_reset();
        OGL_flush_immediate();
        pixels p{r, std::vector<unsigned char>(static_cast<std::size_t>(r.width()) * r.height() * 4)};
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(r.left, r.bottom, r.width(), r.height(), GL_RGBA, GL_UNSIGNED_BYTE, p.px.data());
        return p;
    }
    // Nothing is swapped, so the picture stays in the back buffer for read. The clear lets a test
    // draw twice and compare the two pictures.
    static void draw(gui_widget* root)
    {
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        GUI_draw_tree(root, {0, 0, k_width, k_height});
    }
    // Pixels in r much brighter than the darkest colour there: the text drawn on a dark bar.
    static int bright_pixels(const gui_rect& r)
    {
        const pixels p = read(r);
        int n = 0;
        for (int y = r.bottom; y < r.top; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const auto c = p.at(x, y);
                // The threshold is fixed: the channel sum must exceed 510, a mean above 170. {200,
                // 170, 141} adds up to 511 and counts, a flat grey of 170 does not.
                n += (c[0] + c[1] + c[2]) > 3 * 170;
            }
        return n;
    }
};

// ---- The loading screen ----

TEST_F(dialogs_gl, loading_screen_bar_name_status_and_half_full_progress)
{
    ui_screen_loading screen(false);
    GUI_set_root_controller(&screen, 1);
    screen.set_status("Loading textures", 0.5f);
    // This lays the screen out; the bounds compared below are valid only after it.
    GUI_update_frame({0, 0, k_width, k_height});
    gui_widget* root = screen.root_widget();
    gui_widget* bar = find_named(root, "Bottom container");
    ASSERT_NE(bar, nullptr);
    const gui_rect b = bar->get_bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, k_width);
    EXPECT_EQ(b.bottom, 0);
    EXPECT_GT(b.top, 60);
    EXPECT_LT(b.top, k_height / 2);

    gui_widget* name = bar->children()[0];
    gui_widget* status = bar->children()[1];
    auto* slider = all_of<gui_graph_slider>(root).at(0);
    EXPECT_EQ(name->get_text(), std::string(sim_product_info::installer_name()));
    EXPECT_EQ(status->get_text(), "Loading textures");
    // Top to bottom: name, status, bar, 16 apart, inside paddings of 40 and 16.
    EXPECT_EQ(name->get_bounds().top, b.top - 16);
    EXPECT_EQ(status->get_bounds().top, name->get_bounds().bottom - 16);
    EXPECT_EQ(slider->get_bounds().left, 40);
    EXPECT_EQ(slider->get_bounds().right, k_width - 40);
    EXPECT_GE(slider->get_bounds().bottom, 16);

    draw(root);
    // The bar is colour 41 at 0.8 over the picture: compare with the picture alone.
    const int sx = 20, sy = (status->get_bounds().bottom + status->get_bounds().top) / 2;
    // At x = 20 the sample lies inside the left padding of 40, clear of the text and the slider,
    // so it shows the bar's fill over the picture.
    const auto with_bar = read({sx, sy, sx + 1, sy + 1}).at(sx, sy);
    const int name_text = bright_pixels(name->get_bounds());
    const int status_text = bright_pixels(status->get_bounds());
    // The text counts and the track must be taken before the second draw, which clears the buffer.
    const pixels track = read(slider->get_bounds());
    // Alpha 0 removes the bar together with its children and leaves the picture alone under the
    // sample point.
    bar->set_alpha(0);
    draw(root);
    // The same fill drawn by hand at 0.8 over the picture alone (blending as the window blends).
    OGL_draw_batcher& batcher = OGL_batcher();
    batcher.set_color_index(41, 0.8f);
    batcher.set_texture(TEX_manager().white());
    // The patch is 5 by 5 pixels around the sample, so its edges stay 2 pixels away from the pixel
    // read.
    GUI_queue_rect(&batcher, {sx - 2, sy - 2, sx + 3, sy + 3});
    const auto reference = read({sx, sy, sx + 1, sy + 1}).at(sx, sy);
    float c41[3];
    OGL_color_of_index(41, c41);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(with_bar[k], reference[k], 2) << k;
        EXPECT_GT(std::abs(with_bar[k] - static_cast<int>(c41[k] * 255)), 3) << k;  // translucent, not opaque
    }
    EXPECT_GT(name_text, 40);
    EXPECT_GT(status_text, 40);

    // The fill ends half way along the track: the sharpest change of colour along its middle row.
    const gui_rect t = slider->get_bounds();
    const int my = (t.bottom + t.top) / 2;
    int edge = -1, jump = 0;
    // The outer 8 pixels at both ends are left out, so the ends of the track cannot win as the
    // sharpest change. For a track from 40 to 600 the search runs from 48 to 591, and the edge
    // must lie between 314 and 326.
    for (int x = t.left + 8; x < t.right - 8; ++x) {
        const auto a = track.at(x - 1, my), c = track.at(x, my);
        const int d = std::abs(a[0] - c[0]) + std::abs(a[1] - c[1]) + std::abs(a[2] - c[2]);
        // The strict comparison keeps the leftmost of equal jumps. On a track of one colour jump
        // stays 0 and edge stays -1, so both checks below fail.
        if (d > jump) jump = d, edge = x;
    }
    EXPECT_GT(jump, 60);
    EXPECT_NEAR(edge, (t.left + t.right) / 2, 6);
}

// ---- The centred dialog ----

struct second_switch : probe_controller {
    using probe_controller::probe_controller;
    // Changed by the test between layouts: at 0 the holder of the second button takes no width, at
    // 1 it gets its room.
    float second = 0;
    // Id 1 is the one given to "Keep the Old File" below; other ids read as 0.
    float get_value(std::int32_t id) override { return id == 1 ? second : 0.0f; }
};

TEST_F(dialogs_gl, centred_dialog_buttons_sit_right_and_a_squished_second_takes_no_room)
{
    second_switch c("dialog");
    gui_layout_builder b = STYLE_init_builder(&c);
    STYLE_begin_centered_window(b, "File changes detected", "Replace", 2, "Keep the Old File", 1, "Cancel", 4, 70);
    b.add_label("Body", 3);
    STYLE_end_centered_window(b);
    b.install_root();
    gui_widget* root = c.root_widget();
    auto buttons = all_of<gui_basic_button>(root);
    ASSERT_EQ(buttons.size(), 3u);
    // The walk meets the buttons from left to right on screen: the checks below pin the first to
    // the box's left edge and the third to its right edge.
    gui_basic_button *left = buttons[0], *second = buttons[1], *main = buttons[2];
    gui_widget* box = find_named(root, "Centered window inner packer");

    for (float value : {0.0f, 1.0f}) {
        c.second = value;
        // Setting c.second tells the tree nothing, so the sizes that depend on it are marked dirty
        // before the next layout.
        second->parent()->invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT);
        root->layout({0, 0, 1000, 800});
        root->layout();
        const gui_rect inner = box->get_bounds();
        // The box: 70 % of the width, as tall as its content, centred.
        const gui_rect frame = box->parent()->get_bounds();
        // 70 % of the 1000 given to the root.
        EXPECT_EQ(frame.width(), 700);
        EXPECT_EQ(frame.height(), box->parent()->get_measured_height(700));
        // The gaps above and below may differ by 1, because an odd remainder cannot be halved: a
        // frame 301 high leaves 499, split into 249 and 250.
        EXPECT_LE(std::abs((800 - frame.top) - frame.bottom), 1);
        EXPECT_EQ(main->get_bounds().right, inner.right) << value;
        EXPECT_EQ(left->get_bounds().left, inner.left) << value;
        EXPECT_GE(main->get_bounds().width(), 60);
        EXPECT_EQ(main->get_bounds().bottom, left->get_bounds().bottom);
        if (value == 0) {
            // The width is checked on the button's parent, the widget that collapses, and not on
            // the button itself.
            EXPECT_EQ(second->parent()->get_bounds().width(), 0);
        } else {
            // The gap of 16 belongs to the shown state; at value 0 the branch above expects no
            // width at all.
            EXPECT_EQ(second->get_bounds().right + 16, main->get_bounds().left);
            EXPECT_GT(second->get_bounds().width(), 60);
        }
    }
}

// Checks the vertical steps as differences between neighbours, so the font's height does not
// matter. With a title 20 high and a separator 1 high, the title spans 292 to 272, the separator
// 264 to 263, and the next label starts at 247.
TEST_F(dialogs_gl, block_header_spacing)
{
    probe_controller c("page");
    gui_layout_builder b = STYLE_init_builder(&c);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "page");
    STYLE_add_block_header(b, "Language", false);
    b.add_label("Next", 3);
    gui_widget* next = b.last_widget();
    b.end_container();
    b.install_root();
    c.root_widget()->layout({0, 0, 400, 300});
    gui_widget* header = find_named(c.root_widget(), "Block header");
    gui_widget* title = header->children()[0];
    gui_widget* separator = header->children()[1];
    EXPECT_EQ(title->get_bounds().top, 300 - 8);
    EXPECT_EQ(separator->get_bounds().top, title->get_bounds().bottom - 8);
    EXPECT_EQ(next->get_bounds().top, separator->get_bounds().bottom - 16);
}

// ---- A popup ----

struct done_popup : popup_widget_controller {
    // build_layout is called from this constructor's body because a virtual call made while the
    // base is still being constructed would not reach the build_content below.
    done_popup() : popup_widget_controller("About", "Done", "", nullptr, 0, 0, 0, 0) { build_layout(false); }
    void build_content(gui_layout_builder& b) override { b.add_label("Talvor Installer", 3); }
};

TEST_F(dialogs_gl, popup_title_row_above_and_one_button_at_the_bottom_right)
{
    done_popup p;
    gui_widget* root = p.root_widget();
    // The popup is not made the root controller; its tree is laid out directly in a rectangle of
    // the test's choosing.
    root->layout({0, 0, 400, 240});
    root->layout();
    gui_widget* title = p.find_widget(POPUP_TITLE_ID);
    gui_widget* done = p.find_widget(POPUP_CONFIRM_ID);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->get_text(), "Done");
    // Paddings: 16 at the left, bottom and right, 8 at the top.
    EXPECT_EQ(title->get_bounds().left, 16);
    EXPECT_EQ(title->get_bounds().top, 240 - 8 - 8);  // the column's own top padding of 8
    EXPECT_EQ(done->get_bounds().right, 400 - 16);
    EXPECT_EQ(done->get_bounds().bottom, 16);
    EXPECT_GE(done->get_bounds().width(), 60);
}


// ---- A question over a screen ----

TEST_F(dialogs_gl, a_question_over_a_screen_dims_it_behind_the_frame_and_alone_hides_the_window)
{
    probe_controller page("page");
    {
        gui_layout_builder b = STYLE_init_builder(&page);
        b.begin_packer("Page");
        b.add_solid_background(34, 1.0f);
        b.pack_fill();
        b.add_label("Page text", 3);
        b.end_container();
        b.install_root();
    }
    gui_synchronous_widget_controller question("question");
    {
        gui_layout_builder b = STYLE_init_builder(&question);
        STYLE_begin_centered_window(b, "Question", "", -1, "", -1, "", -1, 70);
        b.add_label("Body", 3);
        STYLE_end_centered_window(b);
        b.install_root();
    }
    const gui_rect full{0, 0, k_width, k_height};
    GUI_set_root_controller(&page, 0);
    // The page was last laid out smaller: the window grew while the question waited.
    GUI_update_frame({0, 0, k_width / 2, k_height / 2});
    GUI_set_root_controller(&question, 1);
    float c41[3], c43[3];
    OGL_color_of_index(41, c41);
    OGL_color_of_index(43, c43);
    const gui_widget* box = find_named(question.root_widget(), "Centered window inner packer");
    ASSERT_NE(box, nullptr);

    struct look {
        // Null means the question stands alone, with no page drawn behind it.
        gui_widget_controller* under;
        float veil;  // the alpha of the frame's colour 41 over the page's colour 34 in the margin
    };
    // The page comes back in the third round with a weaker veil, which shows that a backdrop can
    // be removed, restored and changed on the same open question.
    for (const look& l : {look{&page, 0.6f}, look{nullptr, 1.0f}, look{&page, 0.25f}}) {
        SCOPED_TRACE(l.under ? "over the page" : "alone");
        question.set_backdrop(l.under, l.veil);
        EXPECT_EQ(question.backdrop(), l.under);
        GUI_update_frame(full);
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        GUI_draw(full, full);
        if (l.under) {
            // The bounds were half this size before the loop, so equality shows that the update
            // lays out the backdrop as well as the root.
            EXPECT_EQ(page.root_widget()->get_bounds(), full);
        }
        // The margin, above the top right corner of the half-size layout the page had before.
        const auto margin = read({k_width - 4, k_height - 4, k_width - 3, k_height - 3}).at(k_width - 4, k_height - 4);
        const gui_rect inner = box->get_bounds();
        const int cx = inner.right - 4, cy = inner.bottom + 4;
        // Both samples are read before the fills below, which paint over the margin.
        const auto frame = read({cx, cy, cx + 1, cy + 1}).at(cx, cy);
        // The same two fills drawn by hand (blending as the window blends).
        OGL_draw_batcher& batcher = OGL_batcher();
        batcher.set_texture(TEX_manager().white());
        const gui_rect spot{k_width - 8, k_height - 8, k_width, k_height};
        // The order is that of the window: the page's colour first, the veil over it. At a veil of
        // 1.0 the second fill hides the first, which is why the same code serves for the question
        // alone.
        batcher.set_color_index(34, 1.0f);
        GUI_queue_rect(&batcher, spot);
        batcher.set_color_index(41, l.veil);
        GUI_queue_rect(&batcher, spot);
        const auto reference =
            read({k_width - 4, k_height - 4, k_width - 3, k_height - 3}).at(k_width - 4, k_height - 4);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(margin[k], reference[k], 2) << k;
            // The dialog's own box stays opaque whatever lies under it.
            EXPECT_NEAR(frame[k], c43[k] * 255.0f, 2) << k;
        }
        // Over the page the margin is not the frame's colour alone.
        if (l.under) {
            // The blue channel is enough here: a distance of more than 10 steps from colour 41
            // means that the page shows through the veil.
            EXPECT_GT(std::abs(margin[2] - static_cast<int>(c41[2] * 255.0f)), 10);
        }
    }
}

}  // namespace
