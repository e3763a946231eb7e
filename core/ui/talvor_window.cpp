// A framework window: construction (platform window, GL state record, default GL state),
// destruction with its buffers released under its own context, placement, the end of a pass
// over the window, and the reshape, paint and close handlers.
#include "core/ui/talvor_window.h"

#include "core/GUI/GUI_fonts.h"
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_startup.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_ubo.h"
#include "core/TEX/TEX_image_file.h"
#include "core/TEX/tman.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_monitors.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/wmgr_windows_internal.h"
#include "platform/QORVIS_window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// The context is the window pointer that the constructor stored in m_callbacks.context, so the
// cast gives back the same object.
talvor_window* self(void* context) { return static_cast<talvor_window*>(context); }

// Whatever the window system tells a window may change or have lost its picture: the frame
// that follows draws in full rather than waiting a frame to learn it.
talvor_window* touched(void* c)
{
    OGL_draw_next_frame();
    return self(c);
}

// The platform calls plain functions; each slot hands over to the window's handler.
void slot_mouse_down(void* c, std::uint16_t x, std::uint16_t y, int b) { touched(c)->on_mouse_down(x, y, b); }
void slot_mouse_up(void* c, std::uint16_t x, std::uint16_t y, int b) { touched(c)->on_mouse_up(x, y, b); }
void slot_mouse_move(void* c, std::uint16_t x, std::uint16_t y) { touched(c)->on_mouse_move(x, y); }
void slot_wheel(void* c, int x, int y, int axis, int clicks) { touched(c)->on_mouse_wheel(x, y, axis, clicks); }
void slot_paint(void* c) { touched(c)->on_paint(); }
void slot_reshape(void* c, int x, int y, int w, int h) { touched(c)->on_reshape(x, y, w, h); }
void slot_nothing(void*) {}
void slot_deactivate(void* c) { touched(c)->on_activate(); }
void slot_key_down(void* c, int ch, int key, int flags) { touched(c)->on_key_down(ch, key, flags); }
void slot_key_up(void* c, int ch, int key, int flags) { touched(c)->on_key_up(ch, key, flags); }
// Close and maximize go through self(), not touched(), so by themselves they do not ask for a full
// draw of the next frame.
void slot_close(void* c) { self(c)->on_close(); }
void slot_maximize(void* c) { self(c)->on_maximize(); }

// Turns the monitor's origin and size into left, top, right and bottom edges, the form the window
// bounds use. A monitor at 1920, 0 of 1280 x 1024 gives 1920, 0, 3200, 1024. The 800 x 600 start
// values count only where the lookup writes nothing.
void monitor_rect(int monitor, int out[4])
{
    int m[4] = {0, 0, 800, 600};
    wmgr_get_monitor_rect(monitor, m);
    out[0] = m[0];
    out[1] = m[1];
    out[2] = m[0] + m[2];
    out[3] = m[1] + m[3];
}

// The fixed state every window's context starts from. The fixed-function calls exist only in a
// compatibility context; a table without them skips them.
void set_default_gl_state()
{
    // Rows are taken as tightly packed. With GL's default of 4, a row of three RGB pixels (9
    // bytes) would be read as 12, and the picture would come out skewed.
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const float ambient[4] = {0, 0, 0, 0};
    if (g_gl.glLightModelfv) g_gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    if (g_gl.glAlphaFunc) g_gl.glAlphaFunc(GL_GREATER, 0.0f);
    if (g_gl.glShadeModel) g_gl.glShadeModel(GL_SMOOTH);
    g_gl.glEnable(GL_COLOR_MATERIAL);
    if (g_gl.glColorMaterial) g_gl.glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    if (g_gl.glFogi) g_gl.glFogi(GL_FOG_MODE, GL_LINEAR);
    g_gl.glHint(GL_FOG_HINT, GL_FASTEST);
    g_gl.glEnable(GL_DITHER);
    g_gl.glDisable(GL_COLOR_LOGIC_OP);
    if (g_gl.glLightModeli) g_gl.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Equal depth passes, so a second pass over the same geometry is not rejected by the depth the
    // first one wrote.
    g_gl.glDepthFunc(GL_LEQUAL);
    // Clockwise faces are the front ones and back faces are culled below, so geometry wound
    // counter-clockwise on screen does not appear unless its drawer changes this state.
    g_gl.glFrontFace(GL_CW);
    g_gl.glEnable(GL_CULL_FACE);
    g_gl.glCullFace(GL_BACK);
    g_gl.glDisable(GL_STENCIL_TEST);
    g_gl.glDisable(GL_TEXTURE_1D);
    g_gl.glDisable(GL_NORMALIZE);
    g_gl.glDisable(GL_SCISSOR_TEST);
    if (QORVIS_get_fsaa_level() > 0) g_gl.glEnable(GL_MULTISAMPLE);
    // Depth writes start off. Code that needs them must turn the mask on first, and that includes
    // clearing the depth buffer, since glClear obeys the mask too.
    g_gl.glDepthMask(GL_FALSE);
    if (g_ogl_caps.seamless_avail) g_gl.glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}


// The product's mark as the window's icon, so the desktop's task bar and switcher show it. A
// missing or unreadable image leaves the desktop's default.
void set_product_icon(QORVIS_window* platform)
{
    const std::string& name = sim_product_info::get().m_icon_image;
    if (name.empty()) return;
    TEX_pixel_block block;
    TEX_image_desc desc;
    // The copy below counts four bytes a pixel, so an image that did not come out as RGBA is
    // refused rather than read with the wrong row length.
    if (!TEX_load_image_file(name, block, GL_RGBA, 0, 0, desc) || desc.format != GL_RGBA) return;
    // The block is bottom-up; the desktop wants the top row first.
    const std::size_t row = static_cast<std::size_t>(desc.width) * 4;
    // Source rows may carry padding that the copy leaves out. For a 3 x 2 image with 4 extra bytes
    // a row, row is 12 and stride 16: output row 0 comes from byte 16 and output row 1 from byte
    // 0.
    const std::size_t stride = row + static_cast<std::size_t>(desc.row_extra);
    std::vector<unsigned char> top_down(row * static_cast<std::size_t>(desc.height));
    for (int y = 0; y < desc.height; ++y)
        std::memcpy(top_down.data() + row * static_cast<std::size_t>(y),
                    block.get() + stride * static_cast<std::size_t>(desc.height - 1 - y), row);
    QORVIS_set_window_icon(platform, top_down.data(), desc.width, desc.height);
}

}  // namespace

// Works in a fixed order: choose the rectangle and style, create the platform window, read back
// the size it got, set up GL and its state record, then join the window list. If the platform
// window cannot be created, the object stays with a null m_platform and no state record, and is
// never added to the list.
talvor_window::talvor_window(int first_window, const int bounds[4], int monitor, wmgr_mode mode, wmgr_usage usage,
                             int min_width, int min_height, int max_width, int max_height, bool resizable,
                             talvor_window* share, const std::string& name)
    : m_first_window(first_window), m_monitor(monitor), m_mode(mode), m_usage(usage)
{
    // Both sets of bounds start from the same rectangle. After that each mode keeps its own, so
    // switching modes can bring back the earlier placement.
    std::copy(bounds, bounds + 4, m_window_bounds);
    std::copy(bounds, bounds + 4, m_arbitrary_bounds);

    // The callbacks carry this object's address, so the object must stay where it is for as long
    // as the platform window can call back.
    m_callbacks.context = this;
    m_callbacks.mouse_down = &slot_mouse_down;
    m_callbacks.mouse_up = &slot_mouse_up;
    m_callbacks.mouse_move = &slot_mouse_move;
    m_callbacks.wheel = &slot_wheel;
    m_callbacks.paint = &slot_paint;
    m_callbacks.reshape = &slot_reshape;
    m_callbacks.unused_7 = &slot_nothing;
    m_callbacks.deactivate = &slot_deactivate;
    m_callbacks.key_down = &slot_key_down;
    m_callbacks.key_up = &slot_key_up;
    m_callbacks.close = &slot_close;
    m_callbacks.unused_12 = &slot_maximize;

    // Every element is set whatever the branch below fills.
    std::array<int, 4> r{};
    int style = QORVIS_STYLE_POPUP;
    if (mode == wmgr_mode_window) {
        std::copy(m_window_bounds, m_window_bounds + 4, r.begin());
        style = resizable ? QORVIS_STYLE_RESIZABLE : QORVIS_STYLE_CAPTION;
    } else if (mode == wmgr_mode_fullscreen) {
        monitor_rect(monitor, r.data());
    } else {
        std::copy(m_arbitrary_bounds, m_arbitrary_bounds + 4, r.begin());
    }
    // From here r holds edges, not a size: 100, 100, 900, 700 asks for an 800 x 600 window.
    m_width = r[2] - r[0];
    m_height = r[3] - r[1];

    m_platform = QORVIS_create_gl_window(r[0], r[1], m_width, m_height, min_width, min_height, max_width, max_height,
                                         style, share ? share->m_platform : nullptr, name.c_str());
    if (!m_platform) return;  // wmgr_create_window raises the alert
    QORVIS_window_set_callbacks(m_platform, &m_callbacks);
    QORVIS_set_swap_interval(m_platform, 1);

    // The platform may grant another rectangle than the one asked for, so the real client area
    // replaces both the size and the current mode's bounds. Asked for 100, 100, 900, 700 and given
    // 104, 130, 900, 700, the window is 796 x 570. Fullscreen stores no bounds, because
    // screen_rect works them out from the monitor.
    const QORVIS_rect client = QORVIS_get_window_rect(m_platform);
    const int c[4] = {client.left, client.top, client.right, client.bottom};
    if (mode == wmgr_mode_window) std::copy(c, c + 4, m_window_bounds);
    else if (mode == wmgr_mode_arbitrary) std::copy(c, c + 4, m_arbitrary_bounds);
    m_width = c[2] - c[0];
    m_height = c[3] - c[1];

    if (is_main()) {
        set_product_icon(m_platform);
        MACIBM_screen_state.screen_width = m_width;
        MACIBM_screen_state.screen_height = m_height;
        // The graphics layer comes up on the main window, which uses the main thread's record.
        if (!OGL_startup(m_platform)) UTL_log(UTL_LOG_ERROR, "WMG", "OpenGL 1.1 is incomplete.");
        TEX_manager().init();
        OGL_batcher().init(1048576, 16384);
        GUI_install_fonts();
        // The main window only borrows this record and leaves m_own_gl null, which is why
        // destroy() releases no buffers for it.
        m_gl = OGL_current_context();
    }
    set_default_gl_state();

    // Any other window owns its record, made current here so that what follows, and later drawing,
    // does not work on the main window's.
    if (!is_main()) {
        m_own_gl = std::make_unique<OGL_context>();
        m_gl = m_own_gl.get();
        m_gl->make_current();
    }
    // Vertex array enables are not shared between contexts, so each window has to turn this on for
    // its own.
    g_gl.glEnableVertexAttribArray(0);
    if (g_ogl_caps.framebuffer_srgb) g_gl.glEnable(GL_FRAMEBUFFER_SRGB);

    // Joined only once the window is fully set up, and before the layout, so that the layout pass
    // can take it into account.
    wmgr_internal_add_window(this);
    wmgr_layout_desktop();
}

talvor_window::~talvor_window() { destroy(); }

// May run more than once: the destructor calls it again after an explicit destroy, and by then the
// null m_platform skips the platform and GL part.
void talvor_window::destroy()
{
    if (m_platform) {
        // Buffers go while their own context is current: deleting GL names with another (or no)
        // context current would leak them or hit that context's names.
        QORVIS_make_current(m_platform);
        OGL_context* previous = OGL_current_context();
        if (m_own_gl) {
            OGL_set_current_context(m_own_gl.get());
            // Waits until the GL has completed the commands already issued before the buffers they
            // may use are released.
            g_gl.glFinish();
            m_own_gl->transform_buffer.reset();
            m_own_gl->destroy_allocators();
        }
        // The caller's record comes back unless it is this window's own, which is freed a few
        // lines below and would leave a dangling current pointer.
        OGL_set_current_context(previous == m_own_gl.get() ? nullptr : previous);
        // No platform context is current after this, even where a record was restored above, so
        // whoever draws next must make a window current first.
        QORVIS_make_current(nullptr);
        QORVIS_destroy_window(m_platform);
        m_platform = nullptr;
    }
    m_own_gl.reset();
    m_gl = nullptr;
    // Reached also for a window whose creation failed, and on a repeated destroy, so the removal
    // has to cope with a window that is not in the list.
    wmgr_internal_remove_window(this);
}

// The fullscreen rectangle is looked up on each call rather than stored, so it follows a change of
// the monitor's geometry.
void talvor_window::screen_rect(int out[4]) const
{
    if (m_mode == wmgr_mode_window) std::copy(m_window_bounds, m_window_bounds + 4, out);
    else if (m_mode == wmgr_mode_fullscreen) monitor_rect(m_monitor, out);
    else std::copy(m_arbitrary_bounds, m_arbitrary_bounds + 4, out);
}

void talvor_window::set_mode(wmgr_mode mode, bool force)
{
    if (mode == m_mode && !force) return;
    if (g_gl.glFlush) g_gl.glFlush();
    set_style(mode == wmgr_mode_window ? QORVIS_STYLE_CAPTION : QORVIS_STYLE_POPUP);
    // Set before the platform window moves, because on_reshape goes by m_mode. A reshape that the
    // move causes on the way to fullscreen then leaves m_window_bounds alone, and the windowed
    // placement survives for the way back.
    m_mode = mode;
    if (mode == wmgr_mode_window) {
        int m[4];
        if (wmgr_get_monitor_rect(m_monitor, m) && m_window_bounds[0] == m[0] && m_window_bounds[1] == m[1] &&
            m_window_bounds[2] == m[2] && m_window_bounds[3] == m[3]) {
            m_window_bounds[0] += 40;
            m_window_bounds[1] += 40;
            m_window_bounds[2] -= 40;
            m_window_bounds[3] -= 40;
        }
    }
    int r[4];
    screen_rect(r);
    if (m_platform) QORVIS_set_window_rect(m_platform, {r[0], r[1], r[2], r[3]});
    wmgr_layout_desktop();
}

// Stores bounds of one mode; the platform window moves only while it is in that mode.
static void store_bounds(talvor_window& w, int* field, const int rect[4], wmgr_mode mode)
{
    // Unchanged bounds end here, with no platform move and no new layout.
    if (std::equal(rect, rect + 4, field)) return;
    std::copy(rect, rect + 4, field);
    if (w.m_mode != mode) return;
    if (w.m_platform) QORVIS_set_window_rect(w.m_platform, {rect[0], rect[1], rect[2], rect[3]});
    wmgr_layout_desktop();
}

void talvor_window::set_window_bounds(const int rect[4])
{
    store_bounds(*this, m_window_bounds, rect, wmgr_mode_window);
}

void talvor_window::set_arbitrary_bounds(const int rect[4])
{
    store_bounds(*this, m_arbitrary_bounds, rect, wmgr_mode_arbitrary);
}

// An index of -1 keeps the monitor but still places a fullscreen window again: with m_monitor 2,
// it is fitted once more to monitor 2. In the other modes only the number is stored, for the next
// switch to fullscreen.
void talvor_window::set_monitor(int index)
{
    if (index == m_monitor) return;
    if (index != -1) m_monitor = index;
    if (m_mode != wmgr_mode_fullscreen) return;
    int r[4];
    monitor_rect(m_monitor, r);
    if (m_platform) QORVIS_set_window_rect(m_platform, {r[0], r[1], r[2], r[3]});
    wmgr_layout_desktop();
}

// A style change can make the platform report a reshape, and in window mode on_reshape would write
// that rectangle into m_window_bounds. The copy puts the bounds back as they were before the
// change.
void talvor_window::set_style(int style)
{
    int kept[4];
    std::copy(m_window_bounds, m_window_bounds + 4, kept);
    if (m_platform) QORVIS_set_window_style(m_platform, style);
    std::copy(kept, kept + 4, m_window_bounds);
}

void talvor_window::take_over(talvor_window& other)
{
    m_usage = other.m_usage;
    m_owner = other.m_owner;
    m_detached = other.m_detached;
    // The mode goes first, since the setters after it move the platform window only when their
    // bounds belong to the current mode. Bounds of the other modes are just stored.
    set_mode(other.m_mode, false);
    set_window_bounds(other.m_window_bounds);
    set_monitor(other.m_monitor);
    set_arbitrary_bounds(other.m_arbitrary_bounds);
    m_close_handler = other.m_close_handler;
    wmgr_view_of(this) = wmgr_view_of(&other);
    m_replay.take_over(other.m_replay);
}

void talvor_window::set_close_handler(wmgr_close_handler handler, void* context)
{
    m_close_handler = handler;
    m_close_context = context;
}

void talvor_window::get_owner(void** owner, int* detached) const
{
    // Either pointer may be null when the caller wants only the other value.
    if (owner) *owner = m_owner;
    if (detached) *detached = m_detached;
}

// Ends a pass over the window. Only the swap depends on whether the frame drew: the 2D state
// reset, the allocators' recycling and the change of current window happen for a dry frame too.
void talvor_window::swap_buffers(bool last)
{
    OGL_reset_2d_state();
    // A frame that left its drawing out keeps the window's picture.
    if (m_platform && !OGL_frame_is_dry()) QORVIS_window_swap_buffers(m_platform);
    if (OGL_context* c = OGL_current_context()) c->recycle_allocators();
    // The last pass leaves the main window current for the code that runs after the frame. An
    // earlier one leaves none, so the next pass must make its own window current.
    if (last) wmgr_make_window_current(wmgr_get_main_window(), true);
    else wmgr_internal_set_current(nullptr);
}

// The bounds are stored before the size test because a plain move keeps the size. An 800 x 600
// window dragged to 140, 100 gets the bounds 140, 100, 940, 700 and returns without a new layout.
// Outside window mode the position is not recorded.
void talvor_window::on_reshape(int screen_x, int screen_y, int width, int height)
{
    if (m_mode == wmgr_mode_window) {
        m_window_bounds[0] = screen_x;
        m_window_bounds[1] = screen_y;
        m_window_bounds[2] = screen_x + width;
        m_window_bounds[3] = screen_y + height;
    }
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    // The scale is set before the layout so that the layout can work with the new one. Only the
    // main window's size decides it.
    if (is_main()) wmgr_set_ui_scale_for_size(width, height);
    wmgr_layout_desktop();
}

void talvor_window::on_paint() { wmgr_show_current_dialog(); }

// The window does not destroy itself: closing is up to the handler, and without one the request
// has no effect. The handler call comes last, so no member is touched after it returns.
void talvor_window::on_close()
{
    if (m_close_handler) m_close_handler(this, m_close_context);
}

// Nothing maximizes a window in this system.
void talvor_window::on_maximize() {}
