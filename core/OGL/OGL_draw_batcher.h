#pragma once
// The 2D draw batcher: geometry written straight into two client-memory streams and recorded
// as commands (texture, colour, modelview snapshot, draw); text queued as runs grouped by layer,
// font, colours and alpha. Everything is replayed at a flush: geometry first, then text layer by
// layer, one font batch per group. A frame ends with flush_and_reset.
#include "core/OGL/OGL_gl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OGL_client_stream;
class OGL_font;
class TEX_obj;
struct OGL_context;

struct OGL_batch_command {
    enum kind_t : std::int32_t { bind_texture = 0, set_color = 1, modelview = 2, draw_arrays = 3, draw_elements = 4 };
    std::int32_t kind;
    TEX_obj* texture = nullptr;
    float color[4] = {};
    std::int32_t mode = 0, count = 0, first = 0;  // draws; `first` indexes the snapshots for kind 2
};

// Ordered by the font's id (the order the fonts were made), then colour, alpha and outline colour.
struct OGL_text_run_key {
    OGL_font* font;
    std::int32_t color_index;
    float alpha;
    std::int32_t outline_color_index;
    bool operator<(const OGL_text_run_key& o) const;
};

struct OGL_text_run {
    float x, y;
    float fixed_advance;
    float wrap_width;
    std::int32_t alignment;
    std::string text;
};

class OGL_draw_batcher {
public:
    OGL_draw_batcher();
    ~OGL_draw_batcher();
    OGL_draw_batcher(const OGL_draw_batcher&) = delete;
    OGL_draw_batcher& operator=(const OGL_draw_batcher&) = delete;

    // Streams of vertex_bytes and index_bytes, on the calling thread's context.
    void init(std::size_t vertex_bytes, std::size_t index_bytes);
    bool is_ready() const { return m_vertices != nullptr; }

    // Room for n vertices of x, y, s, t; null when n can never fit.
    float* reserve_vertices(GLenum mode, int n);
    // Room for n vertices and m indices of one draw; returns the first vertex number (to add to
    // the caller's indices), -1 when they can never fit.
    int reserve_indexed(GLenum mode, int n, int m, float** vertices, std::uint32_t** indices);
    void set_texture(TEX_obj* texture);
    void set_color(float r, float g, float b, float a);
    void set_color_index(int index, float alpha);
    // Rectangle in modelview units.
    void set_clip(float x, float y, float width, float height);
    void clear_clip();
    // end null: up to the terminating zero.
    void add_text(int layer, OGL_font* font, int color_index, int outline_color_index, float x, float y,
                  const char* begin, const char* end, float fixed_advance, float wrap_width, int alignment,
                  float alpha);
    void add_text(int layer, OGL_font* font, int color_index, int outline_color_index, float x, float y,
                  const std::string& text, float fixed_advance, float wrap_width, int alignment, float alpha);
    // Draws only when text is queued (geometry alone waits).
    void flush();
    void flush_and_reset();
    // Current colour white and the textured 2D state selected; the recorded colour stays.
    void reset_color();
    void destroy_streams();
    // Called as a context record dies: every batcher that holds it as its home drops it (the
    // one batcher outlives the windows and test fixtures whose contexts come and go).
    static void forget_context(const OGL_context* context);
    // Rounded rectangle (left, bottom, right, top): a 44-point fan in the white texture.
    void fill_round_rect(int left, int bottom, int right, int top, float radius, int color_index, float alpha);

    // Inspection (tests).
    const std::vector<OGL_batch_command>& commands() const { return m_commands; }
    std::size_t queued_runs() const;
    // The queued runs' texts in the order a flush draws them.
    std::vector<std::string> queued_order() const;
    int clip_state() const { return m_clip_state; }
    const OGL_context* home_context() const { return m_context; }
    int vertex_fill() const;
    int index_fill() const;

private:
    void flush_queued(bool text, bool reset);
    void capture_transform();
    bool extends_last(int kind, GLenum mode, int first) const;
    bool make_room(int floats, int indices);
    void forget_recorded();

    using layer_t = std::map<OGL_text_run_key, std::vector<OGL_text_run>>;
    std::vector<layer_t> m_layers;
    OGL_context* state_context() const;
    OGL_context* m_context = nullptr;
    TEX_obj* m_texture = nullptr;
    // The texture the queued batch assumes bound before its first bind (an image loaded while
    // the batch waits binds its own).
    TEX_obj* m_batch_texture = nullptr;
    float m_color[4] = {-1, -1, -1, -1};
    bool m_transform_captured = false;
    std::vector<OGL_batch_command> m_commands;
    std::vector<std::vector<double>> m_snapshots;
    std::int32_t m_clip_state = -1;
    float m_clip[4] = {};
    std::unique_ptr<OGL_client_stream> m_vertices, m_indices;
    // The live batchers, linked through this field (see forget_context).
    OGL_draw_batcher* m_next_live = nullptr;
};

// The process's batcher.
OGL_draw_batcher& OGL_batcher();
