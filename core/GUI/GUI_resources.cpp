// Sections: state; colours and palette; name resolution; the image cache and the missing-image
// report; nine-slice layout, mesh and drawing; cursors; viewport.
#include "core/GUI/GUI_resources.h"

#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_frame.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_immediate_draw.h"
#include "core/OGL/OGL_transform.h"
#include "core/TEX/TEX_image_file.h"
#include "core/TEX/TEX_obj.h"
#include "core/TEX/tman.h"
#include "core/files/FILE_ops.h"
#include "core/files/UTL_resource.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_string.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>

// ---- State --------------------------------------------------------------------------------------

namespace {

// Where a name was found: variant 1 marks a file tried with the resolution suffix, 0 a plain one.
// The scale is 0.5 for a "2x" name and 1 otherwise, unless a caller of GUI_remember_image_path
// chose another.
struct remembered_path {
    std::string path;
    int variant;
    float scale;
};

// known_assets is keyed by the name as asked for, cache by the resolved path plus its scale. The
// placeholder lives outside the cache, so the purge does not touch it.
struct resources_state {
    bool palette_loaded = false;
    std::array<std::array<float, 3>, 8> palette{};
    std::unordered_map<std::string, remembered_path> known_assets;
    std::unordered_map<std::string, gui_image_entry> cache;
    std::set<std::string> reported_missing;
    gui_image_entry placeholder;
};

// Built on the first call, so code that runs during static initialization can already use it.
resources_state& state()
{
    static resources_state s;
    return s;
}

}  // namespace

// Textures are released before the entries that point to them are dropped. Afterwards the palette
// is loaded again on demand, names are resolved afresh and a missing one is reported again.
// References from GUI_get_image must not be kept across this call.
void GUI_reset_resources()
{
    resources_state& s = state();
    for (auto& [path, entry] : s.cache) TEX_release_dynamic(entry.texture);
    s = resources_state{};
}

// ---- Colours and palette ------------------------------------------------------------------------

void GUI_set_color_rgb(float r, float g, float b) { OGL_set_current_color(r, g, b, 1.0f); }
void GUI_set_color_rgba(float r, float g, float b, float a) { OGL_set_current_color(r, g, b, a); }

namespace {

void load_palette(resources_state& s)
{
    // Set before loading, so a failed load is not repeated at every colour query.
    s.palette_loaded = true;
    TEX_pixel_block block;
    TEX_image_desc desc;
    if (!TEX_load_image_file("RESOURCE:palette.png", block, GL_RGB, 0, 0, desc) || desc.width < 2 || desc.height < 8) {
        // A build without its images: the palette stays black rather than reading outside.
        UTL_log(UTL_LOG_ERROR, "GUI", "Missing resource: %s", "palette.png");
        return;
    }
    // The image is read as eight equal bands, each sampled in its middle row at the last column
    // but one. A height of 64 gives bands of 8 and the rows 4, 12, up to 60; a height of 8 gives
    // the rows 0 to 7. The size test above keeps both the row and the column inside the image.
    const int b8 = desc.height / 8, b16 = b8 / 2;
    const std::size_t stride = static_cast<std::size_t>(desc.width) * 3 + static_cast<std::size_t>(desc.row_extra);
    for (int n = 0; n < 8; ++n) {
        const unsigned char* p = block.get() + static_cast<std::size_t>(b16 + n * b8) * stride +
                                 static_cast<std::size_t>(desc.width - 2) * 3;
        for (int k = 0; k < 3; ++k) s.palette[n][k] = static_cast<float>(p[k]) / 255.0f;
    }
}

}  // namespace

// Loads the palette on first use. An index outside 0 to 7 is clamped, so 9 gives the last colour.
std::array<float, 3> GUI_palette_color(int n)
{
    resources_state& s = state();
    if (!s.palette_loaded) load_palette(s);
    return s.palette[static_cast<std::size_t>(std::clamp(n, 0, 7))];
}

// There is one shared table entry, so each call replaces the colour set by the one before.
void GUI_set_palette_color(int n)
{
    const std::array<float, 3> c = GUI_palette_color(n);
    OGL_set_color_entry(OGL_color_table, GUI_palette_entry, c[0], c[1], c[2]);
}

// ---- Name resolution ----------------------------------------------------------------------------

std::string GUI_resolution_suffix(float s)
{
    // The scale the file must have: the UI scale divided by the name's own. At UI scale 1 a "2x"
    // name (s = 0.5) gives 2 and so "@2x". Above 2 the fraction is cut off, 2.5 also giving "@2x",
    // and 1.25 gives no suffix.
    const float x = GUI_env().ui_scale() / s;
    if (x == 1.5f) return "@1.5x";
    if (x >= 2.0f) return std::string("@").append(std::to_string(static_cast<int>(x))).append("x");
    return "";
}

void GUI_remember_image_path(const std::string& name, const std::string& path, int variant, float scale)
{
    state().known_assets[name] = {path, variant, scale};
}

// Tries, in this order, the remembered names, the cached paths, the resources with and without
// suffix, and last a file on disk. A find is stored under the name as it was passed in, so the
// next call ends at the first lookup. A failure is not stored, and the search runs again each
// time.
gui_resolved_image GUI_resolve_image_path(const std::string& name)
{
    resources_state& s = state();
    if (auto it = s.known_assets.find(name); it != s.known_assets.end())
        return {true, it->second.path, it->second.variant, it->second.scale};
    std::string n = name;
    if (n.size() >= 3 && n.compare(n.size() - 3, 3, "pvr") == 0) n.replace(n.size() - 3, 3, "dds");
    // Matches when the caller passes an already resolved path, since entries of scale 1 are keyed
    // by the path alone.
    if (auto it = s.cache.find(n); it != s.cache.end()) return {true, n, 0, it->second.scale};

    std::string base, ext;
    STR_split_extension(n, base, ext);
    float scale = 1.0f;
    // "knob2x.png" means knob.png at double size: the ending is cut off and the scale halved. A
    // base that is just "2x" is left as it is.
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "2x") == 0) {
        base.erase(base.size() - 2);
        scale = 0.5f;
    }
    struct candidate {
        std::string suffix;
        int variant;
    };
    std::vector<candidate> candidates;
    // The order is the preference: the file made for this resolution wins over the plain one. At a
    // UI scale of exactly 4 only the plain name is tried.
    if (GUI_env().ui_scale() != 4.0f) candidates.push_back({GUI_resolution_suffix(scale), 1});
    candidates.push_back({"", 0});
    for (const candidate& c : candidates) {
        std::string path = "RESOURCE:" + base + c.suffix + "." + ext;
        std::string bare = path;
        FILE_strip_resource_prefix(bare);
        if (FILE_resource_exists(bare)) {
            // The choice stays until GUI_reset_resources or another GUI_remember_image_path for
            // the same name, even if the UI scale changes meanwhile.
            GUI_remember_image_path(name, path, c.variant, scale);
            return {true, path, c.variant, scale};
        }
    }
    // Files only for names that carry a folder: a stray image in the working folder is never
    // decoded in place of a missing resource.
    if (n.find('/') != std::string::npos && FILE_file_exists(n)) {
        GUI_remember_image_path(name, n, 0, scale);
        return {true, n, 0, scale};
    }
    return {};
}

// ---- The image cache and the missing-image report ----------------------------------------------

namespace {

// The report ends the program; it runs from the idle pass so that no layout or draw pass is
// left half done, and once per name.
void report_missing(resources_state& s, const std::string& name)
{
    if (!s.reported_missing.insert(name).second) return;
    UTL_log(UTL_LOG_ERROR, "GUI", "Missing resource: %s", name.c_str());
    // The name is captured by value because the call runs later, when the caller's string may be
    // gone.
    GUI_defer_call([name] {
        MACIBM_alert(TRN_translate("Talvor is missing a required resource:"), name,
                     TRN_translate("Please report this to Talvor technical support at support@talvor.example."),
                     TRN_translate("Be sure to include the name of the file listed above in your report."), 4,
                     "core/GUI/GUI_utils", 368);
        return false;
    });
}

}  // namespace

// The reference stays good while other images are added, as an unordered_map does not move its
// elements, but not past a purge or reset that drops the entry. All missing names share one
// placeholder, which the next miss overwrites.
const gui_image_entry& GUI_get_image(const std::string& name)
{
    resources_state& s = state();
    const gui_resolved_image r = GUI_resolve_image_path(name);
    if (!r.found) {
        report_missing(s, name);
        s.placeholder = gui_image_entry{};
        s.placeholder.texture = TEX_manager().white();
        s.placeholder.missing = true;
        s.placeholder.frame_stamp = GUI_image_frame_stamp();
        return s.placeholder;
    }
    // A "2x" name shares its file with the plain name but not its scale: entries are kept apart
    // by scale, while the texture manager still shares the texture by path.
    const float scale = r.variant == 1 ? GUI_env().ui_scale() : r.scale;
    // At scale 1 the key is the path alone; at 0.5 it is the path followed by "|0.500000".
    const std::string key = scale == 1.0f ? r.path : r.path + "|" + std::to_string(scale);
    auto [it, made] = s.cache.try_emplace(key);
    gui_image_entry& e = it->second;
    // Stamped before the early return, so a cache hit also counts as use and keeps the entry
    // through the purge.
    e.frame_stamp = GUI_image_frame_stamp();
    if (!made) return e;
    e.texture = TEX_manager().get_by_path(4, 0x110E802, 2, r.path, 1);
    e.scale = scale;
    // An entry whose texture did not load stays in the cache as well, so the load is not tried
    // again until the entry is purged.
    if (e.texture) {
        e.width = e.texture->m_width;
        e.height = e.texture->m_height;
        // The uploaded texture may be larger than the image. Taking the maximum keeps the image's
        // share of it, computed in GUI_layout_cell, at 1 or below.
        e.tex_width = std::max(e.texture->m_uploaded_width, e.width);
        e.tex_height = std::max(e.texture->m_uploaded_height, e.height);
    }
    return e;
}

// Keeps only the entries GUI_get_image touched under the current stamp. Run it after the frame has
// asked for its images; earlier, it would drop textures that are about to be drawn. The resolved
// names are kept, so an image that returns is loaded without a new search.
void GUI_purge_unused_images()
{
    resources_state& s = state();
    const std::uint8_t now = GUI_image_frame_stamp();
    bool removed = false;
    for (auto it = s.cache.begin(); it != s.cache.end();) {
        if (it->second.frame_stamp == now) {
            ++it;
            continue;
        }
        TEX_release_dynamic(it->second.texture);
        it = s.cache.erase(it);
        removed = true;
    }
    if (removed) TEX_manager().collect_garbage();
}

std::size_t GUI_image_cache_size() { return state().cache.size(); }

// ---- Nine-slice layout and mesh -----------------------------------------------------------------

namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float round_half_away(float v) { return std::round(v); }

// Cuts the used part of the texture, 0 to um, into count cells and returns the bounds of one. With
// um 0.5, cell 1 of 4 runs from 0.125 to 0.25. An index past the end collapses onto the edge
// instead of reading the unused part, and a count of 0 gives the middle twice.
void texture_range(float um, int index, int count, float& lo, float& hi)
{
    if (count == 0) {
        lo = hi = um / 2.0f;
        return;
    }
    lo = std::clamp(um * static_cast<float>(index) / static_cast<float>(count), 0.0f, um);
    hi = std::clamp(um * static_cast<float>(index + 1) / static_cast<float>(count), 0.0f, um);
}

// One axis of the layout: natural size n, drawn size d, placement mode, and the results.
void axis_edges(int mode, float start, float extent, float drawn, float natural, float border_basis, float e[4],
                float& border)
{
    // In mode 3 the border is a third of the natural size and only the middle stretches; in the
    // other modes it is a third of the basis, for which GUI_layout_cell passes the drawn size.
    // Natural 30 drawn at 90 gives 10, 70, 10 in mode 3 and 30, 30, 30 in mode 4.
    border = round_half_away((mode == 3 ? natural : border_basis) / 3.0f);
    float origin = start;
    // Modes 1, 3 and 4 centre the image, 2 puts it at the far end and any other leaves it at the
    // start. An image larger than its space gets a negative offset and overhangs on both sides:
    // 200 drawn in 100 starts at -50.
    if (mode == 1 || mode == 3 || mode == 4) origin = start + std::floor((extent - drawn) * 0.5f);
    else if (mode == 2) origin = start + (extent - drawn);
    origin = std::trunc(origin);
    e[0] = origin;
    e[1] = e[0] + border;
    e[2] = e[1] + (drawn - 2.0f * border);
    e[3] = e[2] + border;
}

void axis_texcoords(float lo, float hi, float border, float reference, float out[4])
{
    // With no reference length the division below is impossible, so all four coordinates fall on
    // the middle of the range.
    if (reference == 0.0f) {
        std::fill(out, out + 4, (lo + hi) / 2.0f);
        return;
    }
    const float e[4] = {0.0f, border, reference - border, reference};
    for (int i = 0; i < 4; ++i) {
        // Border and reference share a unit, so their ratio is the position inside the cell:
        // border 10 of 30 over 0 to 0.5 gives 0, 0.167, 0.333 and 0.5.
        const float v = lo + (hi - lo) * e[i] / reference;
        out[i] = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    }
}

}  // namespace

// Works from the metrics alone, without cache or texture. It finds the cell's texture range, then
// its natural size in points, then the drawn size from the modes and aspect, and last the four
// grid lines of each axis.
gui_nine_slice_grid GUI_layout_cell(const gui_image_metrics& im, int left, int bottom, int right, int top, int col,
                                    int row, int cols, int rows, int h_mode, int v_mode, int aspect)
{
    gui_nine_slice_grid g;
    const float W = static_cast<float>(im.width), H = static_cast<float>(im.height);
    // The image's share of the texture: 100 pixels in a texture 128 wide give 0.78125.
    const float um = im.tex_width > 0 ? W / static_cast<float>(im.tex_width) : 0.0f;
    const float vm = im.tex_height > 0 ? H / static_cast<float>(im.tex_height) : 0.0f;
    float s_lo, s_hi, t_lo, t_hi;
    texture_range(um, col, cols, s_lo, s_hi);
    texture_range(vm, row, rows, t_lo, t_hi);

    // An empty grid would divide by zero: it counts as one cell.
    const float cell_w = W / static_cast<float>(std::max(cols, 1)), cell_h = H / static_cast<float>(std::max(rows, 1));
    // Pixels per point: a cell of 60 pixels at scale 2 is naturally 30 points wide. A scale of 0
    // or less counts as 1.
    const float k = im.scale > 0 ? im.scale : 1.0f;
    const float cw = round_half_away(cell_w / k), ch = round_half_away(cell_h / k);
    const float w = static_cast<float>(right - left), h = static_cast<float>(top - bottom);
    const float A = cell_h > 0 ? cell_w / cell_h : 0.0f, P = h != 0 ? w / h : 0.0f;

    // Only modes 3 and 4 take the size of the rectangle; on an axis in another mode the cell keeps
    // its natural size.
    const bool h_scaled = h_mode == 3 || h_mode == 4, v_scaled = v_mode == 3 || v_mode == 4;
    float U = h_scaled ? w : cw, V = v_scaled ? h : ch;
    // Applies only when both axes scale. Aspect 1 fits the cell inside the rectangle, aspect 2
    // covers it: a 2:1 cell in 100 by 100 becomes 100 by 50 or 200 by 100. Testing A first keeps
    // the divisions below from meeting a zero.
    if (h_scaled && v_scaled && A > 0 && (aspect == 1 || aspect == 2)) {
        const bool wide = aspect == 1 ? A > P : P > A;
        const bool tall = aspect == 1 ? A < P : P < A;
        if (wide) {
            U = w;
            V = w / A;
        } else if (tall) {
            U = h * A;
            V = h;
        } else {
            U = h * A;
            V = w / A;
        }
    }
    float cx, cy;
    axis_edges(h_mode, static_cast<float>(left), w, U, cw, U, g.x, cx);
    axis_edges(v_mode, static_cast<float>(bottom), h, V, ch, V, g.y, cy);
    // The reference must be the size the border was taken from. In mode 4 that is the drawn size:
    // a border of 30 from a drawn 90, divided by a natural 30, would put the inner line at the far
    // edge.
    axis_texcoords(s_lo, s_hi, cx, h_mode == 4 ? U : cw, g.s);
    axis_texcoords(t_lo, t_hi, cy, v_mode == 4 ? V : ch, g.t);
    return g;
}

gui_nine_slice_grid GUI_layout_image(const std::string& name, int left, int bottom, int right, int top, int col,
                                     int row, int cols, int rows, int h_mode, int v_mode, int aspect)
{
    // The grid keeps the texture itself and not the cache entry, so it should be drawn before the
    // next purge. A missing image gets the placeholder's white texture.
    const gui_image_entry& e = GUI_get_image(name);
    const gui_image_metrics m{e.width, e.height, e.tex_width, e.tex_height, e.scale};
    gui_nine_slice_grid g = GUI_layout_cell(m, left, bottom, right, top, col, row, cols, rows, h_mode, v_mode, aspect);
    g.texture = e.texture;
    return g;
}

// Vertices are numbered row by row, four to a row, and each of the nine cells gives two triangles.
// The first cell has the corners 0, 1, 4 and 5 and yields 1, 0, 4 and 1, 4, 5, both running the
// same way round.
const std::array<std::uint16_t, 54> gui_nine_slice_mesh::indices = [] {
    std::array<std::uint16_t, 54> out{};
    std::size_t n = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const auto a = static_cast<std::uint16_t>(4 * j + i);
            const auto b = static_cast<std::uint16_t>(a + 1), c = static_cast<std::uint16_t>(a + 4),
                       d = static_cast<std::uint16_t>(a + 5);
            for (std::uint16_t v : {b, a, c, b, c, d}) out[n++] = v;
        }
    return out;
}();

gui_nine_slice_mesh GUI_nine_slice_mesh(const gui_nine_slice_grid& g)
{
    gui_nine_slice_mesh m{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // Four floats per vertex, position then texture coordinate. The numbering 4 * j + i
            // must stay the one the index table uses.
            float* v = &m.vertices[static_cast<std::size_t>(4 * (4 * j + i))];
            v[0] = g.x[i];
            v[1] = g.y[j];
            v[2] = g.s[i];
            v[3] = g.t[j];
        }
    return m;
}

// Fits 0 and 1 stretch one axis as a nine-slice and centre the other at natural size, 2 stretches
// both, 3 scales the whole image to the rectangle, and 4 covers the rectangle with the proportions
// kept. For any other fit the outputs are left unset, so the result has to be tested.
bool GUI_fit_modes(int fit, int& h_mode, int& v_mode, int& aspect)
{
    static const int table[5][3] = {{3, 1, 0}, {1, 3, 0}, {3, 3, 0}, {4, 4, 0}, {4, 4, 2}};
    if (fit < 0 || fit > 4) return false;
    h_mode = table[fit][0];
    v_mode = table[fit][1];
    aspect = table[fit][2];
    return true;
}

void GUI_draw_nine_slice(const std::string& name, int left, int bottom, int right, int top, int col, int row, int cols,
                         int rows, int h_mode, int v_mode, int aspect, int color_index, float alpha)
{
    GUI_draw_nine_slice(nullptr, name, left, bottom, right, top, {col, row, cols, rows, h_mode, v_mode, aspect},
                        color_index, alpha);
}

void GUI_draw_nine_slice(OGL_draw_batcher* batcher, const std::string& name, int left, int bottom, int right, int top,
                         const gui_slice_spec& spec, int color_index, float alpha)
{
    const gui_nine_slice_grid g = GUI_layout_image(name, left, bottom, right, top, spec.col, spec.row, spec.cols,
                                                   spec.rows, spec.h_mode, spec.v_mode, spec.aspect);
    // The image did not load, so nothing is drawn.
    if (!g.texture) return;
    OGL_draw_batcher& b = batcher ? *batcher : OGL_batcher();
    if (!b.is_ready()) b.init(1048576, 16384);
    b.set_texture(g.texture);
    b.set_color_index(color_index, alpha);
    float* v = nullptr;
    std::uint32_t* index = nullptr;
    const int first = b.reserve_indexed(GL_TRIANGLES, 16, 54, &v, &index);
    // A negative result means there is no room to write to, and the pointers must not be used.
    if (first < 0) return;
    const gui_nine_slice_mesh m = GUI_nine_slice_mesh(g);
    std::copy(m.vertices.begin(), m.vertices.end(), v);
    // The mesh counts its vertices from 0, but the batch may already hold others: with first at
    // 32, index 5 becomes 37.
    for (std::uint16_t i : gui_nine_slice_mesh::indices) *index++ = static_cast<std::uint32_t>(first) + i;
}

void GUI_draw_nine_slice_default(const std::string& name, int left, int bottom, int right, int top, int col, int row,
                                 int cols, int rows, int h_mode, int v_mode, int aspect)
{
    GUI_draw_nine_slice(name, left, bottom, right, top, col, row, cols, rows, h_mode, v_mode, aspect, GUI_tint_entry,
                        1.0f);
}

void GUI_draw_nine_slice_default(OGL_draw_batcher* batcher, const std::string& name, int left, int bottom, int right,
                                 int top, const gui_slice_spec& spec)
{
    GUI_draw_nine_slice(batcher, name, left, bottom, right, top, spec, GUI_tint_entry, 1.0f);
}

void GUI_draw_image(const std::string& name, int fit, int left, int bottom, int right, int top, float alpha)
{
    int h_mode, v_mode, aspect;
    // An empty name means no image. Stopping here keeps it from being looked up and reported as
    // missing.
    if (name.empty() || !GUI_fit_modes(fit, h_mode, v_mode, aspect)) return;
    GUI_draw_nine_slice(name, left, bottom, right, top, 0, 0, 1, 1, h_mode, v_mode, aspect, GUI_tint_entry, alpha);
}

// ---- Cursors ------------------------------------------------------------------------------------

namespace {

struct cursor_info {
    const char* name;
    int x, y;
};

// Indexed by cursor id, so the rows must stay in the order of the ids. The numbers are the hotspot
// that GUI_cursor_hotspot returns.
const cursor_info k_cursors[GUI_cursor_count] = {
    {"mc_default", 7, 33},     {"mc_plugin", 0, 0},     {"mc_hidden", 0, 0},        {"mc_rot1", 31, 14},
    {"mc_rot1_lft", 15, 14},   {"mc_rot1_rgt", 15, 14}, {"mc_rot2", 31, 18},        {"mc_rot2_lft", 15, 18},
    {"mc_rot2_rgt", 15, 18},   {"mc_rot3", 32, 23},     {"mc_rot3_lft", 16, 23},    {"mc_rot3_rgt", 16, 23},
    {"mc_up_dn", 9, 24},       {"mc_dn", 9, 4},         {"mc_up", 9, 19},           {"mc_lft_rgt", 32, 9},
    {"mc_lft", 19, 8},         {"mc_rgt", 12, 8},       {"mc_button", 15, 19},      {"mc_handle", 12, 18},
    {"mc_butn_up", 16, 11},    {"mc_butn_dn", 16, 18},  {"mc_four_arrows", 20, 20}, {"mc_splitter_h", 16, 17},
    {"mc_splitter_v", 16, 17}, {"mc_text", 10, 13},
};

}  // namespace

const char* GUI_cursor_name(int id)
{
    // An id outside the table falls back to the first cursor, so the result is never null.
    return id >= 0 && id < GUI_cursor_count ? k_cursors[id].name : k_cursors[0].name;
}

std::array<int, 2> GUI_cursor_hotspot(int id)
{
    if (id < 0 || id >= GUI_cursor_count) return {0, 0};
    return {k_cursors[id].x, k_cursors[id].y};
}

// ---- Viewport -----------------------------------------------------------------------------------

GUI_viewport_restorer::GUI_viewport_restorer()
{
    if (const OGL_context* c = OGL_current_context()) std::copy(c->viewport[0], c->viewport[0] + 4, m_viewport);
}

// Leaving the scope puts the saved viewport back; an earlier explicit restore merely sets the same
// values twice.
GUI_viewport_restorer::~GUI_viewport_restorer() { restore(); }

void GUI_viewport_restorer::restore()
{
    // The context may be gone by the time the destructor runs, so it is looked up again.
    if (OGL_current_context()) OGL_Viewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}
