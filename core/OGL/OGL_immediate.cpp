/*
 * Batches small geometry in client memory so that many little shapes cost few GL calls. A
 * reservation takes room from the vertex stream, and from the index stream if indexed, and adds or
 * extends a draw record; a full stream, a changed layout or the frame's end draws the records and
 * starts both streams over. The quad buffer keeps its own vertices with a fixed index pattern, and
 * draws the immediate queue before its own quads so that submission order holds. The context's
 * layout_owner is shared between them and says whose vertex layout was specified last.
 */
#include "core/OGL/OGL_immediate.h"

#include "core/OGL/OGL_clientstate.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/types/UTL_memory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

OGL_immediate_buffer OGL_immediate;

// ---- Client streams ------------------------------------------------------------------------------

OGL_client_stream::OGL_client_stream(GLenum target, std::size_t bytes)
    : m_target(target), m_storage(static_cast<std::uint32_t*>(UTL_malloc(bytes))),
      m_capacity(static_cast<int>(bytes / 4))
{
}

OGL_client_stream::~OGL_client_stream()
{
    if (OGL_context* c = OGL_current_context()) {
        if (m_target == GL_ARRAY_BUFFER) OGL_bind_vertex_buffer(c, 0);
        else OGL_bind_index_buffer(c, 0);
    }
    std::free(m_storage);
}

int OGL_client_stream::reserve(int n, void** out)
{
    if (m_capacity - m_fill < n) return -1;
    // After close() the cursor resumes at the fill, so new data lands behind what was already
    // drawn.
    if (!m_cursor) m_cursor = m_storage + m_fill;
    *out = m_cursor;
    const int old = m_fill;
    m_fill += n;
    m_cursor += n;
    return old;
}

void OGL_client_stream::give_back(int n)
{
    m_fill -= n;
    if (m_cursor) m_cursor -= n;
}

// ---- Immediate buffer ----------------------------------------------------------------------------

namespace {
// Process-wide, so no two layouts of any buffer share a number.
std::atomic<std::uint64_t> s_layout_generations{0};
std::uint64_t new_layout_generation() { return ++s_layout_generations; }
}  // namespace

OGL_immediate_buffer::OGL_immediate_buffer() : m_layout_generation(new_layout_generation()) {}

OGL_immediate_buffer::~OGL_immediate_buffer() { destroy(); }

// The new streams have new addresses, hence a new generation: layouts the contexts specified
// earlier point at the old storage.
void OGL_immediate_buffer::init(std::size_t vertex_bytes, std::size_t index_bytes)
{
    m_vertices = std::make_unique<OGL_client_stream>(GL_ARRAY_BUFFER, vertex_bytes);
    m_indices = std::make_unique<OGL_client_stream>(GL_ELEMENT_ARRAY_BUFFER, index_bytes);
    m_layout_generation = new_layout_generation();
}

// Queued draws are dropped, not drawn. Zeroed counts make the next set_layout() see a change;
// init() has to run before it, because it rewinds the streams.
void OGL_immediate_buffer::destroy()
{
    m_vertices.reset();
    m_indices.reset();
    m_layout_generation = new_layout_generation();
    m_draws.clear();
    m_stride = 0;
    for (int& c : m_counts) c = 0;
}

// Records hold offsets into the streams, so rewinding is valid only once they are drawn.
void OGL_immediate_buffer::restart()
{
    m_vertices->rewind();
    m_indices->rewind();
}

void OGL_immediate_buffer::end_frame()
{
    if (!m_vertices) return;
    flush();
    restart();
}

void OGL_immediate_buffer::set_layout(int p, int n, int c, int t0, int t1)
{
    const int counts[5] = {p, n, c, t0, t1};
    if (std::equal(counts, counts + 5, m_counts)) return;
    // The queue must be drawn while m_counts and the generation still describe its vertices. The
    // restart below then keeps every offset a multiple of the new stride: a fill of 12 floats
    // under a stride of 8 would otherwise give a fractional first vertex.
    flush();
    m_layout_generation = new_layout_generation();
    restart();
    std::copy(counts, counts + 5, m_counts);
    m_stride = p + n + c + t0 + t1;
}

// Returns an offset in floats, not vertices. The second try starts from an empty stream, so it
// fails only when n exceeds vertex_capacity(); callers must stay within that.
int OGL_immediate_buffer::reserve_vertices(int n, void** out)
{
    int r = m_vertices->reserve(n * m_stride, out);
    if (r < 0) {
        flush();
        restart();
        r = m_vertices->reserve(n * m_stride, out);
    }
    return r;
}

void OGL_immediate_buffer::reserve_arrays(GLenum mode, int n, float** vertices)
{
    void* out = nullptr;
    const int r = reserve_vertices(n, &out);
    *vertices = static_cast<float*>(out);
    const int first = r / m_stride;
    // Only separate points, lines and triangles can be joined; two strips run together would gain
    // connecting primitives. With 6 vertices queued from 0, a new block at 6 extends the record.
    if (!m_draws.empty()) {
        OGL_draw_record& last = m_draws.back();
        if (last.mode == mode && last.index_count == 0 &&
            (mode == GL_POINTS || mode == GL_LINES || mode == GL_TRIANGLES) &&
            first == last.first + last.vertex_count) {
            last.vertex_count += n;
            return;
        }
    }
    m_draws.push_back({mode, n, 0, first});
}

// Returns the number of the first vertex, which the caller adds to its indices, since they count
// from the start of the stream.
int OGL_immediate_buffer::reserve(GLenum mode, int n, int m, float** vertices, std::uint32_t** indices)
{
    void* vout = nullptr;
    void* iout = nullptr;
    int r = reserve_vertices(n, &vout);
    int i = m_indices->reserve(m, &iout);
    // The restart empties both streams, so the vertices are reserved again too: the earlier offset
    // and pointer no longer apply.
    if (i < 0) {
        m_vertices->give_back(n * m_stride);
        flush();
        restart();
        r = m_vertices->reserve(n * m_stride, &vout);
        i = m_indices->reserve(m, &iout);
    }
    *vertices = static_cast<float*>(vout);
    *indices = static_cast<std::uint32_t*>(iout);
    if (!m_draws.empty()) {
        OGL_draw_record& last = m_draws.back();
        // Adjacent index ranges are enough here, because the indices already name their vertices
        // absolutely.
        if (last.mode == mode && last.index_count != 0 &&
            (mode == GL_POINTS || mode == GL_LINES || mode == GL_TRIANGLES) && i == last.first + last.index_count) {
            last.index_count += m;
            last.vertex_count += n;
            return r / m_stride;
        }
    }
    m_draws.push_back({mode, n, m, i});
    return r / m_stride;
}

// Shrinks the latest reservation, so it must come before another one. A merged record loses just
// its tail: 10 vertices less 4 leaves 6.
void OGL_immediate_buffer::give_back(int n)
{
    if (m_draws.empty()) return;
    m_vertices->give_back(n * m_stride);
    OGL_draw_record& last = m_draws.back();
    last.vertex_count -= n;
    if (last.vertex_count <= 0) m_draws.pop_back();
}

void OGL_immediate_buffer::give_back_indexed(int n, int m)
{
    if (m_draws.empty()) return;
    m_vertices->give_back(n * m_stride);
    m_indices->give_back(m);
    OGL_draw_record& last = m_draws.back();
    last.vertex_count -= n;
    last.index_count -= m;
    // A record left with no indices has to go, or flush() would take it for an array draw and read
    // its index offset as a vertex number.
    if (last.index_count <= 0) m_draws.pop_back();
}

void OGL_immediate_buffer::flush()
{
    if (!m_vertices) return;
    m_vertices->close();
    m_indices->close();
    if (m_draws.empty()) return;
    OGL_context* c = OGL_current_context();
    // This context last saw another layout or other streams. Clearing the owner stops an old note
    // of this buffer from vouching for them.
    if (c->immediate_layout != m_layout_generation) {
        c->layout_owner = nullptr;
        c->immediate_layout = m_layout_generation;
    }
    OGL_set_client_state(this, 0, 0, m_vertices->storage(), m_counts[0], m_counts[1], m_counts[2], m_counts[3],
                         m_counts[4]);
    for (const OGL_draw_record& d : m_draws) {
        if (d.index_count) OGL_draw_elements(d.mode, d.index_count, GL_UNSIGNED_INT, m_indices->storage() + d.first);
        else OGL_draw_arrays(d.mode, d.first, d.vertex_count);
    }
    m_draws.clear();
}

// The divisions by the stride need a layout set first.
int OGL_immediate_buffer::vertex_capacity() const { return m_vertices->capacity() / m_stride; }
int OGL_immediate_buffer::index_capacity() const { return m_indices->capacity(); }
int OGL_immediate_buffer::free_vertices() const { return (m_vertices->capacity() - m_vertices->fill()) / m_stride; }
int OGL_immediate_buffer::free_indices() const { return m_indices->capacity() - m_indices->fill(); }

// Counts groups of k vertices and k indices. With k = 6, 20 free vertices and 50 free indices give
// 3; with 5 free vertices the answer is that of an empty buffer, which the next reservation brings
// about by flushing.
int OGL_immediate_buffer::room_for(int k) const
{
    const int now = std::min(free_vertices() / k, free_indices() / k);
    if (now > 0) return now;
    return std::min(vertex_capacity() / k, index_capacity() / k);
}

// ---- Quad buffer ---------------------------------------------------------------------------------

OGL_quad_buffer::OGL_quad_buffer() : m_cursor(m_vertices)
{
    // Two triangles share each quad's first and third corners: quad 2 gets 8, 9, 10 and 8, 10, 11.
    // The highest index, 511, fits 16 bits.
    for (int q = 0; q < k_quads; ++q) {
        const auto b = static_cast<std::uint16_t>(4 * q);
        std::uint16_t* i = m_indices + 6 * q;
        i[0] = b;
        i[1] = static_cast<std::uint16_t>(b + 1);
        i[2] = static_cast<std::uint16_t>(b + 2);
        i[3] = b;
        i[4] = static_cast<std::uint16_t>(b + 2);
        i[5] = static_cast<std::uint16_t>(b + 3);
    }
}

void OGL_quad_buffer::reset()
{
    m_cursor = m_vertices;
    m_count = 0;
}

void OGL_quad_buffer::add_quad(const float v[16])
{
    std::copy(v, v + 16, m_cursor);
    m_cursor += 16;
    ++m_count;
    // Flushing on the last free slot guarantees room for one quad at the next call.
    if (m_count == k_quads) flush();
}

void OGL_quad_buffer::add_rotated_quad(float left, float bottom, float s0, float t0, float right, float top, float s1,
                                       float t1, float pivot_x, float pivot_y, float angle)
{
    const float r = angle * 0.017453294f;
    const float c = std::cos(r), s = std::sin(r);
    const float corners[4][4] = {
        {left, bottom, s0, t0}, {left, top, s0, t1}, {right, top, s1, t1}, {right, bottom, s1, t0}};
    float v[16];
    for (int k = 0; k < 4; ++k) {
        const float x = corners[k][0], y = corners[k][1];
        // Positive angles turn clockwise with y up: at 90 degrees the offset (1, 0) becomes (0,
        // -1).
        v[4 * k] = pivot_x + x * c + y * s;
        v[4 * k + 1] = pivot_y + y * c - x * s;
        v[4 * k + 2] = corners[k][2];
        v[4 * k + 3] = corners[k][3];
    }
    add_quad(v);
}

void OGL_quad_buffer::flush()
{
    if (m_count > 0) {
        OGL_flush_immediate();
        OGL_context* c = OGL_current_context();
        // With a buffer bound, GL would read the client addresses below as offsets into it.
        OGL_bind_vertex_buffer(c, 0);
        OGL_bind_index_buffer(c, 0);
        // The vertex array never moves, so its layout is specified again only after another owner
        // replaced it.
        if (c->layout_owner != this) {
            c->layout_owner = this;
            OGL_set_vertex_layout(c, m_vertices, 2, 0, 0, 2, 0);
        }
        OGL_draw_elements(GL_TRIANGLES, m_count * 6, GL_UNSIGNED_SHORT, m_indices);
        m_count = 0;
    }
    m_cursor = m_vertices;
}
