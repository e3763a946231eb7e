#pragma once
// The widgets' drawing materials: the current colour, the palette, named interface images (their
// resolution, the per-frame cache and the nine-slice layout of one cell), the cursor table and
// the viewport guard.
#include <array>
#include <cstdint>
#include <string>

class OGL_draw_batcher;
class TEX_obj;

// ---- Colours ------------------------------------------------------------------------------------

void GUI_set_color_rgb(float r, float g, float b);
void GUI_set_color_rgba(float r, float g, float b, float a);
// Copies palette colour n (0..7, read once from "palette.png") into colour-table entry 94.
void GUI_set_palette_color(int n);
// Palette colour n as 0..1 floats (loads the palette on first use).
std::array<float, 3> GUI_palette_color(int n);

constexpr int GUI_palette_entry = 94;
constexpr int GUI_tint_entry = 56;

// ---- Images -------------------------------------------------------------------------------------

struct gui_image_entry {
    TEX_obj* texture = nullptr;
    int width = 0, height = 0;          // image pixels
    int tex_width = 0, tex_height = 0;  // texture pixels (at least the image's)
    float scale = 1.0f;                 // pixels per point
    std::uint8_t frame_stamp = 0;
    bool missing = false;  // the placeholder of a name that was not found
    float point_width() const { return scale > 0 ? static_cast<float>(width) / scale : 0.0f; }
    float point_height() const { return scale > 0 ? static_cast<float>(height) / scale : 0.0f; }
};

struct gui_resolved_image {
    bool found = false;
    std::string path;
    int variant = 0;
    float scale = 1.0f;
};

gui_resolved_image GUI_resolve_image_path(const std::string& name);
std::string GUI_resolution_suffix(float s);
void GUI_remember_image_path(const std::string& name, const std::string& path, int variant, float scale);

// The cache entry of an image, made on first use and stamped with the current image frame. A
// name that cannot be resolved gives a placeholder (white, size 0), logs the miss and queues the
// fatal report for the next idle pass, so a draw pass is never interrupted.
const gui_image_entry& GUI_get_image(const std::string& name);
// The idle step: entries not used this frame give back their textures.
void GUI_purge_unused_images();
std::size_t GUI_image_cache_size();

// ---- Nine-slice layout --------------------------------------------------------------------------

// Placement per axis: 0 natural at the left/bottom, 1 natural centred, 2 natural at the
// right/top, 3 nine-slice, 4 scaled. Aspect: 0 none, 1 fit inside, 2 cover (modes 3/4 only).
struct gui_nine_slice_grid {
    TEX_obj* texture = nullptr;
    float x[4] = {}, y[4] = {}, s[4] = {}, t[4] = {};
};

// What the layout needs to know of an image.
struct gui_image_metrics {
    int width = 0, height = 0, tex_width = 0, tex_height = 0;
    float scale = 1.0f;
};

gui_nine_slice_grid GUI_layout_cell(const gui_image_metrics& image, int left, int bottom, int right, int top, int col,
                                    int row, int cols, int rows, int h_mode, int v_mode, int aspect);
gui_nine_slice_grid GUI_layout_image(const std::string& name, int left, int bottom, int right, int top, int col,
                                     int row, int cols, int rows, int h_mode, int v_mode, int aspect);

// The 16 vertices (x, y, s, t; row by row from the bottom) and the 54 indices of a grid, as the
// batcher takes them.
struct gui_nine_slice_mesh {
    std::array<float, 64> vertices;
    static const std::array<std::uint16_t, 54> indices;
};
gui_nine_slice_mesh GUI_nine_slice_mesh(const gui_nine_slice_grid& grid);

// The fit modes of a whole image as (horizontal, vertical, aspect); false for an unknown fit.
bool GUI_fit_modes(int fit, int& h_mode, int& v_mode, int& aspect);

// Lays out one cell and queues it in the process-wide 2D batcher, tinted with a colour-table
// colour and an alpha, as one indexed batch of the nine quads of its grid. The drawing traversal
// flushes the batcher; a caller drawing outside it flushes it itself.
void GUI_draw_nine_slice(const std::string& name, int left, int bottom, int right, int top, int col, int row, int cols,
                         int rows, int h_mode, int v_mode, int aspect, int color_index, float alpha);
void GUI_draw_nine_slice_default(const std::string& name, int left, int bottom, int right, int top, int col, int row,
                                 int cols, int rows, int h_mode, int v_mode, int aspect);
// The same into a given batcher (null: the process-wide one), the cell and its placement in one
// record; the default is the whole image scaled into the rectangle, without insets.
struct gui_slice_spec {
    int col = 0, row = 0, cols = 1, rows = 1;
    int h_mode = 4, v_mode = 4, aspect = 0;
};
void GUI_draw_nine_slice(OGL_draw_batcher* batcher, const std::string& name, int left, int bottom, int right, int top,
                         const gui_slice_spec& spec, int color_index, float alpha);
// Tinted with entry 56 at alpha 1.
void GUI_draw_nine_slice_default(OGL_draw_batcher* batcher, const std::string& name, int left, int bottom, int right,
                                 int top, const gui_slice_spec& spec = {});
// A whole image in one of the fits 0..4, tinted with entry 56; an empty name or another fit
// draws nothing.
void GUI_draw_image(const std::string& name, int fit, int left, int bottom, int right, int top, float alpha);

// ---- Cursors ------------------------------------------------------------------------------------

constexpr int GUI_cursor_count = 26;
const char* GUI_cursor_name(int id);
// x from the left and y from the top of the cursor image.
std::array<int, 2> GUI_cursor_hotspot(int id);

// ---- Viewport -----------------------------------------------------------------------------------

class GUI_viewport_restorer {
public:
    GUI_viewport_restorer();
    ~GUI_viewport_restorer();
    GUI_viewport_restorer(const GUI_viewport_restorer&) = delete;
    GUI_viewport_restorer& operator=(const GUI_viewport_restorer&) = delete;
    void restore();

private:
    int m_viewport[4] = {};
};

// Forgets the palette, the resolved names and the cache (tests).
void GUI_reset_resources();
