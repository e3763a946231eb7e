// The drawing traversal on the live driver: stacking order, alpha, clipping, and children drawn
// off-screen and composited, read back from the window.
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_state.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_fbo.h"
#include "core/OGL/OGL_gl.h"
#include "core/OGL/OGL_gl_recorder.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_texture.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/tman.h"
#include "core/types/UTL_log.h"
#include "tests/OGL/ogl_live_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Draws small trees of flat-coloured widgets through GUI_draw_tree in a live window and reads
// single pixels back. A swatch queues one quad at its effective alpha, while a compositor has its
// children drawn into pool targets and blends the results into the window itself. Blended colours
// are mostly compared with a reference swatch drawn in the same frame, so the tests need no
// blending formula. SetUp resets the GUI state and clears the window to black before each test.
constexpr int k_width = 200, k_height = 100;
QORVIS_window* s_window = nullptr;

// A flat colour over its rectangle.
class swatch : public gui_widget {
public:
    // The rectangle is set directly and no layout runs. It is in window coordinates, also for a
    // nested swatch: it is not relative to the parent.
    swatch(gui_widget* parent, gui_rect r, std::array<float, 3> rgb, std::uint32_t style = 0)
        : gui_widget(parent, style), m_rgb(rgb)
    {
        set_bounds(r);
    }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        b->set_texture(TEX_manager().white());
        // The effective alpha already contains that of the ancestors, so a child of a widget at
        // 0.5 with 0.5 of its own is drawn at 0.25.
        b->set_color(m_rgb[0], m_rgb[1], m_rgb[2], get_effective_alpha());
        float* v = b->reserve_vertices(GL_TRIANGLE_FAN, 4);
        const float l = r.left, bo = r.bottom, ri = r.right, t = r.top;
        // Four floats per vertex, x and y followed by two zeros, going round the rectangle as the
        // triangle fan needs. All corners can share one texture coordinate because the texture is
        // plain white.
        const float q[16] = {l, bo, 0, 0, l, t, 0, 0, ri, t, 0, 0, ri, bo, 0, 0};
        std::copy(q, q + 16, v);
    }
    std::array<float, 3> m_rgb;
};

// Draws every child into a pool target and composites it at a fixed alpha.
class compositor : public swatch {
public:
    compositor(gui_widget* parent, gui_rect r, float composite_alpha)
        : swatch(parent, r, {0, 0, 0}, GUI_STYLE_CHILD_DRAW_MODE), m_composite_alpha(composite_alpha)
    {
    }
    // Paints nothing, unlike the swatch it derives from, so that only the composited children show
    // inside its rectangle.
    void draw(OGL_draw_batcher*, const gui_rect&, const gui_rect&) override {}
    // Asks for a pool target for whichever child is passed, and leaves the rectangle and the
    // target pointer as they came.
    int child_draw_mode(int, gui_widget*, gui_rect&, OGL_fbo*&) override { return GUI_CHILD_POOL_TARGET; }
    void composite_child(int, gui_widget*, OGL_fbo* t, const gui_rect&, const gui_rect& r) override
    {
        ++composites;
        GUI_draw_target(&OGL_batcher(), t, r, m_composite_alpha);
        // Flushed at once: the queued quad samples the target, which may be reused for another
        // child after this call returns.
        OGL_batcher().flush_and_reset();
    }
    float m_composite_alpha;
    // Counts over the life of the widget and is not reset between draws, so two draws with one
    // child give 2.
    int composites = 0;
};

class gui_draw : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_window = ogl_test::open_live_window(k_width, k_height, "draw test");
        if (s_window) TEX_manager().init();
    }
    static void TearDownTestSuite()
    {
        if (!s_window) return;
        // Targets are dropped while the window's context still exists.
        GUI_fbo_library_reset();
        ogl_test::close_live_window(s_window);
    }
    void SetUp() override
    {
        if (!s_window) TALVOR_WINDOW_MISSING("no display");
        QORVIS_make_current(s_window);
        OGL_set_ui_window_size(k_width, k_height);
        GUI_reset_state();
        if (!OGL_batcher().is_ready()) OGL_batcher().init(1 << 20, 1 << 16);
        OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
        // glClear obeys the scissor, so a rectangle left over from an earlier test would keep part
        // of the window uncleared.
        OGL_disable_scissor();
        g_gl.glClearColor(0, 0, 0, 1);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        // Reached also when SetUp stopped for want of a window.
        if (!s_window) return;
        GUI_fbo_library_reset();
    }
    static std::array<int, 3> pixel(int x, int y)
    {
        OGL_flush_immediate();
        unsigned char p[4] = {};
        g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    static void expect_near(std::array<int, 3> got, std::array<int, 3> want, const char* where)
    {
        // Three steps out of 255 leave room for rounding: half of 255 is 127.5 and may be stored
        // as 127 or 128.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 3) << where << " channel " << i;
    }
    static constexpr gui_rect k_all{0, 0, k_width, k_height};
};

TEST_F(gui_draw, child_zero_is_on_top_and_alpha_zero_draws_nothing)
{
    swatch root(nullptr, k_all, {0, 0, 0});
    new swatch(&root, {20, 20, 80, 80}, {1, 0, 0});   // child 0: red
    new swatch(&root, {50, 20, 110, 80}, {0, 0, 1});  // child 1: blue, under red
    auto* hidden = new swatch(&root, {120, 20, 180, 80}, {0, 1, 0});
    new swatch(hidden, {130, 30, 170, 70}, {1, 1, 1});  // goes with its hidden parent
    hidden->set_alpha(0);
    GUI_draw_tree(&root, k_all);
    // x = 60 lies in both rectangles, 20 to 80 and 50 to 110, so it shows which is on top; x = 100
    // lies in the blue one only. The third sample is inside the hidden swatch and its white child.
    expect_near(pixel(60, 50), {255, 0, 0}, "overlap");
    expect_near(pixel(100, 50), {0, 0, 255}, "blue only");
    expect_near(pixel(150, 50), {0, 0, 0}, "hidden subtree");
}

TEST_F(gui_draw, alpha_multiplies_down_the_tree)
{
    swatch root(nullptr, k_all, {0, 0, 0});
    // Black on a black root, so it adds nothing to the picture but passes its alpha on to the
    // child.
    auto* half = new swatch(&root, {0, 0, 100, 100}, {0, 0, 0});
    half->set_alpha(0.5f);
    auto* inner = new swatch(half, {10, 10, 90, 90}, {1, 1, 1});
    inner->set_alpha(0.5f);
    // The reference: the same white drawn once at a quarter alpha, beside it.
    auto* reference = new swatch(&root, {110, 10, 190, 90}, {1, 1, 1});
    reference->set_alpha(0.25f);
    GUI_draw_tree(&root, k_all);
    const auto quarter = pixel(150, 50);
    // These wide bounds only rule out a reference that is missing or opaque, against which the
    // comparison below would prove nothing.
    EXPECT_GT(quarter[0], 40);
    EXPECT_LT(quarter[0], 200);
    expect_near(pixel(50, 50), quarter, "0.5 x 0.5");
}

TEST_F(gui_draw, clip_style_cuts_children_to_the_parent)
{
    swatch root(nullptr, k_all, {0, 0, 0});
    auto* clipping = new swatch(&root, {0, 0, 100, 100}, {0, 0, 0}, GUI_STYLE_CLIP);
    new swatch(clipping, {50, 40, 150, 60}, {0, 1, 0});
    // Child 1 is drawn before child 0, so the black clipping swatch covers the red up to x = 100.
    // The sample at x = 120 lies beyond it.
    auto* open = new swatch(&root, {0, 0, 100, 30}, {0, 0, 0});
    new swatch(open, {50, 5, 150, 25}, {1, 0, 0});
    GUI_draw_tree(&root, k_all);
    expect_near(pixel(90, 50), {0, 255, 0}, "inside the clipping parent");
    expect_near(pixel(120, 50), {0, 0, 0}, "cut by the clip");
    expect_near(pixel(120, 15), {255, 0, 0}, "no clip style: drawn past the parent");
}

TEST_F(gui_draw, offscreen_child_composited_at_half_alpha)
{
    swatch root(nullptr, k_all, {0, 0, 1});
    auto* comp = new compositor(&root, {0, 0, 100, 100}, 0.5f);
    new swatch(comp, {20, 20, 80, 80}, {1, 0.5f, 0});
    // The reference: the same orange drawn straight at half alpha.
    auto* plain = new swatch(&root, {120, 20, 180, 80}, {1, 0.5f, 0});
    plain->set_alpha(0.5f);
    GUI_draw_tree(&root, k_all);
    EXPECT_EQ(comp->composites, 1);
    // Orange at half alpha over blue, no darker or lighter than drawn directly; the picture's
    // transparent border leaves blue alone.
    const auto direct = pixel(150, 50);
    // Plain blending gives about 127 red and 64 green here. The lower bounds make sure the
    // reference was drawn, so that two blank spots cannot pass as equal.
    EXPECT_GT(direct[0], 100);
    EXPECT_GT(direct[1], 40);
    expect_near(pixel(50, 50), direct, "composited child");
    expect_near(pixel(10, 10), {0, 0, 255}, "transparent part of the picture");
    expect_near(pixel(110, 50), {0, 0, 255}, "beside the compositor");
    // Targets taken during the traversal must be back in the pool once it ends.
    EXPECT_EQ(GUI_fbo_library_in_use(), 0u);
}

// A compositor of no size draws nothing and takes no target; the window's viewport and
// projection are back for the siblings drawn after an off-screen pass.
TEST_F(gui_draw, empty_offscreen_children_are_skipped_and_later_siblings_draw_in_place)
{
    swatch root(nullptr, k_all, {0, 0, 1});
    // Children draw from the last to the first: the sibling comes after both passes.
    new swatch(&root, {120, 20, 180, 80}, {0, 1, 0});
    auto* comp = new compositor(&root, {0, 0, 100, 100}, 0.5f);
    new swatch(comp, {20, 20, 80, 80}, {1, 0.5f, 0});
    auto* empty = new compositor(&root, {40, 40, 60, 90}, 0.5f);
    // It is the child that has no width, with left and right both 50; the compositor around it is
    // 20 wide and 50 high. No picture is made, so composite_child is not called.
    new swatch(empty, {50, 50, 50, 90}, {1, 0, 0});
    GUI_draw_tree(&root, k_all);
    EXPECT_EQ(empty->composites, 0);
    EXPECT_EQ(comp->composites, 1);
    expect_near(pixel(150, 50), {0, 255, 0}, "sibling after the pass");
    // Samples on both sides of the sibling would turn green if the viewport or projection of the
    // pass were still set and had moved or stretched it.
    expect_near(pixel(110, 50), {0, 0, 255}, "left of the sibling");
    expect_near(pixel(190, 50), {0, 0, 255}, "right of the sibling");
    EXPECT_EQ(GUI_fbo_library_in_use(), 0u);
}

// An opaque background over the whole target is drawn as a clear; it gives the colour the
// blended quad of a smaller background gives, and a half-transparent one still blends.
TEST_F(gui_draw, an_opaque_background_over_the_whole_target_clears_to_its_colour)
{
    gui_widget root(nullptr, 0);
    root.set_bounds(k_all);
    root.add_decorator(std::make_unique<gui_decorator_solid_bkgnd>(&root, 34, 1.0f));
    auto* part = new gui_widget(&root, 0);
    part->set_bounds({100, 0, 150, 100});
    part->add_decorator(std::make_unique<gui_decorator_solid_bkgnd>(part, 34, 1.0f));
    auto* half = new gui_widget(&root, 0);
    half->set_bounds({150, 0, 200, 100});
    half->add_decorator(std::make_unique<gui_decorator_solid_bkgnd>(half, 1, 0.5f));
    // Created after the clear in SetUp, so that one is not counted. The single clear expected
    // below is the root's, and the two smaller backgrounds must be drawn as quads.
    OGL_gl_recorder rec;
    GUI_draw_tree(&root, k_all);
    EXPECT_EQ(rec.count("glClear"), 1u);
    expect_near(pixel(50, 50), {22, 120, 181}, "cleared background");
    // x = 120 lies in the smaller widget and x = 50 on the root alone, so this compares the two
    // ways of drawing one colour.
    expect_near(pixel(120, 50), pixel(50, 50), "blended quad of the same colour");
    const auto blended = pixel(175, 50);
    EXPECT_NE(blended, pixel(50, 50)) << "half alpha blends over the background";
}

TEST_F(gui_draw, nesting_deeper_than_the_pool_draws_plainly_and_says_so_once)
{
    talvor_test::log_capture log;
    swatch root(nullptr, k_all, {0, 0, 0});
    gui_widget* parent = &root;
    std::vector<compositor*> levels;
    for (int i = 0; i < 9; ++i) {
        // Each compositor becomes the parent of the next, so the targets of the outer levels are
        // still held while the inner ones ask for theirs. The composite alpha of 1 keeps the
        // colour from fading on its way out.
        levels.push_back(new compositor(parent, k_all, 1.0f));
        parent = levels.back();
    }
    new swatch(parent, {40, 40, 60, 60}, {0, 1, 0});
    GUI_draw_tree(&root, k_all);
    // The second draw exhausts the pool again, which is what puts "once" to the test. It also
    // brings the counts of the levels that have a target to 2.
    GUI_draw_tree(&root, k_all);
    expect_near(pixel(50, 50), {0, 255, 0}, "deepest child");
    EXPECT_EQ(levels[0]->composites, 2);
    EXPECT_EQ(levels[6]->composites, 2);  // the seventh level still has a target
    // Its child is drawn without a target, so composite_child is not called, yet the green swatch
    // still has to appear.
    EXPECT_EQ(levels[8]->composites, 0);  // the ninth is drawn plainly
    const std::string text = log.text();
    const std::string line = "No off-screen target free";
    const auto first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first match, so it finds a second message if
    // there is one.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    EXPECT_EQ(GUI_fbo_library_in_use(), 0u);
}

TEST_F(gui_draw, barrier_dims_what_lies_below_it)
{
    swatch root(nullptr, k_all, {1, 1, 1});
    auto* barrier = new gui_barrier_widget(&root);
    barrier->set_bounds({0, 0, 100, 100});
    auto* reference = new swatch(&root, {100, 0, 200, 100}, {0, 0, 0});
    // The strength is asked of the barrier itself, so the test holds for whatever dim alpha it
    // uses.
    reference->set_alpha(barrier->dim_alpha());
    GUI_draw_tree(&root, k_all);
    const auto dimmed = pixel(50, 50);
    // Guards against an alpha near 0, where both halves would stay white and agree. In plain
    // blending over white, a value below 200 needs an alpha above about 0.22.
    EXPECT_LT(dimmed[0], 200);
    expect_near(dimmed, pixel(150, 50), "barrier against black at the dim alpha");
}

}  // namespace
