// The window manager in a real display: the main window and a second window with shared GL
// objects, the default GL state of each context, closing a window under its own context, and the
// one buffer swap a frame.
#include "core/OGL/OGL_buffer_allocator.h"
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_options.h"
#include "core/ui/wmgr_monitors.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_window.h"
#include "tests/support/test_support.h"
#include "tests/ui/live_windows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

class windows : public live_windows_test {
protected:
    // Opens a 400 x 300 pop-out (the bounds are edges). With detached 0 it is laid out beside the
    // main window at x = 800; with 1 it stays apart and cannot take the main window's place.
    static talvor_window* open_second(int detached)
    {
        const int bounds[4] = {820, 10, 1220, 310};
        return wmgr_create_window(wmgr_mode_window, wmgr_usage_misc_popout, bounds, 0, nullptr, detached, 0, 0, 0, 0,
                                  false, "second");
    }
};

// The state every context is put into when its window is made.
void expect_default_gl_state(const char* which)
{
    struct int_state {
        GLenum pname;
        GLint expected;
    };
    const int_state ints[] = {
        {GL_UNPACK_ALIGNMENT, 1},
        {GL_PACK_ALIGNMENT, 1},
        {GL_ALPHA_TEST_FUNC, GL_GREATER},
        {GL_SHADE_MODEL, GL_SMOOTH},
        {GL_COLOR_MATERIAL_FACE, GL_FRONT},
        {GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE},
        {GL_FOG_MODE, GL_LINEAR},
        {GL_FOG_HINT, GL_FASTEST},
        {GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR},
        {GL_BLEND_SRC, GL_SRC_ALPHA},
        {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
        {GL_DEPTH_FUNC, GL_LEQUAL},
        {GL_FRONT_FACE, GL_CW},
        {GL_CULL_FACE_MODE, GL_BACK},
        {GL_DEPTH_WRITEMASK, GL_FALSE},
    };
    for (const int_state& s : ints) {
        // A query that fails leaves v alone, so -1, which no row expects, shows it.
        GLint v = -1;
        g_gl.glGetIntegerv(s.pname, &v);
        EXPECT_EQ(v, s.expected) << which << ": state 0x" << std::hex << s.pname;
    }
    struct switch_state {
        GLenum cap;
        GLboolean on;
    };
    const switch_state switches[] = {
        {GL_COLOR_MATERIAL, GL_TRUE},  {GL_DITHER, GL_TRUE},        {GL_CULL_FACE, GL_TRUE},
        {GL_COLOR_LOGIC_OP, GL_FALSE}, {GL_STENCIL_TEST, GL_FALSE}, {GL_TEXTURE_1D, GL_FALSE},
        {GL_NORMALIZE, GL_FALSE},      {GL_SCISSOR_TEST, GL_FALSE},
    };
    for (const switch_state& s : switches)
        EXPECT_EQ(g_gl.glIsEnabled(s.cap), s.on) << which << ": switch 0x" << std::hex << s.cap;
    // Checked just where the driver has the switch; elsewhere asking for it would raise a GL error
    // that a later glGetError check would find.
    if (g_ogl_caps.framebuffer_srgb) {
        EXPECT_TRUE(g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB)) << which;
    }
    if (g_ogl_caps.seamless_avail) {
        EXPECT_TRUE(g_gl.glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS)) << which;
    }
    // Starts at 1 so that a failed query does not pass. GL's own default is 0.2, 0.2, 0.2, 1, so
    // zeros show that the window's setup ran.
    float ambient[4] = {1, 1, 1, 1};
    g_gl.glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_EQ((std::array<float, 4>{ambient[0], ambient[1], ambient[2], ambient[3]}),
              (std::array<float, 4>{0, 0, 0, 0}))
        << which;
    // Attribute arrays are off in a new context, so 1 means that the setup enabled this one.
    GLint attribute0 = 0;
    g_gl.glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribute0);
    EXPECT_EQ(attribute0, 1) << which;
}

// The main window clears its back buffer to a colour and reads the middle pixel back.
std::array<int, 3> clear_and_read_main(float r, float g, float b)
{
    wmgr_make_window_current(wmgr_get_main_window(), false);
    // With sRGB conversion on, a clear colour between 0 and 1 would be stored as a different
    // value. The switch goes back on below because the default state has it on.
    g_gl.glDisable(GL_FRAMEBUFFER_SRGB);
    g_gl.glClearColor(r, g, b, 1.0f);
    g_gl.glClear(GL_COLOR_BUFFER_BIT);
    // Read before a swap, since the back buffer's contents are undefined after one.
    g_gl.glReadBuffer(GL_BACK);
    unsigned char px[4] = {};
    // The size is not asked for: 400, 300 is the middle of an 800 x 600 window, so callers need
    // the main window at that size.
    g_gl.glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    if (g_ogl_caps.framebuffer_srgb) g_gl.glEnable(GL_FRAMEBUFFER_SRGB);
    return {px[0], px[1], px[2]};
}

TEST_F(windows, the_main_window_opens_at_800_by_600_in_the_default_state)
{
    talvor_window* main = wmgr_get_main_window();
    EXPECT_EQ(main->m_first_window, 0);
    EXPECT_EQ(main->m_mode, wmgr_mode_window);
    EXPECT_EQ(main->m_width, 800);
    EXPECT_EQ(main->m_height, 600);
    EXPECT_EQ((std::array<int, 4>{main->m_layout_bounds[0], main->m_layout_bounds[1], main->m_layout_bounds[2],
                                  main->m_layout_bounds[3]}),
              (std::array<int, 4>{0, 0, 800, 600}));
    EXPECT_EQ(wmgr_current_window(), main);
    EXPECT_EQ(main->m_gl, OGL_current_context());
    expect_default_gl_state("main");

    // Its own layout bounds map back to its client area on screen; a half-outside rectangle is
    // clamped to it.
    int screen[4];
    ASSERT_TRUE(wmgr_layout_rect_to_screen(main->m_layout_bounds, screen));
    EXPECT_EQ((std::array<int, 4>{screen[0], screen[1], screen[2], screen[3]}),
              (std::array<int, 4>{main->m_window_bounds[0], main->m_window_bounds[1], main->m_window_bounds[2],
                                  main->m_window_bounds[3]}));
    // Layout y points up and screen y down. The part inside 0, 0, 800, 600 is 400 to 800 by 300 to
    // 600; its top edge, 600, is the window's top on screen, and its lower edge, 300, lies 600 -
    // 300 = 300 pixels below that.
    const int half_out[4] = {400, 300, 1200, 900};
    ASSERT_TRUE(wmgr_layout_rect_to_screen(half_out, screen));
    EXPECT_EQ(screen[0], main->m_window_bounds[0] + 400);
    EXPECT_EQ(screen[1], main->m_window_bounds[1]);
    EXPECT_EQ(screen[2], main->m_window_bounds[2]);
    EXPECT_EQ(screen[3], main->m_window_bounds[1] + 300);
}

// The desktop shows the product's mark for the window: _NET_WM_ICON holds a width, a height and
// that many ARGB pixels, the mark's blue among them.
TEST_F(windows, the_main_window_carries_the_products_icon)
{
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before SDL_GetWindowWMInfo, which fails otherwise.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(wmgr_get_main_window()->m_platform->window, &info));
    // info.info is a union, so x11 may be read just under this subsystem.
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* display = info.info.x11.display;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units: 1 << 16 = 65536 is ample for 2 + 128 * 128 = 16386
    // values, so one call fetches the whole icon.
    ASSERT_EQ(XGetWindowProperty(display, info.info.x11.window, icon, 0, 1 << 16, False, XA_CARDINAL, &type, &format,
                                 &count, &after, &data),
              Success);
    // Xlib allocated the data; the owner frees it with XFree also when an assertion below returns
    // early.
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    ASSERT_EQ(format, 32);
    ASSERT_GE(count, 2u);
    // For format 32 Xlib returns an array of long, 8 bytes an element on 64-bit Linux, so a 32-bit
    // pointer type would read wrong values.
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    EXPECT_EQ(values[0], 128u);
    EXPECT_EQ(values[1], 128u);
    // Must hold before the pixel is indexed: 2 + 2 * 128 + 64 = 322 is column 64 of row 2, after
    // the width and height.
    ASSERT_EQ(count, 2u + 128u * 128u);
    // The middle of the top edge: the tile's opaque blue.
    const unsigned long pixel = values[2 + 2 * 128 + 64];
    EXPECT_EQ(pixel >> 24 & 0xFF, 0xFFu);
    EXPECT_GT(pixel & 0xFF, (pixel >> 16) & 0xFF) << std::hex << pixel;
}

TEST_F(windows, a_second_window_shares_objects_and_closes_under_its_own_context)
{
    talvor_window* main = wmgr_get_main_window();
    wmgr_make_window_current(main, false);
    // Made while the main window is current, so finding it in the second window proves that
    // objects are shared.
    const GLuint texture = live_make_probe_texture();

    talvor_window* second = open_second(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_first_window, -1);
    EXPECT_NE(second->m_gl, main->m_gl);
    ASSERT_EQ(wmgr_count_windows(), 2);
    // Making a window puts the context that was current back.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), main->m_platform->gl_context);
    EXPECT_EQ(wmgr_current_window(), main);
    EXPECT_EQ(OGL_current_context(), main->m_gl);
    EXPECT_EQ(second->m_layout_bounds[0], 800);

    wmgr_make_window_current(second, true);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), second->m_platform->gl_context);
    expect_default_gl_state("second");
    EXPECT_EQ(live_texture_size(texture), (std::pair<GLint, GLint>{4, 2}))
        << "the main window's texture is visible in the second window";
    // Some vertices in the window's own buffers.
    ASSERT_NE(second->m_gl->vertex_allocator, nullptr);
    const OGL_buffer_allocation chunk = second->m_gl->vertex_allocator->allocate_chunk(4096);
    second->m_gl->vertex_allocator->commit(chunk, 4096);
    // The swap also makes the main window current again, so the close below starts under the other
    // context and has to switch to the second one by itself.
    second->swap_buffers(true);
    EXPECT_EQ(wmgr_current_window(), main);

    // Closing: its buffers are deleted while its own context is current.
    void* second_context = second->m_platform->gl_context;
    // The handle is saved above and the contexts are copied out here, because neither the window
    // nor the recorder exists after the block.
    std::vector<void*> contexts_at_delete;
    {
        live_buffer_delete_recorder deletes;
        wmgr_destroy_window(second);
        contexts_at_delete = deletes.contexts();
    }
    // Fatal when empty, or the loop would pass without having checked a delete.
    ASSERT_FALSE(contexts_at_delete.empty());
    for (void* c : contexts_at_delete) EXPECT_EQ(c, second_context);

    // The main window is current again and still draws.
    ASSERT_EQ(wmgr_count_windows(), 1);
    EXPECT_EQ(wmgr_current_window(), main);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), main->m_platform->gl_context);
    EXPECT_EQ(OGL_current_context(), main->m_gl);
    EXPECT_EQ(clear_and_read_main(1.0f, 0.0f, 0.0f), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The texture outlived the second window, as shared objects last while a context of the group
    // does.
    g_gl.glDeleteTextures(1, &texture);
}

TEST_F(windows, each_frame_ends_with_one_swap_of_the_main_window)
{
    const long before = wmgr_frames_ended();
    talvor_window* popout = open_second(1);
    ASSERT_NE(popout, nullptr);
    // The hook captures nothing, so the counter is static; it keeps its value if the test is
    // repeated and is reset for that reason.
    static int captures;
    captures = 0;
    wmgr_capture_hook_fn previous = wmgr_set_capture_hook([] {
        // The screenshot is read before the swap, from the main window.
        EXPECT_EQ(wmgr_current_window(), wmgr_get_main_window());
        ++captures;
    });
    // Drawing the pop-out leaves it current; the end of the frame goes back to the main window.
    wmgr_make_window_current(popout, true);
    wmgr_end_frame();
    // The previous hook goes back before more frames end, since this one counts and asserts.
    wmgr_set_capture_hook(previous);
    EXPECT_EQ(wmgr_frames_ended(), before + 1);
    EXPECT_EQ(captures, 1);

    // The main window cannot go while only a detached pop-out would be left to take its place.
    wmgr_destroy_window(wmgr_get_main_window());
    // The count of 2 shows that the call was refused and the main window is still there.
    EXPECT_EQ(wmgr_count_windows(), 2);
    wmgr_destroy_window(popout);
    EXPECT_EQ(wmgr_count_windows(), 1);
    EXPECT_EQ(clear_and_read_main(0.0f, 0.0f, 1.0f), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(windows, a_worker_thread_gets_a_context_sharing_the_main_windows_objects)
{
    MACIBM_threads_init();
    struct worker_view {
        void* context = nullptr;
        OGL_context* record = nullptr;
        GLuint texture = 0;
    };
    // Static because the thread procedures capture nothing. The test reads it after the join, so
    // no lock is needed.
    static worker_view seen;
    seen = {};
    const UTL_thread_proc worker = [](void*) -> std::uintptr_t {
        seen.context = SDL_GL_GetCurrentContext();
        seen.record = OGL_current_context();
        // Returns before the GL calls, which need a current context; the join below passes the 1
        // on as a failure.
        if (!seen.context) return 1;
        const unsigned char pixels[8 * 3 * 4] = {};
        g_gl.glGenTextures(1, &seen.texture);
        g_gl.glBindTexture(GL_TEXTURE_2D, seen.texture);
        g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        g_gl.glBindTexture(GL_TEXTURE_2D, 0);
        // Completes the upload before the thread ends, so the main context can use the texture
        // right after the join.
        g_gl.glFinish();
        return 0;
    };
    UTL_thread_handle thread{};
    // The final true asks for a GL context, which shares objects with the main window's.
    MACIBM_spawn_thread(worker, nullptr, &thread, nullptr, nullptr, true);
    EXPECT_EQ(UTL_join_thread(thread), 0u);

    talvor_window* main = wmgr_get_main_window();
    ASSERT_NE(seen.context, nullptr);
    EXPECT_NE(seen.context, main->m_platform->gl_context);
    EXPECT_NE(seen.record, nullptr);
    EXPECT_NE(seen.record, main->m_gl);
    // The spawner's context stayed current, and the worker's texture is there.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), main->m_platform->gl_context);
    // Binding is what makes another context's changes to a shared object visible here.
    g_gl.glBindTexture(GL_TEXTURE_2D, seen.texture);
    GLint width = 0;
    g_gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 8);
    g_gl.glBindTexture(GL_TEXTURE_2D, 0);
    g_gl.glDeleteTextures(1, &seen.texture);

    // Asked for off the main thread, there is no context.
    const UTL_thread_proc spawner = [](void*) -> std::uintptr_t {
        seen = {};
        UTL_thread_handle inner{};
        MACIBM_spawn_thread(
            [](void*) -> std::uintptr_t {
                seen.context = SDL_GL_GetCurrentContext();
                return 0;
            },
            nullptr, &inner, nullptr, nullptr, true);
        UTL_join_thread(inner);
        return 0;
    };
    UTL_thread_handle outer{};
    UTL_create_thread(spawner, nullptr, &outer, nullptr, nullptr);
    UTL_join_thread(outer);
    EXPECT_EQ(seen.context, nullptr);
}

TEST_F(windows, placement_changes_and_the_main_window_taking_over_a_later_one)
{
    talvor_window* second = open_second(0);
    ASSERT_NE(second, nullptr);
    int monitor[4];
    ASSERT_TRUE(wmgr_get_monitor_rect(0, monitor));
    ASSERT_EQ(monitor[0], 0);  // the display's one monitor, at the origin

    // Full screen covers the monitor in the layout; back in a window whose bounds equal the
    // monitor, it comes 40 pixels in on every side.
    second->set_mode(wmgr_mode_fullscreen, false);
    const int whole[4] = {0, 0, monitor[2], monitor[3]};
    // Set while in full screen, so that leaving it meets a window as large as the monitor;
    // screen_rect still reports the monitor.
    second->set_window_bounds(whole);
    int screen[4];
    second->screen_rect(screen);
    EXPECT_EQ((std::array<int, 4>{screen[0], screen[1], screen[2], screen[3]}),
              (std::array<int, 4>{0, 0, monitor[2], monitor[3]}));
    second->set_mode(wmgr_mode_window, false);
    EXPECT_EQ((std::array<int, 4>{second->m_window_bounds[0], second->m_window_bounds[1], second->m_window_bounds[2],
                                  second->m_window_bounds[3]}),
              (std::array<int, 4>{40, 40, monitor[2] - 40, monitor[3] - 40}));

    // Destroying the main window: it takes the later window's place and that window goes.
    static int closes;
    closes = 0;
    second->set_close_handler([](talvor_window*, void*) { ++closes; }, nullptr);
    wmgr_view_of(second).m_fov_x = 75.0;
    talvor_window* main = wmgr_get_main_window();
    // Copied now, because the takeover overwrites the bounds and the end of the test needs them.
    const int main_bounds_before[4] = {main->m_window_bounds[0], main->m_window_bounds[1], main->m_window_bounds[2],
                                       main->m_window_bounds[3]};
    // main stays a valid pointer and takes over the second window's bounds, usage, view and close
    // handler. second is gone after this call and must not be used.
    wmgr_destroy_window(main);
    ASSERT_EQ(wmgr_count_windows(), 1);
    EXPECT_EQ(wmgr_get_main_window(), main);
    EXPECT_EQ(main->m_usage, wmgr_usage_misc_popout);
    EXPECT_EQ((std::array<int, 4>{main->m_window_bounds[0], main->m_window_bounds[1], main->m_window_bounds[2],
                                  main->m_window_bounds[3]}),
              (std::array<int, 4>{40, 40, monitor[2] - 40, monitor[3] - 40}));
    EXPECT_EQ(wmgr_view_of(main).m_fov_x, 75.0);
    main->on_close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(clear_and_read_main(0.0f, 1.0f, 0.0f), (std::array<int, 3>{0, 255, 0}));

    // Back as it was for the other tests.
    main->m_usage = wmgr_usage_normal_visuals;
    main->set_close_handler(&wmgr_quit_on_close, nullptr);
    main->set_window_bounds(main_bounds_before);
    // The reshape sets the size back to 800 x 600, which clear_and_read_main and the size checks
    // of other tests depend on.
    main->on_reshape(main_bounds_before[0], main_bounds_before[1], 800, 600);
    wmgr_view_of(main) = wmgr_view_settings();
}

TEST_F(windows, an_offscreen_window_has_a_target_and_a_place_after_the_windows)
{
    wmgr_offscreen_window* o = wmgr_create_offscreen_window(512, 256, "panel");
    ASSERT_NE(o->target, nullptr);
    EXPECT_EQ(o->target->m_name, "vr-panel");
    EXPECT_NE(o->target->m_framebuffer, 0u);
    // Offscreen windows follow the main one in the layout: 800 + 512 = 1312. The point 900, 10
    // looked up below lies inside that span.
    EXPECT_EQ((std::array<int, 4>{o->layout_bounds[0], o->layout_bounds[1], o->layout_bounds[2], o->layout_bounds[3]}),
              (std::array<int, 4>{800, 0, 1312, 256}));
    talvor_window* at = nullptr;
    wmgr_offscreen_window* found = nullptr;
    EXPECT_TRUE(wmgr_find_window_at_point(900.0f, 10.0f, &at, &found, nullptr));
    EXPECT_EQ(found, o);
    int all[4], desktop[4];
    // The bounds of all windows take in the offscreen one, up to 1312; the desktop bounds stop at
    // the main window's 800.
    wmgr_get_all_windows_bounds(all);
    wmgr_get_desktop_bounds(desktop);
    EXPECT_EQ(all[2], 1312);
    EXPECT_EQ(desktop[2], 800);
    // A resize lays the windows out anew: 800 + 128 = 928.
    wmgr_offscreen_window_set_size(o, 128, 128);
    EXPECT_EQ(o->target->m_width, 128);
    EXPECT_EQ(o->layout_bounds[2], 928);
    wmgr_destroy_offscreen_window(o);
    // The point lies right of the main window's 800 pixels, so with the offscreen window gone
    // nothing is there.
    EXPECT_FALSE(wmgr_find_window_at_point(900.0f, 10.0f, &at, &found, nullptr));
    EXPECT_EQ(g_gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
