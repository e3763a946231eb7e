// Render targets and the blur in a real sRGB window: nesting, resizing, the pool format's
// encoding, blits, the attachment report, deletion, and blurred pixels read back.
#include "core/OGL/OGL_blur.h"
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_enum_names.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_startup.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_shader.h"
#include "core/TEX/tman.h"
#include "core/types/UTL_options.h"
#include "platform/QORVIS_window.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests' pixel positions are worked out from this size: the step edge of the blur test sits at
// column 240, and a rectangle that begins at x 490 or y 360 lies wholly outside.
constexpr int k_width = 480, k_height = 360;

QORVIS_window* s_window = nullptr;

// Undoes the sRGB encoding of a byte, so results can be compared as amounts of light. Bytes 0 to
// 10 take the straight part of the curve; 188 gives about 0.50, so the byte for half the light is
// 188 and not 128.
double to_linear(int c)
{
    const double x = c / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Each fixture class derived from this one is a suite of its own to gtest, so the window is opened
// once per suite and shared by that suite's tests. GL state therefore carries over from one test
// to the next, and a test that changes global state has to put it back.
class ogl_target : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window = ogl_test::open_live_window(k_width, k_height, "render target test"); }
    static void TearDownTestSuite() { ogl_test::close_live_window(s_window); }
    void SetUp() override
    {
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        OGL_set_ui_window_size(k_width, k_height);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped early, so the window has to be checked again
        // here.
        if (s_window) OGL_end_frame();
    }

    // Pixels of the bound framebuffer, bottom row first, RGBA.
    static std::vector<unsigned char> read(int x, int y, int w, int h)
    {
        // Drawing still queued in the immediate batch has to reach GL first, or glReadPixels would
        // return the picture without it.
        OGL_flush_immediate();
        std::vector<unsigned char> p(static_cast<std::size_t>(w) * h * 4);
        // Rows are packed with no padding, so the buffer of w * h * 4 bytes is exactly filled
        // whatever alignment was set before.
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    static std::vector<unsigned char> read_window()
    {
        // GL_BACK is only valid for the window's framebuffer, so every target must have been ended
        // before this is called.
        g_gl.glReadBuffer(GL_BACK);
        return read(0, 0, k_width, k_height);
    }
    // The pointer looks into p and lives no longer than it does. w must be the width that was
    // read, not the window's, whenever only part was read: (5, 5) in a 64 wide read is byte (5 *
    // 64 + 5) * 4 = 1300. Nothing is range checked.
    static const unsigned char* at(const std::vector<unsigned char>& p, int x, int y, int w = k_width)
    {
        return &p[(static_cast<std::size_t>(y) * w + x) * 4];
    }
    static GLint bound_framebuffer()
    {
        // Starts at -1 so that a failed query can't pass for 0, which is the window.
        GLint id = -1;
        g_gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
        return id;
    }
    // With both matrices set to identity, positions pass straight to clip space, where -1 to 1
    // spans the viewport. Callers set the UI projection again afterwards.
    static void identity_transforms()
    {
        double m[16];
        OGL_identity_matrix(m);
        OGL_load_projection(m);
        OGL_load_modelview(m);
    }
};

// ---- Render targets ----------------------------------------------------------------------------

class ogl_fbo_nest : public ogl_target {};

// The two targets and the window all differ in size and the targets in clear colour, so a size,
// binding or clear that leaks from one level to another shows up in the checks.
TEST_F(ogl_fbo_nest, inner_target_ends_back_in_the_outer_one)
{
    OGL_fbo outer(OGL_fbo_library_format, OGL_fbo_own_depth, 64, 32, 1, "outer");
    OGL_fbo inner(OGL_fbo_library_format, OGL_fbo_own_depth, 16, 8, 1, "inner");
    OGL_context* c = OGL_current_context();

    ASSERT_TRUE(outer.begin_draw());
    EXPECT_EQ(OGL_current_render_target(), &outer);
    EXPECT_EQ(bound_framebuffer(), static_cast<GLint>(outer.m_framebuffer));
    OGL_setup_ui_projection();
    OGL_clear_to_color(1.0f, 0.0f, 0.0f);

    ASSERT_TRUE(inner.begin_draw());
    EXPECT_EQ(OGL_current_render_target(), &inner);
    EXPECT_EQ(OGL_ui_frame.window_width, 16);
    EXPECT_EQ(OGL_ui_frame.view_top, 8.0f);
    OGL_setup_ui_projection();
    OGL_clear_to_color(0.0f, 0.0f, 1.0f);
    inner.end_draw();

    EXPECT_EQ(OGL_current_render_target(), &outer);
    // The context keeps its own record of the bound framebuffer beside GL's. Both are checked,
    // because a record that disagrees with GL would mislead later code that relies on it.
    EXPECT_EQ(c->framebuffer, outer.m_framebuffer);
    EXPECT_EQ(bound_framebuffer(), static_cast<GLint>(outer.m_framebuffer));
    EXPECT_EQ(OGL_ui_frame.window_width, 64);
    EXPECT_EQ(OGL_ui_frame.window_height, 32);
    EXPECT_EQ(OGL_ui_frame.view_right, 64.0f);
    EXPECT_EQ(OGL_ui_frame.view_top, 32.0f);
    const std::vector<unsigned char> p = read(0, 0, 64, 32);
    EXPECT_EQ(at(p, 0, 0, 64)[0], 255);  // the inner clear stayed in the inner target
    EXPECT_EQ(at(p, 0, 0, 64)[2], 0);
    outer.end_draw();

    EXPECT_EQ(OGL_current_render_target(), nullptr);
    EXPECT_EQ(c->framebuffer, 0u);
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_EQ(OGL_ui_frame.window_width, k_width);
    EXPECT_EQ(OGL_ui_frame.view_top, static_cast<float>(k_height));
    // The return to the window also has to leave sRGB encoding on, or later window drawing would
    // come out too dark.
    EXPECT_TRUE(g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));
    EXPECT_FALSE(g_gl.glIsEnabled(GL_MULTISAMPLE));  // the test window has no anti-aliasing
}

// Whoever begins the target that is already current gets it back at its end, and the outer end
// still returns to the window.
TEST_F(ogl_fbo_nest, the_current_target_begun_again_ends_in_itself_then_in_the_window)
{
    OGL_fbo t(OGL_fbo_library_format, OGL_fbo_own_depth, 32, 16, 1, "twice");
    ASSERT_TRUE(t.begin_draw());
    // At this begin the target to return to is t itself. If it replaced the window as the only
    // remembered target, the last end would never leave t.
    ASSERT_TRUE(t.begin_draw());
    t.end_draw();
    EXPECT_EQ(OGL_current_render_target(), &t);
    EXPECT_EQ(bound_framebuffer(), static_cast<GLint>(t.m_framebuffer));
    EXPECT_EQ(OGL_ui_frame.window_width, 32);
    t.end_draw();
    EXPECT_EQ(OGL_current_render_target(), nullptr);
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_EQ(OGL_ui_frame.window_width, k_width);
    EXPECT_EQ(OGL_ui_frame.view_top, static_cast<float>(k_height));
}

// A target of no size (a window fading from nothing, a purged pool entry) is refused: no texture,
// no redirection, and no fatal report.
TEST_F(ogl_fbo_nest, a_target_of_no_size_is_refused)
{
    talvor_test::alert_recorder alerts;
    OGL_fbo t(OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "empty");
    t.realize();
    EXPECT_FALSE(t.begin_draw());
    EXPECT_EQ(t.m_color, nullptr);
    // A refusal must not stick: the same object works as soon as it has a real size.
    t.set_size(8, 8, 1);
    ASSERT_TRUE(t.begin_draw());
    t.end_draw();
    // t has been drawn into at 8x8 by now, so these cases go from a usable target to one without
    // area. One zero side is enough to be refused, and so is a negative one.
    for (const auto& [w, h] : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-1, 8}}) {
        t.set_size(w, h, 1);
        EXPECT_FALSE(t.begin_draw()) << w << "x" << h;
        EXPECT_EQ(OGL_current_render_target(), nullptr);
        EXPECT_EQ(bound_framebuffer(), 0);
        EXPECT_EQ(OGL_ui_frame.window_width, k_width);
    }
    EXPECT_TRUE(alerts.alerts().empty());
}

class ogl_fbo_resize : public ogl_target {};

TEST_F(ogl_fbo_resize, same_size_keeps_the_texture_and_a_new_size_rebuilds_it)
{
    OGL_fbo t(OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "resize");
    EXPECT_EQ(t.m_color, nullptr);  // nothing made before the first use
    struct step {
        int w, h;
        // "changed" is what set_size returns; "rebuilt" is whether the next begin_draw makes new
        // storage.
        bool changed, rebuilt;
    } steps[] = {{40, 20, true, true}, {40, 20, false, false}, {24, 30, true, true}, {24, 30, false, false}};
    GLuint last_name = 0;
    for (const step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        EXPECT_EQ(t.set_size(s.w, s.h, 1), s.changed);
        // The recorder starts after set_size, so the calls it counts come from begin_draw and
        // end_draw alone. That pins the allocation to the first use after a resize.
        OGL_gl_recorder rec;
        ASSERT_TRUE(t.begin_draw());
        t.end_draw();
        ASSERT_NE(t.m_color, nullptr);
        const GLuint name = t.m_color->m_gl_name.load();
        // A rebuild makes two allocations, one for colour and one for depth; a repeated size makes
        // none.
        EXPECT_EQ(rec.count("glTexImage2D") + rec.count("glRenderbufferStorageEXT"), s.rebuilt ? 2u : 0u);
        // At the first step last_name is 0, which is never a texture's name, so the first texture
        // counts as new.
        EXPECT_EQ(name != last_name, s.rebuilt);
        if (s.rebuilt && last_name) {
            EXPECT_FALSE(g_gl.glIsTexture(last_name)) << "the old texture went";
        }
        last_name = name;
        EXPECT_EQ(t.m_color->m_name, "fbo-resize-fbu");
        EXPECT_EQ(t.m_color->m_width, s.w);
        GLint rb_width = 0;
        // The width query answers for the bound renderbuffer, hence the bind and unbind around it.
        // Depth has to follow the colour size.
        g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, t.m_depth_buffer);
        g_gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &rb_width);
        g_gl.glBindRenderbufferEXT(GL_RENDERBUFFER, 0);
        EXPECT_EQ(rb_width, s.w);
    }
}

TEST_F(ogl_fbo_resize, mipmaps_are_made_at_each_end_only_for_formats_that_ask)
{
    struct kind {
        std::uint32_t format;
        std::size_t per_end;
    } kinds[] = {{OGL_fbo_library_format, 0}, {OGL_fbo_offscreen_format, 1}};
    for (const kind& k : kinds) {
        OGL_fbo t(k.format, OGL_fbo_own_depth, 32, 32, 1, "mips");
        OGL_gl_recorder rec;
        // Two rounds tell "at each end" from "once per target": the offscreen format must give 2 *
        // 1 = 2 calls, the library format 0.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(t.begin_draw());
            t.end_draw();
        }
        EXPECT_EQ(rec.count("glGenerateMipmapEXT"), 2 * k.per_end) << std::hex << k.format;
    }
}

class ogl_fbo_srgb : public ogl_target {};

TEST_F(ogl_fbo_srgb, pool_targets_encode_like_the_window_and_blit_back_unchanged)
{
    // The expected bytes below hold only with sRGB framebuffers, so the test stops here without
    // them.
    ASSERT_TRUE(g_ogl_caps.framebuffer_srgb);
    OGL_fbo t(OGL_fbo_library_format, OGL_fbo_own_depth, 64, 48, 1, "library fbo");
    ASSERT_TRUE(t.begin_draw());
    EXPECT_TRUE(OGL_target_is_srgb());
    EXPECT_TRUE(g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));
    GLint encoding = 0;
    // GL is asked about the attachment of the bound framebuffer, so this has to come between
    // begin_draw and end_draw.
    g_gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    EXPECT_EQ(encoding, GL_SRGB);
    OGL_setup_ui_projection();
    OGL_clear_to_color(0.0f, 0.0f, 0.0f);
    OGL_fill_rect(34, 1.0f, 0, 0, 32, 48);  // the brand blue, (22, 120, 181) on screen
    // Half the light encodes as 1.055 * 0.5^(1/2.4) - 0.055 = 0.735, which is byte 188. Blending
    // the encoded bytes instead would give about 128.
    OGL_fill_rect(0, 0.5f, 32, 0, 32, 48);  // half white over black blends in linear light
    const std::vector<unsigned char> p = read(0, 0, 64, 48);
    const unsigned char* blue = at(p, 5, 5, 64);
    EXPECT_NEAR(blue[0], 22, 1);
    EXPECT_NEAR(blue[1], 120, 1);
    EXPECT_NEAR(blue[2], 181, 1);
    EXPECT_NEAR(at(p, 40, 5, 64)[0], 188, 1);
    t.end_draw();

    // The texture drawn over the window reads back as the target did (away from the window's
    // edges, where magnification blends in the texture's far side: the pool's textures repeat).
    OGL_set_window_viewport();
    identity_transforms();
    OGL_clear_to_color(0.0f, 0.0f, 0.0f);
    OGL_blit_texture(t.m_color, 0, 0.0f, 0, 0);
    OGL_setup_ui_projection();
    const std::vector<unsigned char> w = read_window();
    // The 64 texels stretch over 480 pixels, 7.5 pixels each, so the blue half ends at x = 240.
    // The samples at 8, 120 and 232 stay more than half a texel (3.75 pixels) from that seam and
    // from the window's edge.
    for (int x : {8, k_width / 4, k_width / 2 - 8}) {
        EXPECT_NEAR(at(w, x, 100)[0], 22, 1) << x;
        EXPECT_NEAR(at(w, x, 100)[2], 181, 1) << x;
    }
    EXPECT_NEAR(at(w, k_width - 8, k_height - 8)[1], 188, 1);

    // Part of the texture: the right half fills the window.
    OGL_clear_to_color(0.0f, 0.0f, 0.0f);
    identity_transforms();
    // Left, bottom, right and top in texture coordinates. Now 32 texels fill 480 pixels, 15 each,
    // so x = 10 is past the 7.5 pixels in which the blue half can blend in. Red reads 188 there,
    // where the whole texture would give 22.
    const float right_half[4] = {0.5f, 0.0f, 1.0f, 1.0f};
    OGL_blit_texture(t.m_color, 0, 0.0f, 0, 0, right_half);
    OGL_setup_ui_projection();
    EXPECT_NEAR(at(read_window(), 10, 10)[0], 188, 1);
}

TEST_F(ogl_fbo_srgb, targets_without_the_srgb_bit_or_capability_write_plain_values)
{
    // The format differs from the pool's by this one bit, so the bit alone decides the encoding.
    OGL_fbo plain(OGL_fbo_library_format & ~0x40000u, OGL_fbo_own_depth, 8, 8, 1, "plain");
    ASSERT_TRUE(plain.begin_draw());
    EXPECT_FALSE(OGL_target_is_srgb());
    EXPECT_FALSE(g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));
    plain.end_draw();
    EXPECT_TRUE(g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));

    const int saved = g_ogl_caps.framebuffer_srgb;
    // The capability is switched off before the target is made, so the format still asks for sRGB
    // but the context can't offer it.
    g_ogl_caps.framebuffer_srgb = 0;
    OGL_fbo pool(OGL_fbo_library_format, OGL_fbo_own_depth, 8, 8, 1, "pool");
    ASSERT_TRUE(pool.begin_draw());
    pool.end_draw();
    EXPECT_FALSE(g_gl.glIsEnabled(GL_FRAMEBUFFER_SRGB));
    g_ogl_caps.framebuffer_srgb = saved;
    // With the capability off, the end of the target left encoding disabled, so restoring the flag
    // is not enough: the GL switch has to be turned back on by hand for whatever draws next in
    // this window.
    g_gl.glEnable(GL_FRAMEBUFFER_SRGB);
}

TEST_F(ogl_target, dump_info_reports_attachments_and_failures)
{
    talvor_test::log_capture log;
    OGL_fbo t(OGL_fbo_library_format, OGL_fbo_own_depth, 20, 10, 1, "dumped");
    t.realize();
    // realize makes the GL objects without redirecting drawing, so the framebuffer is bound by
    // hand. The report is given only a label and a status; the framebuffer it describes is the
    // bound one.
    OGL_bind_framebuffer(t.m_framebuffer);
    EXPECT_EQ(OGL_fbo_dump_info("dumped", GL_FRAMEBUFFER_COMPLETE), OGL_gl_enum_name(GL_FRAMEBUFFER_COMPLETE));
    OGL_bind_framebuffer(0);
    std::string text = log.text();
    EXPECT_NE(text.find("Info for FBO: " + std::to_string(t.m_framebuffer) + " (dumped)\n"), std::string::npos);
    EXPECT_NE(text.find("   Attachment GL_COLOR_ATTACHMENT0_EXT: GL_TEXTURE "), std::string::npos) << text;
    EXPECT_NE(text.find("       Mip level 0: 20 x 10 format = "), std::string::npos) << text;
    EXPECT_NE(text.find("   Attachment GL_COLOR_ATTACHMENT1_EXT: 0\n"), std::string::npos);
    EXPECT_NE(text.find("   Attachment GL_DEPTH_ATTACHMENT_EXT: GL_RENDERBUFFER "), std::string::npos);
    EXPECT_NE(text.find("       Depth bits: 24 Stencil: 0\n"), std::string::npos) << text;
    // Has to be checked before the second report, because the log keeps growing and that report
    // does contain this text.
    EXPECT_EQ(text.find("Failed with"), std::string::npos);

    // A framebuffer with nothing attached is incomplete by GL's rules, which gives a failure that
    // doesn't depend on the driver's choice of formats.
    GLuint bare = 0;
    g_gl.glGenFramebuffersEXT(1, &bare);
    OGL_bind_framebuffer(bare);
    const GLenum status = g_gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER);
    OGL_fbo_dump_info("bare", status);
    // Unbound through OGL before it is deleted. Deleting a bound framebuffer makes GL fall back to
    // 0 by itself, and the context's own record would still hold the old name.
    OGL_bind_framebuffer(0);
    g_gl.glDeleteFramebuffersEXT(1, &bare);
    text = log.text();
    EXPECT_NE(text.find("Failed with: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT\n"), std::string::npos) << text;
}

TEST_F(ogl_target, destroying_a_target_deletes_its_gl_objects)
{
    // The names are copied out here because t is gone by the time they are checked.
    GLuint framebuffer = 0, depth = 0, texture = 0;
    {
        OGL_fbo t(OGL_fbo_library_format, OGL_fbo_own_depth, 16, 16, 1, "short-lived");
        t.realize();
        framebuffer = t.m_framebuffer;
        depth = t.m_depth_buffer;
        texture = t.m_color->m_gl_name.load();
        // Shows that the three names are live objects, so that the later "not an object" answers
        // can only mean deletion.
        EXPECT_TRUE(g_gl.glIsFramebufferEXT(framebuffer));
        EXPECT_TRUE(g_gl.glIsRenderbufferEXT(depth));
        EXPECT_TRUE(g_gl.glIsTexture(texture));
        // There is no end_draw: the destructor itself has to make the window current again as well
        // as delete the objects.
        ASSERT_TRUE(t.begin_draw());  // dropped while drawn into
    }
    EXPECT_EQ(OGL_current_render_target(), nullptr);
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_FALSE(g_gl.glIsFramebufferEXT(framebuffer));
    EXPECT_FALSE(g_gl.glIsRenderbufferEXT(depth));
    EXPECT_FALSE(g_gl.glIsTexture(texture));
}

TEST_F(ogl_target, every_blit_and_blur_variant_compiles_with_either_block_layout)
{
    // The empty option string comes last, so the suite's later tests run on a context started with
    // default options.
    for (const char* options : {"--no_ubos", ""}) {
        SCOPED_TRACE(options);
        TEX_manager().reset_for_testing();
        OGL_shutdown();
        // Cleared first so options don't add up between rounds, and parsed before OGL_startup so
        // that the new context is started with them.
        g_command_line.clear();
        g_command_line.parse_text(options);
        ASSERT_TRUE(OGL_startup(s_window));
        // SetUp gave the size to the context that was just shut down, so it is given again after
        // the restart.
        OGL_set_ui_window_size(k_width, k_height);
        // The recorders start after the startup, so only messages from compiling the variants can
        // fail the test.
        talvor_test::log_capture log;
        talvor_test::alert_recorder alerts;
        for (std::uint64_t i = 0; i < 10; ++i) OGL_blit_shader().compile_variant(i);
        for (std::uint64_t i = 0; i < 2; ++i) OGL_blur_shader().compile_variant(i);
        EXPECT_TRUE(alerts.alerts().empty());
        EXPECT_EQ(log.text().find("====="), std::string::npos) << log.text();
    }
    g_command_line.clear();
}

// ---- Blur --------------------------------------------------------------------------------------

class ogl_blur : public ogl_target {
protected:
    // gtest constructs the fixture before SetUp has checked for a window, so the two targets start
    // with no size and make no GL objects yet. They are destroyed with the fixture after each
    // test, while the suite's window is still open.
    ogl_blur()
        : a(OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "library fbo"),
          b(OGL_fbo_library_format, OGL_fbo_own_depth, 0, 0, 1, "library fbo")
    {
    }
    // Blurs in place, with src as both source and destination. The rectangle is x0, y0, x1, y1,
    // with the far edges outside it. The UI projection is set again so that the caller can go on
    // drawing rectangles.
    void blur(const int src[4], float s, int premultiplied = 0, float alpha = 1.0f)
    {
        OGL_blur_region(nullptr, src, src, s, &a, &b, premultiplied, alpha);
        OGL_setup_ui_projection();
    }
    OGL_fbo a, b;
};

// Black on the left and white on the right meet at column 240. A step blurred by a Gaussian has an
// exact formula, so each pixel of one row is compared with it, for a small and a large s.
TEST_F(ogl_blur, step_edge_becomes_a_symmetric_gaussian_ramp)
{
    for (float s : {6.0f, 20.0f}) {
        SCOPED_TRACE(testing::Message() << "s=" << s);
        OGL_setup_ui_projection();
        OGL_fill_rect(80, 1.0f, 0, 0, k_width / 2.0f, k_height);
        OGL_fill_rect(0, 1.0f, k_width / 2.0f, 0, k_width / 2.0f, k_height);
        // The edge is in the middle, with 120 pixels to either side, six times the larger s, so
        // the whole ramp fits inside the rectangle.
        const int src[4] = {120, 100, 360, 220};
        blur(src, s);
        const std::vector<unsigned char> p = read_window();
        const int edge = k_width / 2;
        double previous = -1;
        for (int x = src[0]; x < src[2]; ++x) {
            const double v = to_linear(at(p, x, 160)[0]);
            // The share of light at a pixel's centre, with s as the standard deviation. For s = 6,
            // column 240 has its centre 0.5 past the edge and gives 0.53; column 246 is 6.5 past
            // it and gives 0.86.
            const double expected = 0.5 * std::erfc(-(x + 0.5 - edge) / (s * std::sqrt(2.0)));
            EXPECT_NEAR(v, expected, 0.04) << "x=" << x;
            // The ramp may never fall, give or take about one byte step of rounding. The start
            // value of -1 lets the first pixel pass.
            EXPECT_GE(v, previous - 0.004) << "x=" << x;
            previous = v;
        }
        // Mirror pixels must add up to full light. For d = 0 these are columns 240 and 239, with
        // centres half a pixel to either side of the edge.
        for (int d = 0; d < 2 * s; ++d)
            EXPECT_NEAR(to_linear(at(p, edge + d, 160)[0]) + to_linear(at(p, edge - 1 - d, 160)[0]), 1.0, 0.02) << d;
        // Outside the rectangle the window is untouched.
        EXPECT_EQ(at(p, src[0] - 1, 160)[0], 0);
        // Column 360 and row 220 are the first ones outside, since the far edges are exclusive.
        // Above and below the rectangle the step is still sharp: 0 at column 239, 255 at column
        // 240.
        EXPECT_EQ(at(p, src[2], 160)[0], 255);
        EXPECT_EQ(at(p, edge - 1, src[1] - 1)[0], 0);
        EXPECT_EQ(at(p, edge, src[3])[0], 255);
        OGL_end_frame();
    }
}

TEST_F(ogl_blur, panel_at_the_window_edge_blurs_like_the_same_panel_inside)
{
    // A uniform backdrop with a bright bar at the same place inside each panel.
    const int w = 120, h = 100;
    // Draws the same scene relative to (x0, y0), blurs it and returns only the panel, so both
    // results are indexed from 0 with width w. The plain backdrop matters: past the window's edge
    // there are no pixels, and the two panels can only agree if what stands in for them looks like
    // the backdrop around the inner one.
    auto panel_pixels = [&](int x0, int y0, float s) {
        OGL_setup_ui_projection();
        OGL_fill_rect(41, 1.0f, 0, 0, k_width, k_height);
        // The bar starts at column 12 of the panel and covers rows 30 to 45, so columns 11 and 12
        // of row 38 lie on either side of its edge.
        OGL_fill_rect(97, 1.0f, static_cast<float>(x0 + 12), static_cast<float>(y0 + 30), 24, 16);
        OGL_fill_rect(34, 1.0f, static_cast<float>(x0 + 60), static_cast<float>(y0 + 8), 10, 50);
        const int src[4] = {x0, y0, x0 + w, y0 + h};
        blur(src, s);
        std::vector<unsigned char> p = read(x0, y0, w, h);
        OGL_end_frame();
        return p;
    };
    for (float s : {6.0f, 20.0f, 40.0f}) {
        SCOPED_TRACE(testing::Message() << "s=" << s);
        const std::vector<unsigned char> edge = panel_pixels(0, 0, s);
        // This panel has at least 120 pixels of window on each side, three times the largest s.
        const std::vector<unsigned char> inside = panel_pixels(160, 120, s);
        // The largest difference and its place are kept, so a failure gives one message and not up
        // to 36,000.
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(at(edge, x, y, w)[k] - at(inside, x, y, w)[k]);
                    if (d > worst) worst = d, wx = x, wy = y;
                }
        EXPECT_LE(worst, 2) << "at " << wx << "," << wy;
        // And it is blurred: the bar's sharp edge is gone.
        EXPECT_LT(std::abs(at(edge, 11, 38, w)[0] - at(edge, 12, 38, w)[0]), 40);
    }
}

TEST_F(ogl_blur, empty_and_off_window_rectangles_draw_nothing)
{
    OGL_setup_ui_projection();
    OGL_fill_rect(80, 1.0f, 0, 0, k_width, k_height);
    // This square gives the tested rectangles something with edges to act on, so a blur drawn by
    // mistake would change pixels.
    OGL_fill_rect(34, 1.0f, 100, 100, 100, 100);
    const std::vector<unsigned char> before = read_window();
    talvor_test::alert_recorder alerts;
    // In order: no width, no height, right of the window, below and left of it, above it, and x
    // edges in reverse order.
    const int rects[][4] = {{150, 150, 150, 190}, {150, 190, 190, 190}, {490, 10, 560, 50},
                            {-100, -50, -10, -5}, {10, 360, 50, 400},   {190, 120, 120, 180}};
    for (const auto& r : rects) {
        OGL_blur_region(nullptr, r, r, 20.0f, &a, &b, 0, 1.0f);
        // Zero blur with the other blend settings has to stop just as early, though there is
        // nothing to spread.
        OGL_blur_region(nullptr, r, r, 0.0f, &a, &b, 1, 0.5f);
    }
    // A real source with an empty destination draws nothing either.
    const int src[4] = {100, 100, 200, 200}, none[4] = {150, 150, 150, 150};
    OGL_blur_region(nullptr, src, none, 20.0f, &a, &b, 0, 1.0f);
    OGL_setup_ui_projection();
    EXPECT_TRUE(alerts.alerts().empty());
    // The scratch target never got a texture, so the calls returned before preparing any work.
    EXPECT_EQ(a.m_color, nullptr);
    EXPECT_EQ(read_window(), before);
}

TEST_F(ogl_blur, opacity_tints_or_scales_premultiplied_colour)
{
    struct blend_case {
        int premultiplied;
        float alpha;
        int expected;  // the red of a white area blurred onto black, blended
    } cases[] = {{0, 1.0f, 255}, {0, 0.5f, 188}, {1, 0.5f, 188}, {1, 1.0f, 255}};
    for (const blend_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "premultiplied=" << c.premultiplied << " alpha=" << c.alpha);
        OGL_setup_ui_projection();
        OGL_fill_rect(0, 1.0f, 0, 0, k_width, k_height);
        const int src[4] = {100, 100, 200, 200}, dst[4] = {300, 100, 400, 200};
        // The destination is black, so all the light read there comes from the blurred source,
        // which is white all round and so stays white when blurred.
        OGL_fill_rect(80, 1.0f, 300, 100, 100, 100);
        OGL_blur_region(nullptr, src, dst, 4.0f, &a, &b, c.premultiplied, c.alpha);
        OGL_setup_ui_projection();
        EXPECT_NEAR(at(read_window(), 350, 150)[0], c.expected, 2);
        // Either way of blending has to leave the ordinary alpha mode behind, because later
        // drawing counts on it.
        EXPECT_EQ(OGL_current_context()->blend_mode, OGL_BLEND_ALPHA);
        OGL_end_frame();
    }
}

}  // namespace
