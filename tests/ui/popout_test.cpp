// Floating windows in a real display through the shell's window host: a pop-out becomes a second
// operating-system window whose context shares the main window's objects, closing it brings the
// floating window back, and the desktop draws fades at their level and the decorated frame.
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/TEX/tman.h"
#include "core/types/UTL_options.h"
#include "core/ui/MACIBM_widget_frame.h"
#include "core/ui/MACIBM_window_host.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_window.h"
#include "tests/ui/live_windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class clock_env : public gui_env {
public:
    double now = 0;
    double elapsed_real_time() override { return now; }
    float ui_scale() override { return wmgr_get_ui_scale(); }
    void* drawing_window() override { return wmgr_current_window(); }
};

// A flat colour over its rectangle.
class swatch : public gui_widget {
public:
    swatch(gui_rect r, std::array<float, 3> rgb) : gui_widget(nullptr, 0), m_rgb(rgb) { set_bounds(r); }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        b->set_texture(TEX_manager().white());
        b->set_color(m_rgb[0], m_rgb[1], m_rgb[2], get_effective_alpha());
        GUI_queue_rect(b, r);
    }
    std::array<float, 3> m_rgb;
};

class swatch_content : public gui_layout_widget_controller {
public:
    swatch_content(gui_rect r, std::array<float, 3> rgb) : gui_layout_widget_controller("swatch")
    {
        set_root_widget(new swatch(r, rgb));
    }
};

// A button face: red until a click (press and release) turns it green; notes where it
// was drawn.
class click_swatch : public swatch {
public:
    using swatch::swatch;
    gui_mouse_result mouse_down(float, float, std::int32_t, std::int32_t) override { return GUI_TAKEN; }
    void mouse_up(float, float, std::int32_t) override { m_rgb = {0, 1, 0}; }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect& v) override
    {
        drawn_in.push_back(wmgr_current_window());
        swatch::draw(b, r, v);
    }
    std::vector<talvor_window*> drawn_in;
};

using rgb = std::array<int, 3>;

class popout : public live_windows_test {
protected:
    void SetUp() override
    {
        live_windows_test::SetUp();
        if (HasFatalFailure()) return;
        GUI_set_env(&env);
        MACIBM_install_window_host();
        mgr = std::make_unique<gui_floating_window_mgr>();
        GUI_set_root_controller(mgr.get(), 0);
    }
    void TearDown() override
    {
        wmgr_make_window_current(wmgr_get_main_window(), false);
        GUI_set_root_controller(nullptr, 0);
        mgr.reset();
        GUI_idle();
        contents.clear();
        GUI_fbo_library_reset();
        MACIBM_remove_window_host();
        GUI_set_env(nullptr);
        while (wmgr_count_windows() > 1) wmgr_destroy_window(wmgr_get_window(1));
    }

    swatch_content* open(gui_rect r, std::array<float, 3> colour, std::int32_t layer = 1, std::int32_t style = 1)
    {
        contents.push_back(std::make_unique<swatch_content>(r, colour));
        swatch_content* c = contents.back().get();
        mgr->open_window(c, layer, style, true);
        update();
        return c;
    }
    gui_floating_window_controller* win(gui_widget_controller* c) { return mgr->desktop()->find_window(c); }
    static void update()
    {
        int b[4];
        wmgr_get_all_windows_bounds(b);
        GUI_update_frame({b[0], b[1], b[2], b[3]});
    }
    // Clears the main window to black and draws the desktop into it (not shown).
    static void draw_main()
    {
        talvor_window* main = wmgr_get_main_window();
        wmgr_make_window_current(main, false);
        OGL_clear_to_color(0, 0, 0);
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        const int* b = main->m_layout_bounds;
        GUI_draw({b[0], b[1], b[2], b[3]}, {b[0], b[1], b[2], b[3]});
        OGL_batcher().flush_and_reset();
        OGL_flush_immediate();
    }
    static rgb pixel(int x, int y)
    {
        unsigned char p[4] = {};
        g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    static void expect_near(rgb got, rgb want, const char* where)
    {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 3) << where << " channel " << i;
    }
    static int count_popouts_of(void* owner)
    {
        int n = 0;
        for (talvor_window* w : wmgr_window_list()) {
            void* o = nullptr;
            int detached = 0;
            w->get_owner(&o, &detached);
            n += o == owner ? 1 : 0;
        }
        return n;
    }

    clock_env env;
    std::unique_ptr<gui_floating_window_mgr> mgr;
    std::vector<std::unique_ptr<swatch_content>> contents;
};

TEST_F(popout, a_popped_out_window_lives_in_a_second_window_sharing_objects_until_its_close_box)
{
    talvor_window* main = wmgr_get_main_window();
    wmgr_make_window_current(main, false);
    const GLuint texture = live_make_probe_texture();

    swatch_content* c = open({100, 100, 300, 250}, {1, 0, 0});
    mgr->set_window_flags(c, GUI_WINDOW_DELETE_ON_CLOSE);
    gui_floating_window_controller* w = win(c);
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, -1);
    ASSERT_TRUE(mgr->is_window_popped_out(c));
    ASSERT_EQ(wmgr_count_windows(), 2);
    talvor_window* os = MACIBM_popout_os_window(w->popout_window());
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->get_usage(), wmgr_usage_misc_popout);
    EXPECT_EQ(os->m_first_window, -1);
    EXPECT_EQ(w->rect(), (gui_rect{os->m_layout_bounds[0], os->m_layout_bounds[1], os->m_layout_bounds[2],
                                   os->m_layout_bounds[3]}));
    EXPECT_EQ(wmgr_current_window(), main) << "making the pop-out puts the main context back";

    // Never two OS windows for one floating window: another monitor, or a second request.
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 1);
    const int screen[4] = {10, 10, 210, 160};
    EXPECT_EQ(MACIBM_window_host().create_popout(w, screen, 0, 0, 0, 0, false, ""), w->popout_window());
    EXPECT_EQ(count_popouts_of(w), 1);
    EXPECT_EQ(wmgr_count_windows(), 2);

    // Drawn in its own context, which sees the main window's texture; cleared to opaque black.
    update();
    MACIBM_draw_popout_window(os);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), os->m_platform->gl_context);
    expect_near(pixel(os->m_width / 2, os->m_height / 2), {255, 0, 0}, "content in the pop-out");
    EXPECT_EQ(live_texture_size(texture), (std::pair<GLint, GLint>{4, 2}))
        << "the main window's texture is visible in the pop-out";
    os->swap_buffers(true);
    EXPECT_EQ(wmgr_current_window(), main);

    // The close box: nothing happens inside the window's own callback; the next idle pass brings
    // the window back to the desktop at (10, 10), hidden, and frees the pop-out's buffers under
    // its own context.
    void* popout_context = os->m_platform->gl_context;
    std::vector<void*> contexts_at_delete;
    {
        live_buffer_delete_recorder deletes;
        os->on_close();
        EXPECT_EQ(wmgr_count_windows(), 2);
        EXPECT_TRUE(mgr->is_window_popped_out(c));
        contents.front().release();  // flag 0x2: closing by the user queues the content
        GUI_idle();
        contexts_at_delete = deletes.contexts();
    }
    EXPECT_EQ(wmgr_count_windows(), 1);
    ASSERT_FALSE(contexts_at_delete.empty());
    for (void* ctx : contexts_at_delete) EXPECT_EQ(ctx, popout_context);
    EXPECT_FALSE(mgr->has_window(c)) << "the queued content took its window with it";

    // The main window still draws: a new window shows where it is placed.
    swatch_content* again = open({40, 40, 140, 140}, {0, 1, 0});
    draw_main();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), main->m_platform->gl_context);
    expect_near(pixel(90, 90), {0, 255, 0}, "main window after the pop-out");
    expect_near(pixel(200, 200), {0, 0, 0}, "main window background");
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    g_gl.glDeleteTextures(1, &texture);
    (void)again;
}

// The program's frame (the widget frame on the main window) lays out and draws a popped-out
// window each frame, and a click in that operating-system window reaches its button.
TEST_F(popout, the_widget_frame_draws_each_popout_and_its_clicks_land)
{
    auto content = std::make_unique<gui_layout_widget_controller>("button window");
    auto* face = new click_swatch({100, 100, 300, 250}, {1, 0, 0});
    content->set_root_widget(face);
    mgr->open_window(content.get(), 1, 1, true);
    update();
    mgr->set_window_mode_of(content.get(), GUI_MODE_POPPED_OUT, -1);
    talvor_window* os = MACIBM_popout_os_window(win(content.get())->popout_window());
    ASSERT_NE(os, nullptr);
    talvor_window* main = wmgr_get_main_window();
    const auto frame = [main] {
        wmgr_make_window_current(main, false);
        OGL_clear_to_color(0, 0, 0);
        MACIBM_draw_widget_frame(main);
        OGL_batcher().flush_and_reset();
    };
    frame();
    EXPECT_EQ(wmgr_current_window(), main);
    ASSERT_FALSE(face->drawn_in.empty()) << "the pop-out was not drawn";
    EXPECT_EQ(face->drawn_in.back(), os);

    // A click in the middle of the pop-out, as the platform delivers it to that window.
    const QORVIS_window_callbacks& cb = os->m_callbacks;
    ASSERT_TRUE(cb.mouse_down && cb.mouse_up);
    const auto x = static_cast<std::uint16_t>(os->m_width / 2), y = static_cast<std::uint16_t>(os->m_height / 2);
    if (cb.mouse_move) cb.mouse_move(cb.context, x, y);
    cb.mouse_down(cb.context, x, y, 0);
    cb.mouse_up(cb.context, x, y, 0);
    frame();
    // The pop-out's picture shows the click.
    MACIBM_draw_popout_window(os);
    expect_near(pixel(os->m_width / 2, os->m_height / 2), {0, 255, 0}, "the clicked button in the pop-out");
    os->swap_buffers(true);
    wmgr_make_window_current(main, false);
    mgr->close_window(content.release(), true);  // closing queues the content for deletion
    GUI_idle();
}

TEST_F(popout, closing_the_popout_returns_a_window_that_stays_open)
{
    swatch_content* c = open({100, 100, 300, 250}, {1, 1, 1});
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 0);
    ASSERT_EQ(wmgr_count_windows(), 2);
    // Through the platform's own event, as the window system sends it.
    talvor_window* os = MACIBM_popout_os_window(win(c)->popout_window());
    ASSERT_NE(os, nullptr);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(os->m_platform->window);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    QORVIS_dispatch_pending_events();
    GUI_idle();
    EXPECT_EQ(wmgr_count_windows(), 1);
    ASSERT_TRUE(mgr->has_window(c));
    EXPECT_EQ(win(c)->mode(), GUI_MODE_FREE);
    EXPECT_EQ(win(c)->popout_window(), nullptr);
    EXPECT_EQ(win(c)->rect(), (gui_rect{10, 10, 210, 160}));
    EXPECT_FALSE(mgr->is_window_visible(c));
    // Shown again, it pops out into a new window.
    mgr->set_window_visible(c, true, GUI_TRANSITION_NONE, 0);
    mgr->set_window_mode_of(c, GUI_MODE_POPPED_OUT, 0);
    EXPECT_EQ(wmgr_count_windows(), 2);
}

TEST_F(popout, a_fade_is_composited_at_its_level)
{
    swatch_content* c = open({100, 100, 300, 250}, {1, 1, 1});
    mgr->set_window_visible(c, false, GUI_TRANSITION_NONE, 0);
    // A reference: the same white at half opacity, drawn plainly.
    swatch reference({400, 100, 500, 200}, {1, 1, 1});
    reference.set_alpha(0.5f);
    env.now = 10;
    mgr->set_window_visible(c, true, GUI_TRANSITION_FADE, 1.0f);
    update();

    struct step {
        double t;
        const char* where;
    };
    std::vector<rgb> seen;
    for (const step& s : {step{10.25, "quarter"}, step{10.5, "half"}, step{10.75, "three quarters"}}) {
        env.now = s.t;
        draw_main();
        GUI_draw_tree(&reference, {0, 0, 800, 600});
        seen.push_back(pixel(200, 170));
        if (s.t == 10.5) expect_near(seen.back(), pixel(450, 150), "half way matches half opacity");
    }
    EXPECT_LT(seen[0][0], seen[1][0]);
    EXPECT_LT(seen[1][0], seen[2][0]);
    EXPECT_GT(seen[0][0], 0);
    // The end: drawn directly, fully.
    env.now = 11.5;
    gui_rect r;
    OGL_fbo* t = nullptr;
    EXPECT_EQ(mgr->desktop()->child_draw_mode(0, win(c)->frame(), r, t), GUI_CHILD_PLAIN);
    draw_main();
    expect_near(pixel(200, 170), {255, 255, 255}, "shown");
    EXPECT_EQ(GUI_fbo_library_in_use(), 0u) << "the fade's target went back to the pool";
}

TEST_F(popout, zoom_and_blur_draw_the_window_mid_way_and_give_their_targets_back)
{
    struct row {
        std::int32_t kind;
        int inside_x, inside_y;    // lit half way
        int outside_x, outside_y;  // still dark half way
    } rows[] = {
        // Zoom: half way from (10, 10, 40, 40) to (100, 100, 300, 250) is (55, 55, 170, 145).
        {GUI_TRANSITION_ZOOM, 110, 100, 250, 200},
        // Blur: the picture spread and at half opacity, so the centre is lit but not white.
        {GUI_TRANSITION_BLUR, 200, 175, 600, 500},
    };
    for (const row& r : rows) {
        swatch_content* c = open({100, 100, 300, 250}, {1, 1, 1});
        mgr->set_window_visible(c, false, GUI_TRANSITION_NONE, 0);
        env.now = 20;
        mgr->set_window_visible(c, true, r.kind, 1.0f);
        update();
        env.now = 20.5;
        draw_main();
        const rgb lit = pixel(r.inside_x, r.inside_y);
        EXPECT_GT(lit[0], 40) << "kind " << r.kind;
        EXPECT_LT(lit[0], r.kind == GUI_TRANSITION_BLUR ? 250 : 256) << "kind " << r.kind;
        EXPECT_LT(pixel(r.outside_x, r.outside_y)[0], 20) << "kind " << r.kind;
        EXPECT_EQ(GUI_fbo_library_in_use(), 0u) << "kind " << r.kind;
        EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "kind " << r.kind;
        mgr->close_window(c, false);
    }
}

TEST_F(popout, a_modal_window_dims_what_lies_below_it)
{
    open({100, 100, 300, 250}, {1, 1, 1});
    draw_main();
    const rgb bright = pixel(150, 150);
    swatch_content* modal = open({500, 100, 600, 200}, {0, 0, 1}, GUI_LAYER_MODAL);
    draw_main();
    const rgb dimmed = pixel(150, 150);
    EXPECT_LT(dimmed[0], bright[0] - 40) << "the window below the modal one is dimmed";
    expect_near(pixel(550, 150), {0, 0, 255}, "the modal window itself");
    mgr->set_window_visible(modal, false, GUI_TRANSITION_NONE, 0);
    draw_main();
    expect_near(pixel(150, 150), bright, "barrier gone with the modal window");
    // Fading in, the dimming follows the modal window's level: half way, half the dimming.
    env.now = 30;
    mgr->set_window_visible(modal, true, GUI_TRANSITION_FADE, 1.0f);
    update();
    env.now = 30.5;
    draw_main();
    // The target blends in linear light.
    auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    EXPECT_NEAR(linear(pixel(150, 150)[0]), (linear(bright[0]) + linear(dimmed[0])) / 2, 0.03)
        << "half way, half the dimming";
}

TEST_F(popout, the_decorated_frame_draws_its_title_bar_border_and_buttons)
{
    swatch_content* c = open({100, 100, 300, 250}, {1, 0, 0}, 1, 4);
    mgr->set_window_flags(c, GUI_WINDOW_CLOSE_BUTTON | GUI_WINDOW_POPOUT_BUTTON);
    update();
    draw_main();
    auto table = [](int i) {
        const float* k = OGL_color_table.entries[i];
        return rgb{static_cast<int>(k[0] * 255 + 0.5f), static_cast<int>(k[1] * 255 + 0.5f),
                   static_cast<int>(k[2] * 255 + 0.5f)};
    };
    expect_near(pixel(200, 280), table(42), "title bar");
    expect_near(pixel(95, 175), table(43), "left border");
    expect_near(pixel(200, 95), table(43), "bottom border");
    expect_near(pixel(200, 175), {255, 0, 0}, "content");
    // The buttons are light marks on the title bar, where their zones are.
    auto lighter = [&](int x0, int y0, int x1, int y1) {
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) best = std::max(best, pixel(x, y)[0]);
        return best;
    };
    const int close_lit = lighter(100, 269, 112, 281);
    EXPECT_GT(close_lit, table(42)[0] + 60) << "close button";
    EXPECT_GT(lighter(283, 267, 300, 284), table(42)[0] + 60) << "pop-out button";
    // Held down with the pointer over it, the close button is drawn at half strength.
    gui_floating_window_frame* f = win(c)->frame();
    ASSERT_EQ(f->mouse_down(106, 275, 0, 1), GUI_TAKEN);
    draw_main();
    const int held = lighter(100, 269, 112, 281);
    EXPECT_LT(held, close_lit - 30);
    EXPECT_GT(held, table(42)[0]);
    f->mouse_cancel(0);
}

}  // namespace
