#pragma once
// Short-lived pieces of buffer memory, written once by the CPU and read by the GPU in the same
// frame. Chunks sit in three frame slots used in turn, so memory is rewritten only three frames
// after it was last written: no fences. Sized from the mean use of the last 30 frames.
#include "core/OGL/OGL_gl.h"

#include <cstdint>
#include <vector>

struct OGL_buffer_chunk {
    std::uint64_t size = 0;
    std::uint64_t used = 0;
    std::uint32_t buffer = 0;
    std::uint8_t* memory = nullptr;
    bool owns_memory = false;
    std::uint32_t allocation_count = 0;
};

struct OGL_buffer_allocation {
    std::uint8_t* memory = nullptr;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint32_t buffer = 0;
    std::uint32_t sequence = 0;
};

struct OGL_frame_slot {
    std::vector<std::uint32_t> deletions;
    std::vector<OGL_buffer_chunk> chunks;
};

class OGL_buffer_allocator {
public:
    static constexpr int k_history = 30;

    // Kinds: 0 vertex, 1 uniform, 2 index. Mode and alignment come from the capabilities unless
    // given (mode 0 client memory, 1 buffer plus CPU copy, 2 persistent mapping).
    OGL_buffer_allocator(int kind, std::uint64_t initial_size, int mode = -1, std::uint64_t alignment = 0);
    ~OGL_buffer_allocator();
    OGL_buffer_allocator(const OGL_buffer_allocator&) = delete;
    OGL_buffer_allocator& operator=(const OGL_buffer_allocator&) = delete;

    OGL_buffer_allocation allocate_chunk(std::uint64_t size);
    // After the caller wrote it; a new size of 0 keeps the allocation's own size, a smaller one
    // gives the tail back when nothing was allocated after it.
    void commit(const OGL_buffer_allocation& allocation, std::uint64_t new_size);
    void recycle();

    int kind() const { return m_kind; }
    int mode() const { return m_mode; }
    GLenum target() const { return m_target; }
    std::uint64_t alignment() const { return m_alignment; }
    std::uint64_t max_size() const { return m_max_size; }
    std::uint64_t min_chunk() const { return m_min_chunk; }
    std::uint64_t frame_counter() const { return m_frame_counter; }
    std::uint64_t average() const { return m_average; }
    std::uint64_t current_slot() const { return m_current_slot; }
    const OGL_frame_slot& slot(int i) const { return m_slots[i]; }

private:
    std::uint64_t grow(std::uint64_t request);
    std::uint64_t align(std::uint64_t n) const { return (n + m_alignment - 1) / m_alignment * m_alignment; }
    void free_chunk(OGL_buffer_chunk& chunk);

    int m_kind;
    int m_mode;
    GLenum m_target;
    std::uint64_t m_alignment;
    OGL_frame_slot m_slots[3];
    std::uint64_t m_current_slot = 0;
    std::uint64_t m_max_size;
    std::uint64_t m_min_chunk;
    std::uint64_t m_bytes_this_frame = 0;
    std::uint64_t m_average = 0;
    std::uint64_t m_history[k_history] = {};
    std::uint64_t m_history_index = 0;
    std::uint64_t m_frame_counter = 0;
};
