// Sections: process-wide objects; faces; glyphs and the atlas; upload and batches; drawing;
// measuring; metrics.
#include "core/OGL/OGL_font.h"

#include "core/OGL/OGL_caps.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_immediate.h"
#include "core/OGL/OGL_line_break.h"
#include "core/OGL/OGL_shader.h"
#include "core/OGL/OGL_state.h"
#include "core/OGL/OGL_texture.h"
#include "core/OGL/OGL_transform.h"
#include "core/OGL/OGL_utf8.h"
#include "core/TEX/TEX_obj.h"
#include "core/files/UTL_resource.h"
#include "core/files/xmap.h"
#include "core/types/UTL_hooks.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// ---- Process-wide objects ------------------------------------------------------------------------

namespace {

// Coverage goes into the atlas through a gamma curve of exponent 1, which comes to the identity;
// the margin keeps the division from rounding a value one below itself.
constexpr std::array<unsigned char, 256> make_coverage_table()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(255.0 * (i / 255.0) + 1e-9);
    return t;
}

}  // namespace

constexpr std::array<unsigned char, 256> OGL_glyph_coverage_table = make_coverage_table();

namespace {

// The font layer's shared objects.
struct font_layer_state {
    // Lives to process exit: fonts in static caches may close their faces after any other static
    // would have ended the library.
    FT_Library library = nullptr;
    std::unique_ptr<OGL_shader> shader;
    std::unique_ptr<OGL_quad_buffer> quads;
    std::uint32_t next_font_id = 0;
};

// Constant initialisation makes this ready before dynamic initialisers run, so a font that is a
// static in another source can take its id here.
constinit font_layer_state s_fonts;

// Positions matter: apply_batch_state sets u_tex by its index, 1. A new name goes before the
// closing null and must not shift the others.
const char* const k_font_uniforms[] = {"u_mvp_matrix", "u_tex", nullptr};
// The order is that of the values array in apply_batch_state: BORDER first, then SRGB.
const OGL_shader_define k_font_defines[] = {{"BORDER", 2}, {"SRGB", 2}, {nullptr, 0}};

// Callers must tidy up and return after this call, because the report can come back to them.
void fatal(const std::string& l1, const std::string& l2, const std::string& l3)
{
    MACIBM_alert(l1, l2, l3, "", 4, __FILE__, __LINE__);
}

}  // namespace

OGL_shader& OGL_font_shader()
{
    if (!s_fonts.shader)
        s_fonts.shader = std::make_unique<OGL_shader>("font.glsl", "font.glsl", k_font_uniforms, nullptr,
                                                      OGL_standard_attributes, k_font_defines, nullptr);
    return *s_fonts.shader;
}

OGL_quad_buffer& OGL_font_quads()
{
    if (!s_fonts.quads) s_fonts.quads = std::make_unique<OGL_quad_buffer>();
    return *s_fonts.quads;
}

// Only the shader goes; the quad buffer and the FreeType library stay. The next OGL_font_shader
// call builds the shader again.
void OGL_destroy_font_shader() { s_fonts.shader.reset(); }

// Works in place on tightly packed rows, swapping from the outside in: with 5 rows the pairs are 0
// and 4, then 1 and 3. With no rows the loop does not run.
void OGL_font_flip_rows(int row_length, int rows, unsigned char* bytes)
{
    for (int i = 0; i < (rows + 1) / 2; ++i) {
        unsigned char* a = bytes + static_cast<std::size_t>(i) * row_length;
        unsigned char* b = bytes + static_cast<std::size_t>(rows - 1 - i) * row_length;
        for (int k = 0; k < row_length; ++k) {
            const unsigned char t = OGL_glyph_coverage_table[a[k]];
            a[k] = OGL_glyph_coverage_table[b[k]];
            b[k] = t;
        }
        // The middle row of an odd count swapped with itself: passed through the table once.
        if (a == b)
            for (int k = 0; k < row_length; ++k) a[k] = OGL_glyph_coverage_table[a[k]];
    }
}

// ---- Faces ---------------------------------------------------------------------------------------

OGL_font_face::~OGL_font_face()
{
    // This body runs before the members are destroyed, so the file mapping held in map is still
    // there while FreeType closes the face that reads from it.
    if (face) FT_Done_Face(face);
}

// Ids count up with each font constructed and are not handed back when a font is destroyed.
OGL_font::OGL_font(int kind) : m_kind(kind) { m_id = s_fonts.next_font_id++; }

OGL_font::~OGL_font()
{
    // Without a context (process exit) the name goes with the context itself.
    if (m_texture && OGL_current_context()) TEX_get_gpu().delete_texture(m_texture);
    // The figure counts atlas rows, not bytes. grow_atlas adds rows as the atlas grows, and this
    // takes back what this font has added.
    OGL_font_tex_mem().set(OGL_font_tex_mem().get_float() - static_cast<float>(m_atlas_height));
}

// Can be called again on a live font: the glyphs, faces and pixels are dropped and packing
// restarts. The GL texture name is kept and filled again by the next upload.
void OGL_font::setup(const std::string& name, int effect_index, float strength, float slant, float size, float scale)
{
    m_size = size;
    m_scale = scale;
    // An index out of range is clamped to the nearest effect. The table entry is copied, so what
    // init adjusts below belongs to this font alone.
    m_effect = g_font_effects[std::clamp(effect_index, 0, OGL_font_effect_count - 1)];
    if (m_effect.init) m_effect.init(m_effect, strength, static_cast<std::int32_t>(size * scale));
    m_slant = slant;
    if (!s_fonts.library && FT_Init_FreeType(&s_fonts.library)) {
        s_fonts.library = nullptr;
        fatal("Unable to initialize freetype.", "", "");
        return;
    }
    // Must come before m_atlas_height is zeroed, or the rows of the previous setup would stay in
    // the memory figure for good.
    OGL_font_tex_mem().set(OGL_font_tex_mem().get_float() - static_cast<float>(m_atlas_height));
    const int factor = m_kind == 0 ? 10 : m_kind == 1 ? 64 : 200;
    // The atlas width is the first power of two from 64 to 1024 that is not below this estimate.
    // Size 16 at scale 1 gives 160 for kind 0, hence 256, and 1024 for kind 1, hence 1024.
    const int f = static_cast<int>(size * scale * factor);
    int w = 64;
    while (w < f && w < 1024) w *= 2;
    m_atlas_width = w;
    // Two-channel effects need a second byte per texel; without RG textures they fall back to
    // four-byte RGBA. upload_atlas picks the GL format from this count.
    m_channels = m_effect.two_channel ? (g_ogl_caps.texture_rg ? 2 : 4) : 1;
    m_atlas_height = 0;
    m_atlas_dirty = 0;
    // Glyph entries hold raw pointers to their faces, so they are cleared before m_faces is.
    m_glyphs.clear();
    m_atlas_pixels.clear();
    m_atlas_pixels.shrink_to_fit();
    m_faces.clear();
    // Packing starts at 1, which leaves an empty column on the left and an empty row at the
    // bottom, so linear filtering at a glyph's edge blends with zero.
    m_pack_x = m_pack_y = 1;
    m_shelf_height = 0;
    add_face(name, size);
    // Fills the atlas ahead of use: digits and punctuation for kind 0, printable characters for
    // kinds 1 and 2, nothing for others. Other characters are placed when get_glyph first meets
    // them.
    for (int c = 0; c < 127; ++c) {
        const bool wanted = m_kind == 0                    ? (std::isdigit(c) || std::ispunct(c))
                            : (m_kind == 1 || m_kind == 2) ? std::isprint(c) != 0
                                                           : false;
        if (wanted) get_glyph(static_cast<std::uint32_t>(c));
    }
}

// Faces are searched in the order they were added, and line metrics come from the first. A
// character already in m_glyphs keeps its old glyph when a face is added later.
void OGL_font::add_face(const std::string& name, float size)
{
    auto face = std::make_unique<OGL_font_face>();
    load_face(*face, name, size * m_scale, m_slant);
    // A report that returns (tests) leaves no face behind.
    if (face->face) m_faces.push_back(std::move(face));
}

// Every failure leaves f.face null, which add_face takes as the sign to drop the face. The size is
// in atlas pixels, already multiplied by the scale.
void OGL_font::load_face(OGL_font_face& f, const std::string& name, float pixel_size, float slant)
{
    if (!s_fonts.library) return;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::string path = name;
    if (FILE_strip_resource_prefix(path)) {
        bytes = FILE_load_resource(path, size);
    } else {
        // The face owns the mapping because FreeType does not copy the bytes of a memory face:
        // they must stay readable until FT_Done_Face. The same holds for bytes of a resource.
        f.map = std::make_unique<xmap_reader>();
        bytes = reinterpret_cast<const unsigned char*>(f.map->open(name));
        size = bytes ? f.map->size() : 0;
    }
    if (!bytes) {
        fatal("Error: unable to make font from file", name, "(We could not open the file and read its contents.)");
        return;
    }
    if (FT_New_Memory_Face(s_fonts.library, bytes, static_cast<FT_Long>(size), 0, &f.face)) {
        f.face = nullptr;
        fatal("Error: unable to make font from file", name, "(Free-type could not process the .ttf file.)");
        return;
    }
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel, so 12.5 pixels become 800. The
    // zero width means the same as the height.
    if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(pixel_size * 64), 72, 72)) {
        FT_Done_Face(f.face);
        f.face = nullptr;
        fatal("Error: unable to set char size for font", name, "");
        return;
    }
    // A 16.16 shear that moves a point right by slant times its height: a slant of 0.25 is stored
    // as 16384. FreeType applies it to glyphs loaded from here on.
    FT_Matrix m{0x10000, static_cast<FT_Fixed>(slant * 65536), 0, 0x10000};
    FT_Set_Transform(f.face, &m, nullptr);
    const FT_Size_Metrics& sm = f.face->size->metrics;
    f.line_height = static_cast<float>(sm.height) / 64;
    // FreeType gives the descender as a negative number below the baseline; descent is kept
    // positive. All three metrics are in atlas pixels, and the public accessors divide by the
    // scale.
    f.descent = -static_cast<float>(sm.descender) / 64;
    f.ascent = static_cast<float>(sm.ascender) / 64;
}

// ---- Glyphs and the atlas ------------------------------------------------------------------------

const OGL_glyph* OGL_font::find_glyph(std::uint32_t code) const
{
    // Looks up only, without placing anything. The entry found may be one marked missing, so
    // callers that draw must check that.
    const auto it = m_glyphs.find(code);
    return it == m_glyphs.end() ? nullptr : &it->second;
}

// The smaller of two limits: the rows that fit into the scratch size at this row length, and the
// largest texture side. The settings supply the latter while the caps still hold 0. Width and
// channels must be set, as they divide.
int OGL_font::max_atlas_rows() const
{
    const int limit = g_ogl_caps.max_texture_size > 0 ? g_ogl_caps.max_texture_size
                                                      : TEX_get_settings().max_texture_size;
    const std::size_t by_scratch = TEX_scratch_bytes / (static_cast<std::size_t>(m_atlas_width) * m_channels);
    return static_cast<int>(std::min<std::size_t>(by_scratch, static_cast<std::size_t>(limit)));
}

// On false nothing has changed, and the caller undoes its own packing. On success the resize may
// move the pixels, so pointers into them must be taken afterwards.
bool OGL_font::grow_atlas(int rows)
{
    if (rows > max_atlas_rows()) return false;
    // Row 0 is the bottom: new rows go at the end and start out zero.
    m_atlas_pixels.resize(static_cast<std::size_t>(rows) * m_atlas_width * m_channels, 0);
    OGL_font_tex_mem().set(OGL_font_tex_mem().get_float() + static_cast<float>(rows - m_atlas_height));
    m_atlas_height = rows;
    return true;
}

namespace {

// Frees the glyph on every way out of place_glyph, including each continue in its loop.
struct ft_glyph_holder {
    FT_Glyph glyph = nullptr;
    ~ft_glyph_holder()
    {
        if (glyph) FT_Done_Glyph(glyph);
    }
};

// A rendered glyph's bitmap copied without padding and turned bottom row first.
struct flipped_bitmap {
    std::vector<unsigned char> bytes;
    // Points into bytes, so a copy of this struct would still refer to the original's pixels, and
    // resizing bytes would leave the view dangling.
    OGL_glyph_bitmap view;
    OGL_glyph_box box;
};

bool to_bitmap(ft_glyph_holder& g, flipped_bitmap& out)
{
    // The last argument makes FreeType free the outline and put the bitmap glyph in its place. On
    // failure the outline stays, and the holder frees it.
    if (FT_Glyph_To_Bitmap(&g.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1)) return false;
    const auto* bg = reinterpret_cast<FT_BitmapGlyph>(g.glyph);
    const FT_Bitmap& b = bg->bitmap;
    const int rows = static_cast<int>(b.rows), width = static_cast<int>(b.width);
    out.bytes.resize(static_cast<std::size_t>(rows) * width);
    // Copied row by row because a FreeType row may be padded: the source steps by pitch, the copy
    // by width.
    for (int r = 0; r < rows; ++r)
        std::memcpy(out.bytes.data() + static_cast<std::size_t>(r) * width,
                    b.buffer + static_cast<std::ptrdiff_t>(r) * b.pitch, static_cast<std::size_t>(width));
    OGL_font_flip_rows(width, rows, out.bytes.data());
    out.view = {rows, width, out.bytes.data()};
    // The top is measured upward from the baseline, so a bitmap with top 9 and 12 rows spans y
    // from -3 to 9.
    out.box = {bg->left, bg->top - rows, bg->left + width, bg->top};
    return true;
}

}  // namespace

// Walks the faces in order. A face that lacks the character or fails to load or render it passes
// the turn to the next, but a cell that does not fit ends the search at once.
bool OGL_font::place_glyph(std::uint32_t code, OGL_glyph& entry)
{
    for (auto& face : m_faces) {
        const FT_UInt index = FT_Get_Char_Index(face->face, code);
        // Index 0 is FreeType's answer for a character the face does not have.
        if (!index || FT_Load_Glyph(face->face, index, FT_LOAD_TARGET_LIGHT)) continue;
        ft_glyph_holder g, s;
        if (FT_Get_Glyph(face->face->glyph, &g.glyph)) continue;
        // Advances of an FT_Glyph are 16.16 fixed point, so 65536 is one pixel.
        const float advance = static_cast<float>(g.glyph->advance.x) / 65536.0f;
        flipped_bitmap gb, sb;
        if (!to_bitmap(g, gb)) continue;
        bool stroked = false;
        // A second copy is taken from the slot because g has already been turned into a bitmap,
        // and the stroker needs an outline. If stroking fails, the glyph goes on without its
        // border.
        if (m_effect.stroke_factor > 0 && !FT_Get_Glyph(face->face->glyph, &s.glyph)) {
            FT_Stroker stroker = nullptr;
            if (!FT_Stroker_New(s_fonts.library, &stroker)) {
                // The radius is in 1/64 pixel: size 16, scale 1 and factor 0.05 give 51, about 0.8
                // pixel.
                FT_Stroker_Set(stroker,
                               static_cast<FT_Fixed>(static_cast<int>(m_size * m_scale * 64 * m_effect.stroke_factor)),
                               FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
                stroked = !FT_Glyph_Stroke(&s.glyph, stroker, 1) && to_bitmap(s, sb);
                FT_Stroker_Done(stroker);
            }
        }
        OGL_glyph_box cell;
        // The effect decides the cell from both boxes, measured from the pen position; without a
        // stroke the plain box stands in for the second.
        m_effect.metric(m_effect, gb.box, stroked ? sb.box : gb.box, cell);
        const int w = cell.x1 - cell.x0, h = cell.y1 - cell.y0;
        // A cell that cannot fit a row, or an atlas at its limit: the glyph is not placed.
        if (w < 0 || h < 0 || 1 + w > m_atlas_width) return false;
        // Kept so that a failed grow can put the packing back, leaving the rest of the current
        // shelf usable for smaller glyphs.
        const int old_x = m_pack_x, old_y = m_pack_y, old_shelf = m_shelf_height;
        // Cells sit side by side on shelves. In an atlas 64 wide, a cell of 20 at x 50 would end
        // at 70, so it opens a new shelf one empty row above the tallest cell of the old one.
        if (m_pack_x + w > m_atlas_width) {
            m_pack_x = 1;
            m_pack_y += m_shelf_height + 1;
            m_shelf_height = 0;
        }
        m_shelf_height = std::max(m_shelf_height, h);
        if (m_pack_y + m_shelf_height > m_atlas_height && !grow_atlas(m_pack_y + m_shelf_height)) {
            m_pack_x = old_x, m_pack_y = old_y, m_shelf_height = old_shelf;
            return false;
        }
        // Filled by position, so it depends on the field order of OGL_glyph. The bearings are the
        // cell's lower left corner relative to the pen.
        entry = {code,
                 static_cast<std::int32_t>(index),
                 face.get(),
                 m_pack_x,
                 m_pack_y,
                 m_pack_x + w,
                 m_pack_y + h,
                 static_cast<float>(cell.x0),
                 static_cast<float>(cell.y0),
                 advance,
                 0};
        const int stride = m_atlas_width * m_channels;
        // Taken only after grow_atlas, which may have moved the pixel storage.
        unsigned char* at = m_atlas_pixels.data() + static_cast<std::size_t>(m_pack_y) * stride + m_pack_x * m_channels;
        // The offsets place each bitmap inside the cell, whose corner can lie left of or below
        // either box.
        m_effect.render(m_effect, gb.view, gb.box.x0 - cell.x0, gb.box.y0 - cell.y0, stroked ? &sb.view : nullptr,
                        sb.box.x0 - cell.x0, sb.box.y0 - cell.y0, at, m_channels, stride, w, h);
        // One empty column stays between neighbours, so filtering does not pick up the next glyph.
        m_pack_x += w + 1;
        m_atlas_dirty = 1;
        return true;
    }
    return false;
}

// Returns the advance in atlas pixels, not divided by the scale, and places the glyph on first
// use. Every measuring method relies on this, so measuring text can grow the atlas.
float OGL_font::get_glyph(std::uint32_t code)
{
    if (code == '\t') return 4 * get_glyph(' ');
    if (const OGL_glyph* g = find_glyph(code)) return g->advance;
    OGL_glyph entry;
    if (place_glyph(code, entry)) {
        m_glyphs[code] = entry;
        return entry.advance;
    }
    // The character itself is not recorded, so a face added later can still supply it. The
    // recursion ends after one step, since the replacement character does not pass this test.
    if (code != OGL_replacement_char) return get_glyph(OGL_replacement_char);
    OGL_glyph none;
    // Recorded so that the replacement is not searched for again; draw_glyph sees the mark and
    // draws nothing.
    none.missing = FT_Err_Invalid_Character_Code;
    m_glyphs[code] = none;
    return 0;
}

// ---- Upload and batches --------------------------------------------------------------------------

void OGL_font::bind_atlas() { OGL_bind_texture(GL_TEXTURE_2D, m_texture, 0); }

void OGL_font::upload_atlas()
{
    if (!m_atlas_dirty) return;
    m_atlas_dirty = 0;
    if (m_atlas_height == 0) return;
    // Quads already queued read the texture as it is; they go before it changes.
    if (s_fonts.quads && s_fonts.quads->count() > 0) s_fonts.quads->flush();
    const bool fresh = !m_texture;
    if (fresh) g_gl.glGenTextures(1, &m_texture);
    bind_atlas();
    if (fresh) {
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    const GLenum format = m_channels == 1 ? GL_RED : m_channels == 2 ? GL_RG : GL_RGBA;
    const GLint internal = m_channels == 1 ? GL_R8 : m_channels == 2 ? GL_RG8 : GL_RGBA8;
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_texture_width == m_atlas_width && m_texture_height == m_atlas_height)
        g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_atlas_width, m_atlas_height, format, GL_UNSIGNED_BYTE,
                             m_atlas_pixels.data());
    else
        g_gl.glTexImage2D(GL_TEXTURE_2D, 0, internal, m_atlas_width, m_atlas_height, 0, format, GL_UNSIGNED_BYTE,
                          m_atlas_pixels.data());
    // Back to 4, the GL default, so that other uploads find the state they expect.
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_texture_width = m_atlas_width;
    m_texture_height = m_atlas_height;
}

// Sets up the shader, colours and blending for one batch. Quads carry none of this, so a change of
// colour needs a new batch.
void OGL_font::apply_batch_state(int color_index, int outline_color_index, float alpha, int depth_test)
{
    OGL_shader& shader = OGL_font_shader();
    // One value per entry of k_font_defines, in the same order.
    const int values[2] = {m_effect.two_channel ? 1 : 0,
                           (OGL_target_is_srgb() || OGL_current_target_kind() == 1) ? 1 : 0};
    const std::uint64_t index = shader.variant_index(values);
    shader.use_variant(index);
    if (OGL_shader_variant* v = shader.variant(index)) v->set_uniform_int(1, 0);
    OGL_set_blend_enabled(1);
    OGL_set_depth_state(OGL_current_context(), depth_test ? 0 : 1, 1);
    float rgb[3];
    OGL_color_of_index(color_index, rgb);
    // Alpha above 0.99 counts as opaque: 0.995 becomes 1.
    OGL_set_current_color(rgb[0], rgb[1], rgb[2], alpha > 0.99f ? 1.0f : alpha);
    // Stays fully transparent for single-channel effects and when both colours are the same index,
    // so no separate outline colour is passed.
    float outline[4] = {0, 0, 0, 0};
    if (m_effect.two_channel && outline_color_index != color_index) {
        OGL_color_of_index(outline_color_index, outline);
        outline[3] = alpha;
    }
    // Sets the constant value of attribute 10, which holds for the whole batch and is not stored
    // per vertex.
    g_gl.glVertexAttrib4f(10, outline[0], outline[1], outline[2], outline[3]);
    OGL_font_quads().reset();
    if (m_effect.two_channel) OGL_set_blend_mode(OGL_BLEND_PREMULTIPLIED);
}

void OGL_font::finish_batch()
{
    // The flush comes first: the queued quads must still be drawn with the batch's own blend mode.
    OGL_font_quads().flush();
    if (m_effect.two_channel && OGL_current_context()->blend_mode != OGL_BLEND_ALPHA)
        OGL_set_blend_mode(OGL_BLEND_ALPHA);
}

void OGL_font::begin_batch(int color_index, int outline_color_index, float alpha, int depth_test)
{
    // Only the outermost begin applies its arguments; those of nested ones are ignored. The depth
    // is per font while the shader and quad buffer are shared, so batches of two fonts must not
    // overlap.
    if (m_batch_depth++ == 0) apply_batch_state(color_index, outline_color_index, alpha, depth_test);
}

void OGL_font::end_batch()
{
    // An end without a begin is ignored, so the depth cannot fall below zero.
    if (m_batch_depth > 0 && --m_batch_depth == 0) finish_batch();
}

// ---- Drawing -------------------------------------------------------------------------------------

float OGL_font::char_width(std::uint32_t code, float fixed_advance)
{
    // Called even when a fixed advance replaces the result, because it puts the glyph into the
    // atlas before the line is uploaded and drawn.
    const float advance = get_glyph(code);
    return fixed_advance != 0 ? fixed_advance : advance / m_scale;
}

// Expects the glyph to be in the atlas already: it only looks up, since placing one here would
// change the atlas after its upload. Returns the advance in atlas pixels; a tab moves the pen and
// draws nothing.
float OGL_font::draw_glyph(std::uint32_t code, float x, float y, OGL_quad_buffer& quads, float pivot_x, float pivot_y,
                           float angle)
{
    if (code == '\t') return get_glyph('\t');
    const OGL_glyph* g = find_glyph(code);
    if (!g) g = find_glyph(OGL_replacement_char);
    if (!g || g->missing) return 0;
    // Atlas pixels become layout units: at scale 2, a bearing of 3 moves x 10 to 11.5.
    const float left = x + g->bearing_x / m_scale, bottom = y + g->bearing_y / m_scale;
    const float right = left + static_cast<float>(g->x1 - g->x0) / m_scale;
    const float top = bottom + static_cast<float>(g->y1 - g->y0) / m_scale;
    // Texture coordinates depend on the present atlas height, so quads queued before a growth are
    // valid only with the old texture. upload_atlas flushes them for that reason.
    const float w = static_cast<float>(m_atlas_width), h = static_cast<float>(m_atlas_height);
    quads.add_rotated_quad(left - pivot_x, bottom - pivot_y, static_cast<float>(g->x0) / w,
                           static_cast<float>(g->y0) / h, right - pivot_x, top - pivot_y, static_cast<float>(g->x1) / w,
                           static_cast<float>(g->y1) / h, pivot_x, pivot_y, angle);
    return g->advance;
}

float OGL_font::draw_string(int color_index, float x, float y, const char* begin, const char* end, float fixed_advance,
                            float wrap_width, int alignment, float alpha, float pivot_x, float pivot_y, float rotation)
{
    return draw_string_outlined(color_index, color_index, x, y, begin, end, fixed_advance, wrap_width, alignment, alpha,
                                pivot_x, pivot_y, rotation);
}

// Inside an open batch the colours and alpha given here have no effect; those of begin_batch hold.
// With wrapping, the result is the baseline below the last line. Null or empty text returns y as
// given.
float OGL_font::draw_string_outlined(int color_index, int outline_color_index, float x, float y, const char* begin,
                                     const char* end, float fixed_advance, float wrap_width, int alignment, float alpha,
                                     float pivot_x, float pivot_y, float rotation)
{
    if (!begin) return y;
    if (!end) end = begin + std::strlen(begin);
    if (begin >= end) return y;
    // The frame's origin is added for drawing and taken off y again at the return, so callers stay
    // in their own coordinates.
    x += OGL_ui_frame.origin_x;
    y += OGL_ui_frame.origin_y;
    const bool lone = m_batch_depth == 0;
    if (lone) apply_batch_state(color_index, outline_color_index, alpha, 0);
    OGL_quad_buffer& quads = OGL_font_quads();
    // No wrapping at 0 or less and at 9999 or more: such lines break only at line breaks.
    const bool wrapping = wrap_width > 0 && wrap_width < 9999;
    // Rounds down to a whole atlas pixel: at scale 2, 10.3 becomes 10 and 10.7 becomes 10.5.
    const auto snap = [this](float v) { return std::floor(v * m_scale) / m_scale; };
    OGL_line_breaks breaks(begin, end);
    const auto width_of = [this, fixed_advance](std::uint32_t code) { return char_width(code, fixed_advance); };
    for (const char* p = begin; p < end;) {
        // The order of steps matters: wrapping measures the line and so places its glyphs, the
        // upload then sends them, and only after that are quads made.
        const OGL_wrapped_line line = OGL_wrap_line(p, end, wrap_width, wrapping, width_of, breaks);
        upload_atlas();
        // Needed as well as the upload, which returns without binding when the atlas has not
        // changed.
        bind_atlas();
        float pen = alignment == 1 ? snap(x - line.width / 2) : alignment == 2 ? x - line.width : x;
        pen = snap(pen);
        y = snap(y);
        for (const char* q = p; q < line.end;) {
            const std::uint32_t code = OGL_utf8_decode(q, line.end);
            const float advance = draw_glyph(code, pen, y, quads, pivot_x, pivot_y, rotation);
            pen += fixed_advance != 0 ? fixed_advance : advance / m_scale;
        }
        if (wrapping) y -= line_height();
        p = line.next;
    }
    if (lone) finish_batch();
    return y - OGL_ui_frame.origin_y;
}

// ---- Measuring -----------------------------------------------------------------------------------

float OGL_font::text_width(const char* begin, const char* end)
{
    float widest = 0, line = 0;
    for (const char* p = begin; p && p < end;) {
        const std::uint32_t code = OGL_utf8_decode(p, end);
        if (code == '\n') {
            // Each line is cut to whole atlas pixels before the comparison: a sum of 20.7 counts
            // as 20, which at scale 2 gives a width of 10.
            widest = std::max(widest, std::trunc(line));
            line = 0;
            continue;
        }
        line += get_glyph(code);
    }
    widest = std::max(widest, std::trunc(line));
    return widest / m_scale;
}

float OGL_font::string_width(const std::string& text) { return text_width(text.data(), text.data() + text.size()); }

// Returns where the next piece of text starts. Without word_break the result can be begin itself,
// when the first character alone is too wide, so a caller that loops must handle no progress.
const char* OGL_font::fit_forward(const char* begin, const char* end, float width, bool word_break)
{
    if (begin >= end) return end;
    // The limit goes up to atlas pixels rather than each advance down to layout units, so
    // get_glyph's results are used as they are.
    const float limit = width * m_scale;
    if (word_break) {
        OGL_line_breaks breaks(begin, end);
        return OGL_wrap_line(
                   begin, end, limit, true, [this](std::uint32_t code) { return get_glyph(code); }, breaks)
            .next;
    }
    float sum = 0;
    for (const char* p = begin; p < end;) {
        const char* start = p;
        const float advance = get_glyph(OGL_utf8_decode(p, end));
        // An exact fit is accepted: with advances of 5 and a limit of 15, three characters fit.
        if (sum + advance > limit) return start;
        sum += advance;
    }
    return end;
}

// The mirror of fit_forward: finds the longest tail that fits and returns its start, or end when
// even the last character is too wide.
const char* OGL_font::fit_backward(const char* begin, const char* end, float width)
{
    if (begin >= end) return begin;
    const float limit = width * m_scale;
    float sum = 0;
    const char* p = end;
    while (p > begin) {
        const char* q = OGL_utf8_prev_char(begin, p);
        // Decoding moves the pointer it is given, so a copy is used and q still marks the
        // character's start.
        const char* r = q;
        const float advance = get_glyph(OGL_utf8_decode(r, p));
        if (sum + advance > limit) break;
        sum += advance;
        p = q;
    }
    return p;
}

// Null text has no lines and empty text has one. Each paragraph is wrapped by itself.
int OGL_font::count_lines(const char* begin, const char* end, float width)
{
    if (!begin || !end) return 0;
    if (begin >= end) return 1;
    // One working space for the line breaking of every paragraph.
    OGL_line_break_buffers buffers;
    int lines = 0;
    const char* start = begin;
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\r' && *p != '\n') continue;
        lines += count_wrapped_lines(start, p, width, &buffers);
        start = p + 1;
    }
    // Text that ends in a line break adds no empty last line: "a\n" counts 1, "a\nb" counts 2.
    if (start < end) lines += count_wrapped_lines(start, end, width, &buffers);
    return lines;
}

int OGL_font::count_lines_of_string(const std::string& text, float width)
{
    return count_lines(text.data(), text.data() + text.size(), width);
}

int OGL_font::count_wrapped_lines(const char* begin, const char* end, float width, OGL_line_break_buffers* buffers)
{
    const float limit = width * m_scale;
    OGL_line_breaks breaks(begin, end, buffers);
    const auto advance = [this](std::uint32_t code) { return get_glyph(code); };
    int lines = 1;
    // The first wrap is covered by the starting 1; each further one adds a line while text
    // remains. An empty paragraph therefore still counts as one line.
    for (const char* p = OGL_wrap_line(begin, end, limit, true, advance, breaks).next; p < end; ++lines)
        p = OGL_wrap_line(p, end, limit, true, advance, breaks).next;
    return lines;
}

// ---- Metrics -------------------------------------------------------------------------------------

float OGL_font::line_height() const { return m_faces.empty() ? -1 : m_faces[0]->line_height / m_scale; }
// Without a face the answer is -1, as for line_height and descent, so callers must not take it for
// a size.
float OGL_font::ascent() const { return m_faces.empty() ? -1 : m_faces[0]->ascent / m_scale; }
float OGL_font::descent() const { return m_faces.empty() ? -1 : m_faces[0]->descent / m_scale; }

float OGL_font::box_height() const
{
    if (m_faces.empty()) return 0;
    // The descent counts twice: ascent 11.2 and descent 2.9 give 15 plus 3, so 18.
    return std::ceil(ascent() + descent()) + std::ceil(descent());
}

float OGL_font::overhang() const
{
    // The slant pushes a point sideways by its height times the slant, so the farthest point
    // decides: ascent 12 at slant 0.25 gives 3, plus the effect's own pixels in layout units.
    return std::max(ascent(), descent()) * m_slant + static_cast<float>(m_effect.overhang_px) / m_scale;
}

float OGL_font::effect_margin() const { return static_cast<float>(m_effect.margin_px) / m_scale; }

// Puts half the ascent below the middle and rounds up to an atlas pixel: between 0 and 20 with
// ascent 11.5 at scale 2, 4.25 becomes 4.5. The order of y1 and y2 does not matter.
float OGL_font::centered_baseline(float y1, float y2) const
{
    const float m = (y1 + y2) / 2;
    // Without a face ascent() would be the -1 marker, so only the middle is rounded.
    if (m_faces.empty()) return std::ceil(m);
    return std::ceil((m - ascent() / 2) * m_scale) / m_scale;
}
