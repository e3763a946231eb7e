// The 2D batcher against a GL recorder: redundant changes skipped, geometry replayed in order,
// overflow, flush versus flush_and_reset, clipping, text grouping, and the rounded rectangle.
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_texture.h"
#include "core/TEX/TEX_obj.h"
#include "tests/OGL/ogl_test_support.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class ogl_batcher : public ogl_test::recorded_gl {
protected:
    ogl_batcher() { b.init(2048, 1024); }
    std::size_t draws() const { return rec.count("glDrawArrays") + rec.count("glDrawElements"); }

    OGL_draw_batcher b;
};

TEST_F(ogl_batcher, same_colour_and_texture_queue_once_per_frame)
{
    TEX_obj tex(0, 0, 0x1002802, nullptr, 2, 2, 1, 0, "t");
    b.set_color(1, 0, 0, 1);
    b.set_color(1, 0, 0, 1);
    b.set_texture(&tex);
    b.set_texture(&tex);
    EXPECT_EQ(b.commands().size(), 2u);
    b.flush_and_reset();
    EXPECT_TRUE(b.commands().empty());
    b.set_color(1, 0, 0, 1);
    b.set_texture(&tex);
    EXPECT_EQ(b.commands().size(), 2u);
}

TEST_F(ogl_batcher, flush_waits_for_text_flush_and_reset_draws)
{
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);
    b.flush();
    EXPECT_EQ(draws(), 0u);
    b.flush_and_reset();
    ASSERT_EQ(args_of("glDrawArrays").size(), 1u);
    EXPECT_EQ(args_of("glDrawArrays")[0], (std::vector<double>{GL_TRIANGLE_FAN, 0, 4}));
}

TEST_F(ogl_batcher, geometry_replays_in_order_with_indices)
{
    float* v = nullptr;
    std::uint32_t* i = nullptr;
    b.set_color(0, 1, 0, 1);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLES, 3), nullptr);
    const int first = b.reserve_indexed(GL_TRIANGLES, 4, 6, &v, &i);
    EXPECT_EQ(first, 3);
    ASSERT_NE(v, nullptr);
    b.flush_and_reset();
    std::vector<std::string> order;
    for (const OGL_gl_call& c : rec.calls())
        if (std::string(c.name).rfind("glDraw", 0) == 0 || std::string(c.name) == "glVertexAttrib4f")
            order.push_back(c.name);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[order.size() - 2], "glDrawArrays");
    EXPECT_EQ(order.back(), "glDrawElements");
}

TEST_F(ogl_batcher, overflow_draws_geometry_but_not_text)
{
    // 512 floats: room for 128 vertices.
    OGL_font font(99);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 80), nullptr);
    b.add_text(0, &font, 1, 1, 0, 0, "queued", nullptr, 0, 9999, 0, 1);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 80), nullptr);
    EXPECT_EQ(rec.count("glDrawArrays"), 1u);
    EXPECT_EQ(b.queued_runs(), 1u);
    EXPECT_EQ(b.vertex_fill(), 320);
    // More than the stream can ever hold is refused without drawing.
    EXPECT_EQ(b.reserve_vertices(GL_TRIANGLE_FAN, 129), nullptr);
    EXPECT_EQ(rec.count("glDrawArrays"), 1u);
}

TEST_F(ogl_batcher, clear_clip_after_init_acts_once)
{
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);
    EXPECT_EQ(b.clip_state(), -1);
    b.clear_clip();
    EXPECT_EQ(b.clip_state(), 0);
    EXPECT_EQ(draws(), 1u);  // the clip change drew what was queued
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);
    b.clear_clip();
    EXPECT_EQ(draws(), 1u);
    b.set_clip(10, 10, 50, 50);
    EXPECT_EQ(draws(), 2u);
    EXPECT_EQ(b.clip_state(), 1);
    b.set_clip(10, 10, 50, 50);
    EXPECT_EQ(draws(), 2u);
}

TEST_F(ogl_batcher, text_runs_group_by_key_in_insertion_order)
{
    OGL_font a(99), c(99);
    b.add_text(1, &a, 1, 1, 0, 0, "upper", nullptr, 0, 0, 0, 1);
    b.add_text(0, &c, 1, 1, 0, 0, "c1", nullptr, 0, 0, 0, 1);
    b.add_text(0, &a, 1, 1, 0, 0, "a1", nullptr, 0, 0, 0, 1);
    b.add_text(0, &c, 1, 1, 0, 0, "c2", nullptr, 0, 0, 0, 1);
    b.add_text(0, &a, 2, 1, 0, 0, "a-other-colour", nullptr, 0, 0, 0, 1);
    b.add_text(0, &a, 1, 1, 0, 0, "", nullptr, 0, 0, 0, 1);
    b.add_text(0, &a, 1, 1, 0, 0, std::string("\0x", 2), 0, 0, 0, 1);
    EXPECT_EQ(b.queued_order(), (std::vector<std::string>{"a1", "a-other-colour", "c1", "c2", "upper"}));
}

TEST_F(ogl_batcher, round_rects_are_44_point_fans_joined_into_one_draw)
{
    b.fill_round_rect(0, 0, 100, 50, 0, 1, 1);
    EXPECT_EQ(b.vertex_fill(), 44 * 4);
    EXPECT_EQ(b.index_fill(), 126);
    b.fill_round_rect(0, 60, 100, 110, 8, 1, 1);
    b.flush_and_reset();
    ASSERT_EQ(args_of("glDrawElements").size(), 1u);
    EXPECT_EQ(args_of("glDrawElements")[0][1], 252);
}

TEST_F(ogl_batcher, list_draws_join_only_when_nothing_lies_between)
{
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLES, 3), nullptr);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLES, 3), nullptr);  // joins
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);  // fans never join
    b.set_color(1, 1, 1, 1);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLES, 3), nullptr);  // a colour change lies between
    b.flush_and_reset();
    const auto draws = args_of("glDrawArrays");
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0], (std::vector<double>{GL_TRIANGLES, 0, 6}));
    EXPECT_EQ(draws[1], (std::vector<double>{GL_TRIANGLE_FAN, 6, 4}));
    EXPECT_EQ(draws[3], (std::vector<double>{GL_TRIANGLES, 14, 3}));
}

TEST_F(ogl_batcher, a_batch_binds_the_texture_it_was_queued_with_after_another_bind)
{
    // An image loaded while geometry waits binds its own texture; the waiting geometry still draws
    // with the one it was queued with.
    struct gl_binds : TEX_gpu {
        void upload(TEX_obj&, TEX_upload&) override {}
        void bind(GLenum target, GLuint name, int unit) override { OGL_bind_texture(target, name, unit); }
        void delete_texture(GLuint) override {}
    } gpu;
    struct restore {
        TEX_gpu* kept;
        ~restore() { TEX_set_gpu(kept); }
    } restore_gpu{TEX_set_gpu(&gpu)};
    TEX_obj tex(0, 0, 0x1002802, nullptr, 2, 2, 1, 0, "t");
    b.set_texture(&tex);
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);
    b.set_clip(0, 0, 10, 10);  // draws what was queued
    b.set_texture(&tex);       // the same texture: no command of its own
    ASSERT_NE(b.reserve_vertices(GL_TRIANGLE_FAN, 4), nullptr);
    constexpr GLuint k_other = 4242;
    OGL_bind_texture(GL_TEXTURE_2D, k_other, 0);
    b.flush_and_reset();
    // The texture bound when the last draw ran.
    std::vector<double> bound, at_draw;
    for (const OGL_gl_call& c : rec.calls()) {
        if (std::string(c.name) == "glBindTexture") bound = c.args;
        if (std::string(c.name) == "glDrawArrays") at_draw = bound;
    }
    ASSERT_EQ(at_draw.size(), 2u);
    EXPECT_NE(at_draw[1], k_other);
}

// The one batcher outlives the contexts it served (a window closed, a suite's window torn down):
// it must never reach back into a destroyed record, not at the next init nor at a draw.
TEST_F(ogl_batcher, a_destroyed_context_is_forgotten)
{
    OGL_draw_batcher later;
    {
        OGL_context window;
        OGL_set_current_context(&window);
        later.init(2048, 1024);
        EXPECT_EQ(later.home_context(), &window);
        OGL_set_current_context(nullptr);
    }
    EXPECT_EQ(later.home_context(), nullptr);
    EXPECT_EQ(b.home_context(), &ctx) << "a batcher of another context keeps its own";
    // With no context at all the queue is dropped rather than drawn.
    ASSERT_NE(later.reserve_vertices(GL_TRIANGLES, 3), nullptr);
    later.flush_and_reset();
    EXPECT_EQ(draws(), 0u);
    EXPECT_TRUE(later.commands().empty());
    // A new context takes its place.
    OGL_set_current_context(&ctx);
    later.init(2048, 1024);
    EXPECT_EQ(later.home_context(), &ctx);
}

}  // namespace
