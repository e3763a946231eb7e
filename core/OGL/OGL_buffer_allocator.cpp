/*
 * Hands out short-lived buffer ranges by advancing a counter through chunks that belong to the
 * current one of three frame slots. A caller takes a range with allocate_chunk, writes through its
 * memory pointer and then calls commit, which uploads the bytes in mode 1 and may shrink the
 * range. recycle closes the frame: it records how much was requested, moves to the next slot and
 * refits that slot's chunks to the expected use. Ranges have to be committed before recycle,
 * because commit searches the current slot alone.
 */
#include "core/OGL/OGL_buffer_allocator.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_frame_skip.h"
#include "core/OGL/OGL_state.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_memory.h"

#include <algorithm>
#include <cstdlib>

OGL_buffer_allocator::OGL_buffer_allocator(int kind, std::uint64_t initial_size, int mode, std::uint64_t alignment)
    : m_kind(kind)
{
    switch (kind) {
    case 0:
        m_target = GL_ARRAY_BUFFER;
        m_max_size = 52428800;
        m_min_chunk = 5242880;
        m_alignment = 16;
        break;
    case 1: {
        m_target = GL_UNIFORM_BUFFER;
        m_max_size = 15728640;
        m_min_chunk = 2097152;
        m_alignment = 16;
        // A uniform range bound by offset must start at a multiple of the driver's alignment, or
        // GL rejects the bind. A caller's own alignment makes the query needless.
        if (g_ogl_caps.ubo_avail && alignment == 0) {
            GLint a = 0;
            g_gl.glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &a);
            if (a > 0) m_alignment = static_cast<std::uint64_t>(a);
        }
        break;
    }
    default:
        m_target = GL_ELEMENT_ARRAY_BUFFER;
        m_max_size = 52428800;
        m_min_chunk = 1048576;
        m_alignment = 16;
        break;
    }
    if (alignment) m_alignment = alignment;
    if (mode >= 0) m_mode = mode;
    else if (kind == 1 && !g_ogl_caps.ubo_avail) m_mode = 0;
    else m_mode = g_ogl_caps.buf_storage ? 2 : 1;
    // Rounds up to multiples of 4096, at least one: 5000 becomes 8192 and 0 becomes 4096. Filling
    // the history with it keeps the mean from starting near zero.
    std::uint64_t start = std::max<std::uint64_t>((initial_size + 4095) / 4096 * 4096, 4096);
    for (auto& h : m_history) h = start;
    m_average = start;
}

OGL_buffer_allocator::~OGL_buffer_allocator()
{
    for (OGL_frame_slot& slot : m_slots) {
        if (m_mode != 0 && !slot.deletions.empty())
            g_gl.glDeleteBuffers(static_cast<GLsizei>(slot.deletions.size()), slot.deletions.data());
        slot.deletions.clear();
        for (OGL_buffer_chunk& chunk : slot.chunks) free_chunk(chunk);
        slot.chunks.clear();
    }
}

void OGL_buffer_allocator::free_chunk(OGL_buffer_chunk& chunk)
{
    if (chunk.owns_memory) std::free(chunk.memory);
    chunk.memory = nullptr;
    if (chunk.buffer) {
        if (m_mode == 2) {
            OGL_bind_buffer(m_target, chunk.buffer);
            g_gl.glUnmapBuffer(m_target);
            OGL_bind_buffer(m_target, 0);
        }
        g_gl.glDeleteBuffers(1, &chunk.buffer);
        chunk.buffer = 0;
    }
}

OGL_buffer_allocation OGL_buffer_allocator::allocate_chunk(std::uint64_t size)
{
    if (!(size <= m_max_size)) {
        UTL_assert_failed("size <= m_max_size", "allocate_chunk", "OGL_buffer_allocator", 307);
        return {};
    }
    OGL_frame_slot& slot = m_slots[m_current_slot];
    OGL_buffer_chunk* found = nullptr;
    for (OGL_buffer_chunk& chunk : slot.chunks)
        if (chunk.used + size <= chunk.size) {
            found = &chunk;
            break;
        }
    if (!found) {
        // grow may move the chunk vector's storage, so the pointer is taken only afterwards. The
        // new chunk always holds the request, which was checked against m_max_size above.
        grow(size);
        found = &slot.chunks.back();
    }
    OGL_buffer_allocation a;
    a.memory = found->memory + found->used;
    a.size = size;
    a.offset = found->used;
    a.buffer = found->buffer;
    a.sequence = ++found->allocation_count;
    // Chunk sizes and used are both multiples of m_alignment, so once the unrounded size fits,
    // rounding it up cannot pass the chunk's end.
    found->used += align(size);
    m_bytes_this_frame += size;
    return a;
}

// Within the maximum, a further chunk in a slot is at least 1.5 times the last one, so a heavy
// frame needs few of them: after a 5242880-byte vertex chunk comes one of 7864320. The size
// returned lets recycle count down its budget.
std::uint64_t OGL_buffer_allocator::grow(std::uint64_t request)
{
    OGL_frame_slot& slot = m_slots[m_current_slot];
    if (!slot.chunks.empty())
        request = std::max(request, static_cast<std::uint64_t>(1.5f * static_cast<float>(slot.chunks.back().size)));
    const std::uint64_t size = align(std::max(std::min(request, m_max_size), m_min_chunk));
    OGL_buffer_chunk chunk;
    chunk.size = size;
    if (m_mode == 1) {
        g_gl.glGenBuffers(1, &chunk.buffer);
        OGL_bind_buffer(m_target, chunk.buffer);
        g_gl.glBufferData(m_target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        OGL_bind_buffer(m_target, 0);
        chunk.memory = static_cast<std::uint8_t*>(UTL_malloc(size));
        chunk.owns_memory = true;
    } else if (m_mode == 2) {
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        g_gl.glGenBuffers(1, &chunk.buffer);
        OGL_bind_buffer(m_target, chunk.buffer);
        g_gl.glBufferStorage(m_target, static_cast<GLsizeiptr>(size), nullptr, flags);
        chunk.memory = static_cast<std::uint8_t*>(
            g_gl.glMapBufferRange(m_target, 0, static_cast<GLsizeiptr>(size), flags));
        OGL_bind_buffer(m_target, 0);
    } else {
        chunk.memory = static_cast<std::uint8_t*>(UTL_malloc(size));
        chunk.owns_memory = true;
    }
    slot.chunks.push_back(chunk);
    return size;
}

void OGL_buffer_allocator::commit(const OGL_buffer_allocation& a, std::uint64_t n)
{
    if (n == 0) n = a.size;
    // Never past the allocation: a larger size would write into the next one.
    n = std::min(n, a.size);
    OGL_frame_slot& slot = m_slots[m_current_slot];
    for (OGL_buffer_chunk& chunk : slot.chunks) {
        if (a.memory < chunk.memory || a.memory >= chunk.memory + chunk.size) continue;
        // Memory behind a persistent mapping reaches GL without a call; the frame's fingerprint
        // learns it here (in every mode, so a range stands for its content wherever it lies).
        OGL_frame_note_buffer_data(chunk.buffer, a.offset, a.memory, static_cast<std::size_t>(n));
        if (m_mode == 1) {
            OGL_bind_buffer(m_target, chunk.buffer);
            g_gl.glBufferSubData(m_target, static_cast<GLintptr>(a.offset), static_cast<GLsizeiptr>(n), a.memory);
            OGL_bind_buffer(m_target, 0);
        }
        // Only the chunk's newest allocation can return its tail, since later ones would lie right
        // behind it. With alignment 16, a first allocation of 100 bytes sets used to 112;
        // committing 20 of them brings it to 112 - 112 + 32 = 32.
        if (n != a.size && a.sequence == chunk.allocation_count) chunk.used = chunk.used - align(a.size) + align(n);
        return;
    }
}

void OGL_buffer_allocator::recycle()
{
    ++m_frame_counter;
    OGL_frame_slot& current = m_slots[m_current_slot];
    if (m_mode != 0 && !current.deletions.empty()) {
        g_gl.glDeleteBuffers(static_cast<GLsizei>(current.deletions.size()), current.deletions.data());
    }
    current.deletions.clear();
    const std::uint64_t u = m_bytes_this_frame;
    // An idle frame leaves the history alone, so pauses do not pull the mean towards zero.
    if (u > 0) {
        m_history[m_history_index] = u;
        m_history_index = (m_history_index + 1) % k_history;
        m_bytes_this_frame = 0;
        std::uint64_t sum = 0;
        for (std::uint64_t h : m_history) sum += h;
        m_average = sum / k_history;
    }
    const std::uint64_t t = std::max(m_average, u);
    m_current_slot = (m_current_slot + 1) % 3;
    OGL_frame_slot& slot = m_slots[m_current_slot];
    // 64-bit budget: the 32-bit one of old would wrap for huge averages.
    std::int64_t b = static_cast<std::int64_t>(t);
    std::vector<OGL_buffer_chunk> kept, dropped;
    for (OGL_buffer_chunk& chunk : slot.chunks) {
        // A chunk goes when it is smaller than the whole expected frame and below the maximum
        // size, or when the chunks already kept exceed the budget by more than twice that maximum.
        // For vertices with t = 8000000, a 5242880-byte chunk is dropped and one of 8000000
        // replaces it.
        if (b < -2 * static_cast<std::int64_t>(m_max_size) || (chunk.size < t && chunk.size < m_max_size)) {
            if (chunk.buffer && m_mode == 2) {
                OGL_bind_buffer(m_target, chunk.buffer);
                g_gl.glUnmapBuffer(m_target);
            }
            if (chunk.buffer && m_mode != 0) {
                slot.deletions.push_back(chunk.buffer);
                // Cleared before the copy into dropped, so free_chunk releases only client memory
                // and the name is deleted once, by the next recycle or the destructor.
                chunk.buffer = 0;
            }
            dropped.push_back(chunk);
        } else {
            chunk.used = 0;
            b -= static_cast<std::int64_t>(chunk.size);
            kept.push_back(chunk);
        }
    }
    if (!dropped.empty()) OGL_bind_buffer(m_target, 0);
    slot.chunks = std::move(kept);
    // grow appends to the slot made current above, so the kept chunks must be in place first. With
    // t = 60000000 and nothing kept, the first vertex chunk is capped at 52428800 and the
    // remaining 7571200 bring a second.
    if (u > 0)
        while (b > 0) b -= static_cast<std::int64_t>(grow(static_cast<std::uint64_t>(b)));
    for (OGL_buffer_chunk& chunk : dropped) free_chunk(chunk);
}
