// The cached state, client state, immediate buffer, transforms and allocators, run against a
// recorder with no driver behind it: what matters is which GL calls are made.
#include "core/OGL/OGL_buffer_allocator.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_ubo.h"
#include "tests/OGL/ogl_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ogl_test::recorded_gl;
using ogl_state = recorded_gl;
using args = std::vector<double>;

// ---- Context -------------------------------------------------------------------------------------

TEST(ogl_context, initial_state)
{
    // Starts from an empty GL function table, since a new context must be complete without a
    // driver.
    ogl_test::clear_gl();
    OGL_context c;
    EXPECT_EQ(c.flags, 1u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(c.modelview[i], i % 5 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(c.projections[0][i], i % 5 == 0 ? 1.0 : 0.0);
    }
    // A corner of -1 belongs to no real scissor box, as widths and heights are never negative once
    // set.
    EXPECT_EQ(c.scissor_x1, -1);
    EXPECT_EQ(c.scissor_y1, -1);
    EXPECT_EQ(c.block_index, -1);
    // A size of -1 means that no range is bound. A plain buffer bind leaves the same value at
    // point zero, as the uniform buffer test shows.
    for (const OGL_buffer_binding& b : c.uniform_points) EXPECT_EQ(b.size, -1);
    EXPECT_EQ(c.array_binding.size, -1);
    EXPECT_EQ(c.layer_count, 1);
    EXPECT_EQ(c.viewport_count, 1);
    EXPECT_EQ(c.owned, 0);
    EXPECT_EQ(c.framebuffer, 0u);
    // Allocators come with make_current, not with the context.
    EXPECT_EQ(c.uniform_allocator, nullptr);
}

TEST_F(ogl_state, make_current_creates_allocators_once)
{
    OGL_context other;
    // make_current returns the context that was current before. Clearing it here makes the first
    // call return null, and the second then returns the context itself.
    OGL_set_current_context(nullptr);
    EXPECT_EQ(other.make_current(), nullptr);
    OGL_buffer_allocator* first = other.uniform_allocator.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(other.make_current(), &other);
    // The same pointer after the second call shows that the allocator was kept and not built
    // again.
    EXPECT_EQ(other.uniform_allocator.get(), first);
    OGL_destroy_thread_context();  // window-owned: left alone
    EXPECT_EQ(OGL_current_context(), &other);
    // The fixture's context goes back in because the local one ends with this test. It was never
    // made current through make_current, so it has no allocators to recycle.
    OGL_set_current_context(&ctx);
    ctx.recycle_allocators();  // none: nothing happens
    EXPECT_TRUE(rec.calls().empty());
}

// ---- State cache ---------------------------------------------------------------------------------

TEST_F(ogl_state, scissor_pixels_round_outwards_and_repeats_are_free)
{
    OGL_set_scissor_pixels(10.5f, 20.2f, 5.0f, 5.0f);
    // The left and lower edges round down and the right and upper ones round up: 10.5 to 15.5
    // becomes 10 to 16, and 20.2 to 25.2 becomes 20 to 26, hence 6 by 6.
    EXPECT_EQ(args_of("glScissor"), (std::vector<args>{{10, 20, 6, 6}}));
    EXPECT_EQ(rec.count("glEnable"), 1u);
    rec.clear();
    OGL_set_scissor_pixels(10.5f, 20.2f, 5.0f, 5.0f);
    EXPECT_TRUE(rec.calls().empty());
    // A negative width becomes 0, since GL rejects negative sizes.
    OGL_set_scissor_pixels(0.0f, 0.0f, -4.0f, 3.0f);
    EXPECT_EQ(args_of("glScissor"), (std::vector<args>{{0, 0, 0, 3}}));
}

TEST_F(ogl_state, pushed_scissor_only_shrinks_and_pop_restores)
{
    // Powers of two keep the single-precision mapping exact.
    ctx.viewport[0][2] = 256;
    ctx.viewport[0][3] = 128;
    // The projection spans the same 256 by 128 as the viewport, so one unit is one pixel and the
    // expected corners can be read off the arguments.
    OGL_set_ortho_projection(0, 256, 0, 128, -1, 1);
    // The caller holds the saved states, so nesting has no fixed limit here, but the pops must run
    // in reverse order.
    OGL_scissor_state outer, inner;
    OGL_push_scissor(outer, 10, 10, 50, 50);  // scissor was off
    EXPECT_EQ(ctx.scissor_x0, 10);
    EXPECT_EQ(ctx.scissor_x1, 60);
    // Asks for x 0 to 500 and y 30 to 530. Cut against the outer 10 to 60 on both axes, that
    // leaves x 10 to 60 and y 30 to 60.
    OGL_push_scissor(inner, 0, 30, 500, 500);  // larger, and partly outside the viewport
    EXPECT_EQ(ctx.scissor_x0, 10);
    EXPECT_EQ(ctx.scissor_y0, 30);
    EXPECT_EQ(ctx.scissor_x1, 60);
    EXPECT_EQ(ctx.scissor_y1, 60);
    OGL_pop_scissor(inner);
    EXPECT_EQ(ctx.scissor_y0, 10);
    EXPECT_TRUE(ctx.scissor_enabled);
    // The outer state was saved with the scissor off, so this pop switches it off. That is the one
    // glDisable: the inner pop only moves the box.
    OGL_pop_scissor(outer);
    EXPECT_FALSE(ctx.scissor_enabled);
    EXPECT_EQ(rec.count("glDisable"), 1u);
}

TEST_F(ogl_state, rectangle_to_window_is_clamped_to_the_viewport)
{
    ctx.viewport[0][2] = 200;
    ctx.viewport[0][3] = 100;
    OGL_set_ortho_projection(0, 200, 0, 100, -1, 1);
    // Corners as left, bottom, right, top. Units equal pixels here, so -20 is clamped to 0 and 300
    // to the viewport's height of 100, while 50 and 150 pass through.
    const float in[4] = {-20, 50, 150, 300};
    float out[4];
    OGL_rect_to_window(&ctx, in, out);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[1], 50);
    EXPECT_FLOAT_EQ(out[2], 150);
    EXPECT_FLOAT_EQ(out[3], 100);
}

TEST_F(ogl_state, blend_family_applies_the_recorded_mode)
{
    // Changing the family sends the blend function for the mode already recorded in the context.
    // Family 1 treats alpha apart from colour, hence the separate call with GL_ONE as the source
    // factor for alpha.
    OGL_set_blend_family(1);
    ASSERT_EQ(args_of("glBlendFuncSeparate").size(), 1u);
    EXPECT_EQ(args_of("glBlendFuncSeparate")[0],
              (args{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    rec.clear();
    OGL_set_blend_family(1);
    EXPECT_TRUE(rec.calls().empty());
    // Mode 3 has no preset, so a change of family is noted without any GL call.
    ctx.blend_mode = 3;  // nothing known to be applied: presets only
    OGL_set_blend_family(0);
    EXPECT_TRUE(rec.calls().empty());
    // In family 0 a preset mode goes out through plain glBlendFunc, one pair of factors for both
    // colour and alpha.
    OGL_set_blend_mode(1);
    EXPECT_EQ(args_of("glBlendFunc"), (std::vector<args>{{GL_SRC_ALPHA, GL_ONE}}));
    // The pop must bring back family 0 after the switch to 2, and return the depth to where it
    // was.
    OGL_push_blend_family();
    OGL_set_blend_family(2);
    OGL_pop_blend_family();
    EXPECT_EQ(ctx.blend_family, 0);
    EXPECT_EQ(ctx.family_depth, 0);
}

// Off-screen children push a level each; a tree deeper than the stack must neither write past it
// nor unbalance it, and an extra pop is harmless.
TEST_F(ogl_state, blend_family_stack_survives_deeper_nesting_than_it_holds)
{
    // Three more than the eight levels whose family is kept. The depth still counts all eleven,
    // which keeps pushes and pops paired.
    constexpr int levels = 11;
    int before[levels];
    for (int k = 0; k < levels; ++k) {
        before[k] = ctx.blend_family;
        OGL_push_blend_family();
        // The families cycle through 1, 2, 0, so neighbouring levels differ and a pop that
        // restored the wrong level would be noticed.
        OGL_set_blend_family((k + 1) % 3);
    }
    EXPECT_EQ(ctx.family_depth, levels);
    for (int k = levels - 1; k >= 0; --k) {
        OGL_pop_blend_family();
        EXPECT_EQ(ctx.family_depth, k);
        // Only depths 0 to 7 have a stored family. Pops that end at 8, 9 or 10 lower the count but
        // have nothing to restore.
        if (k < 8) {
            EXPECT_EQ(ctx.blend_family, before[k]) << "pop to depth " << k;
        }
    }
    // One pop too many must leave the depth at 0, not at -1, and the family as it was.
    OGL_pop_blend_family();
    EXPECT_EQ(ctx.family_depth, 0);
    EXPECT_EQ(ctx.blend_family, 0);
}

TEST_F(ogl_state, blend_and_depth_switches_are_cached)
{
    // Four requests lead to only one glEnable and one glDisable, because the switch is compared
    // with the cached value first.
    OGL_set_blend_enabled(1);
    OGL_set_blend_enabled(1);
    OGL_set_blend_enabled(0);
    OGL_set_blend_enabled(5);
    EXPECT_EQ(rec.count("glEnable"), 1u);
    EXPECT_EQ(rec.count("glDisable"), 1u);
    rec.clear();
    // The two arguments switch things off: 1 and 1 mean no depth test and no depth writes. Passing
    // 0 and 0 turns both on, and the repeat is free.
    OGL_set_depth_state(&ctx, 1, 1);  // already off
    EXPECT_TRUE(rec.calls().empty());
    OGL_set_depth_state(&ctx, 0, 0);
    OGL_set_depth_state(&ctx, 0, 0);
    EXPECT_EQ(args_of("glEnable"), (std::vector<args>{{GL_DEPTH_TEST}}));
    EXPECT_EQ(args_of("glDepthMask"), (std::vector<args>{{GL_TRUE}}));
}

TEST_F(ogl_state, uniform_buffer_target_shares_binding_point_zero)
{
    OGL_ubo_buffer b;
    b.buffer = 7;
    b.buffer_offset = 256;
    b.size = 288;
    OGL_bind_buffer_range(0, b);
    OGL_bind_buffer_range(0, b);
    EXPECT_EQ(rec.count("glBindBufferRange"), 1u);
    // The cache holds the general uniform target and binding point zero as one entry. It still has
    // the range from offset 256, so the plain bind of the same buffer goes through once and
    // replaces the entry with offset 0 and size -1.
    OGL_bind_buffer(GL_UNIFORM_BUFFER, 7);
    OGL_bind_buffer(GL_UNIFORM_BUFFER, 7);
    EXPECT_EQ(args_of("glBindBuffer"), (std::vector<args>{{GL_UNIFORM_BUFFER, 7}}));
    EXPECT_EQ(ctx.uniform_points[0], (OGL_buffer_binding{7, 0, -1}));
}

// ---- Client state --------------------------------------------------------------------------------

TEST_F(ogl_state, layout_stride_offsets_and_owner)
{
    int owner = 0;
    // An address that is only passed on as a number and never read: the recorder stands in place
    // of the driver.
    const char* base = reinterpret_cast<const char*>(0x1000);
    // The counts are floats for attributes 0, 1, 2 and 9: 3 + 3 + 4 + 2 = 12 floats, so the stride
    // is 48 bytes and the attributes start at bytes 0, 12, 24 and 40.
    OGL_set_client_state(&owner, 0, 0, base, 3, 3, 4, 2, 0);
    const auto pointers = args_of("glVertexAttribPointer");
    ASSERT_EQ(pointers.size(), 4u);
    const double b = 0x1000;
    EXPECT_EQ(pointers[0], (args{0, 3, GL_FLOAT, GL_FALSE, 48, b}));
    EXPECT_EQ(pointers[1], (args{1, 3, GL_FLOAT, GL_TRUE, 48, b + 12}));
    EXPECT_EQ(pointers[2], (args{2, 4, GL_FLOAT, GL_FALSE, 48, b + 24}));
    EXPECT_EQ(pointers[3], (args{9, 2, GL_FLOAT, GL_FALSE, 48, b + 40}));
    // Four attributes but three enables: attribute 0 is already on, and it also stays on when the
    // others are switched off below.
    EXPECT_EQ(rec.count("glEnableVertexAttribArray"), 3u);
    rec.clear();
    // The same owner with the same layout and base counts as unchanged, so nothing is sent.
    OGL_set_client_state(&owner, 0, 0, base, 3, 3, 4, 2, 0);
    EXPECT_TRUE(rec.calls().empty());
    OGL_set_client_state(nullptr, 0, 0, base, 2, 0, 0, 0, 0);
    EXPECT_EQ(rec.count("glVertexAttribPointer"), 1u);
    EXPECT_EQ(rec.count("glDisableVertexAttribArray"), 3u);
    rec.clear();
    // Without an owner there is nothing to tell whether the data behind the pointer is the same,
    // so the pointer is given again each time. The enabled arrays are still cached.
    OGL_set_client_state(nullptr, 0, 0, base, 2, 0, 0, 0, 0);
    EXPECT_EQ(rec.count("glVertexAttribPointer"), 1u);
    EXPECT_EQ(rec.count("glDisableVertexAttribArray"), 0u);
}

// Counts the hook's runs. It is file-wide because the hook is a plain function, and the test sets
// it to 0 so that a repeated run counts afresh.
int s_hook_runs = 0;
void count_hook(GLenum, void*) { ++s_hook_runs; }

TEST_F(ogl_state, predraw_hook_runs_once_per_change)
{
    s_hook_runs = 0;
    OGL_set_predraw_hook(&count_hook, nullptr);
    // The first draw finds changes pending and runs the hook, and the second finds none.
    // OGL_LoadIdentity marks the transform as changed, so the third draw runs it again.
    OGL_draw_arrays(GL_TRIANGLES, 0, 3);
    OGL_draw_arrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(s_hook_runs, 1);
    OGL_LoadIdentity();
    OGL_draw_elements(GL_LINES, 2, GL_UNSIGNED_INT, nullptr);
    EXPECT_EQ(s_hook_runs, 2);
    EXPECT_EQ(rec.draw_calls(), 3u);
}

TEST_F(ogl_state, tessellation_patches)
{
    ctx.program_has_tess = 1;
    // With a tessellating program quads must be drawn as patches, and each patch takes the four
    // corners of one quad.
    EXPECT_EQ(sync_mode_for_tess(&ctx, GL_QUADS), static_cast<GLenum>(GL_PATCHES));
    EXPECT_EQ(args_of("glPatchParameteri"), (std::vector<args>{{GL_PATCH_VERTICES, 4}}));
    talvor_test::alert_recorder alerts;
    // A strip shares vertices between triangles and so cannot be cut into separate patches by a
    // vertex count. It raises a fatal alert, which the recorder catches.
    sync_mode_for_tess(&ctx, GL_TRIANGLE_STRIP);
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].lines[1], "!\"Illegal draw type while tessellation is enabled.\"");
}

// ---- Immediate buffer and primitives -------------------------------------------------------------

class ogl_immediate : public recorded_gl {
protected:
    // The immediate buffer is global, so anything left in it is destroyed first. The sizes are in
    // bytes: 131,072 is 32,768 floats and 32,768 is 8,192 indices. The layout is two position
    // floats and nothing else, 8 bytes a vertex.
    ogl_immediate()
    {
        OGL_immediate.destroy();
        OGL_immediate.init(131072, 32768);
        OGL_immediate.set_layout(2, 0, 0, 0, 0);
    }
    // Runs before the base class is torn down, so the buffer is released while the GL recorder is
    // still in place.
    ~ogl_immediate() override { OGL_immediate.destroy(); }
};

TEST_F(ogl_immediate, adjacent_draws_merge_by_kind)
{
    float* v = nullptr;
    std::uint32_t* i = nullptr;
    // Independent triangles can follow each other in one draw, so two reservations of 3 make one
    // draw of 6 vertices.
    OGL_immediate.reserve_arrays(GL_TRIANGLES, 3, &v);
    OGL_immediate.reserve_arrays(GL_TRIANGLES, 3, &v);
    ASSERT_EQ(OGL_immediate.draws().size(), 1u);
    EXPECT_EQ(OGL_immediate.draws()[0].vertex_count, 6);
    // Strips are not merged: joining them would create triangles between the end of one and the
    // start of the next.
    OGL_immediate.reserve_arrays(GL_TRIANGLE_STRIP, 3, &v);
    OGL_immediate.reserve_arrays(GL_TRIANGLE_STRIP, 3, &v);
    EXPECT_EQ(OGL_immediate.draws().size(), 3u);
    // Indexed lines merge like triangles, by index count: 2 + 2 = 4. With one triangle draw and
    // two strips that makes four draws.
    OGL_immediate.reserve(GL_LINES, 2, 2, &v, &i);
    OGL_immediate.reserve(GL_LINES, 2, 2, &v, &i);
    ASSERT_EQ(OGL_immediate.draws().size(), 4u);
    EXPECT_EQ(OGL_immediate.draws()[3].index_count, 4);
    OGL_immediate.flush();
    EXPECT_EQ(rec.draw_calls(), 4u);
    EXPECT_TRUE(OGL_immediate.draws().empty());
}

TEST_F(ogl_immediate, unchanged_layout_keeps_the_queue_and_give_back_drops_empty_draws)
{
    float* v = nullptr;
    OGL_immediate.reserve_arrays(GL_POINTS, 4, &v);
    // Setting the layout that is already in force must not flush or drop what is queued.
    OGL_immediate.set_layout(2, 0, 0, 0, 0);
    EXPECT_EQ(OGL_immediate.draws().size(), 1u);
    // Gives back all four reserved vertices, which leaves the draw empty. It is removed, so the
    // flush makes no GL call.
    OGL_immediate.give_back(4);
    EXPECT_TRUE(OGL_immediate.draws().empty());
    OGL_immediate.flush();
    EXPECT_EQ(rec.draw_calls(), 0u);
}

// One buffer serves every window's context: a layout change drawn in one must still be specified
// in the others before they draw.
TEST_F(ogl_immediate, a_layout_change_reaches_every_context)
{
    OGL_context popout;
    float* v = nullptr;
    // Draws one point in the given context and returns the stride of the first attribute pointer
    // sent, or -1 if none was sent because the context already had the layout.
    const auto draw_in = [&](OGL_context& c) {
        OGL_set_current_context(&c);
        rec.clear();
        OGL_immediate.reserve_arrays(GL_POINTS, 1, &v);
        OGL_immediate.flush();
        const auto pointers = args_of("glVertexAttribPointer");
        return pointers.empty() ? -1.0 : pointers[0][4];  // the stride the position was given
    };
    EXPECT_EQ(draw_in(ctx), 8);
    EXPECT_EQ(draw_in(popout), 8);
    EXPECT_EQ(draw_in(popout), -1) << "an unchanged layout is not specified again";
    OGL_set_current_context(&ctx);
    // Changed while only one context is current: two floats become 3 + 4 = 7, so the stride goes
    // from 8 to 28 bytes. Each context must then specify it once, at its own next draw.
    OGL_immediate.set_layout(3, 0, 4, 0, 0);
    EXPECT_EQ(draw_in(ctx), 28);
    EXPECT_EQ(draw_in(popout), 28);
    EXPECT_EQ(draw_in(ctx), -1);
    // The local context ends here and must not stay the current one.
    OGL_set_current_context(&ctx);
}

TEST_F(ogl_immediate, overflow_draws_the_queue_and_starts_at_zero)
{
    float* v = nullptr;
    std::uint32_t* i = nullptr;
    OGL_immediate.reserve(GL_TRIANGLES, 10, 30, &v, &i);
    const int room = OGL_immediate.free_vertices();
    // One vertex more than what is left behind the first ten. The queue is drawn to make room, and
    // the new reservation begins at vertex 0 of the emptied buffer. Its own draw is still waiting,
    // so only one call is recorded.
    EXPECT_EQ(OGL_immediate.reserve(GL_TRIANGLES, room + 1, 3, &v, &i), 0);
    EXPECT_EQ(rec.draw_calls(), 1u);
}

TEST(ogl_primitives, index_table)
{
    struct row {
        GLenum mode;
        int n;
        std::vector<std::uint32_t> indices;
    };
    // The base c is added to every index. In a strip each second triangle swaps its first two
    // vertices (102, 101, 103) to keep the winding. Incomplete primitives are dropped, so six
    // vertices in GL_QUADS give one quad, and GL_POLYGON yields no indices.
    const std::uint32_t c = 100;
    const row rows[] = {
        {GL_TRIANGLE_STRIP, 5, {c, c + 1, c + 2, c + 2, c + 1, c + 3, c + 2, c + 3, c + 4}},
        {GL_QUADS, 6, {c, c + 1, c + 2, c, c + 2, c + 3}},
        {GL_LINE_LOOP, 4, {c, c + 1, c + 1, c + 2, c + 2, c + 3, c + 3, c}},
        {GL_QUAD_STRIP, 4, {c, c + 1, c + 3, c, c + 3, c + 2}},
        {GL_TRIANGLE_FAN, 4, {c, c + 1, c + 2, c, c + 2, c + 3}},
        {GL_LINE_STRIP, 3, {c, c + 1, c + 1, c + 2}},
        {GL_LINE_STRIP, 1, {}},
        {GL_TRIANGLE_FAN, 2, {}},
        {GL_QUADS, 3, {}},
        {GL_POLYGON, 5, {}},
    };
    for (const row& r : rows) {
        // The function writes to a bare pointer and returns the count, so the caller must supply
        // enough room. The 32 entries exceed the longest row, which has 9, and the vector is then
        // cut to the count.
        std::vector<std::uint32_t> out(3 * 8 + 8);
        out.resize(static_cast<std::size_t>(OGL_primitive_indices(r.mode, r.n, c, out.data())));
        EXPECT_EQ(out, r.indices) << "mode " << r.mode << " n " << r.n;
    }
}

TEST_F(ogl_immediate, long_fan_continues_from_its_first_vertex)
{
    // Both limits give the same number: 32,768 / 12 and 8,192 / 3 each round down to 2,730
    // vertices in one draw.
    const int budget = 2730;  // 32,768 floats of 12 per vertex; 8,192 indices of 3 per vertex
    OGL_Begin(GL_TRIANGLE_FAN);
    // The x coordinate is the vertex's number, so the stored floats tell which vertices were
    // written. Ten more than the budget force a split in the middle of the fan.
    for (int k = 0; k < budget + 10; ++k) OGL_Vertex2f(static_cast<float>(k), 1.0f);
    OGL_End();
    OGL_flush_immediate();
    // Two draws: the second begins with the fan's first vertex and its latest one.
    ASSERT_EQ(rec.draw_calls(), 2u);
    // The second batch overwrote the buffer from its start. At 12 floats a vertex, its first three
    // are numbers 0, 2,729 and 2,730: without the first two, the fan would lose its centre and the
    // triangle across the split.
    const float* v = reinterpret_cast<const float*>(OGL_immediate.vertex_stream()->storage());
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[12], static_cast<float>(budget - 1));
    EXPECT_EQ(v[24], static_cast<float>(budget));
}

// ---- Transforms ----------------------------------------------------------------------------------

TEST_F(ogl_state, stack_limits_are_fatal)
{
    talvor_test::alert_recorder alerts;
    // The stack is empty, so this pop fails its condition, but the depth must stay at 0, or the 40
    // pushes that follow would not fit exactly.
    OGL_PopMatrix();
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].lines[1], "gl->mv_stack_top > 0");
    for (int i = 0; i < 40; ++i) OGL_PushMatrix();
    EXPECT_EQ(alerts.alerts().size(), 1u);
    // Forty pushes raised no further alert, and this one is past the limit.
    OGL_PushMatrix();
    ASSERT_EQ(alerts.alerts().size(), 2u);
    EXPECT_EQ(alerts.alerts()[1].lines[1], "gl->mv_stack_top < OGL_MODELVIEW_MATRIX_STACK_DEPTH");
    EXPECT_EQ(alerts.alerts()[1].lines[2], "OGL_PushMatrix");
    // The projection stack is much shorter: four pushes are enough to reach its limit.
    for (int i = 0; i < 3; ++i) glProjPushMatrix();
    glProjPushMatrix();
    EXPECT_EQ(alerts.alerts().back().lines[1], "gl->proj_stack_top < OGL_PROJECTION_MATRIX_STACK_DEPTH");
}

TEST_F(ogl_state, pop_restores_and_flags_the_transform)
{
    double m[16];
    OGL_ortho_matrix(m, 0, 10, 0, 10, -1, 1);
    OGL_load_modelview(m);
    OGL_PushMatrix();
    OGL_LoadIdentity();
    // Cleared so that the flag checked afterwards can only come from the pop.
    ctx.flags = 0;
    OGL_PopMatrix();
    EXPECT_EQ(ctx.flags, OGL_CHANGED_TRANSFORM);
    // Compared byte by byte, because the pop must bring back an exact copy and not a recomputed
    // matrix.
    EXPECT_EQ(std::memcmp(ctx.modelview, m, sizeof m), 0);
}

TEST(ogl_transform, modelview_split)
{
    struct row {
        double translate[3];
        double scale;
        float offset[3];
        double rest[3];
    };
    // A large translation is split into a coarse offset with its sign turned and a small rest:
    // 10,000 = 1,808 + 8,192. Single precision then has fewer digits to hold. A translation of
    // 2,047 is left whole, and so is 10,000 once the matrix has a scale of 2.
    const row rows[] = {{{10000, 20, 0}, 1, {-8192, 0, 0}, {1808, 20, 0}},
                        {{2047, 0, 0}, 1, {0, 0, 0}, {2047, 0, 0}},
                        {{10000, 0, 0}, 2, {0, 0, 0}, {10000, 0, 0}}};
    for (const row& r : rows) {
        double m[16], out[16];
        float offset[3];
        OGL_identity_matrix(m);
        m[0] = m[5] = m[10] = r.scale;
        for (int i = 0; i < 3; ++i) m[12 + i] = r.translate[i];
        OGL_split_modelview(m, out, offset);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(offset[i], r.offset[i]);
            EXPECT_DOUBLE_EQ(out[12 + i], r.rest[i]);
        }
    }
}

TEST_F(ogl_state, viewport_is_cached)
{
    OGL_Viewport(0, 0, 640, 480);
    // The same rectangle again must not reach GL.
    OGL_Viewport(0, 0, 640, 480);
    EXPECT_EQ(args_of("glViewport"), (std::vector<args>{{0, 0, 640, 480}}));
}

// ---- Allocators ----------------------------------------------------------------------------------

TEST_F(ogl_state, allocator_chunks_alignment_and_limits)
{
    OGL_buffer_allocator a(1, 0, 0, 256);
    // The last constructor argument, 256, is the alignment: a request of one byte still pushes the
    // next allocation to offset 256. The chunk behind both is at least the minimum size, however
    // small the request.
    const OGL_buffer_allocation x = a.allocate_chunk(1), y = a.allocate_chunk(1);
    EXPECT_EQ(x.offset, 0u);
    EXPECT_EQ(y.offset, 256u);
    EXPECT_GE(a.slot(0).chunks[0].size, a.min_chunk());
    // The largest permitted request cannot fit behind the first two, so it gets a second chunk of
    // exactly its own size. One byte more is fatal.
    const OGL_buffer_allocation big = a.allocate_chunk(a.max_size());
    EXPECT_NE(big.memory, nullptr);
    EXPECT_EQ(a.slot(0).chunks.size(), 2u);
    EXPECT_EQ(a.slot(0).chunks[1].size, a.max_size());
    talvor_test::alert_recorder alerts;
    a.allocate_chunk(a.max_size() + 1);
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].lines[1], "size <= m_max_size");
    EXPECT_EQ(alerts.alerts()[0].lines[2], "allocate_chunk");
}

TEST_F(ogl_state, allocator_grows_by_half_and_gives_back_only_the_latest_tail)
{
    OGL_buffer_allocator a(0, 0, 0, 16);
    // Fills the first chunk completely, so the 16 bytes that follow need a second one, made half
    // as large again as the minimum.
    const OGL_buffer_allocation first = a.allocate_chunk(a.min_chunk());
    a.allocate_chunk(16);
    EXPECT_EQ(a.slot(0).chunks[1].size, a.min_chunk() * 3 / 2);
    a.commit(first, 64);  // the latest allocation of its chunk: the tail comes back
    EXPECT_EQ(a.slot(0).chunks[0].used, 64u);
    // The first chunk has room again after the commit and is used first: 64 + 32 + 32 = 128 bytes.
    // Committing p cannot lower that because q lies behind it, whereas committing q to 16 brings
    // it down to 112.
    const OGL_buffer_allocation p = a.allocate_chunk(32), q = a.allocate_chunk(32);
    const std::uint64_t before = a.slot(0).chunks[0].used;
    a.commit(p, 16);  // q came after it: nothing given back
    EXPECT_EQ(a.slot(0).chunks[0].used, before);
    a.commit(q, 16);
    EXPECT_EQ(a.slot(0).chunks[0].used, before - 16);
}

GLuint s_next_buffer = 0;
// Hands out buffer names 1, 2, 3 and so on, as 0 means no buffer in GL. GLAPIENTRY gives it the
// calling convention of the driver function it replaces.
void GLAPIENTRY fake_gen_buffers(GLsizei n, GLuint* out)
{
    for (GLsizei i = 0; i < n; ++i) out[i] = ++s_next_buffer;
}

TEST(ogl_allocator, dropped_chunk_buffer_is_deleted_at_the_next_recycle)
{
    ogl_test::clear_gl();
    g_gl.glGenBuffers = &fake_gen_buffers;
    s_next_buffer = 0;
    OGL_gl_recorder rec;
    OGL_context ctx;
    OGL_set_current_context(&ctx);
    {
        OGL_buffer_allocator a(2, 0, 1, 16);
        a.allocate_chunk(100);  // slot 0: a 1 MiB chunk, buffer 1
        ASSERT_EQ(a.slot(0).chunks.size(), 1u);
        const GLuint small = a.slot(0).chunks[0].buffer;
        a.recycle();                  // slot 1 gets a chunk for the average
        a.allocate_chunk(40u << 20);  // a heavy frame raises the average above 1 MiB
        // There are three slots, used in turn, so the two recycles here lead from slot 1 through
        // slot 2 back to slot 0.
        a.recycle();
        a.recycle();  // back at slot 0: its 1 MiB chunk is below the average and is dropped
        EXPECT_EQ(a.current_slot(), 0u);
        EXPECT_TRUE(a.slot(0).chunks.empty());
        // The chunk is gone but its buffer's name only moves to the slot's deletion list. No GL
        // call has been made for it yet.
        EXPECT_EQ(a.slot(0).deletions, std::vector<std::uint32_t>{small});
        EXPECT_EQ(rec.count("glDeleteBuffers"), 0u);
        const std::uint64_t average = a.average();
        a.recycle();  // the buffer goes now; a frame without allocations keeps the history
        EXPECT_EQ(rec.count("glDeleteBuffers"), 1u);
        EXPECT_TRUE(a.slot(0).deletions.empty());
        // The frame that just ended allocated nothing, and counting it as zero would have lowered
        // the average and dropped chunks that are needed again.
        EXPECT_EQ(a.average(), average);
        EXPECT_EQ(a.frame_counter(), 4u);
    }
    OGL_set_current_context(nullptr);
}

}  // namespace

namespace {

// ---- Uniform blocks ------------------------------------------------------------------------------

GLint GLAPIENTRY fake_location(GLuint, const GLchar* name)
{
    const std::string n = name;
    return n == "u_mv_offset" ? 3 : n == "mvp_matrix" ? 7 : -1;  // the rest optimised out
}

TEST(ogl_uniform_blocks, plain_uniforms_upload_once_per_generation)
{
    ogl_test::clear_gl();
    g_gl.glGetUniformLocation = &fake_location;
    OGL_gl_recorder rec;
    OGL_context ctx;
    OGL_set_current_context(&ctx);
    {
        const std::unique_ptr<OGL_uniform_table> table(OGL_build_uniform_table(1, OGL_transform_desc_skinny().fields));
        // Fields without a location get no entry, so two of the eight remain. Their offsets are
        // those in the std140 block: the vec3 at 16, and the fourth matrix at 32 + 3 * 64 = 224.
        ASSERT_EQ(table->entries.size(), 2u);
        EXPECT_EQ(table->entries[0].offset, 16);   // u_mv_offset
        EXPECT_EQ(table->entries[1].offset, 224);  // mvp_matrix
        OGL_buffer_allocator allocator(1, 0, 0, 16);
        const std::unique_ptr<OGL_ubo_buffer> buffer(OGL_transform_desc_skinny().make_buffer());
        EXPECT_EQ(buffer->size, 288);
        buffer->map(allocator);
        buffer->commit();
        const std::uint64_t first = buffer->generation;
        // The last generation uploaded, kept by the caller and updated by upload. It starts at 0,
        // so the first upload goes through and the second finds the same generation and sends
        // nothing.
        std::uint64_t stamp = 0;
        rec.clear();
        table->upload(*buffer, stamp);
        table->upload(*buffer, stamp);
        EXPECT_EQ(rec.count("glUniform3fv"), 1u);
        EXPECT_EQ(rec.count("glUniformMatrix4fv"), 1u);
        EXPECT_TRUE(buffer->is_current());
        // Mapping and committing again gives the buffer a new generation, even though the contents
        // were not changed, so the next upload is sent once more.
        buffer->map(allocator);
        buffer->commit();
        EXPECT_NE(buffer->generation, first);
        table->upload(*buffer, stamp);
        EXPECT_EQ(rec.count("glUniformMatrix4fv"), 2u);
        allocator.recycle();
        EXPECT_FALSE(buffer->is_current());  // its memory may be rewritten three frames on
    }
    OGL_set_current_context(nullptr);
}

}  // namespace
