#pragma once
// Fonts: a face (with fallback faces for characters it lacks) rasterised at one pixel size into
// one growing glyph atlas, measured and drawn as textured quads through "font.glsl".
// Coordinates are interface units with y up; one unit is `scale` device pixels.
#include "core/OGL/OGL_font_effects.h"
#include "core/OGL/OGL_gl.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class OGL_quad_buffer;
class OGL_shader;
struct OGL_line_break_buffers;
class xmap_reader;
struct FT_FaceRec_;

struct OGL_font_face {
    OGL_font_face() = default;
    ~OGL_font_face();
    OGL_font_face(const OGL_font_face&) = delete;
    OGL_font_face& operator=(const OGL_font_face&) = delete;

    float line_height = 0, descent = 0, ascent = 0;  // pixels
    FT_FaceRec_* face = nullptr;
    std::unique_ptr<xmap_reader> map;  // font files only; resources stay where they are
};

struct OGL_glyph {
    std::uint32_t code = 0;
    std::int32_t index = 0;
    OGL_font_face* face = nullptr;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // atlas cell, x1 and y1 exclusive
    float bearing_x = 0, bearing_y = 0;           // cell's lower left corner from the pen, pixels
    float advance = 0;                            // pixels
    std::int32_t missing = 0;
};

class OGL_font {
public:
    // Kinds: 0 digits and punctuation, 1 and 2 printable ASCII (their atlas factors 10, 64, 200).
    explicit OGL_font(int kind);
    ~OGL_font();
    OGL_font(const OGL_font&) = delete;
    OGL_font& operator=(const OGL_font&) = delete;

    // name: "RESOURCE:<name>" or a file path. Failures to load are fatal reports.
    void setup(const std::string& name, int effect_index, float strength, float slant, float size, float scale);
    void add_face(const std::string& name, float size);
    // The advance in pixels; renders the glyph into the atlas on first use.
    float get_glyph(std::uint32_t code);
    // Hands a changed atlas to GL. Quads already queued against the old image are drawn first.
    void upload_atlas();

    void begin_batch(int color_index, int outline_color_index, float alpha, int depth_test);
    void end_batch();
    // Returns the pen y after the last line, relative to the UI origin. end null: up to the zero.
    float draw_string_outlined(int color_index, int outline_color_index, float x, float y, const char* begin,
                               const char* end, float fixed_advance, float wrap_width, int alignment, float alpha,
                               float pivot_x, float pivot_y, float rotation);
    float draw_string(int color_index, float x, float y, const char* begin, const char* end, float fixed_advance,
                      float wrap_width, int alignment, float alpha, float pivot_x, float pivot_y, float rotation);

    float text_width(const char* begin, const char* end);
    float string_width(const std::string& text);
    const char* fit_forward(const char* begin, const char* end, float width, bool word_break);
    const char* fit_backward(const char* begin, const char* end, float width);
    int count_lines(const char* begin, const char* end, float width);
    int count_lines_of_string(const std::string& text, float width);
    // buffers: the line breaking's working space to share with other texts (null: its own).
    int count_wrapped_lines(const char* begin, const char* end, float width, OGL_line_break_buffers* buffers = nullptr);

    float line_height() const;
    float ascent() const;
    float descent() const;
    float box_height() const;
    float overhang() const;
    float effect_margin() const;
    float centered_baseline(float y1, float y2) const;

    // Inspection (tests, the gallery, the benchmark).
    int kind() const { return m_kind; }
    // Made in order of construction: a stable order for text batches.
    std::uint32_t id() const { return m_id; }
    int atlas_width() const { return m_atlas_width; }
    int atlas_height() const { return m_atlas_height; }
    int channels() const { return m_channels; }
    const unsigned char* atlas_pixels() const { return m_atlas_pixels.data(); }
    const OGL_glyph* find_glyph(std::uint32_t code) const;
    const OGL_font_effect& effect() const { return m_effect; }
    std::size_t face_count() const { return m_faces.size(); }
    GLuint texture_name() const { return m_texture; }
    float scale() const { return m_scale; }
    float size() const { return m_size; }
    // Rows the atlas may not grow beyond: the scratch block and the texture-size limit.
    int max_atlas_rows() const;

private:
    void apply_batch_state(int color_index, int outline_color_index, float alpha, int depth_test);
    void finish_batch();
    void load_face(OGL_font_face& face, const std::string& name, float pixel_size, float slant);
    bool place_glyph(std::uint32_t code, OGL_glyph& entry);
    bool grow_atlas(int rows);
    float draw_glyph(std::uint32_t code, float x, float y, OGL_quad_buffer& quads, float pivot_x, float pivot_y,
                     float angle);
    void bind_atlas();
    float char_width(std::uint32_t code, float fixed_advance);

    // The atlas lives in a GL texture of the font's own, not in a dynamic texture of the texture
    // manager (tman_class::create_dynamic), because the atlas changes whenever a glyph is drawn
    // for the first time, often several times within one frame of a new page:
    // - A dynamic texture is made once from its pixels: every change would release it and create
    //   another (a slot taken under the manager's lock, a new GL name, the whole atlas uploaded
    //   with glTexImage2D, the old name deleted or queued). Here the name stays, and a change
    //   that keeps the atlas's size is one glTexSubImage2D.
    // - create_dynamic takes over and frees the pixels it is given, unless they are the shared
    //   scratch block: every change would copy the atlas into a fresh allocation or into that
    //   block, which other memory textures use too. Here the upload reads m_atlas_pixels, which
    //   the font keeps anyway to place the next glyph. (max_atlas_rows still keeps an atlas within
    //   the block's size, the budget the fonts have always had.)
    // - The manager drops unused dynamic objects once a frame and forgets all of them in tests;
    //   the font's name lives exactly as long as the font.
    GLuint m_texture = 0;
    int m_texture_width = 0, m_texture_height = 0;
    std::int32_t m_batch_depth = 0;
    std::int32_t m_atlas_width = 1024;
    std::int32_t m_atlas_height = 0;
    std::int32_t m_atlas_dirty = 0;
    std::int32_t m_pack_x = 1, m_pack_y = 1, m_shelf_height = 0;
    std::vector<std::unique_ptr<OGL_font_face>> m_faces;
    std::unordered_map<std::uint32_t, OGL_glyph> m_glyphs;
    std::vector<unsigned char> m_atlas_pixels;
    float m_scale = 1.0f;
    float m_size = 0;
    OGL_font_effect m_effect = g_font_effects[0];
    float m_slant = 0;
    std::int32_t m_kind;
    std::int32_t m_channels = 1;
    std::uint32_t m_id;
};

// Turns a bitmap of `rows` rows of `row_length` bytes upside down, passing every byte through
// the coverage table.
void OGL_font_flip_rows(int row_length, int rows, unsigned char* bytes);
extern const std::array<unsigned char, 256> OGL_glyph_coverage_table;

// The font shader and quad buffer of every font; dropped so that the next batch makes them again.
OGL_shader& OGL_font_shader();
OGL_quad_buffer& OGL_font_quads();
void OGL_destroy_font_shader();
