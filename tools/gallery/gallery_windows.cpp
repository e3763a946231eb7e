// The "windows" page and the gallery's floating-window switches. The page lays a mock main screen
// under the desktop and opens decorated floating windows over it: an active one, an inactive one
// behind it, one fading in at half its level and a modal one over the dimmed rest. For any page
// that opens floating windows, --popout moves the topmost shown window into an operating-system
// window of its own, --close-popout then closes that window as its close box would, and
// --print-windows lists the operating-system windows and every floating window.
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_panel.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_providers.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/ui/MACIBM_window_host.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The toolkit clock of the gallery: the real time, or frozen at a chosen second so a still shows
// a transition at a known level.
class gallery_env final : public gui_env {
public:
    double elapsed_real_time() override { return m_frozen ? m_time : gui_env::elapsed_real_time(); }
    float ui_scale() override { return wmgr_get_ui_scale(); }
    void* drawing_window() override { return wmgr_current_window(); }
    bool all_windows_bounds(gui_rect& out) override
    {
        if (!wmgr_get_main_window()) return false;
        int b[4];
        wmgr_get_all_windows_bounds(b);
        out = {b[0], b[1], b[2], b[3]};
        return true;
    }
    void freeze(double t)
    {
        m_frozen = true;
        m_time = t;
    }

private:
    bool m_frozen = false;
    double m_time = 0;
};

struct windows_state {
    gallery_window_options options;
    gallery_env env;
    bool installed = false;
    bool own_env = false;  // the gallery's clock is the toolkit's (a still)
    bool applied = false;
    std::vector<gui_widget_controller*> contents;  // the page's own windows
};

windows_state& state()
{
    static windows_state s;
    return s;
}

constexpr int k_panel = 40, k_card = 42;
// The mock screen under the windows is light, so the modal barrier's dimming reads as such.
constexpr int k_background = 62, k_mock_card = 56, k_mock_head = 34, k_mock_row = 98;

using card = gallery_panel;

gui_text* label(gui_widget* parent, gui_rect r, const std::string& text, int style, int align = 0, bool wrap = false)
{
    return gallery_label(parent, r, text, style, align, wrap);
}

// A window's content: a panel with a heading, a paragraph and a row of hints, laid out in its
// own rectangle (which the window moves with it).
class window_content : public gui_layout_widget_controller {
public:
    window_content(const std::string& name, gui_rect r, const std::string& heading, const std::string& body,
                   const std::string& hint)
        : gui_layout_widget_controller(name)
    {
        auto* panel = new card(nullptr, r, k_panel, 0);
        set_root_widget(panel);
        const int m = 16;
        label(panel, {r.left + m, r.top - 38, r.right - m, r.top - 14}, heading, 28);
        label(panel, {r.left + m, r.bottom + 44, r.right - m, r.top - 46}, body, 5, 0, true);
        label(panel, {r.left + m, r.bottom + 14, r.right - m, r.bottom + 34}, hint, 33);
    }
};

gui_floating_window_controller* open(gui_floating_window_mgr* mgr, window_content* c, std::int32_t layer,
                                     std::int32_t flags, const std::string& title, std::int32_t kind, float duration)
{
    state().contents.push_back(c);
    mgr->open_window(c, layer, 4, false);
    mgr->set_window_flags(c, flags);
    gui_floating_window_controller* w = mgr->desktop()->find_window(c);
    w->set_title(title);
    mgr->set_window_visible(c, true, kind, duration);
    return w;
}

gui_rect main_bounds()
{
    int b[4] = {0, 0, 0, 0};
    if (talvor_window* m = wmgr_get_main_window()) wmgr_get_main_window_bounds(m, b);
    return {b[0], b[1], b[2], b[3]};
}

gui_rect all_bounds()
{
    int b[4] = {0, 0, 0, 0};
    if (wmgr_get_main_window()) wmgr_get_all_windows_bounds(b);
    return {b[0], b[1], b[2], b[3]};
}

bool has_windows() { return !GUI_window_mgr()->desktop()->windows().empty(); }

void update_desktop()
{
    GUI_set_root_controller(GUI_window_mgr(), 0);
    GUI_update_frame(all_bounds());
}

void print_windows()
{
    std::printf("os windows: %d\n", wmgr_count_windows());
    gui_floating_window_mgr* mgr = GUI_window_mgr();
    for (gui_floating_window_controller* w : mgr->desktop()->windows()) {
        if (!w->content()) continue;
        const gui_rect& r = w->rect();
        std::printf("window \"%s\": layer %d mode %d at %d,%d %s\n", w->title().c_str(), w->layer(), w->mode(), r.left,
                    r.bottom, mgr->is_window_visible(w->content()) ? "shown" : "hidden");
    }
    std::fflush(stdout);
}

// The switches, once the page has opened its windows.
void apply_options()
{
    windows_state& s = state();
    if (s.applied) return;
    s.applied = true;
    if (s.options.fade_at >= 0) s.env.freeze(s.options.fade_at);
    gui_floating_window_mgr* mgr = GUI_window_mgr();
    if (has_windows()) update_desktop();
    if (s.options.popout && has_windows()) {
        gui_floating_window_controller* top = nullptr;
        for (gui_floating_window_controller* w : mgr->desktop()->windows())
            if (w->content() && mgr->is_window_visible(w->content())) {
                top = w;
                break;
            }
        if (top) {
            mgr->set_window_mode_of(top->content(), GUI_MODE_POPPED_OUT, -1);
            if (!mgr->is_window_popped_out(top->content()))
                std::fprintf(stderr, "gallery: the window could not be popped out\n");
            update_desktop();
            if (s.options.close_popout) {
                // As the user's click on the close box: the platform calls the window's close
                // slot; the floating window comes back in the next idle pass.
                if (talvor_window* os = MACIBM_popout_os_window(top->popout_window())) os->on_close();
                GUI_idle();
                update_desktop();
            }
        }
    }
    if (s.options.print) {
        print_windows();
        if (s.options.quit_after_print) QORVIS_request_quit();
    }
}

}  // namespace

void gallery_set_window_options(const gallery_window_options& options) { state().options = options; }

void gallery_windows_begin(bool own_clock)
{
    windows_state& s = state();
    if (s.installed) return;
    s.installed = true;
    s.own_env = own_clock;
    if (s.options.fade_at >= 0) s.env.freeze(0);
    if (own_clock) GUI_set_env(&s.env);
    MACIBM_install_window_host();
}

void gallery_layout_windows()
{
    if (has_windows()) update_desktop();
}

bool gallery_windows_still() { return state().own_env && state().options.fade_at < 0; }

void gallery_draw_windows()
{
    apply_options();
    if (!has_windows()) return;
    update_desktop();
    MACIBM_draw_popout_windows();
    const gui_rect b = main_bounds();
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    GUI_draw(b, b);
    OGL_batcher().flush_and_reset();
}

void gallery_windows_end()
{
    windows_state& s = state();
    gui_floating_window_mgr* mgr = GUI_window_mgr();
    for (gui_widget_controller* c : s.contents) mgr->close_window(c, true);
    s.contents.clear();
    GUI_idle();
    if (GUI_get_root_controller() == mgr) GUI_set_root_controller(nullptr, 0);
    if (s.installed) {
        MACIBM_remove_window_host();
        if (s.own_env) GUI_set_env(nullptr);
        s.installed = false;
    }
}

void gallery_build_windows(gui_widget* root, int width, int height)
{
    const int W = width, H = height, m = 28;
    auto at = [W, H](double l, double b, double r, double t) {
        return gui_rect{static_cast<int>(W * l), static_cast<int>(H * b), static_cast<int>(W * r),
                        static_cast<int>(H * t)};
    };
    // The mock main screen the windows float over. Child 0 is drawn on top: the backdrop last.
    label(root, {m, H - 64, W - m, H - m}, "Floating windows", 21);
    label(root, {m + 290, H - 58, W - m, H - 30}, "Frames, stacking, fades and the modal barrier", 10);
    new card(root, {0, H - 84, W, H}, k_card, 0);
    const int cw = (W - 4 * m) / 3;
    static const char* const heads[3] = {"Library", "Downloads", "Updates"};
    for (int i = 0; i < 3; ++i) {
        const int x = m + i * (cw + m);
        auto* c = new card(root, {x, m, x + cw, H - 112}, k_mock_card);
        label(c, {x + 16, H - 146, x + cw - 16, H - 122}, heads[i], 28);
        new card(c, {x, H - 156, x + cw, H - 112}, k_mock_head, 8);
        for (int y = H - 176; y - 36 > m + 16; y -= 52) new card(c, {x + 16, y - 36, x + cw - 16, y}, k_mock_row, 6);
    }
    new card(root, {0, 0, W, H}, k_background, 0);

    gui_floating_window_mgr* mgr = GUI_window_mgr();
    windows_state& s = state();
    const int flags = GUI_WINDOW_CLOSE_BUTTON | GUI_WINDOW_POPOUT_BUTTON | GUI_WINDOW_MOVABLE | GUI_WINDOW_RESIZABLE;
    // Fading in over a second from the page's time 0; the still is taken half way (or at
    // --fade-at). Opened first, so the others lie above it.
    s.env.freeze(0);
    open(mgr,
         new window_content("gallery fading", at(0.62, 0.45, 0.94, 0.72), "Release notes",
                            "Windows fade in and out through an off-screen picture drawn at their level.",
                            "Fading in: half way"),
         1, GUI_WINDOW_CLOSE_BUTTON, "Release notes", GUI_TRANSITION_FADE, 1.0f);
    s.env.freeze(s.options.fade_at >= 0 ? s.options.fade_at : 0.5);
    // Inactive: behind the active window in the same layer.
    open(mgr,
         new window_content("gallery inactive", at(0.06, 0.48, 0.37, 0.76), "Downloads",
                            "Three files are waiting. Closing this window keeps them in the queue.",
                            "Behind the active window"),
         1, flags, "Downloads", GUI_TRANSITION_NONE, 0);
    // Active: shown last in its layer, so on top of it.
    open(mgr,
         new window_content("gallery active", at(0.25, 0.36, 0.57, 0.63), "Flight log",
                            "Drag the title bar to move the window, its edges to resize it; the button at the "
                            "right of the title bar pops it out.",
                            "Active: front of its layer"),
         1, flags, "Flight log", GUI_TRANSITION_NONE, 0);
    // Modal over the dimmed rest.
    open(mgr,
         new window_content("gallery modal", at(0.52, 0.08, 0.86, 0.30), "Replace the scenery?",
                            "The installed version is older than the one on the disc.", "Modal: the rest is dimmed"),
         GUI_LAYER_MODAL, GUI_WINDOW_CLOSE_BUTTON, "Confirm", GUI_TRANSITION_NONE, 0);
}
