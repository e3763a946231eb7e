// Drawing through the graphics layer in a real window: capability log, shaders of both block
// layouts, cached state against the live driver, and pixels read back from the sRGB window.
#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_frame.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_startup.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/types/UTL_options.h"
#include "platform/QORVIS_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The window, the UI coordinate space set in start() and the read-back buffer share this size, so
// a drawing coordinate is also a pixel index and one read-back takes 320 * 240 * 4 = 307200 bytes.
constexpr int k_width = 320, k_height = 240;

// Null means that no window could be opened, and SetUp and TearDownTestSuite both test for it.
// gtest runs the suite functions once per suite, so the derived suite below gets a window of its
// own.
QORVIS_window* s_window = nullptr;
std::unique_ptr<talvor_test::log_capture> s_log;

// One window serves a whole suite, while start() can replace the graphics layer inside it. Tests
// therefore share GL state, and each one that depends on a known picture or known cached state
// first draws or clears to get there.
class ogl_window : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QORVIS_init(0)) return;
        s_window = QORVIS_create_gl_window(0, 0, k_width, k_height, 0, 0, 0, 0, QORVIS_STYLE_CAPTION, nullptr,
                                           "graphics test");
        if (!s_window) return;
        // GL calls act on the context that is current in the calling thread, so this has to come
        // before start() brings the layer up.
        QORVIS_make_current(s_window);
        start("");
    }
    static void TearDownTestSuite()
    {
        if (!s_window) return;
        // The layer goes down while the window still exists, because its GL objects live in that
        // window's context.
        OGL_shutdown();
        // The video layer stays up: closing the display unloads the GL driver, whose
        // allocations would then be reported without names that a suppression can match.
        QORVIS_destroy_window(s_window);
        s_window = nullptr;
        s_log.reset();
        // The command line is global. Emptying it keeps the switches of the last start() from
        // reaching the next suite.
        g_command_line.clear();
    }
    // Brings the layer up afresh with these switches; the log of the start-up is kept.
    static void start(const std::string& options)
    {
        // On the first call there is no context yet. On later ones, such as start("--no_ubos"),
        // the running layer is taken down first.
        if (OGL_current_context()) OGL_shutdown();
        // Parsing starts from an empty list, so switches do not pile up: start("") after
        // start("--no_ubos") gives the default layout again.
        g_command_line.clear();
        g_command_line.parse_text(options);
        s_log.reset();  // one capture at a time: the old one restores the stream when it goes
        // The capture is in place before OGL_startup so that the capability lines written there
        // land in it. A later start() discards this text, so a test must check the log before it
        // restarts the layer.
        s_log = std::make_unique<talvor_test::log_capture>();
        ASSERT_TRUE(OGL_startup(s_window));
        OGL_set_ui_window_size(k_width, k_height);
    }
    void SetUp() override
    {
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
    }

    static void clear()
    {
        // glClear respects the scissor rectangle, so a scissor left on by an earlier test would
        // leave part of the old picture standing.
        g_gl.glDisable(GL_SCISSOR_TEST);
        // The call above goes straight to GL, past the state cache. The cached flag is set by hand
        // to keep both in agreement; otherwise the layer could later skip or repeat a scissor
        // change wrongly.
        OGL_current_context()->scissor_enabled = 0;
        g_gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::vector<unsigned char> read_back()
    {
        // Rectangles and lines wait in a queue, so they must be drawn before the pixels are
        // fetched.
        OGL_flush_immediate();
        std::vector<unsigned char> pixels(k_width * k_height * 4);
        g_gl.glReadBuffer(GL_BACK);
        // Alignment 1 packs the rows without padding, which the index in expect_pixel relies on.
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static void expect_pixel(const std::vector<unsigned char>& p, int x, int y, int r, int g, int b)
    {
        // Row 0 is the bottom row, as glReadPixels delivers it. Pixel (10, 10) starts at byte (10
        // * 320 + 10) * 4 = 12840. The checks below allow a difference of 1 for rounding in the
        // sRGB encoding, and alpha is not compared.
        const unsigned char* q = &p[(static_cast<std::size_t>(y) * k_width + x) * 4];
        EXPECT_NEAR(q[0], r, 1) << "at " << x << "," << y;
        EXPECT_NEAR(q[1], g, 1) << "at " << x << "," << y;
        EXPECT_NEAR(q[2], b, 1) << "at " << x << "," << y;
    }
    static std::vector<unsigned char> draw_test_picture()
    {
        clear();
        OGL_fill_rect(34, 1.0f, 10, 10, 40, 30);
        OGL_frame_rect(51, 1.0f, 60, 10, 40, 30);
        OGL_draw_line(0, 1.0f, 10, 60, 100, 60);
        // This rectangle spans x 120 to 160 and y 10 to 40, so the half-transparent one after it
        // lies wholly inside. The 188 expected at (135, 25) holds only over black.
        OGL_fill_rect_corners(120, 10, 160, 40, 1.0f);
        OGL_fill_rect(0, 0.5f, 130, 20, 20, 10);  // half white over black: linear blend
        return read_back();
    }
    static void check_test_picture(const std::vector<unsigned char>& p)
    {
        expect_pixel(p, 10, 10, 22, 120, 181);  // entry 34, first pixel
        expect_pixel(p, 49, 39, 22, 120, 181);  // last pixel
        // The fill is half open: x 10 plus width 40 makes column 50 the first one outside. The
        // next check does the same for row 10 + 30 = 40.
        expect_pixel(p, 50, 39, 0, 0, 0);
        expect_pixel(p, 10, 40, 0, 0, 0);
        expect_pixel(p, 60, 25, 251, 176, 59);   // left edge of the frame
        expect_pixel(p, 100, 25, 251, 176, 59);  // right edge, width + 1 pixels apart
        expect_pixel(p, 80, 10, 251, 176, 59);
        // The frame's far edges lie on x + width and y + height, here 100 and 40, one pixel
        // further out than a fill of the same size would reach.
        expect_pixel(p, 80, 40, 251, 176, 59);
        expect_pixel(p, 80, 25, 0, 0, 0);  // inside stays empty
        expect_pixel(p, 50, 60, 255, 255, 255);
        // The rows on both sides of the line stay black, which proves that it is exactly one pixel
        // thick and lands on row 60.
        expect_pixel(p, 50, 59, 0, 0, 0);
        expect_pixel(p, 50, 61, 0, 0, 0);
        // Linear 0.5 encodes to 1.055 * 0.5^(1/2.4) - 0.055 = 0.735, and 0.735 * 255 rounds to
        // 188. Blending the encoded values instead would give about 128.
        expect_pixel(p, 135, 25, 188, 188, 188);  // 50 % of linear white, encoded
    }
};

TEST_F(ogl_window, capability_log_of_the_live_driver)
{
    const std::string log = s_log->text();
    const std::string version_line = std::string("OpenGL Version   : ") + g_ogl_caps.version + " (" +
                                     std::to_string(g_ogl_caps.gl_version) + "/" + std::to_string(g_ogl_caps.gl_patch) +
                                     ")\n";
    EXPECT_NE(log.find(version_line), std::string::npos) << log;
    EXPECT_NE(std::string(g_ogl_caps.version).find("Compatibility Profile"), std::string::npos);
    EXPECT_GE(g_ogl_caps.gl_version, 300);
    EXPECT_NE(g_ogl_caps.extensions, nullptr);
    // The line about the card depends on what the driver offers, so it is demanded only for class
    // 1 and other drivers still pass.
    if (g_ogl_caps.video_card_class == 1) {
        EXPECT_NE(log.find("This video card is: DX11+ VR Ready (found glMapBufferRange)\n"), std::string::npos);
    }
}

// Its own suite, so that `ctest -R ogl_fill_rect_readback` finds it.
class ogl_fill_rect_readback : public ogl_window {};

TEST_F(ogl_fill_rect_readback, rectangles_frames_and_lines_in_table_colours_with_either_block_layout)
{
    const std::vector<unsigned char> with_blocks = draw_test_picture();
    check_test_picture(with_blocks);
    OGL_end_frame();
    // Shader problems are logged under a header that begins with these signs, as
    // broken_and_missing_shaders_are_reported shows. The check has to precede start(), which
    // replaces the log.
    EXPECT_EQ(s_log->text().find("====="), std::string::npos) << "no shader log in a clean run";

    start("--no_ubos");
    EXPECT_EQ(g_ogl_caps.ubo_avail, 0);
    const std::vector<unsigned char> plain = draw_test_picture();
    check_test_picture(plain);
    // The comparison is byte for byte over the whole window, stricter than the tolerance of 1 in
    // check_test_picture, and it also covers pixels that no single check looks at.
    EXPECT_TRUE(plain == with_blocks) << "the plain-uniform layout draws other pixels";
    OGL_end_frame();
    EXPECT_EQ(s_log->text().find("====="), std::string::npos);
    // Puts the default layout back, so that a test added after this one finds the layer as
    // SetUpTestSuite left it.
    start("");
}

TEST_F(ogl_window, redundant_state_makes_no_gl_call)
{
    clear();
    // A warm-up draw puts the program, the state and the buffers in place. The recorder is created
    // only after its flush, so that what it sees is the cost of repeating the same kind of
    // drawing.
    OGL_fill_rect(34, 1.0f, 0, 0, 10, 10);
    OGL_flush_immediate();
    OGL_gl_recorder rec;
    OGL_fill_rect(34, 1.0f, 20, 0, 10, 10);
    OGL_fill_rect(35, 1.0f, 40, 0, 10, 10);
    // Only the colour reaches GL until the queue is drawn, and both rectangles share one draw.
    for (const OGL_gl_call& c : rec.calls()) EXPECT_STREQ(c.name, "glVertexAttrib4f");
    OGL_flush_immediate();
    EXPECT_EQ(rec.draw_calls(), 1u);
    rec.clear();
    // These repeat the values already in force, so the cache must swallow them, and flushing an
    // empty queue must not reach GL either.
    OGL_Viewport(0, 0, k_width, k_height);
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_flush_immediate();
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(ogl_window, transform_uploads_once_per_change_and_again_after_recycle)
{
    clear();
    OGL_fill_rect(34, 1.0f, 0, 0, 10, 10);
    OGL_flush_immediate();
    OGL_gl_recorder rec;
    OGL_fill_rect(34, 1.0f, 0, 20, 10, 10);
    OGL_flush_immediate();
    EXPECT_EQ(rec.count("glBindBufferRange"), 0u);  // nothing changed: the bound block serves
    // Ending the frame recycles the memory that held the transform block. The transform itself has
    // not changed, so only the recycle can force a new upload.
    OGL_end_frame();
    OGL_unbind_program();  // a program change alone after the recycle
    rec.clear();
    OGL_fill_rect(34, 1.0f, 0, 0, 10, 10);
    OGL_flush_immediate();
    // Exactly one: the recycle and the program change happen together but must not cause two
    // uploads.
    EXPECT_EQ(rec.count("glBindBufferRange"), 1u);  // written again into this frame's memory
}

TEST_F(ogl_window, legacy_variants_compile_once_each)
{
    talvor_test::alert_recorder alerts;
    OGL_shader& legacy = OGL_legacy_shader();
    const int combos[][6] = {{1, 1, 1, 1, 0, 0}, {1, 2, 1, 3, 0, 0}, {0, 1, 0, 4, 0, 0},
                             {0, 2, 0, 2, 1, 1}, {1, 0, 1, 0, 1, 2}, {0, 0, 0, 1, 0, 1}};
    for (const auto& v : combos) {
        const int values[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
        // The six values select a variant and use_variant builds it on first use. A compile
        // failure would show up as an alert, which is checked after the loop.
        legacy.use_variant(legacy.variant_index(values));
    }
    EXPECT_TRUE(alerts.alerts().empty());
    const std::size_t count = legacy.variant_count();
    OGL_gl_recorder rec;
    // The loop ended with combos[5], so this variant is still bound.
    legacy.use_variant(legacy.variant_index(combos[5]));  // current already: no call
    EXPECT_TRUE(rec.calls().empty());
    // Going back to the first variant has to bind it again but finds it already built, so neither
    // the variant count nor the number of created programs grows.
    legacy.use_variant(legacy.variant_index(combos[0]));
    EXPECT_EQ(legacy.variant_count(), count);
    EXPECT_EQ(rec.count("glCreateProgram"), 0u);
    // uniforms the program lacks are -1 and skipped
    EXPECT_EQ(legacy.uniform_location(legacy.variant_index(combos[4]), 0), -1);
    EXPECT_EQ(legacy.uniform_location(legacy.variant_index(combos[4]), 2), -1);  // a block member's macro
    EXPECT_NE(legacy.uniform_location(legacy.variant_index(combos[1]), 1), -1);
    EXPECT_EQ(s_log->text().find("====="), std::string::npos);
    OGL_reset_2d_state();
}

std::map<std::string, std::string> s_fake_files;
// Answers from s_fake_files alone. Any other name returns false and leaves text untouched, which
// is how "none.glsl" becomes a missing file.
bool fake_or_embedded(const std::string& name, std::string& text)
{
    auto it = s_fake_files.find(name);
    if (it != s_fake_files.end()) {
        text = it->second;
        return true;
    }
    return false;
}

TEST_F(ogl_window, broken_and_missing_shaders_are_reported)
{
    s_fake_files["broken.glsl"] = "void main() { this is not glsl }\n";
    const OGL_shader_resource_fn previous = OGL_set_shader_resource_source(&fake_or_embedded);
    talvor_test::alert_recorder alerts;
    {
        OGL_shader broken("broken.glsl", "broken.glsl", nullptr, nullptr, OGL_standard_attributes, nullptr, nullptr);
        broken.use_variant(0);
        OGL_shader missing("none.glsl", "none.glsl", nullptr, nullptr, OGL_standard_attributes, nullptr, nullptr);
        missing.use_variant(0);
    }
    // The previous source returns once both shaders are gone, so later tests load the real shader
    // texts again.
    OGL_set_shader_resource_source(previous);
    const std::string log = s_log->text();
    EXPECT_NE(log.find("=====RESOURCE:broken.glsl=====\n   (prefix:\n#define APL 0\n"), std::string::npos);
    EXPECT_NE(log.find("SHADER SOURCE FOR VERTEX SHADER: RESOURCE:broken.glsl\n"), std::string::npos);
    const auto a = alerts.alerts();
    // One broken shader may raise several alerts, so the count is a lower bound. The broken shader
    // was used first and owns entry 0, while the missing one is searched for by its text.
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[0].kind, 4);
    EXPECT_EQ(a[0].lines[0], "There was a problem processing a GLSL pixel shader.");
    EXPECT_EQ(a[0].lines[2], "RESOURCE:broken.glsl");
    bool missing_reported = false;
    for (const auto& r : a)
        if (r.lines[0] == "We were unable to load the shader file:") {
            missing_reported = true;
            EXPECT_EQ(r.lines[1], "RESOURCE:none.glsl");
            EXPECT_EQ(r.lines[2], "");
            EXPECT_EQ(r.lines[3], "Re-run the Talvor installer/updater to correct this problem.");
            EXPECT_EQ(r.kind, 4);
        }
    EXPECT_TRUE(missing_reported);
    // glGetError also clears the flag it returns, so an error raised by the failed shaders does
    // not surface in a later check.
    g_gl.glGetError();
    OGL_reset_2d_state();
}

}  // namespace
