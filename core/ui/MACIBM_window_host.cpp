/*
 * Adapts the toolkit's window interface to the window manager: bounds queries turn the manager's
 * int[4] arrays into gui_rect values, and pop-out handles are window pointers cast to an opaque
 * type. A pop-out handle may outlive its window, so it is looked up in the manager's list before
 * it is used as a window again. Drawing goes pop-out by pop-out: make it current, draw the part of
 * the layout it covers, flush, swap, and at the end go back to the main window. A user's close
 * travels the other way, through a deferred call to the owning floating window.
 */
#include "core/ui/MACIBM_window_host.h"

#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_transform.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"

#include <algorithm>

namespace {

// The array order is left, bottom, right, top: {100, 50, 500, 350} is 400 wide and 300 high.
gui_rect rect_of(const int b[4]) { return {b[0], b[1], b[2], b[3]}; }

// Compares the pointer with the window list without reading through it, so a pointer to a
// destroyed window may be passed; null gives false.
bool is_live(const talvor_window* w)
{
    const std::vector<talvor_window*>& list = wmgr_window_list();
    return w && std::find(list.begin(), list.end(), w) != list.end();
}

// Reads through w, so w must be live. Usage alone does not decide it: a window without an owner
// gives false.
bool is_popout(const talvor_window* w)
{
    void* owner = nullptr;
    int detached = 0;
    w->get_owner(&owner, &detached);
    return w->get_usage() == wmgr_usage_misc_popout && owner != nullptr;
}

// The user closed a pop-out. Its floating window goes back after the event dispatch: changing
// the mode destroys this very window, which must not happen inside its own callback.
void on_popout_close(talvor_window* window, void* context)
{
    auto* owner = static_cast<gui_floating_window_controller*>(context);
    GUI_defer_call([window, owner] {
        // The window may be gone by the time this runs, so is_live must come before the read of
        // m_close_context. Comparing the owner also rejects a newer window that got the same
        // address for another floating window.
        if (!is_live(window) || window->m_close_context != owner) return false;
        GUI_popout_closed(owner);
        return false;
    });
}

class shell_window_host final : public gui_window_host {
public:
    int count_windows() override { return wmgr_count_windows(); }
    bool window_bounds(int index, gui_rect& out) override
    {
        talvor_window* w = wmgr_get_window(index);
        // On failure out keeps its old value, so the caller must test the result before reading
        // it.
        if (!w) return false;
        out = rect_of(w->m_layout_bounds);
        return true;
    }
    bool window_is_popout(int index) override
    {
        talvor_window* w = wmgr_get_window(index);
        return w && w->get_usage() == wmgr_usage_misc_popout;
    }
    bool main_window_bounds(gui_rect& out) override
    {
        talvor_window* m = wmgr_get_main_window();
        if (!m) return false;
        int b[4];
        wmgr_get_main_window_bounds(m, b);
        out = rect_of(b);
        return true;
    }
    bool fullscreen_bounds_on_monitor(int monitor, gui_rect& out) override
    {
        int b[4];
        if (!wmgr_get_fullscreen_bounds_on_monitor(monitor, b)) return false;
        out = rect_of(b);
        return true;
    }
    gui_rect all_windows_bounds() override
    {
        int b[4] = {};
        // Without a main window the manager is not asked and the zeros stay, which gives an empty
        // rectangle.
        if (wmgr_get_main_window()) wmgr_get_all_windows_bounds(b);
        return rect_of(b);
    }
    gui_rect desktop_bounds() override
    {
        int b[4] = {};
        if (wmgr_get_main_window()) wmgr_get_desktop_bounds(b);
        return rect_of(b);
    }
    bool find_window_for_rect(const gui_rect& r, found_window& out) override
    {
        const int rect[4] = {r.left, r.bottom, r.right, r.top};
        talvor_window* w = nullptr;
        wmgr_offscreen_window* off = nullptr;
        int b[4];
        if (!wmgr_find_window_for_rect(rect, &w, &off, b)) return false;
        out.offscreen = off != nullptr;
        // An offscreen match stays plain. An operating-system window is plain only without an
        // owner and with normal visuals as its usage, so a pop-out is not.
        out.plain = true;
        if (w) {
            void* owner = nullptr;
            int detached = 0;
            w->get_owner(&owner, &detached);
            out.plain = owner == nullptr && w->get_usage() == wmgr_usage_normal_visuals;
        }
        out.bounds = rect_of(b);
        return true;
    }
    bool layout_rect_to_screen(const gui_rect& r, int out[4]) override
    {
        const int rect[4] = {r.left, r.bottom, r.right, r.top};
        return wmgr_layout_rect_to_screen(rect, out);
    }
    bool quit_requested() override { return QORVIS_quit_requested(); }
    void clear_window_area(gui_clear_kind kind) override { GUI_clear_window_area(kind); }
    // Follows the current window: while a pop-out is being drawn the toolkit gets that pop-out's
    // bounds, not the main window's.
    bool drawing_area(gui_rect& out) override
    {
        talvor_window* w = wmgr_current_window();
        if (!w) return false;
        out = rect_of(w->m_layout_bounds);
        return true;
    }

    gui_popout_window* create_popout(gui_floating_window_controller* owner, const int screen[4], int min_width,
                                     int min_height, int max_width, int max_height, bool resizable,
                                     const std::string& title) override
    {
        // One operating-system window per floating window, whatever the caller asks.
        for (talvor_window* w : wmgr_window_list()) {
            if (is_popout(w) && w->m_close_context == owner) {
                UTL_log(UTL_LOG_WARNING, "GUI", "Floating window already has a pop-out window; keeping it");
                // The existing window is returned as it stands; the rectangle, size limits and
                // title of this call are not applied to it.
                return reinterpret_cast<gui_popout_window*>(w);
            }
        }
        talvor_window* w = wmgr_create_window(wmgr_mode_window, wmgr_usage_misc_popout, screen, 0, owner, 1, min_width,
                                              min_height, max_width, max_height, resizable, title);
        if (!w) return nullptr;
        w->set_close_handler(&on_popout_close, owner);
        return reinterpret_cast<gui_popout_window*>(w);
    }
    void destroy_popout(gui_popout_window* handle) override
    {
        talvor_window* w = MACIBM_popout_os_window(handle);
        if (!w) return;
        // Cleared before the window is destroyed, so that a close raised during the destruction
        // does not reach on_popout_close.
        w->set_close_handler(nullptr, nullptr);
        wmgr_destroy_window(w);
    }
    gui_rect popout_bounds(gui_popout_window* handle) override
    {
        talvor_window* w = MACIBM_popout_os_window(handle);
        return w ? rect_of(w->m_layout_bounds) : gui_rect{};
    }

    gui_offscreen_window* create_offscreen(int width, int height, const std::string& name) override
    {
        return reinterpret_cast<gui_offscreen_window*>(wmgr_create_offscreen_window(width, height, name));
    }
    void destroy_offscreen(gui_offscreen_window* w) override
    {
        // Offscreen handles are cast back without a lookup, unlike pop-out handles, so the caller
        // must pass one that has not been destroyed yet.
        wmgr_destroy_offscreen_window(reinterpret_cast<wmgr_offscreen_window*>(w));
    }
    gui_rect offscreen_bounds(gui_offscreen_window* w) override
    {
        int b[4] = {};
        wmgr_offscreen_window_get_bounds(reinterpret_cast<wmgr_offscreen_window*>(w), b);
        return rect_of(b);
    }
    void offscreen_set_size(gui_offscreen_window* w, int width, int height) override
    {
        wmgr_offscreen_window_set_size(reinterpret_cast<wmgr_offscreen_window*>(w), width, height);
    }
};

}  // namespace

gui_window_host& MACIBM_window_host()
{
    // One object for the whole run, built on the first call; its address is what
    // MACIBM_remove_window_host compares.
    static shell_window_host host;
    return host;
}

void MACIBM_install_window_host() { GUI_set_window_host(&MACIBM_window_host()); }

void MACIBM_remove_window_host()
{
    // Only this host is taken out; another one installed in the meantime stays.
    if (&GUI_window_host() == &MACIBM_window_host()) GUI_set_window_host(nullptr);
}

talvor_window* MACIBM_popout_os_window(gui_popout_window* handle)
{
    auto* w = reinterpret_cast<talvor_window*>(handle);
    // The order matters: is_live rejects null and stale handles before get_usage reads through the
    // pointer.
    return is_live(w) && w->get_usage() == wmgr_usage_misc_popout ? w : nullptr;
}

void MACIBM_draw_popout_window(talvor_window* w)
{
    wmgr_make_window_current(w, true);
    const int* b = w->m_layout_bounds;
    // The viewport is in the window's own width and height while the projection is in layout
    // units. With layout bounds {1000, 0, 1400, 300}, layout x 1000 falls on the left edge and
    // 1400 on the right, so the window shows just its part of the shared layout.
    OGL_Viewport(0, 0, w->m_width, w->m_height);
    OGL_set_ortho_projection(static_cast<float>(b[0]), static_cast<float>(b[2]), static_cast<float>(b[1]),
                             static_cast<float>(b[3]), -1, 1);
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    const gui_rect area = rect_of(b);
    GUI_draw(area, area);
    // What is still queued belongs to this window and must be drawn before the caller swaps or
    // another context becomes current.
    OGL_batcher().flush_and_reset();
    OGL_flush_immediate();
}

void MACIBM_draw_popout_windows()
{
    talvor_window* main = wmgr_get_main_window();
    // A copy: drawing may close a window.
    const std::vector<talvor_window*> windows = wmgr_window_list();
    bool drew = false;
    for (talvor_window* w : windows) {
        // Drawing an earlier window may have destroyed this one, so is_live has to pass before
        // is_popout reads it.
        if (w == main || !is_live(w) || !is_popout(w)) continue;
        MACIBM_draw_popout_window(w);
        w->swap_buffers(true);
        drew = true;
    }
    // If no pop-out was drawn, this function has not changed the current window and there is
    // nothing to restore.
    if (drew && main) wmgr_make_window_current(main, false);
}
