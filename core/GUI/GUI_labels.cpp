// Labels measure in whole pixels: margins and line heights are rounded up so text never touches
// the widget's edge, and centred widths are even so the text starts on a whole pixel.
#include "core/GUI/GUI_labels.h"

#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures and draws three display-only widgets: text, a picture with an optional caption, and one
// cell of an image grid. Texts and grid cells are asked of a provider at each measure and each
// draw instead of being kept, so a new answer shows without being copied in. The two widgets with
// text register as listeners with their provider, and its messages mark their width and height
// dirty. A text label measures and draws with the same margin functions, which ties the room it
// asks for to where its glyphs go.
int ceil_int(float v) { return static_cast<int>(std::ceil(v)); }

// A null provider gives an empty string, as does one that writes nothing, and drawing treats both
// as nothing to show.
std::string ask(gui_text_provider* p, std::int32_t id)
{
    std::string out;
    if (p) p->get_text(id, out);
    return out;
}

}  // namespace

// ---- gui_text ---------------------------------------------------------------------------------

gui_text::gui_text(std::int32_t id, gui_text_provider* provider, int style_id, gui_widget* parent, bool owns_provider)
    : gui_widget(id, parent, 0), m_owns_provider(owns_provider), m_provider(provider)
{
    GUI_text_style_for_id(style_id, m_style);
    if (m_provider) m_provider->add_text_listener(id, this, 0, 0);
}

gui_text::~gui_text()
{
    // This body runs before the base classes are destroyed, so the label is still a whole listener
    // while an owned provider goes away.
    if (m_owns_provider) delete m_provider;
}

std::string gui_text::get_text() const { return ask(m_provider, id()); }

// The message content is not looked at: a new text can change the line count as well as the width,
// so both are measured again.
void gui_text::receive(std::uint64_t, std::uint64_t) { invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT); }

// The margin for one side; callers double it. The shadow's offset counts by size alone, so one to
// the left gets as much room as one to the right: overhang 1.2 with an offset of -2 gives
// ceil(3.2) = 4.
int gui_text::horizontal_margin()
{
    OGL_font* f = m_style.font.get_font();
    int m = f ? ceil_int(f->overhang()) : 0;
    if (OGL_font* s = m_style.shadow_font.get_font())
        m = std::max(m, ceil_int(s->overhang() + std::fabs(m_style.shadow_dx)));
    return m;
}

int gui_text::vertical_margin()
{
    OGL_font* f = m_style.font.get_font();
    int m = f ? ceil_int(f->effect_margin()) : 0;
    if (OGL_font* s = m_style.shadow_font.get_font())
        m = std::max(m, ceil_int(s->effect_margin() + std::fabs(m_style.shadow_dy)));
    return m;
}

void gui_text::draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&)
{
    OGL_font* f = m_style.font.get_font();
    const std::string text = get_text();
    if (!f || text.empty()) return;
    const int hm = horizontal_margin();
    // Ascent and margin are added before rounding: with top 100, ascent 11.3 and margin 1, the
    // baseline lies at 100 - 13 = 87.
    const float y = static_cast<float>(r.top - ceil_int(f->ascent() + static_cast<float>(vertical_margin())));
    int x = r.left + hm;
    // x is the anchor for the alignment: the right edge for 2, the middle for 1, otherwise the
    // left. The middle needs no margin because both sides have the same one.
    if (m_alignment == 2) x = r.right - hm;
    else if (m_alignment == 1) x = (r.left + r.right) / 2;
    const float a = get_effective_alpha();
    const float width = static_cast<float>(r.right - r.left);
    // Tested before wrapping, because set_wrap can turn wrapping back on after set_elide_middle
    // has cleared it.
    if (m_elide_middle) {
        const std::string fitted = GUI_fit_text_middle(f, text, width - static_cast<float>(2 * hm));
        GUI_draw_styled_text(b, m_style, static_cast<float>(x), y, fitted.c_str(), fitted.c_str() + fitted.size(), 0.0f,
                             0.0f, m_alignment, a);
    } else if (m_wrap)
        GUI_draw_styled_text(b, m_style, static_cast<float>(x), y, text.c_str(), text.c_str() + text.size(), 0.0f,
                             width, m_alignment, a);
    else GUI_draw_text_fitted(b, m_style, static_cast<float>(x), y, text, 0.0f, width, m_alignment, a);
}

void gui_text::measure_width(std::int32_t& out)
{
    OGL_font* f = m_style.font.get_font();
    const int margins = 2 * horizontal_margin();
    // Wrapped or shortened text adapts to the width it is given, so it asks only for a token width
    // and leaves the rest to its container.
    if (m_wrap || m_elide_middle || !f) {
        out = 10 + margins;
        return;
    }
    const float w = f->string_width(get_text());
    // A width of 30.5 becomes 2 * ceil(15.25) = 32 when centred and 31 otherwise; the doubled
    // margins keep an even width even.
    out = (m_alignment == 1 ? 2 * ceil_int(w / 2.0f) : ceil_int(w)) + margins;
}

void gui_text::measure_height(std::int32_t width, std::int32_t& out)
{
    OGL_font* f = m_style.font.get_font();
    if (!f) {
        out = 0;
        return;
    }
    int h = ceil_int(f->descent() + f->ascent());
    if (m_wrap) {
        // Lines are counted at the full width, the one draw() wraps to. A single line keeps ascent
        // plus descent; other counts use the line height.
        const int n = f->count_lines_of_string(get_text(), static_cast<float>(width));
        if (n != 1) h = ceil_int(static_cast<float>(n) * f->line_height());
    }
    out = h + 2 * vertical_margin();
}

gui_mouse_result gui_text::get_help_text(float x, float y, std::string& out)
{
    OGL_font* f = m_style.font.get_font();
    const gui_rect r = get_bounds();
    const std::string text = get_text();
    // Repeats the fitting done by draw(), so the tip appears just when the label shows a shortened
    // text.
    if (m_elide_middle && f &&
        GUI_fit_text_middle(f, text, static_cast<float>(r.width() - 2 * horizontal_margin())) != text) {
        out = text;
        return GUI_TAKEN;
    }
    return gui_widget::get_help_text(x, y, out);
}

// ---- gui_placard ------------------------------------------------------------------------------

gui_placard::gui_placard(std::int32_t text_key, gui_text_provider* provider, const std::string& image, int fit,
                         gui_widget* parent, OGL_font* caption_font)
    : gui_widget(-1, parent, 0), m_text_key(text_key), m_provider(provider), m_image(image), m_fit(fit),
      m_font(caption_font)
{
    // Registered under the text key, since the widget id is -1 and tells the provider nothing.
    if (m_provider) m_provider->add_text_listener(text_key, this, 0, 0);
}

std::string gui_placard::get_text() const { return ask(m_provider, m_text_key); }

void gui_placard::receive(std::uint64_t, std::uint64_t) { invalidate(GUI_DIRTY_WIDTH | GUI_DIRTY_HEIGHT); }

// Fits 3 and 4 scale the picture to the room given, so its natural size must not drive the layout.
bool gui_placard::sized_by_image() const { return !m_image.empty() && m_fit >= 0 && m_fit <= 2; }

void gui_placard::draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&)
{
    if (!m_image.empty()) GUI_draw_image(m_image, m_fit, r.left, r.bottom, r.right, r.top, 1.0f);
    GUI_set_palette_color(3);
    const std::string caption = get_text();
    if (caption.empty() || !m_font) return;
    b->add_text(1, m_font, GUI_palette_entry, GUI_palette_entry, static_cast<float>(r.left + r.right) * 0.5f,
                m_font->centered_baseline(static_cast<float>(r.bottom), static_cast<float>(r.top)), caption, 0.0f,
                static_cast<float>(r.right - r.left - 3), 1, 1.0f);
}

void gui_placard::measure_width(std::int32_t& out)
{
    out = sized_by_image() ? static_cast<int>(GUI_get_image(m_image).point_width()) : 0;
    const std::string caption = get_text();
    // With fit 1 the picture alone sets the width; a caption does not widen it. The 3 added here
    // is the 3 that draw() takes off the caption's room.
    if (!caption.empty() && m_font && m_fit != 1)
        out = std::max(out, static_cast<int>(m_font->string_width(caption) + 3.0f));
}

void gui_placard::measure_height(std::int32_t, std::int32_t& out)
{
    out = sized_by_image() ? static_cast<int>(GUI_get_image(m_image).point_height()) : 0;
    if (!get_text().empty() && m_font) out = std::max(out, 17);
}

// ---- gui_image --------------------------------------------------------------------------------

gui_image::gui_image(gui_widget* parent, std::uint32_t style, gui_image_provider* provider, int h_mode, int v_mode,
                     int aspect, bool owns_provider)
    : gui_widget(parent, style), m_h_mode(h_mode), m_v_mode(v_mode), m_aspect(aspect), m_owns_provider(owns_provider),
      m_provider(provider)
{
}

gui_image::~gui_image()
{
    if (m_owns_provider) delete m_provider;
}

namespace {

// The defaults describe the whole image as a single cell; an empty name means there is nothing to
// draw.
struct cell_grid {
    std::string name;
    std::int32_t col = 0, row = 0, cols = 1, rows = 1;
};

cell_grid ask_grid(gui_image_provider* p, std::int32_t id)
{
    cell_grid g;
    if (!p) return g;
    p->get_image_name(id, g.name);
    p->get_image_rect(id, g.col, g.row, g.cols, g.rows);
    // A provider answering an empty grid would divide by zero below.
    g.cols = std::max(g.cols, 1);
    g.rows = std::max(g.rows, 1);
    return g;
}

}  // namespace

void gui_image::draw(OGL_draw_batcher*, const gui_rect& r, const gui_rect&)
{
    const cell_grid g = ask_grid(m_provider, id());
    if (g.name.empty()) return;
    GUI_draw_nine_slice(g.name, r.left, r.bottom, r.right, r.top, g.col, g.row, g.cols, g.rows, m_h_mode, m_v_mode,
                        m_aspect, 56, get_effective_alpha());
}

std::string gui_image::image_name() const { return ask_grid(m_provider, id()).name; }

void gui_image::measure_width(std::int32_t& out)
{
    const cell_grid g = ask_grid(m_provider, id());
    out = 0;
    if (g.name.empty()) return;
    const int natural = static_cast<int>(GUI_get_image(g.name).point_width());
    // The cell width is rounded before scaling and cut after it: 100 wide in 3 columns gives 33,
    // and at scale 1.5 that is 49.
    out = static_cast<int>(static_cast<float>(std::lround(static_cast<double>(natural) / g.cols)) * m_scale);
}

void gui_image::measure_height(std::int32_t width, std::int32_t& out)
{
    const cell_grid g = ask_grid(m_provider, id());
    out = 0;
    if (g.name.empty()) return;
    const gui_image_entry& e = GUI_get_image(g.name);
    const int natural_w = static_cast<int>(e.point_width());
    const int cell_h = static_cast<int>(e.point_height()) / g.rows;
    // With an aspect the height follows the width given, and m_scale plays no part: a cell of 100
    // by 30 laid out 150 wide becomes 45 high.
    if (m_aspect != 0) {
        const float cell_w = static_cast<float>(natural_w) / static_cast<float>(g.cols);
        out = cell_w > 0 ? static_cast<int>(static_cast<float>(cell_h) * static_cast<float>(width) / cell_w) : 0;
    } else {
        out = static_cast<int>(static_cast<float>(cell_h) * m_scale);
    }
}
