// The "scroll" page: a list of 5,000 rows in a vertical scroll area, a smaller area of mixed
// content that scrolls both ways, and an area whose content fits (no bars).
#include "tools/gallery/gallery_scroll.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_scroller.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_panel.h"

#include <cstdio>
#include <string>

namespace {

// Colour-table entries the page fills for itself (the light look of the other widget pages).
constexpr int k_page = 88, k_card = 89, k_ink = 90, k_muted = 91, k_stripe = 87, k_accent = 34;
// Font types: Roboto 24, 13 and 12, Roboto Bold 13.
constexpr int k_title_font = 8, k_body_font = 4, k_small_font = 3, k_heading_font = 14;
// Used both for the height a list row reports and for the page's starting scroll offset, so the
// two stay in step.
constexpr int k_row_height = 28;

// Writes to the shared colour table. Widgets keep just the index, so this may run before or after
// they are made, but it has to run before they are drawn. Each builder calls it for itself, and
// repeating it writes the same values.
void set_page_colors()
{
    OGL_set_color_entry(OGL_color_table, k_page, 238 / 255.0f, 241 / 255.0f, 245 / 255.0f);
    OGL_set_color_entry(OGL_color_table, k_card, 1, 1, 1);
    OGL_set_color_entry(OGL_color_table, k_ink, 30 / 255.0f, 38 / 255.0f, 48 / 255.0f);
    OGL_set_color_entry(OGL_color_table, k_muted, 100 / 255.0f, 108 / 255.0f, 118 / 255.0f);
    OGL_set_color_entry(OGL_color_table, k_stripe, 244 / 255.0f, 246 / 255.0f, 249 / 255.0f);
}

// A one-line label in a font type and a colour-table colour.
gui_text* label(gui_widget* parent, const std::string& text, int font, int color, int align = 0)
{
    // Style 2 is a starting point: font, colour and outline colour are replaced below. The label
    // gets no bounds here, because most callers leave that to a container; placed_label sets them
    // for the rest.
    auto* t = new gui_text(-1, new gui_simple_text_provider(text), 2, parent, true);
    t->set_alignment(align);
    t->set_wrap(false);
    t->text_style().font = gui_font_ref{font, nullptr};
    t->text_style().color_index = color;
    t->text_style().outline_color_index = color;
    return t;
}

gui_text* placed_label(gui_widget* parent, const gui_rect& r, const std::string& text, int font, int color)
{
    gui_text* t = label(parent, text, font, color);
    t->set_bounds(r);
    return t;
}

// A table cell of a fixed width, its label filling it.
class cell : public gui_unary_container {
public:
    // Reports its fixed width whatever the text measures. Each table row is laid out separately,
    // so equal cell widths are what make the columns line up.
    cell(gui_widget* parent, int width) : gui_unary_container(parent), m_width(width) {}
    void measure_width(std::int32_t& out) override { out = m_width; }

private:
    int m_width;
};

void add_cell(gui_widget* row, int width, const std::string& text, int font, int color, int align = 0)
{
    label(new cell(row, width), text, font, color, align);
}

// One list row: every other row striped, the labels in columns; it places its own labels, so a
// row costs three widgets and no row-and-column pass.
class list_row : public gui_widget {
public:
    // index counts from 0 while the printed number counts from 1, so the striped rows are 0002,
    // 0004 and so on.
    list_row(gui_widget* parent, int index) : gui_widget(parent, 0), m_striped(index % 2 == 1)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%04d", index + 1);
        // The labels are made in the order number, name, size, and layout_children finds them by
        // that position.
        label(this, text, k_small_font, k_muted);
        // The second number runs through 360 values before the first goes up by one. Index 0
        // prints +30-120, and index 400 prints +31-080.
        std::snprintf(text, sizeof text, "Scenery tile %+03d%+04d", 30 + index / 360 % 40, -120 + index % 360);
        label(this, text, k_body_font, k_ink);
        // Sizes are computed from the index, so they look mixed but are the same on every run:
        // index 13 gives 12 + 481 % 480 = 13 and 91 % 10 = 1, printed as 13.1 MB.
        std::snprintf(text, sizeof text, "%d.%d MB", 12 + index * 37 % 480, index * 7 % 10);
        label(this, text, k_small_font, k_muted, 2);
    }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        if (m_striped) b->fill_round_rect(r.left, r.bottom, r.right, r.top, 4, k_stripe, get_effective_alpha());
    }
    void layout_children() override
    {
        // The labels are placed from the row's own edges, in the same coordinates. The outer two
        // keep fixed widths and the name takes what is between: 132 in a row 320 wide.
        const gui_rect r = get_bounds();
        const auto& kids = children();
        kids[0]->set_bounds({r.left + 8, r.bottom, r.left + 60, r.top});
        kids[1]->set_bounds({r.left + 68, r.bottom, r.right - 120, r.top});
        kids[2]->set_bounds({r.right - 120, r.bottom, r.right - 16, r.top});
    }
    void measure_width(std::int32_t& out) override { out = 320; }
    // The same for any width, which lets the page turn a row number into a scroll offset by
    // multiplying.
    void measure_height(std::int32_t, std::int32_t& out) override { out = k_row_height; }

private:
    bool m_striped;
};

// Content belongs under the area's scroller(), not under the area itself, as the callers do with
// their columns.
gui_scroll_controller* new_area(gui_widget* parent, const gui_rect& r, bool horizontal, bool vertical)
{
    auto* area = new gui_scroll_controller(horizontal, vertical, "", parent, &GUI_installer_style_table());
    area->set_bounds(r);
    return area;
}

gui_row_col* new_column(gui_widget* parent, int padding, int spacing)
{
    auto* c = new gui_row_col(parent, GUI_AXIS_VERTICAL, false, GUI_ALIGN_FILL, GUI_ALIGN_TOP, "content");
    c->set_padding_and_spacing(padding, padding, padding, padding, spacing);
    return c;
}

// A white card with a heading; room is what is left below the heading.
gui_widget* card(gui_widget* parent, const gui_rect& r, const std::string& title, gui_rect& room)
{
    auto* c = new gallery_panel(parent, r, k_card, 10);
    placed_label(c, {r.left + 24, r.top - 46, r.right - 24, r.top - 20}, title, k_heading_font, k_ink);
    // The heading ends 46 below the top, and the room starts 10 further down. A card of {40, 40,
    // 600, 604} leaves {56, 56, 584, 548}.
    room = {r.left + 16, r.bottom + 16, r.right - 16, r.top - 56};
    return c;
}

}  // namespace

gui_scroll_controller* gallery_add_long_list(gui_widget* parent, const gui_rect& r, int rows)
{
    set_page_colors();
    gui_scroll_controller* area = new_area(parent, r, false, true);
    gui_row_col* column = new_column(area->scroller(), 0, 0);
    for (int i = 0; i < rows; ++i) new list_row(column, i);
    // Laying out here hands the caller a list whose rows are already measured, ready for a scroll
    // offset to be set.
    area->layout();
    return area;
}

gui_scroll_controller* gallery_add_demo_scroll_area(gui_widget* parent, const gui_rect& r)
{
    gui_scroll_controller* area = new_area(parent, r, true, true);
    gui_row_col* column = new_column(area->scroller(), 8, 6);
    set_page_colors();
    label(column, "Files of this update", k_heading_font, k_ink);
    label(column, "The table is wider than the area: scroll sideways to see the checksums.", k_small_font, k_muted);
    // The header and the file rows share these widths and the spacing of 12, which keeps the
    // columns aligned. Together they need 740 + 36 = 776, and the column's padding brings that to
    // 792.
    const int widths[4] = {240, 90, 110, 300};
    auto* header = new gui_row_col(column, GUI_AXIS_HORIZONTAL, false, GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "header");
    header->set_padding_and_spacing(0, 4, 0, 4, 12);
    const char* titles[4] = {"File", "Size", "State", "Checksum"};
    // The size heading is set right, like the numbers below it.
    for (int c = 0; c < 4; ++c) add_cell(header, widths[c], titles[c], k_heading_font, k_muted, c == 1 ? 2 : 0);
    const char* states[3] = {"Installed", "Queued", "Update"};
    for (int i = 0; i < 24; ++i) {
        auto* row = new gui_row_col(column, GUI_AXIS_HORIZONTAL, false, GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, "file");
        row->set_padding_and_spacing(0, 2, 0, 2, 12);
        char text[96];
        // Six files to a folder: i = 13 prints Aircraft/Trainer 3/livery_13.png, and the 24 rows
        // end in folder 4.
        std::snprintf(text, sizeof text, "Aircraft/Trainer %d/livery_%02d.png", i / 6 + 1, i);
        add_cell(row, widths[0], text, k_body_font, k_ink);
        std::snprintf(text, sizeof text, "%d KB", 180 + i * 53 % 900);
        add_cell(row, widths[1], text, k_body_font, k_ink, 2);
        // The states repeat every three rows, and the third one stands out in the accent colour.
        add_cell(row, widths[2], states[i % 3], k_body_font, i % 3 == 2 ? k_accent : k_ink);
        // Filler digits worked out from the row number. The factors are unsigned, so the products
        // wrap round at 32 bits instead of overflowing, and each fills exactly 8 hex digits.
        std::snprintf(text, sizeof text, "%08x%08x%08x", 0x9e3779b9u * (i + 1), 0x85ebca6bu * (i + 7),
                      0xc2b2ae35u * (i + 3));
        add_cell(row, widths[3], text, k_small_font, k_muted);
    }
    area->layout();
    return area;
}

void gallery_build_scroll(gui_widget* page, int width, int height)
{
    // Fonts and batcher are set up first because layout passes already run while the page is being
    // built. The batcher is initialised only if nobody has done so before.
    GUI_install_fonts();
    OGL_draw_batcher& b = OGL_batcher();
    if (!b.is_ready()) b.init(1048576, 16384);
    set_page_colors();
    const int W = width, H = height, m = 40, gap = 24;
    auto* root = new gallery_panel(page, {0, 0, W, H}, k_page, 0);
    placed_label(root, {m, H - 64, W - m, H - 30}, "Scrolling", k_title_font, k_ink);
    placed_label(root, {m, H - 92, W - m, H - 70},
                 "The wheel, the arrows, the track and the thumb move the same view; only the rows in view are drawn.",
                 k_body_font, k_muted);

    // Left: the long list, part-way down so the thumb stands clear of both ends.
    const int top = H - 116, left_w = (W - 2 * m - gap) * 11 / 20;
    // Each call of card overwrites this, so a card's area has to be made before the next card.
    gui_rect room;
    gui_widget* list_card = card(root, {m, m, m + left_w, top}, "A list of 5,000 rows", room);
    gui_scroll_controller* list = gallery_add_long_list(list_card, room, 5000);
    // Row 2400 of 5,000, or 67,200 of 140,000 pixels. The product is exact because the list's
    // column has neither padding nor spacing. The layout that follows applies the offset.
    list->scroller()->set_scroll_offset(0, 2400.0f * k_row_height);
    list->layout();

    // Right: mixed content scrolling both ways, and an area whose content fits.
    const int x = m + left_w + gap, right = W - m;
    const int fits_top = m + 150, mixed_bottom = fits_top + gap;
    gui_widget* mixed_card = card(root, {x, mixed_bottom, right, top}, "Scrolling both ways", room);
    // At W = 1280 the room is 530 - 32 = 498 wide, well short of the 792 the table needs, so there
    // is something to scroll sideways.
    gallery_add_demo_scroll_area(mixed_card, room);
    gui_widget* fits_card = card(root, {x, m, right, fits_top}, "Content that fits", room);
    // Vertical scrolling is allowed here as in the long list; the bar stays away because the two
    // lines fit the room, which is 150 - 56 - 16 = 78 high.
    gui_scroll_controller* fits = new_area(fits_card, room, false, true);
    gui_row_col* column = new_column(fits->scroller(), 8, 6);
    label(column, "No bar shows, and the wheel passes on to what lies behind.", k_body_font, k_ink);
    label(column, "Two short lines leave the area room to spare.", k_small_font, k_muted);
    fits->layout();
}
