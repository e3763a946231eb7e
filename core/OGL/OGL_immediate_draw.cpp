// Sections: index generation; immediate mode; legacy state; helpers; the anti-aliased-line texture.
#include "core/OGL/OGL_immediate_draw.h"

#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_matrix.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/tman.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// ---- Index generation ----------------------------------------------------------------------------

int OGL_primitive_indices(GLenum mode, int n, std::uint32_t c, std::uint32_t* out)
{
    int k = 0;
    auto put = [&](std::uint32_t v) { out[k++] = v; };
    switch (mode) {
    case GL_LINES:
    case GL_TRIANGLES:
        for (int i = 0; i < n; ++i) put(c + i);
        break;
    case GL_LINE_LOOP:
        if (n < 1) break;
        for (int i = 1; i < n; ++i) {
            put(c + i - 1);
            put(c + i);
        }
        // The closing segment. Four vertices give 0 1, 1 2, 2 3, 3 0; a single vertex gives a line
        // from itself to itself.
        put(c + n - 1);
        put(c);
        break;
    case GL_LINE_STRIP:
        if (n < 2) break;
        for (int i = 1; i < n; ++i) {
            put(c + i - 1);
            put(c + i);
        }
        break;
    case GL_TRIANGLE_STRIP:
        if (n < 3) break;
        // Each odd triangle swaps its first two vertices so that all wind the same way: four
        // vertices give 0 1 2 and 2 1 3.
        for (int i = 2; i < n; ++i) {
            if (i % 2) {
                put(c + i - 1);
                put(c + i - 2);
            } else {
                put(c + i - 2);
                put(c + i - 1);
            }
            put(c + i);
        }
        break;
    case GL_TRIANGLE_FAN:
        if (n < 3) break;
        for (int i = 2; i < n; ++i) {
            put(c);
            put(c + i - 1);
            put(c + i);
        }
        break;
    case GL_QUADS:
        // An incomplete last quad is left out: 6 vertices give one quad and 6 indices.
        for (int q = 0; q + 4 <= n; q += 4) {
            const std::uint32_t j = c + q;
            put(j), put(j + 1), put(j + 2);
            put(j), put(j + 2), put(j + 3);
        }
        break;
    case GL_QUAD_STRIP:
        if (n < 4) break;
        // Strip vertices come in pairs, so the far edge is taken in reverse: the first four give 0
        // 1 3 and 0 3 2. An odd last vertex is ignored.
        for (int i = 3; i < n; i += 2) {
            const std::uint32_t e = c + i;
            put(e - 3), put(e - 2), put(e);
            put(e - 3), put(e), put(e - 1);
        }
        break;
    default: break;
    }
    return k;
}

// ---- Immediate mode ------------------------------------------------------------------------------

namespace {

// Lies outside the primitive modes, so the mode alone tells whether a primitive is open.
constexpr GLenum k_no_primitive = 0x502;
// Floats in a vertex; must equal the sum of the layout OGL_Begin() sets, 3 + 3 + 4 + 2 + 0, or
// vertices would be written at another spacing than they are drawn.
constexpr int k_floats = 12;

// The one open primitive, shared by all contexts. OGL_Begin() reserves a budget of vertices and
// three times as many indices, vertices fill it, and OGL_End() hands back the rest.
struct immediate_state {
    GLenum mode = k_no_primitive;
    GLenum index_mode = GL_POINTS;
    int count = 0;
    // Number of the first reserved vertex, the base of the generated indices; -1 for points, which
    // use none.
    int first = -1;
    int budget = 0;
    int index_budget = 0;
    float* vertices = nullptr;
    std::uint32_t* indices = nullptr;
    float current[k_floats] = {};
    // The vertex added before the current one, kept so that a strip can continue after the budget
    // runs out.
    float previous[k_floats] = {};
    float first_vertex[k_floats] = {};
};
immediate_state s_im;

}  // namespace

bool OGL_primitive_open() { return s_im.mode != k_no_primitive; }

// While a primitive is open its whole budget is already in the draw list, so a flush then would
// draw vertices not yet written.
void OGL_flush_immediate()
{
    if (!OGL_immediate.draws().empty()) OGL_immediate.flush();
}

void OGL_Begin(GLenum m)
{
    s_im.mode = m;
    s_im.count = 0;
    // Loops, strips, fans and quads are turned into separate lines or triangles, which lets
    // neighbouring primitives share a record. The comparison relies on GL numbering the line modes
    // directly below the triangle ones.
    s_im.index_mode = m == GL_POINTS ? GL_POINTS : (m <= GL_LINE_STRIP ? GL_LINES : GL_TRIANGLES);
    // Has to precede the room queries: it may restart the streams and change the stride they
    // divide by.
    OGL_immediate.set_layout(3, 3, 4, 2, 0);
    // Three indices per vertex is the most a mode needs, so 1000 free vertices with 2400 free
    // indices allow 800. Below 16 the budget becomes a whole empty buffer, and the reservation
    // makes that room by drawing the queue.
    int d = std::min(OGL_immediate.free_vertices(), OGL_immediate.free_indices() / 3);
    if (d < 16) d = std::min(OGL_immediate.vertex_capacity(), OGL_immediate.index_capacity() / 3);
    // Rounded so that the budget ends on a whole primitive: 800 becomes 798 for triangles. An even
    // count for strips also keeps the winding when the strip carries on in a new block.
    if (m == GL_LINES || m == GL_TRIANGLE_STRIP || m == GL_QUAD_STRIP) d -= d % 2;
    else if (m == GL_TRIANGLES) d -= d % 3;
    else if (m == GL_QUADS) d -= d % 4;
    s_im.budget = d;
    s_im.index_budget = 3 * d;
    if (s_im.index_mode != GL_POINTS) {
        s_im.first = OGL_immediate.reserve(s_im.index_mode, d, 3 * d, &s_im.vertices, &s_im.indices);
    } else {
        s_im.first = -1;
        OGL_immediate.reserve_arrays(GL_POINTS, d, &s_im.vertices);
        s_im.indices = nullptr;
    }
}

// The normal, colour and texture coordinates are copied from the context at each call, so they
// must be set before the vertex they belong to. The offsets 3, 6 and 10 follow the layout.
void OGL_Vertex2f(float x, float y)
{
    const OGL_context* c = OGL_current_context();
    float* v = s_im.current;
    v[0] = x;
    v[1] = y;
    v[2] = 0.0f;
    std::memcpy(v + 3, c->normal, 3 * sizeof(float));
    std::memcpy(v + 6, c->color, 4 * sizeof(float));
    std::memcpy(v + 10, c->texcoord, 2 * sizeof(float));
    OGL_append_vertex();
}

void OGL_append_vertex()
{
    std::memcpy(s_im.vertices + s_im.count * k_floats, s_im.current, sizeof s_im.current);
    if (s_im.count == 0) std::memcpy(s_im.first_vertex, s_im.current, sizeof s_im.current);
    ++s_im.count;
    if (s_im.count < s_im.budget) {
        // Makes the new vertex the previous one without a copy; current then holds old data, which
        // the next OGL_Vertex2f() overwrites completely.
        std::swap(s_im.current, s_im.previous);
        return;
    }
    // The budget is used up: draw what there is and carry on in a fresh primitive.
    const GLenum m = s_im.mode;
    float last[k_floats], before[k_floats], first[k_floats];
    std::memcpy(last, s_im.current, sizeof last);
    std::memcpy(before, s_im.previous, sizeof before);
    std::memcpy(first, s_im.first_vertex, sizeof first);
    OGL_End();
    OGL_Begin(m);
    auto put = [](const float* v) {
        std::memcpy(s_im.vertices + s_im.count * k_floats, v, k_floats * sizeof(float));
        if (s_im.count == 0) std::memcpy(s_im.first_vertex, v, k_floats * sizeof(float));
        ++s_im.count;
    };
    // Repeats the vertices the next one connects to: one for a line strip, two for a triangle or
    // quad strip, the centre and the last for a fan. After 800 fan vertices the new block starts
    // with 0 and 799, so vertex 800 still forms 0, 799, 800.
    if (m == GL_LINE_STRIP) {
        put(last);
    } else if (m == GL_TRIANGLE_STRIP || m == GL_QUAD_STRIP) {
        put(before);
        put(last);
    } else if (m == GL_TRIANGLE_FAN) {
        put(first);
        put(last);
    }
    // No swap happened on this path, so the last vertex is noted by hand.
    std::memcpy(s_im.previous, last, sizeof last);
}

// Returning the unused room puts the next primitive right behind this one, where it can merge. A
// quad in a budget of 800 keeps 4 vertices and 6 indices and returns 796 and 2394.
void OGL_End()
{
    const int n = s_im.count;
    if (s_im.index_mode == GL_POINTS) {
        OGL_immediate.give_back(s_im.budget - n);
    } else {
        const int written = OGL_primitive_indices(s_im.mode, n, static_cast<std::uint32_t>(s_im.first), s_im.indices);
        OGL_immediate.give_back_indexed(s_im.budget - n, s_im.index_budget - written);
    }
    // Queued, not drawn: adjacent primitives share one draw call. Any state change flushes.
    s_im.mode = k_no_primitive;
    s_im.budget = 0;
}

// ---- Legacy state --------------------------------------------------------------------------------

namespace {

std::unique_ptr<OGL_shader> s_legacy;

const char* const k_legacy_uniforms[] = {"u_tex0", "u_tex1", "u_mvp_matrix", "u_modelview_matrix", nullptr};
// The order must match the values array in OGL_legacy_variant_index().
const OGL_shader_define k_legacy_defines[] = {{"FOG", 2},          {"NUM_TU", 3},     {"GAMMA", 2}, {"LIT", 2},
                                              {"TONE_MAPPING", 2}, {"ALPHA_TEST", 3}, {nullptr, 0}};

}  // namespace

OGL_shader& OGL_legacy_shader()
{
    if (!s_legacy)
        s_legacy = std::make_unique<OGL_shader>("legacy.glsl", "legacy.glsl", k_legacy_uniforms, nullptr,
                                                OGL_standard_attributes, k_legacy_defines, nullptr);
    return *s_legacy;
}

void OGL_destroy_legacy_shader() { s_legacy.reset(); }

// The result also depends on the current target, so it can't be kept across a change of target.
// Alpha modes 0 and 1 select the same variant, as do 2 and 3: blending is GL state, while the
// alpha test is compiled into the shader.
std::uint64_t OGL_legacy_variant_index(int f, int u, int l, int a)
{
    const int values[6] = {f == 0 ? 1 : 0, u, (OGL_target_is_srgb() || OGL_current_target_kind() == 1) ? 1 : 0,
                           l == 0 ? 1 : 0, 0, a == 4 ? 2 : ((a == 2 || a == 3) ? 1 : 0)};
    return OGL_legacy_shader().variant_index(values);
}

void OGL_set_graphics_state(int f, int u, int l, int a, int t, int w)
{
    OGL_set_blend_enabled((a == 1 || a == 3) ? 1 : 0);
    OGL_set_depth_state(OGL_current_context(), t, w);
    const std::uint64_t index = OGL_legacy_variant_index(f, u, l, a);
    OGL_shader& shader = OGL_legacy_shader();
    shader.use_variant(index);
    OGL_shader_variant* v = shader.variant(index);
    // Comes after use_variant(), since GL sets uniforms on the program in use.
    if (u >= 1) v->set_uniform_int(0, 0);
    if (u >= 2) v->set_uniform_int(1, 1);
}

void OGL_use_2d_variant(int texture_units)
{
    const std::uint64_t index = OGL_legacy_variant_index(1, texture_units, 1, 1);
    OGL_shader& shader = OGL_legacy_shader();
    shader.use_variant(index);
    if (texture_units >= 1) shader.variant(index)->set_uniform_int(0, 0);
}

// ---- Helpers -------------------------------------------------------------------------------------

void OGL_set_color_index(int index, float alpha)
{
    float rgb[3];
    OGL_color_of_index(index, rgb);
    // Nearly opaque counts as opaque: 0.995 becomes 1, 0.98 stays.
    OGL_set_current_color(rgb[0], rgb[1], rgb[2], alpha > 0.99f ? 1.0f : alpha);
}

namespace {

// The four corners of a rectangle, clockwise in the y-up frame, as one primitive in
// the common 2D state.
void rect_primitive(GLenum mode, int color_index, float alpha, float x, float y, float width, float height)
{
    // State and colour come before OGL_Begin(): a state change draws the queue, and each vertex
    // copies the colour current at its call.
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_set_color_index(color_index, alpha);
    OGL_Begin(mode);
    OGL_Vertex2f(x, y);
    OGL_Vertex2f(x, y + height);
    OGL_Vertex2f(x + width, y + height);
    OGL_Vertex2f(x + width, y);
    OGL_End();
}

}  // namespace

void OGL_fill_rect(int color_index, float alpha, float x, float y, float width, float height)
{
    rect_primitive(GL_QUADS, color_index, alpha, x + OGL_ui_frame.origin_x, y + OGL_ui_frame.origin_y, width, height);
}

void OGL_frame_rect(int color_index, float alpha, float x, float y, float width, float height)
{
    // Through pixel centres, so the outline covers the pixels at x and x + width.
    rect_primitive(GL_LINE_LOOP, color_index, alpha, x + 0.5f + OGL_ui_frame.origin_x, y + 0.5f + OGL_ui_frame.origin_y,
                   width, height);
}

void OGL_draw_line(int color_index, float alpha, float x1, float y1, float x2, float y2)
{
    OGL_set_graphics_state(1, 0, 1, 1, 1, 1);
    OGL_set_color_index(color_index, alpha);
    // Shifts whole coordinates to pixel centres, 10 to 10.5, as OGL_frame_rect() does.
    const float ox = 0.5f + OGL_ui_frame.origin_x, oy = 0.5f + OGL_ui_frame.origin_y;
    OGL_Begin(GL_LINES);
    OGL_Vertex2f(x1 + ox, y1 + oy);
    OGL_Vertex2f(x2 + ox, y2 + oy);
    OGL_End();
}

void OGL_fill_rect_corners(float x1, float y1, float x2, float y2, float alpha)
{
    OGL_fill_rect(80, alpha, x1, y1, x2 - x1, y2 - y1);
}

void OGL_draw_textured_quad(int ref, int color_index, float alpha, const float corners[4][4], int texture_units,
                            int alpha_mode)
{
    OGL_set_graphics_state(1, texture_units, 1, alpha_mode, 1, 1);
    if (ref > 0) TEX_manager().bind(ref, 0);
    OGL_set_color_index(color_index, alpha);
    OGL_context* c = OGL_current_context();
    OGL_Begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // OGL_Vertex2f() reads the context's copy; the GL call keeps attribute 9 in step with it.
        c->texcoord[0] = corners[i][2];
        c->texcoord[1] = corners[i][3];
        g_gl.glVertexAttrib2f(9, corners[i][2], corners[i][3]);
        OGL_Vertex2f(corners[i][0] + OGL_ui_frame.origin_x, corners[i][1] + OGL_ui_frame.origin_y);
    }
    OGL_End();
}

// ---- The anti-aliased-line texture ---------------------------------------------------------------

namespace {

// If the texture can't be created, nothing is bound or uploaded.
void make_aa_lines(tman_class& manager, int ref)
{
    if (!manager.create_at_ref(ref, 0x1002A02, nullptr, 256, 128, 1, 0, "aa-lines")) return;
    manager.bind(ref, 0);
    std::vector<std::uint32_t> image(256 * 128);
    // Runs from the smallest level to the largest: i = 0 fills the 1 x 1 level 8, i = 8 the 256 x
    // 128 level 0. One image sized for the largest serves them all, packed anew at each width.
    for (int i = 0; i <= 8; ++i) {
        const int c = 1 << i, h = std::max(c / 2, 1);
        // The 1 x 1 and 2 x 1 levels have no room for two patterns, so they hold white at about
        // half alpha.
        if (i <= 1) {
            std::fill(image.begin(), image.begin() + c * h, 0x80FFFFFFu);
        } else {
            OGL_fill_pattern(image.data(), c, h, &OGL_pattern_soft_disc);
            // Rows are c texels long, so starting h texels in puts the second square beside the
            // first, at column 128 in level 0.
            OGL_fill_pattern(image.data() + h, c, h, &OGL_pattern_square);
        }
        g_gl.glTexSubImage2D(GL_TEXTURE_2D, 8 - i, 0, 0, c, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    }
}

}  // namespace

void OGL_make_aa_lines_texture(int ref) { make_aa_lines(TEX_manager(), ref); }

// Only registers the function, so it must run before the manager's start-up to have any effect
// there.
void OGL_register_aa_lines_maker() { tman_class::set_aa_lines_maker(&make_aa_lines); }
