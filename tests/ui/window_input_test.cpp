// Input through a real window: SDL events pushed into the queue reach a widget at the mapped
// layout point and the key bindings; a replay plays one press a frame; every frame swaps once
// and a requested screenshot of the main window is written just before the swap; the toolkit's
// frame on the window lays the root tree out to the window, draws it where it lies and idles;
// typed text and the desktop clipboard reach a focused edit box.
#include "tests/GUI/gui_test_support.h"
#include "tests/GUI/gui_text_store.h"

#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_mouse.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/thread/UTL_app_sequence.h"
#include "core/ui/MACIBM_clipboard.h"
#include "core/ui/MACIBM_gui_env.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/MACIBM_widget_frame.h"
#include "core/ui/cmnd_mgr.h"
#include "core/ui/qtim_class.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/xtim_class.h"
#include "platform/QORVIS_main_loop.h"
#include "tests/support/test_support.h"
#include "tests/ui/window_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

talvor_window* s_main = nullptr;
std::unique_ptr<talvor_test::temp_dir> s_dir;
fs::path s_old_dir;

// A widget that notes where presses land.
struct target : probe {
    using probe::probe;
    std::vector<std::pair<float, float>> presses;
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t count) override
    {
        presses.push_back({x, y});
        return probe::mouse_down(x, y, button, count);
    }
};

// A widget that paints its rectangle in one colour and notes where it was drawn.
struct painter : probe {
    using probe::probe;
    static constexpr int k_color = 95;
    std::vector<gui_rect> drawn;
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        drawn.push_back(r);
        b->fill_round_rect(r.left, r.bottom, r.right, r.top, 0, k_color, 1);
    }
};

struct command_counter : cmnd_handler {
    int begins = 0, ends = 0;
    void command_begin(int) override { ++begins; }
    void command_end(int) override { ++ends; }
};

int s_unhandled = -1;

class window_input : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_old_dir = fs::current_path();
        s_dir = std::make_unique<talvor_test::temp_dir>();
        fs::current_path(s_dir->path());
        if (wmgr_init(1)) s_main = wmgr_get_main_window();
    }
    static void TearDownTestSuite()
    {
        if (s_main) wmgr_init(0);
        s_main = nullptr;
        fs::current_path(s_old_dir);
        s_dir.reset();
    }
    void SetUp() override
    {
        if (!s_main) TALVOR_WINDOW_MISSING("no display");
        GUI_reset_state();
        screen = std::make_unique<probe_controller>("screen");
        root = new probe("root", nullptr, -1, 0, &log);
        screen->set_root_widget(root);
        root->fills_children = false;
        widget = new target("widget", root, -1, 0, &log);
        root->layout({0, 0, 800, 600});
        widget->layout({100, 100, 200, 200});
        GUI_set_root_controller(screen.get(), 0);
        wmgr_key_state::get().exchange_key_bindings(0);
        cmnd_mgr::get().set_command_handler(cmnd_menu, &commands);
        wmgr_set_unhandled_click_hook([](int button) { s_unhandled = button; });
        s_unhandled = -1;
        wmgr_get_mouse_state().wheel = 0;
        MACIBM_shell_pre_frame();
        QORVIS_dispatch_pending_events();  // what the window system sent on its own
        log.clear();
    }
    void TearDown() override
    {
        if (!s_main) return;
        while (cmnd_mgr::get().hold_count(cmnd_menu) > 0) cmnd_mgr::get().end_command(cmnd_menu);
        cmnd_mgr::get().set_command_handler(cmnd_menu, nullptr);
        wmgr_set_unhandled_click_hook(nullptr);
        GUI_set_root_controller(nullptr, 0);
        screen.reset();
        GUI_reset_state();
    }

    static Uint32 window_id() { return SDL_GetWindowID(s_main->m_platform->window); }
    static void push_button(Uint32 type, int x, int y, Uint8 button)
    {
        window_events::push_button(window_id(), type, x, y, button);
    }
    static void push_key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, int repeat = 0, Uint16 mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = window_id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = static_cast<Uint8>(repeat);
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void push_text(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id();
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // A press and its release; the text it types queued right behind the press, as SDL sends it.
    static void press(SDL_Scancode sc, const char* typed = nullptr, Uint16 mod = KMOD_NONE)
    {
        push_key(SDL_KEYDOWN, sc, SDL_GetKeyFromScancode(sc), 0, mod);
        if (typed) push_text(typed);
        push_key(SDL_KEYUP, sc, SDL_GetKeyFromScancode(sc), 0, mod);
    }

    event_log log;
    std::unique_ptr<probe_controller> screen;
    probe* root = nullptr;
    target* widget = nullptr;
    command_counter commands;
};

TEST_F(window_input, clicks_land_at_the_mapped_layout_point)
{
    ASSERT_EQ(s_main->m_width, 800);
    ASSERT_EQ(s_main->m_height, 600);
    const int expected_layout[4] = {0, 0, 800, 600};
    ASSERT_TRUE(std::equal(expected_layout, expected_layout + 4, s_main->m_layout_bounds));
    widget->down_answer = GUI_TAKEN;
    // Pixels count from the top left; layout units from the bottom left.
    push_button(SDL_MOUSEBUTTONDOWN, 150, 450, SDL_BUTTON_LEFT);
    push_button(SDL_MOUSEBUTTONUP, 150, 450, SDL_BUTTON_LEFT);
    push_button(SDL_MOUSEBUTTONDOWN, 150, 450, SDL_BUTTON_MIDDLE);  // no such button here
    QORVIS_dispatch_pending_events();
    ASSERT_EQ(widget->presses.size(), 1u);
    EXPECT_EQ(widget->presses[0], (std::pair<float, float>{150, 150}));
    EXPECT_EQ(log, (event_log{"down1 widget", "up widget"}));
    EXPECT_EQ(s_unhandled, -1);
    EXPECT_EQ(wmgr_get_mouse_state().button[0].pressed_this_frame, 0);
}

TEST_F(window_input, a_click_on_nothing_and_an_unused_wheel_go_to_the_framework)
{
    push_button(SDL_MOUSEBUTTONDOWN, 700, 50, SDL_BUTTON_RIGHT);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window_id();
    e.wheel.y = 2;
    SDL_PushEvent(&e);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(s_unhandled, 1);
    EXPECT_EQ(wmgr_get_mouse_state().button[1].pressed_this_frame, 1);
    EXPECT_EQ(MACIBM_get_ui_state().button_went_down[1], 1);
    EXPECT_EQ(wmgr_get_mouse_state().wheel, 2.0f);
    EXPECT_TRUE(widget->presses.empty());
}

TEST_F(window_input, keys_fire_bindings_once_per_press)
{
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 1);  // auto-repeat: no new begin
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(commands.begins, 1);
    EXPECT_TRUE(MACIBM_get_ui_state().escape_pressed);
    EXPECT_TRUE(MACIBM_get_ui_state().key_held);
    push_key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(commands.ends, 1);
    EXPECT_EQ(wmgr_key_state::get().m_last_key, 13);
    EXPECT_TRUE(MACIBM_get_ui_state().enter_pressed);
}

TEST_F(window_input, losing_focus_ends_held_key_commands)
{
    wmgr_handle_key(wmgr_key_state::get(), 27, 27, zorm_DownFlag);
    ASSERT_EQ(cmnd_mgr::get().hold_count(cmnd_menu), 1);
    s_main->on_activate();
    EXPECT_EQ(commands.ends, 1);
    EXPECT_EQ(cmnd_mgr::get().hold_count(cmnd_menu), 0);
    EXPECT_FALSE(MACIBM_get_ui_state().key_held);
}

TEST_F(window_input, a_replayed_press_and_release_due_together_come_on_two_frames)
{
    widget->down_answer = GUI_TAKEN;
    std::vector<interaction_record> list = {
        {5, interaction_mouse_move, {150, 450}, 3},
        {5, interaction_mouse_down, {150.7, 450.2, 0}, 3},
        {5, interaction_mouse_up, {150, 450, 0}, 3},
    };
    s_main->m_replay.take_interactions(list);
    std::vector<std::pair<int, event_log>> frames;
    for (int frame = 4; frame <= 6; ++frame) {
        log.clear();
        s_main->m_replay.play_frame(frame);
        frames.push_back({frame, log});
    }
    const std::vector<std::pair<int, event_log>> expected = {
        {4, {}}, {5, {"hover widget", "hover root", "down1 widget"}}, {6, {"up widget"}}};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(widget->presses.at(0), (std::pair<float, float>{150, 150}));
    EXPECT_EQ(s_main->m_last_mouse[0], 150);
}

TEST_F(window_input, every_frame_swaps_once_and_the_screenshot_comes_before)
{
    UTL_frame_driver frames;
    frames.add(wmgr_end_frame_participant());
    wmgr_capture_hook_fn previous = wmgr_set_capture_hook(&qtim_capture_hook);
    qtim_class::get().reset();
    OGL_gl_recorder rec;
    xtim_class::get().m_swap_time = 0;
    frames.run_frame();
    EXPECT_EQ(rec.swaps(), 1u);
    // The swap's time reaches the clock, which keeps it out of the busy frame time.
    EXPECT_GT(OGL_last_swap_seconds(), 0.0);
    EXPECT_DOUBLE_EQ(xtim_class::get().m_swap_time, OGL_last_swap_seconds());
    EXPECT_EQ(rec.count("glReadPixels"), 0u);
    qtim_class::get().request_screenshot("frame");
    frames.run_frame();
    frames.run_frame();
    EXPECT_EQ(rec.swaps(), 3u);
    EXPECT_EQ(rec.count("glReadPixels"), 1u);
    wmgr_set_capture_hook(previous);
    ASSERT_TRUE(qtim_class::get().last_screenshot_ok()) << qtim_class::get().last_screenshot_error();
    std::string type;
    if (FILE* p = popen("file -b Output/frame_1.png", "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) type += buf;
        pclose(p);
    }
    EXPECT_EQ(type.substr(0, 48), "PNG image data, 800 x 600, 8-bit/color RGB, non-");
}

TEST_F(window_input, the_widget_frame_lays_the_root_out_to_the_window_draws_it_in_place_and_idles)
{
    if (!OGL_batcher().is_ready()) OGL_batcher().init(1 << 20, 1 << 14);
    OGL_set_color_entry(OGL_color_table, painter::k_color, 1, 0, 0);
    auto* paint = new painter("paint", root, -1, 0, &log);
    paint->set_bounds({100, 100, 200, 200});
    root->set_bounds({0, 0, 10, 10});  // the frame, not the caller, gives the root its place
    bool idled = false;
    GUI_defer_call([&idled] {
        idled = true;
        return false;
    });
    wmgr_make_window_current(s_main, false);
    OGL_clear_to_color(0, 0, 0);
    MACIBM_draw_widget_frame(s_main);
    EXPECT_EQ(root->get_bounds(), (gui_rect{0, 0, 800, 600}));
    EXPECT_EQ(paint->drawn, (std::vector<gui_rect>{{100, 100, 200, 200}}));
    EXPECT_TRUE(idled);
    // Layout units are pixels from the bottom left here: inside the widget red, outside black.
    unsigned char inside[4] = {}, outside[4] = {};
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.glReadPixels(150, 150, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    g_gl.glReadPixels(250, 150, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(outside[0], 0);

    // Without a root controller nothing is drawn, and the idle pass still runs.
    GUI_set_root_controller(nullptr, 0);
    idled = false;
    GUI_defer_call([&idled] {
        idled = true;
        return false;
    });
    MACIBM_draw_widget_frame(s_main);
    EXPECT_EQ(paint->drawn.size(), 1u);
    EXPECT_TRUE(idled);
    wmgr_end_frame();
}

// ---- An edit box behind the window: SDL key and text events, and SDL's clipboard through the
// shell's environment, reach the focused box as UTF-8.

// A focused single-line box under the root, with the shell's environment installed.
struct focused_box {
    explicit focused_box(gui_widget* root)
    {
        MACIBM_install_gui_env();
        box = new gui_edit_text(1, &provider, GUI_get_font(0), root, false, GUI_EDIT_SINGLE_LINE, 294, 3,
                                "fill_box_text.png");
        box->layout({300, 100, 600, 120});
        GUI_take_focus(box);
    }
    ~focused_box()
    {
        delete box;  // before its provider
        GUI_set_env(nullptr);
        GUI_reset_fonts();
    }
    text_store provider;
    gui_edit_text* box = nullptr;
};

std::string hex(const std::string& s)
{
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

TEST_F(window_input, typed_text_arrives_as_utf8_in_an_edit_box_and_function_keys_type_nothing)
{
    focused_box f(root);
    gui_edit_text* box = f.box;
    text_store& provider = f.provider;
    ASSERT_TRUE(GUI_has_focus(box));
    press(SDL_SCANCODE_LEFTBRACKET, "\xC3\xBC");  // "ü" on a German layout
    press(SDL_SCANCODE_F5);
    press(SDL_SCANCODE_PAGEUP);
    push_text("\xE4\xB8\xAD");  // from an input method, without a key of its own
    press(SDL_SCANCODE_A, "a");
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(hex(box->working_text()), "C3 BC E4 B8 AD 61");
    press(SDL_SCANCODE_BACKSPACE);
    press(SDL_SCANCODE_LEFT);
    press(SDL_SCANCODE_BACKSPACE);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(hex(box->working_text()), "E4 B8 AD");
    EXPECT_EQ(provider.text[1], "");
    press(SDL_SCANCODE_RETURN);  // leaves a single-line box, which hands its text over
    QORVIS_dispatch_pending_events();
    EXPECT_FALSE(GUI_has_focus(box));
    EXPECT_EQ(provider.text[1], "\xE4\xB8\xAD");
}

TEST_F(window_input, paste_and_copy_in_an_edit_box_go_through_the_desktop_clipboard)
{
    focused_box f(root);
    gui_edit_text* box = f.box;
    ASSERT_TRUE(GUI_has_focus(box));
    MACIBM_set_clipboard_text("Z\xC3\xBCrich\x01\r\n\tx\x7F");
    press(SDL_SCANCODE_V, nullptr, KMOD_LCTRL);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(box->working_text(), "Z\xC3\xBCrichx");

    press(SDL_SCANCODE_HOME);
    press(SDL_SCANCODE_RIGHT, nullptr, KMOD_LSHIFT);
    press(SDL_SCANCODE_RIGHT, nullptr, KMOD_LSHIFT);
    press(SDL_SCANCODE_X, nullptr, KMOD_LCTRL);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(box->working_text(), "richx");
    std::string clip;
    ASSERT_TRUE(MACIBM_get_clipboard_text(clip));
    EXPECT_EQ(clip, "Z\xC3\xBC");

    // An empty clipboard pastes nothing and leaves the output alone.
    MACIBM_set_clipboard_text("");
    clip = "kept";
    EXPECT_FALSE(MACIBM_get_clipboard_text(clip));
    EXPECT_EQ(clip, "kept");
    press(SDL_SCANCODE_V, nullptr, KMOD_LCTRL);
    QORVIS_dispatch_pending_events();
    EXPECT_EQ(box->working_text(), "richx");
}

}  // namespace
