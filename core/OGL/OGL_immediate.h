#pragma once
// Two collectors of small geometry in client memory: the immediate buffer (vertex and 32-bit
// index streams, a draw list that merges adjacent point, line and triangle draws) and the quad
// buffer (up to 128 textured 2D quads drawn with one call).
#include "core/OGL/OGL_gl.h"

#include <cstdint>
#include <memory>
#include <vector>

class OGL_client_stream {
public:
    OGL_client_stream(GLenum target, std::size_t bytes);
    ~OGL_client_stream();
    OGL_client_stream(const OGL_client_stream&) = delete;
    OGL_client_stream& operator=(const OGL_client_stream&) = delete;

    // Takes n units; -1 (nothing written) when they do not fit, else the old fill.
    int reserve(int n, void** out);
    void close() { m_cursor = nullptr; }
    // Hands the last n units back.
    void give_back(int n);
    void rewind()
    {
        m_fill = 0;
        m_cursor = nullptr;
    }

    std::uint32_t* storage() const { return m_storage; }
    int capacity() const { return m_capacity; }
    int fill() const { return m_fill; }
    bool is_open() const { return m_cursor != nullptr; }

private:
    GLenum m_target;
    std::uint32_t* m_storage;
    int m_capacity;
    int m_fill = 0;
    std::uint32_t* m_cursor = nullptr;
};

struct OGL_draw_record {
    GLenum mode;
    int vertex_count;
    int index_count;
    int first;
};

class OGL_immediate_buffer {
public:
    OGL_immediate_buffer();
    ~OGL_immediate_buffer();
    OGL_immediate_buffer(const OGL_immediate_buffer&) = delete;
    OGL_immediate_buffer& operator=(const OGL_immediate_buffer&) = delete;

    void init(std::size_t vertex_bytes, std::size_t index_bytes);
    // Drops the streams (tests; the global lives to process exit).
    void destroy();
    bool is_ready() const { return m_vertices != nullptr; }

    void set_layout(int p, int n, int c, int t0, int t1);
    void reserve_arrays(GLenum mode, int n, float** vertices);
    int reserve(GLenum mode, int n, int m, float** vertices, std::uint32_t** indices);
    void give_back(int n);
    void give_back_indexed(int n, int m);
    void flush();
    // Draws what is queued and starts both streams over. GL copied the client arrays at each
    // draw, so the next frame writes from the front, and the same picture makes the same calls
    // frame after frame (what the frame skip compares).
    void end_frame();

    int stride() const { return m_stride; }
    int vertex_capacity() const;
    int index_capacity() const;
    int free_vertices() const;
    int free_indices() const;
    int room_for(int k) const;
    const std::vector<OGL_draw_record>& draws() const { return m_draws; }
    OGL_client_stream* vertex_stream() const { return m_vertices.get(); }
    OGL_client_stream* index_stream() const { return m_indices.get(); }

private:
    void restart();
    // n vertices from the stream, drawing and restarting it first when they do not fit.
    int reserve_vertices(int n, void** out);

    std::vector<OGL_draw_record> m_draws;
    std::unique_ptr<OGL_client_stream> m_vertices, m_indices;
    int m_stride = 0;
    int m_counts[5] = {};
    // Changes with every new layout or new streams; each context notes the one it specified
    // (OGL_context::immediate_layout), so a change made while one window's context was current
    // still reaches the others.
    std::uint64_t m_layout_generation;
};

extern OGL_immediate_buffer OGL_immediate;

class OGL_quad_buffer {
public:
    static constexpr int k_quads = 128;
    OGL_quad_buffer();
    void reset();
    // x, y, s, t for each of the four corners.
    void add_quad(const float vertices[16]);
    // A quad given relative to the pivot, turned by angle degrees about it; corners (left,
    // bottom), (left, top), (right, top), (right, bottom).
    void add_rotated_quad(float left, float bottom, float s0, float t0, float right, float top, float s1, float t1,
                          float pivot_x, float pivot_y, float angle);
    void flush();
    int count() const { return m_count; }

private:
    float m_vertices[k_quads * 16];
    float* m_cursor;
    std::uint16_t m_indices[k_quads * 6];
    int m_count = 0;
};
