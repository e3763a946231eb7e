#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_font.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/TEX_obj.h"
#include "core/TEX/tman.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>

bool OGL_text_run_key::operator<(const OGL_text_run_key& o) const
{
    return std::make_tuple(font->id(), color_index, alpha, outline_color_index) <
           std::make_tuple(o.font->id(), o.color_index, o.alpha, o.outline_color_index);
}

OGL_draw_batcher& OGL_batcher()
{
    static OGL_draw_batcher batcher;
    return batcher;
}

namespace {
// Constant-initialised, so a context destroyed during static destruction still finds a valid
// (possibly empty) list; contexts of worker threads die on those threads.
struct live_batchers {
    std::mutex lock;
    OGL_draw_batcher* head = nullptr;  // linked through m_next_live, under the lock
};
constinit live_batchers s_live;
}  // namespace

OGL_draw_batcher::OGL_draw_batcher()
{
    m_layers.reserve(2);
    std::lock_guard<std::mutex> lock(s_live.lock);
    m_next_live = s_live.head;
    s_live.head = this;
}

OGL_draw_batcher::~OGL_draw_batcher()
{
    // At process exit there may be no context left to draw in: the queues are simply dropped.
    std::lock_guard<std::mutex> lock(s_live.lock);
    for (OGL_draw_batcher** p = &s_live.head; *p; p = &(*p)->m_next_live)
        if (*p == this) {
            *p = m_next_live;
            break;
        }
}

void OGL_draw_batcher::forget_context(const OGL_context* context)
{
    std::lock_guard<std::mutex> lock(s_live.lock);
    for (OGL_draw_batcher* b = s_live.head; b; b = b->m_next_live)
        if (b->m_context == context) b->m_context = nullptr;
}

void OGL_draw_batcher::init(std::size_t vertex_bytes, std::size_t index_bytes)
{
    // New streams live at new addresses: a context still holding this batcher's layout would
    // point at the freed ones, so it must set the layout again at the next replay.
    for (OGL_context* c : {m_context, OGL_current_context()})
        if (c && c->layout_owner == this) c->layout_owner = nullptr;
    m_vertices = std::make_unique<OGL_client_stream>(GL_ARRAY_BUFFER, vertex_bytes);
    m_indices = std::make_unique<OGL_client_stream>(GL_ELEMENT_ARRAY_BUFFER, index_bytes);
    m_context = OGL_current_context();
    m_commands.clear();
    m_snapshots.clear();
    m_layers.clear();
    forget_recorded();
}

// The record of the context being drawn in: one batcher serves every window, and each window's
// context keeps its own state (a pop-out drawn between two frames of the main window must not
// leave its state in the main window's record). The one it was made in when none is current.
OGL_context* OGL_draw_batcher::state_context() const
{
    OGL_context* c = OGL_current_context();
    return c ? c : m_context;
}

void OGL_draw_batcher::forget_recorded()
{
    m_clip_state = -1;
    m_texture = nullptr;
    m_batch_texture = nullptr;
    for (float& c : m_color) c = -1;
    m_transform_captured = false;
}

int OGL_draw_batcher::vertex_fill() const { return m_vertices ? m_vertices->fill() : 0; }
int OGL_draw_batcher::index_fill() const { return m_indices ? m_indices->fill() : 0; }

std::size_t OGL_draw_batcher::queued_runs() const
{
    std::size_t n = 0;
    for (const layer_t& layer : m_layers)
        for (const auto& [key, runs] : layer) n += runs.size();
    return n;
}

std::vector<std::string> OGL_draw_batcher::queued_order() const
{
    std::vector<std::string> out;
    for (const layer_t& layer : m_layers)
        for (const auto& [key, runs] : layer)
            for (const OGL_text_run& run : runs) out.push_back(run.text);
    return out;
}

// ---- Geometry ------------------------------------------------------------------------------------

bool OGL_draw_batcher::make_room(int floats, int indices)
{
    if (!m_vertices || floats > m_vertices->capacity() || indices > m_indices->capacity()) return false;
    if (m_vertices->capacity() - m_vertices->fill() < floats || m_indices->capacity() - m_indices->fill() < indices) {
        flush_queued(false, false);
        m_vertices->rewind();
        m_indices->rewind();
    }
    return true;
}

void OGL_draw_batcher::capture_transform()
{
    OGL_context* c = state_context();
    if (!c || !(c->flags & OGL_CHANGED_TRANSFORM)) return;
    c->flags &= ~OGL_CHANGED_TRANSFORM;
    OGL_batch_command cmd{OGL_batch_command::modelview};
    cmd.first = static_cast<std::int32_t>(m_snapshots.size());
    m_snapshots.emplace_back(c->modelview, c->modelview + 16);
    m_commands.push_back(cmd);
    m_transform_captured = true;
}

// A list primitive right after the last draw of the same kind and mode, with nothing queued
// between them, joins that draw.
bool OGL_draw_batcher::extends_last(int kind, GLenum mode, int first) const
{
    if (m_commands.empty() || (mode != GL_TRIANGLES && mode != GL_LINES && mode != GL_POINTS)) return false;
    const OGL_batch_command& last = m_commands.back();
    return last.kind == kind && last.mode == static_cast<std::int32_t>(mode) && last.first + last.count == first;
}

float* OGL_draw_batcher::reserve_vertices(GLenum mode, int n)
{
    if (n <= 0 || !make_room(4 * n, 0)) return nullptr;
    capture_transform();
    void* out = nullptr;
    const int at = m_vertices->reserve(4 * n, &out);
    if (extends_last(OGL_batch_command::draw_arrays, mode, at / 4)) {
        m_commands.back().count += n;
        return static_cast<float*>(out);
    }
    OGL_batch_command cmd{OGL_batch_command::draw_arrays};
    cmd.mode = static_cast<std::int32_t>(mode);
    cmd.count = n;
    cmd.first = at / 4;
    m_commands.push_back(cmd);
    return static_cast<float*>(out);
}

int OGL_draw_batcher::reserve_indexed(GLenum mode, int n, int m, float** vertices, std::uint32_t** indices)
{
    *vertices = nullptr;
    *indices = nullptr;
    if (n <= 0 || m <= 0 || !make_room(4 * n, m)) return -1;
    capture_transform();
    void* v = nullptr;
    void* i = nullptr;
    const int at = m_vertices->reserve(4 * n, &v);
    const int index_at = m_indices->reserve(m, &i);
    *vertices = static_cast<float*>(v);
    *indices = static_cast<std::uint32_t*>(i);
    if (extends_last(OGL_batch_command::draw_elements, mode, index_at)) {
        m_commands.back().count += m;
        return at / 4;
    }
    OGL_batch_command cmd{OGL_batch_command::draw_elements};
    cmd.mode = static_cast<std::int32_t>(mode);
    cmd.count = m;
    cmd.first = index_at;
    m_commands.push_back(cmd);
    return at / 4;
}

void OGL_draw_batcher::set_texture(TEX_obj* texture)
{
    if (texture == m_texture) return;
    m_texture = texture;
    OGL_batch_command cmd{OGL_batch_command::bind_texture};
    cmd.texture = texture;
    m_commands.push_back(cmd);
}

void OGL_draw_batcher::set_color(float r, float g, float b, float a)
{
    if (m_color[0] == r && m_color[1] == g && m_color[2] == b && m_color[3] == a) return;
    const float c[4] = {r, g, b, a};
    std::memcpy(m_color, c, sizeof c);
    OGL_batch_command cmd{OGL_batch_command::set_color};
    std::memcpy(cmd.color, c, sizeof c);
    m_commands.push_back(cmd);
}

void OGL_draw_batcher::set_color_index(int index, float alpha)
{
    float rgb[3];
    OGL_color_of_index(index, rgb);
    set_color(rgb[0], rgb[1], rgb[2], alpha);
}

void OGL_draw_batcher::set_clip(float x, float y, float width, float height)
{
    if (m_clip_state == 1 && m_clip[0] == x && m_clip[1] == y && m_clip[2] == width && m_clip[3] == height) return;
    flush_queued(true, false);
    OGL_set_scissor_rect(x, y, width, height);
    m_clip_state = 1;
    m_clip[0] = x, m_clip[1] = y, m_clip[2] = width, m_clip[3] = height;
}

void OGL_draw_batcher::clear_clip()
{
    if (m_clip_state == 0) return;
    flush_queued(true, false);
    OGL_disable_scissor();
    m_clip_state = 0;
}

void OGL_draw_batcher::fill_round_rect(int left, int bottom, int right, int top, float radius, int color_index,
                                       float alpha)
{
    set_texture(TEX_manager().white());
    set_color_index(color_index, alpha);
    // The fan as an indexed triangle list, so that rectangles in a row join one draw.
    float* v = nullptr;
    std::uint32_t* index = nullptr;
    const int c = reserve_indexed(GL_TRIANGLES, 44, 3 * 42, &v, &index);
    if (c < 0) return;
    for (std::uint32_t i = 2; i < 44; ++i) {
        *index++ = static_cast<std::uint32_t>(c);
        *index++ = static_cast<std::uint32_t>(c) + i - 1;
        *index++ = static_cast<std::uint32_t>(c) + i;
    }
    const float r = radius;
    const float centres[4][2] = {
        {left + r, top - r}, {right - r, top - r}, {right - r, bottom + r}, {left + r, bottom + r}};
    // The angle runs on across corners: each corner's last point repeats the next one's first angle.
    float degrees = 180;
    for (const auto& centre : centres)
        for (int k = 0; k < 11; ++k) {
            const float a = degrees * 0.017453294f;
            *v++ = centre[0] + r * std::cos(a);
            *v++ = centre[1] + r * std::sin(a);
            *v++ = 0;
            *v++ = 0;
            if (k < 10) degrees -= 9;
        }
}

// ---- Text ----------------------------------------------------------------------------------------

void OGL_draw_batcher::add_text(int layer, OGL_font* font, int color_index, int outline_color_index, float x, float y,
                                const char* begin, const char* end, float fixed_advance, float wrap_width,
                                int alignment, float alpha)
{
    if (!font || !begin || begin == end || *begin == 0 || layer < 0) return;
    if (!end) end = begin + std::strlen(begin);
    if (static_cast<std::size_t>(layer) >= m_layers.size()) m_layers.resize(static_cast<std::size_t>(layer) + 1);
    m_layers[static_cast<std::size_t>(layer)][{font, color_index, alpha, outline_color_index}].push_back(
        {x, y, fixed_advance, wrap_width, alignment, std::string(begin, end)});
}

void OGL_draw_batcher::add_text(int layer, OGL_font* font, int color_index, int outline_color_index, float x, float y,
                                const std::string& text, float fixed_advance, float wrap_width, int alignment,
                                float alpha)
{
    add_text(layer, font, color_index, outline_color_index, x, y, text.data(), text.data() + text.size(), fixed_advance,
             wrap_width, alignment, alpha);
}

// ---- Replay --------------------------------------------------------------------------------------

void OGL_draw_batcher::flush()
{
    if (queued_runs() > 0) flush_queued(true, false);
}

void OGL_draw_batcher::flush_and_reset() { flush_queued(true, true); }

void OGL_draw_batcher::reset_color()
{
    OGL_set_current_color(1, 1, 1, 1);
    OGL_set_graphics_state(1, 1, 1, 1, 1, 1);
}

void OGL_draw_batcher::destroy_streams()
{
    if (m_vertices) flush_queued(true, true);
    m_vertices.reset();
    m_indices.reset();
}

void OGL_draw_batcher::flush_queued(bool text, bool reset)
{
    OGL_context* c = state_context();
    if (!c) {
        // Its context is gone and none is current: there is nowhere to draw what was queued.
        m_commands.clear();
        m_snapshots.clear();
        m_layers.clear();
        if (m_vertices) m_vertices->rewind(), m_indices->rewind();
        forget_recorded();
        return;
    }
    if (!m_commands.empty() && m_vertices) {
        // Primitives queued by immediate drawing were issued before this geometry.
        OGL_flush_immediate();
        m_vertices->close();
        m_indices->close();
        OGL_bind_vertex_buffer(c, 0);
        OGL_bind_index_buffer(c, 0);
        if (c->layout_owner != this) {
            c->layout_owner = this;
            OGL_set_vertex_layout(c, m_vertices->storage(), 2, 0, 0, 2, 0);
        }
        // Snapshots replace the modelview only for the replay: the caller's comes back after it.
        double saved[16];
        std::memcpy(saved, c->modelview, sizeof saved);
        bool loaded = false;
        // Fills through the white texture draw untextured: the same colours without a texel
        // fetch and its colour-space conversion per pixel, most of a fill's cost on a software
        // renderer.
        TEX_obj* const white = TEX_manager().white();
        bool plain = false;
        auto use_texture = [&](TEX_obj* t) {
            const bool want_plain = white && t == white;
            if (want_plain != plain) OGL_use_2d_variant(want_plain ? 0 : 1);
            plain = want_plain;
            if (t && !plain) t->bind(0);
        };
        if (m_batch_texture) use_texture(m_batch_texture);
        for (const OGL_batch_command& cmd : m_commands) {
            switch (cmd.kind) {
            case OGL_batch_command::bind_texture: use_texture(cmd.texture); break;
            case OGL_batch_command::set_color:
                OGL_set_current_color(cmd.color[0], cmd.color[1], cmd.color[2], cmd.color[3]);
                break;
            case OGL_batch_command::modelview:
                OGL_load_modelview(m_snapshots[static_cast<std::size_t>(cmd.first)].data());
                loaded = true;
                break;
            case OGL_batch_command::draw_arrays:
                OGL_draw_arrays(static_cast<GLenum>(cmd.mode), cmd.first, cmd.count);
                break;
            case OGL_batch_command::draw_elements:
                OGL_draw_elements(static_cast<GLenum>(cmd.mode), cmd.count, GL_UNSIGNED_INT,
                                  m_indices->storage() + cmd.first);
                break;
            }
        }
        if (loaded) OGL_load_modelview(saved);
        // Back to the textured state the batcher's callers draw in, with its last texture bound.
        if (plain) {
            OGL_use_2d_variant(1);
            white->bind(0);
        }
        m_commands.clear();
        m_snapshots.clear();
        m_batch_texture = m_texture;
    }
    if (text && queued_runs() > 0) {
        float kept[4];
        std::memcpy(kept, c->color, sizeof kept);
        std::vector<layer_t> layers;
        layers.swap(m_layers);
        for (layer_t& layer : layers)
            for (auto& [key, runs] : layer) {
                key.font->begin_batch(key.color_index, key.outline_color_index, key.alpha, 0);
                for (const OGL_text_run& run : runs)
                    key.font->draw_string_outlined(key.color_index, key.outline_color_index, run.x, run.y,
                                                   run.text.data(), run.text.data() + run.text.size(),
                                                   run.fixed_advance, run.wrap_width, run.alignment, key.alpha, 0, 0,
                                                   0);
                key.font->end_batch();
            }
        OGL_set_graphics_state(1, 1, 1, 1, 1, 1);
        OGL_set_current_color(kept[0], kept[1], kept[2], kept[3]);
        if (m_texture) m_texture->bind(0);
    }
    if (reset) {
        forget_recorded();
        // GL copied the client arrays at each draw: the streams start over, so the same picture
        // makes the same calls frame after frame (what the frame skip compares).
        if (m_vertices && m_commands.empty()) m_vertices->rewind(), m_indices->rewind();
    }
}
