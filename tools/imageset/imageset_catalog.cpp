// The interface images.
//
// Sections: colours and looks; buttons and strips; fields, lists and sliders; scroll bars and
// small parts; palette; cursors; the loading-screen picture; the catalogue.
#include "tools/imageset/imageset_catalog.h"

#include <cmath>
#include <cstdint>

namespace {

// --- colours and looks -------------------------------------------------------------------------

const paint_color k_blue = paint_rgb(22, 120, 181);
const paint_color k_amber = paint_rgb(255, 177, 36);
// Used by the palette alone, as the third band from the bottom.
const paint_color k_dark = paint_rgb(43, 29, 4);
const paint_color k_grey = paint_rgb(113, 120, 128);
const paint_color k_white = paint_rgb(255, 255, 255);
const paint_color k_ink = paint_rgb(62, 68, 75);       // icons and arrows
const paint_color k_track = paint_rgb(236, 239, 242);  // scroll and slider tracks
const paint_color k_hover_tint = paint_rgb(235, 244, 251);
const paint_color k_press_tint = paint_rgb(214, 226, 236);
// surface() scales this alpha by the fill's own alpha, while the slider knob uses it as it stands.
const paint_color k_shadow = paint_rgb(0, 0, 0, 0.10f);

constexpr float k_pi = 3.14159265f;

// One look of a shaded surface: its base colour, its edge, and whether the shading is inverted
// (pressed).
struct surface_look {
    // An aggregate filled by position: a list that stops after the edge gets an unpressed look
    // with a shadow. New fields belong at the end, or the short lists below would fill the wrong
    // ones.
    paint_color fill;
    paint_color edge;
    bool pressed = false;
    bool shadow = true;
};

// The pixel box of one cell of a sheet. Row 0 is the bottom row, since y grows upward, so painters
// that loop over rows work from the bottom of the image to its top.
paint_box cell_box(const imageset_image& im, int col, int row)
{
    // Integer division: an image size that is no multiple of its cell count leaves a strip at the
    // right or top that belongs to no cell. For floating_window.png, 51 x 34 in 3 x 2 cells gives
    // cells of 17 x 17, and cell (1, 0) spans x 17 to 34 and y 0 to 17.
    const float cw = static_cast<float>(im.width / im.cols), ch = static_cast<float>(im.height / im.rows);
    return {cw * static_cast<float>(col), ch * static_cast<float>(row), cw * static_cast<float>(col + 1),
            ch * static_cast<float>(row + 1)};
}

// A rounded surface with a gentle vertical shading (lighter at the top, or at the bottom when
// pressed), a hairline edge and a one-pixel soft shadow below.
void surface(paint_canvas& c, const paint_box& b, float radius, const surface_look& look)
{
    // The shadow goes down first, so that the surface covers all of it but the row that sticks out
    // below. A pressed surface drops it and so looks sunk in.
    if (look.shadow && !look.pressed) {
        paint_box s = b;
        // Both edges move down by one pixel, which keeps the shadow the size of the surface. The
        // caller's box must leave that pixel free, or the shadow runs into the cell below.
        s.y0 -= 1.0f;
        s.y1 -= 1.0f;
        // A see-through fill gets a fainter shadow: the secondary button at rest has a fill alpha
        // of 0.32, so its shadow has 0.10 * 0.32 = 0.032. At full strength the shadow would show
        // through the fill as a dark slab.
        paint_round_box(c, s, radius,
                        paint_solid(paint_color{k_shadow.r, k_shadow.g, k_shadow.b, k_shadow.a * look.fill.a}));
    }
    const paint_color light = paint_shade(look.fill, 0.04f), deep = paint_shade(look.fill, -0.035f);
    // Pressing swaps the two ends of the gradient and leaves the base colour alone; a darker
    // pressed fill has to come from the look itself.
    const paint_color bottom = look.pressed ? light : deep, top = look.pressed ? deep : light;
    paint_round_box(c, b, radius, paint_vertical(bottom, top, b.y0, b.y1));
    // The edge comes last, since the fill would otherwise cover it.
    paint_round_frame(c, b, radius, 1.0f, look.edge);
}

// Replaces the alpha, whatever it was, rather than scaling it. The colour comes in by value, so
// the shared constants stay as they are.
paint_color with_alpha(paint_color c, float a)
{
    c.a = a;
    return c;
}

// --- buttons and strips ------------------------------------------------------------------------

// Row looks of the two push-button families: primary (blue) and secondary (light).
surface_look primary_look(int state)  // 0 normal, 1 pressed, 2 hover, 3 disabled
{
    // Shared by the normal, pressed and hover looks; the disabled one takes a fainter edge of its
    // own.
    const paint_color edge = paint_rgb(0, 0, 0, 0.22f);
    switch (state) {
    case 1: return {paint_shade(k_blue, -0.10f), edge, true};
    case 2: return {paint_shade(k_blue, 0.08f), edge};
    case 3: return {paint_mute(k_blue, 0.6f, 0.4f), paint_rgb(0, 0, 0, 0.10f)};
    default: return {k_blue, edge};
    }
}

// Translucent grey: its text (white on the installer's dark panels, dark on light cards) reads on
// whatever lies below.
surface_look secondary_look(int state)
{
    switch (state) {
    case 1: return {with_alpha(paint_shade(k_grey, -0.10f), 0.55f), with_alpha(k_white, 0.22f), true};
    case 2: return {with_alpha(paint_shade(k_grey, 0.08f), 0.42f), with_alpha(k_blue, 0.7f)};
    // The one secondary look without a shadow: the fourth value switches it off, and the third has
    // to be spelled out to reach it.
    case 3: return {with_alpha(k_grey, 0.14f), with_alpha(k_white, 0.10f), false, false};
    default: return {with_alpha(k_grey, 0.32f), with_alpha(k_white, 0.26f)};
    }
}

// Rows from the bottom: (disabled,) normal, pressed, hover.
void paint_push_strip(paint_canvas& c, const imageset_image& im, surface_look (*look)(int))
{
    // The row count alone tells the two layouts apart. With three rows the row is the state; with
    // four, row 0 is the disabled state 3 and the others move up by one, so row 2 maps to state 1,
    // pressed. Any other row count falls into the first case.
    const bool disableable = im.rows == 4;
    for (int row = 0; row < im.rows; ++row) {
        const int state = disableable ? (row == 0 ? 3 : row - 1) : row;
        // The inset keeps neighbouring cells apart. Together with the half pixel below, it puts
        // the lower edge 1.5 pixels above the cell's, so the shadow, one pixel lower, still ends
        // inside the cell.
        paint_box b = cell_box(im, 0, row).inset(1.0f);
        b.y0 += 0.5f;  // room for the shadow
        surface(c, b, 5.0f, look(state));
    }
}

// One painter serves both the three-row and the disableable four-row image of its family;
// paint_push_strip finds out which it has from the image.
void paint_button_minor(paint_canvas& c, const imageset_image& im) { paint_push_strip(c, im, primary_look); }
void paint_button_tertiary(paint_canvas& c, const imageset_image& im) { paint_push_strip(c, im, secondary_look); }

// A gear of eight teeth with a hole, centred on (cx, cy).
void gear(paint_canvas& c, float cx, float cy, float r, const paint_color& color)
{
    // The ring is the gear's body and leaves the hole open; the teeth are then laid over its band.
    paint_ring(c, cx, cy, r * 0.78f, r * 0.36f, color);
    for (int i = 0; i < 8; ++i) {
        // One tooth every 45 degrees. (ux, uy) points outward along the tooth and (vx, vy) is the
        // same vector turned by 90 degrees, so it runs across the tooth.
        const float a = static_cast<float>(i) * k_pi / 4.0f;
        const float ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux;
        // A tooth is a trapezoid from 0.6 r out to r, narrowing from a half width of 0.2 r to 0.14
        // r. Its foot starts within the ring's band, so no gap opens between the two.
        const float r0 = r * 0.6f, r1 = r, hw0 = r * 0.2f, hw1 = r * 0.14f;
        paint_polygon(
            c,
            {cx + ux * r0 - vx * hw0, cy + uy * r0 - vy * hw0, cx + ux * r1 - vx * hw1, cy + uy * r1 - vy * hw1,
             cx + ux * r1 + vx * hw1, cy + uy * r1 + vy * hw1, cx + ux * r0 + vx * hw0, cy + uy * r0 + vy * hw0},
            color);
    }
}

// Rows: disabled, normal, pressed, hover.
void paint_settings(paint_canvas& c, const imageset_image& im)
{
    // Indexed by row, so an image drawn with this painter can have at most four rows.
    const paint_color ink[4] = {with_alpha(k_grey, 0.35f), k_grey, paint_shade(k_blue, -0.1f), k_ink};
    for (int row = 0; row < im.rows; ++row) {
        const paint_box b = cell_box(im, 0, row);
        const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f;
        // Pressed and hover get a faint disc behind the gear. It has to come before the gear,
        // which it would otherwise tint.
        if (row >= 2) paint_disc(c, cx, cy, b.width() * 0.5f - 0.5f, paint_solid(paint_rgb(0, 0, 0, 0.06f)));
        gear(c, cx, cy, b.width() * 0.34f, ink[row]);
    }
}

// The looks of the check-box and radio-button strips, by row as the layout builder maps the
// states: 0 on and disabled (faded and greyed), 1 disabled, 2 normal, 3 hover, 4 pressed, 5 on
// (also while pressed, so that a held box never passes for a locked one).
struct toggle_look {
    // mark_alpha is read only when on is true; the rows that are off pass 0.
    paint_color fill, edge;
    bool on;
    float mark_alpha;
};

// Check boxes and radio buttons both take their rows from here, so the two strips keep the same
// order. Row 2, the normal state, is the default case.
toggle_look toggle_row(int row)
{
    switch (row) {
    case 0: return {paint_mute(k_blue, 0.7f, 0.4f), paint_rgb(0, 0, 0, 0.08f), true, 0.85f};
    case 1: return {paint_rgb(240, 241, 242, 0.7f), with_alpha(k_grey, 0.35f), false, 0};
    case 3: return {k_hover_tint, k_blue, false, 0};
    case 4: return {k_press_tint, paint_shade(k_blue, -0.15f), false, 0};
    case 5: return {k_blue, paint_rgb(0, 0, 0, 0.2f), true, 1};
    default: return {k_white, with_alpha(k_grey, 0.85f), false, 0};
    }
}

void paint_checkbox(paint_canvas& c, const imageset_image& im)
{
    for (int row = 0; row < im.rows; ++row) {
        const toggle_look t = toggle_row(row);
        const paint_box b = cell_box(im, 0, row).inset(1.0f);
        // Neither pressed nor shadowed, even for the pressed row 4, which shows its state through
        // its tint and its darker edge.
        surface(c, b, 3.5f, {t.fill, t.edge, false, false});
        if (t.on) {
            // The check's points are fractions of the box, so it scales with the cell, while its
            // stroke keeps a width of 1.9 pixels. In a 16-pixel cell the box is 14 wide, and the
            // check runs from about (4.4, 8.3) down to (7.0, 5.3) and up to (11.8, 10.8).
            const float s = b.width();
            paint_polyline(c,
                           {b.x0 + s * 0.24f, b.y0 + s * 0.52f, b.x0 + s * 0.43f, b.y0 + s * 0.31f, b.x0 + s * 0.77f,
                            b.y0 + s * 0.70f},
                           1.9f, with_alpha(k_white, t.mark_alpha));
        }
    }
}

void paint_radio(paint_canvas& c, const imageset_image& im)
{
    for (int row = 0; row < im.rows; ++row) {
        const toggle_look t = toggle_row(row);
        const paint_box b = cell_box(im, 0, row);
        // The radius comes from the width alone, so cells have to be at least as tall as they are
        // wide. The 16-pixel cells give a radius of 7 and the 20-pixel ones a radius of 9.
        const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f, r = b.width() * 0.5f - 1.0f;
        // The same shading steps as in surface(), repeated here because that function draws boxes
        // and this is a disc. Keep the two in step, or radio buttons and check boxes will look lit
        // differently.
        const paint_color lit = paint_shade(t.fill, 0.04f), deep = paint_shade(t.fill, -0.035f);
        paint_disc(c, cx, cy, r, paint_vertical(deep, lit, cy - r, cy + r));
        paint_ring(c, cx, cy, r, 1.0f, t.edge);
        if (t.on) paint_disc(c, cx, cy, r * 0.38f, paint_solid(with_alpha(k_white, t.mark_alpha)));
    }
}

// Focus rings: a crisp 2-pixel amber band with a soft halo, drawn a little outside the widget.
void focus_ring(paint_canvas& c, const imageset_image& im, float radius)
{
    // The inset matches the glow's size on the next line, and paint_focus_glow pairs 3.5 with 3.5
    // in the same way. Change the two together, so that the halo keeps its room inside the image.
    const paint_box b = cell_box(im, 0, 0).inset(1.5f);
    paint_round_glow(c, b, radius, 1.5f, with_alpha(k_amber, 0.45f));
    paint_round_frame(c, b, radius, 2.0f, k_amber);
    // A faint inner band that starts where the 2-pixel band ends. Taking the same 2 off the radius
    // keeps the corners concentric; the smallest radius passed in is 3, which leaves 1.
    paint_round_frame(c, b.inset(2.0f), radius - 2.0f, 1.5f, with_alpha(k_amber, 0.22f));
}

// The major, minor and tertiary focus images of the catalogue all use this painter at the same
// size, so they come out alike.
void paint_focus_major(paint_canvas& c, const imageset_image& im) { focus_ring(c, im, 7.0f); }
void paint_focus_checkbox(paint_canvas& c, const imageset_image& im) { focus_ring(c, im, 5.5f); }
void paint_focus_square(paint_canvas& c, const imageset_image& im) { focus_ring(c, im, 3.0f); }
// Half the width of the inset box, which turns the rounded box into a circle: at 22 pixels the box
// is 19 wide and the radius 11 - 1.5 = 9.5.
void paint_focus_radio(paint_canvas& c, const imageset_image& im) { focus_ring(c, im, im.width * 0.5f - 1.5f); }

void paint_focus_glow(paint_canvas& c, const imageset_image& im)
{
    // The halo alone, without the crisp band, and wider than the one in focus_ring, hence the
    // larger inset.
    const paint_box b = cell_box(im, 0, 0).inset(3.5f);
    paint_round_glow(c, b, 5.0f, 3.5f, with_alpha(k_amber, 0.6f));
}

// --- fields, lists and sliders -----------------------------------------------------------------

// Two cells: the field (lower, the one drawn) and its focused look above.
void paint_text_field(paint_canvas& c, const imageset_image& im)
{
    // The radius follows the height of one cell: the 40-pixel image has cells of 20 and gets 4,
    // the spacious 64-pixel one has cells of 32 and gets 5.
    const float r = im.height / 2 > 24 ? 5.0f : 4.0f;
    surface(c, cell_box(im, 0, 0).inset(0.5f), r, {k_white, with_alpha(k_grey, 0.55f), false, false});
    surface(c, cell_box(im, 0, 1).inset(0.5f), r, {k_white, k_blue, false, false});
}

void chevron(paint_canvas& c, float cx, float cy, float w, float h, bool up, const paint_color& color)
{
    // Up puts the tip above the base, as y grows upward. The tip and the base lie half of h on
    // either side of cy, so the chevron stays centred whichever way it points.
    const float tip = up ? cy + h * 0.5f : cy - h * 0.5f, base = up ? cy - h * 0.5f : cy + h * 0.5f;
    paint_polyline(c, {cx - w * 0.5f, base, cx, tip, cx + w * 0.5f, base}, 1.75f, color);
}

// The arrow sits in the last 33 pixels, where the field's text never goes.
void paint_dropdown(paint_canvas& c, const imageset_image& im)
{
    const paint_box b = cell_box(im, 0, 0).inset(0.5f);
    surface(c, b, 5.0f, {paint_rgb(252, 252, 253), with_alpha(k_grey, 0.55f), false, false});
    // In the 120-pixel image the centre falls at 119.5 - 16 = 103.5, the middle of the last 33
    // pixels (87 to 120), and the chevron spans 99.5 to 107.5.
    chevron(c, b.x1 - 16.0f, (b.y0 + b.y1) * 0.5f, 8.0f, 4.5f, false, k_ink);
}

// Open: blue edge, square lower corners where the list hangs on.
void paint_dropdown_expanded(paint_canvas& c, const imageset_image& im)
{
    paint_box b = cell_box(im, 0, 0).inset(0.5f);
    // Pushes the lower edge to 0.5 - 8 = -7.5, below the image. The rounded lower corners, with
    // their radius of 5, and the bottom edge fall outside it, so just the straight sides reach the
    // image's last row.
    b.y0 -= 8.0f;
    surface(c, b, 5.0f, {paint_rgb(247, 250, 253), k_blue, false, false});
    // The centre comes from the image's height, as the box now reaches below the image: in the
    // 30-pixel image its own middle would be 11 instead of 15.
    chevron(c, b.x1 - 16.0f, static_cast<float>(im.height) * 0.5f, 8.0f, 4.5f, true, k_blue);
}

// The open list is dark (its rows carry white text) and edged in blue on both sides, so it
// reads as one panel hanging from the open field down to its cap.
const paint_color k_list = paint_rgb(46, 52, 60);
// A copy of k_blue taken when the constants are set up, so it has to stay below k_blue in this
// file.
const paint_color k_list_edge = k_blue;

// Call it after the row's fill, which would cover these two one-pixel strips. They have square
// ends and run the full height of the cell, so that stacked rows join into one unbroken line.
void list_sides(paint_canvas& c, const paint_box& b)
{
    paint_round_box(c, {b.x0, b.y0, b.x0 + 1.0f, b.y1}, 0, paint_solid(k_list_edge));
    paint_round_box(c, {b.x1 - 1.0f, b.y0, b.x1, b.y1}, 0, paint_solid(k_list_edge));
}

void paint_dropdown_bottom(paint_canvas& c, const imageset_image& im)
{
    paint_box b = cell_box(im, 0, 0).inset(0.5f);
    // The counterpart of the open field: here the upper edge leaves the image, so the cap shows
    // its rounded lower corners and joins the rows above it with straight sides.
    b.y1 += 8.0f;
    paint_round_box(c, b, 5.0f, paint_solid(k_list));
    paint_round_frame(c, b, 5.0f, 1.0f, k_list_edge);
}

void paint_list_separator(paint_canvas& c, const imageset_image& im)
{
    const paint_box b = cell_box(im, 0, 0);
    paint_round_box(c, b, 0, paint_solid(k_list));
    list_sides(c, b);
    // Rounding down keeps the line on one pixel row: at a height of 9 it covers y 4 to 5, the
    // middle row. At 4.5 it would be smeared over two rows.
    const float y = std::floor(static_cast<float>(im.height) * 0.5f);
    paint_round_box(c, {8.0f, y, static_cast<float>(im.width) - 8.0f, y + 1.0f}, 0,
                    paint_solid(paint_rgb(255, 255, 255, 0.22f)));
}

// List rows: normal, pressed, hover, on, on + pressed. "On" is the primary blue.
void paint_list_rows(paint_canvas& c, const imageset_image& im)
{
    // Indexed by row, so five rows are the most this painter can draw.
    const paint_color fill[5] = {k_list, paint_shade(k_list, -0.18f), paint_shade(k_list, 0.12f), k_blue,
                                 paint_shade(k_blue, -0.10f)};
    for (int row = 0; row < im.rows; ++row) {
        const paint_box b = cell_box(im, 0, row);
        paint_round_box(c, b, 0, paint_solid(fill[row]));
        list_sides(c, b);
    }
}

void paint_separator(paint_canvas& c, const imageset_image& im)
{
    paint_round_box(c, cell_box(im, 0, 0), 0, paint_solid(with_alpha(k_grey, 0.4f)));
}

void paint_slider_track(paint_canvas& c, const imageset_image& im)
{
    const paint_box b = cell_box(im, 0, 0);
    // Half the height as the radius gives fully round ends: 4 pixels at the track's height of 8.
    // paint_slider_fill uses the same rule, so its ends follow the track's curve.
    const float r = b.height() * 0.5f;
    // Inset look: darker at the top.
    paint_round_box(c, b, r, paint_vertical(paint_rgb(230, 233, 237), paint_rgb(214, 219, 224), b.y0, b.y1));
    paint_round_frame(c, b, r, 1.0f, paint_rgb(0, 0, 0, 0.08f));
}

void paint_slider_fill(paint_canvas& c, const imageset_image& im)
{
    const paint_box b = cell_box(im, 0, 0);
    const float r = b.height() * 0.5f;
    // Shaded the other way round from the track, lighter at the top, so the filled part looks
    // raised within the sunken groove.
    paint_round_box(c, b, r, paint_vertical(paint_shade(k_blue, -0.05f), paint_shade(k_blue, 0.10f), b.y0, b.y1));
}

// A round knob: row 0 at rest, row 1 held (a touch darker, with an amber core).
void paint_slider_knob(paint_canvas& c, const imageset_image& im)
{
    for (int row = 0; row < im.rows; ++row) {
        const paint_box b = cell_box(im, 0, row);
        // The 1.5 pixels kept free make room for the shadow: in a 20-pixel cell the radius is 8.5,
        // and the shadow, one pixel lower, ends half a pixel above the cell's lower edge.
        const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f, r = b.width() * 0.5f - 1.5f;
        paint_disc(c, cx, cy - 1.0f, r, paint_solid(k_shadow));
        const paint_color face = row == 0 ? k_white : paint_rgb(244, 246, 248);
        paint_disc(c, cx, cy, r, paint_vertical(paint_shade(face, -0.06f), face, cy - r, cy + r));
        paint_ring(c, cx, cy, r, 1.0f, paint_rgb(0, 0, 0, 0.22f));
        paint_disc(c, cx, cy, r * 0.36f, paint_solid(row == 0 ? k_blue : k_amber));
    }
}

// Leaves the canvas as it was handed over. slider_handle_empty.png uses it: an image with a size
// and cells but no marks.
void paint_nothing(paint_canvas&, const imageset_image&) {}

// --- scroll bars and small parts ---------------------------------------------------------------

void arrow_head(paint_canvas& c, const paint_box& b, float dx, float dy, const paint_color& color)
{
    // (dx, dy) has to be a unit vector along an axis or at any other angle, as the triangle's size
    // comes from s alone.
    const float cx = (b.x0 + b.x1) * 0.5f, cy = (b.y0 + b.y1) * 0.5f, s = b.width() * 0.2f;
    // A small filled triangle pointing along (dx, dy).
    const float px = -dy, py = dx;
    // The tip lies s ahead of the centre and the base 0.6 s behind it, with a half width of s. In
    // a 12-pixel cell s is 2.4, so the arrow pointing up has its tip at (6, 8.4) and its base at y
    // 4.56, from x 3.6 to 8.4.
    paint_polygon(c,
                  {cx + dx * s, cy + dy * s, cx - dx * s * 0.6f + px * s, cy - dy * s * 0.6f + py * s,
                   cx - dx * s * 0.6f - px * s, cy - dy * s * 0.6f - py * s},
                  color);
}

// 2 x 2: vertical rows are the down and up buttons, horizontal columns the left and right ones;
// the other index is normal and pressed.
void paint_scroll_buttons(paint_canvas& c, const imageset_image& im, bool vertical)
{
    // The loops and the choices below assume two rows and two columns, whatever the image's own
    // counts say.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            const paint_box b = cell_box(im, col, row);
            // The axis that does not choose the direction chooses the state. In the vertical
            // image, column 1 of row 0 is the pressed down button; in the horizontal one, row 1 of
            // column 0 is the pressed left button.
            const bool pressed = vertical ? col == 1 : row == 1;
            paint_round_box(c, b, 0, paint_solid(pressed ? paint_rgb(214, 219, 224) : k_track));
            const int which = vertical ? row : col;
            const float dx = vertical ? 0.0f : (which == 0 ? -1.0f : 1.0f);
            const float dy = vertical ? (which == 0 ? -1.0f : 1.0f) : 0.0f;
            arrow_head(c, b, dx, dy, pressed ? k_ink : k_grey);
        }
}

void paint_scroll_btn_v(paint_canvas& c, const imageset_image& im) { paint_scroll_buttons(c, im, true); }
void paint_scroll_btn_h(paint_canvas& c, const imageset_image& im) { paint_scroll_buttons(c, im, false); }

void paint_scroll_track(paint_canvas& c, const imageset_image& im)
{
    paint_round_box(c, cell_box(im, 0, 0), 0, paint_solid(k_track));
}

void paint_scroll_thumb(paint_canvas& c, const imageset_image& im)
{
    // The image's proportions decide the direction, so one painter serves both thumbs; a square
    // image would count as horizontal.
    const bool vertical = im.height > im.width;
    paint_box b = cell_box(im, 0, 0);
    // Three pixels off each long side and one off each end. With a thickness of 12 that leaves a
    // bar 6 wide, and the radius of 3 makes its ends fully round.
    b = vertical ? paint_box{b.x0 + 3, b.y0 + 1, b.x1 - 3, b.y1 - 1}
                 : paint_box{b.x0 + 1, b.y0 + 3, b.x1 - 1, b.y1 - 3};
    paint_round_box(c, b, 3.0f, paint_solid(paint_rgb(168, 174, 180)));
}

// 3 x 2 cells: close at the top left, pop-out at the bottom middle. Light marks: the frame
// draws them on its dark title bar, tinted white.
void paint_floating_window(paint_canvas& c, const imageset_image& im)
{
    const paint_color mark = paint_rgb(222, 228, 234);
    // Row 1 is the upper row. The box comes to x 4 to 13 and y 21 to 30, and the cross is its two
    // diagonals. Four of the six cells get no marks at all.
    const paint_box x = cell_box(im, 0, 1).inset(4.0f);
    paint_polyline(c, {x.x0, x.y0, x.x1, x.y1}, 2.2f, mark);
    paint_polyline(c, {x.x0, x.y1, x.x1, x.y0}, 2.2f, mark);
    const paint_box p = cell_box(im, 1, 0).inset(3.5f);
    // The frame of the pop-out mark, drawn as one line from the top edge round by the left and
    // bottom to the right side. It stops 5 pixels short of the upper right corner on both edges,
    // which leaves the gap the arrow passes through.
    paint_polyline(c, {p.x0 + 5, p.y1, p.x0, p.y1, p.x0, p.y0, p.x1, p.y0, p.x1, p.y1 - 5}, 1.8f, mark);
    paint_polyline(c, {p.x0 + 4, p.y0 + 4, p.x1, p.y1}, 1.8f, mark);
    // The arrow's head: two short strokes that meet in the corner where the shaft above ends.
    paint_polyline(c, {p.x1 - 4, p.y1, p.x1, p.y1, p.x1, p.y1 - 4}, 1.8f, mark);
}

void paint_tip_anchor(paint_canvas& c, const imageset_image& im, bool up)
{
    const float w = static_cast<float>(im.width), h = static_cast<float>(im.height);
    const paint_color tip = paint_rgb(50, 54, 58, 0.96f);
    // With up set, the flat side lies on y 0 and the tip touches the top of the image; otherwise
    // it is the other way round. Both reach the image's edges, with no margin.
    if (up) paint_polygon(c, {0, 0, w, 0, w * 0.5f, h}, tip);
    else paint_polygon(c, {0, h, w * 0.5f, 0, w, h}, tip);
}
void paint_anchor(paint_canvas& c, const imageset_image& im) { paint_tip_anchor(c, im, false); }
void paint_anchor_inverted(paint_canvas& c, const imageset_image& im) { paint_tip_anchor(c, im, true); }

// --- palette -----------------------------------------------------------------------------------

// Eight bands of equal height from the bottom, each a soft label strip ending in its swatch.
void paint_palette(paint_canvas& c, const imageset_image& im)
{
    // Listed from the bottom band to the top one. Several colours occur twice, so a band is told
    // by its position and not by its colour.
    const paint_color colors[8] = {k_blue, k_amber, k_dark, k_white, k_grey, paint_rgb(215, 138, 1), k_amber, k_white};
    // Also the width of the swatch, which is therefore square: at 64 x 128 a band is 16 high and
    // its swatch covers x 48 to 64. The height should be a multiple of 8, or a strip at the top
    // stays unpainted.
    const int band = im.height / 8;
    for (int n = 0; n < 8; ++n) {
        const float y0 = static_cast<float>(n * band), y1 = static_cast<float>((n + 1) * band);
        paint_round_box(c, {0, y0, static_cast<float>(im.width), y1}, 0, paint_solid(paint_rgb(245, 246, 247)));
        paint_round_box(c, {static_cast<float>(im.width - band), y0, static_cast<float>(im.width), y1}, 0,
                        paint_solid(colors[n]));
    }
}

// --- cursors -----------------------------------------------------------------------------------

const paint_color k_cursor_fill = paint_rgb(255, 255, 255);
const paint_color k_cursor_edge = paint_rgb(24, 26, 28);

// The outline of an arrow along a centre line (points xy), with a head at the start and/or end.
std::vector<float> arrow_outline(const std::vector<float>& line, float shaft, float head, float head_len, bool at_start,
                                 bool at_end)
{
    // The line needs at least two points, or n - 2 below wraps round. Neighbouring points must
    // differ, as their distance is used as a divisor.
    const std::size_t n = line.size() / 2;
    std::vector<float> left, right;
    // The unit normal at point i, on the left of the direction of travel. It is taken across both
    // neighbours, so the sides of a bent shaft turn smoothly; the first and last points have one
    // neighbour and use that segment. It reads the original line, so the shortening for the heads
    // does not affect it.
    auto normal = [&](std::size_t i, float& nx, float& ny) {
        const std::size_t a = i == 0 ? 0 : i - 1, b = i + 1 < n ? i + 1 : n - 1;
        float dx = line[2 * b] - line[2 * a], dy = line[2 * b + 1] - line[2 * a + 1];
        const float l = std::hypot(dx, dy);
        dx /= l;
        dy /= l;
        nx = -dy;
        ny = dx;
    };
    auto tangent = [&](std::size_t i, std::size_t j, float& tx, float& ty) {
        tx = line[2 * j] - line[2 * i];
        ty = line[2 * j + 1] - line[2 * i + 1];
        const float l = std::hypot(tx, ty);
        tx /= l;
        ty /= l;
    };
    std::vector<float> out;
    // Points of the shaft, shortened by the head lengths.
    std::vector<float> pts = line;
    float sx = 0, sy = 0, ex = 0, ey = 0;
    tangent(0, 1, sx, sy);
    tangent(n - 2, n - 1, ex, ey);
    // Kept from the original line: the heads still have to reach these points after the shaft's
    // ends are pulled back.
    const float tip_s_x = line[0], tip_s_y = line[1], tip_e_x = line[2 * n - 2], tip_e_y = line[2 * n - 1];
    // Pulls the shaft's end back to the base of the head. Otherwise the blunt shaft would stick
    // out on both sides of the tip.
    if (at_start) {
        pts[0] += sx * head_len;
        pts[1] += sy * head_len;
    }
    if (at_end) {
        pts[2 * n - 2] -= ex * head_len;
        pts[2 * n - 1] -= ey * head_len;
    }
    // Two parallel sides, half a shaft width from the centre line. They stay in separate lists
    // because the outline runs up the left one and comes back down the right one.
    for (std::size_t i = 0; i < n; ++i) {
        float nx, ny;
        normal(i, nx, ny);
        left.push_back(pts[2 * i] + nx * shaft * 0.5f);
        left.push_back(pts[2 * i + 1] + ny * shaft * 0.5f);
        right.push_back(pts[2 * i] - nx * shaft * 0.5f);
        right.push_back(pts[2 * i + 1] - ny * shaft * 0.5f);
    }
    // Start head (or flat end), the left side, the end head, the right side backwards.
    if (at_start) {
        // The corner on the right side, the tip, then the corner on the left side, so that the
        // outline goes on into the left list without crossing itself.
        out.insert(out.end(), {pts[0] + sy * head * 0.5f, pts[1] - sx * head * 0.5f, tip_s_x, tip_s_y,
                               pts[0] - sy * head * 0.5f, pts[1] + sx * head * 0.5f});
    }
    out.insert(out.end(), left.begin(), left.end());
    if (at_end) {
        // The mirror case: the left corner, the tip, then the right corner, from where the right
        // side leads back to the start.
        out.insert(out.end(), {pts[2 * n - 2] - ey * head * 0.5f, pts[2 * n - 1] + ex * head * 0.5f, tip_e_x, tip_e_y,
                               pts[2 * n - 2] + ey * head * 0.5f, pts[2 * n - 1] - ex * head * 0.5f});
    }
    // Counts down with the test before the decrement, since i is unsigned and a test for i >= 0
    // would hold for ever.
    for (std::size_t i = n; i-- > 0;) {
        out.push_back(right[2 * i]);
        out.push_back(right[2 * i + 1]);
    }
    return out;
}

void cursor_shape(paint_canvas& c, const std::vector<float>& outline)
{
    // The cursors built from outlines share this look: a light fill with a dark edge, which keeps
    // them visible on light and on dark ground.
    paint_outlined_polygon(c, outline, k_cursor_fill, k_cursor_edge, 1.25f);
}

// A bowed arrow across the image (rotation cursors); `part` 0 both heads, 1 the left half with
// its head, 2 the right half.
void rotation_arrow(paint_canvas& c, const imageset_image& im, float bow, int part)
{
    const float w = static_cast<float>(im.width), h = static_cast<float>(im.height);
    // A half image is drawn as a window onto an arrow twice its width, so that both halves lie on
    // the very curve of the whole. At a width of 31 the full arrow is 62 wide, and the right half
    // moves it left by 31.
    const float full_w = part == 0 ? w : 2.0f * w;
    const float x_off = part == 2 ? -w : 0.0f;
    std::vector<float> line;
    const int steps = 16;
    // The step count has to be even, so that both halves end on the same middle point. At a width
    // of 31, the left half runs from x 5 to 31 and the right one from 0 to 26, and they meet at
    // the seam.
    const int from = part == 2 ? steps / 2 : 0, to = part == 1 ? steps / 2 : steps;
    for (int i = from; i <= to; ++i) {
        const float t = static_cast<float>(i) / steps;
        const float x = 5.0f + (full_w - 10.0f) * t + x_off;
        // The ends lie half the bow below the middle of the image and the crest half the bow above
        // it: with a height of 29 and a bow of 8, y goes from 10.5 to 18.5.
        const float y = h * 0.5f - bow * 0.5f + bow * std::sin(t * k_pi);
        line.push_back(x);
        line.push_back(y);
    }
    // A half has no head on its cut side, where it ends flat at the seam.
    cursor_shape(c, arrow_outline(line, 4.0f, 13.0f, 8.0f, part != 2, part != 1));
}

void straight_arrow(paint_canvas& c, float x0, float y0, float x1, float y1, bool start, bool end)
{
    // The order of the points sets the direction. For paint_rgt at 32 x 18 the line is (2, 9) to
    // (30, 9): the shaft covers y 7 to 11 and stops at x 22, and the head widens there to y 2.5
    // and 15.5 before it closes at (30, 9).
    cursor_shape(c, arrow_outline({x0, y0, x1, y1}, 4.0f, 13.0f, 8.0f, start, end));
}

// Hot spots are given from the top; the canvas counts from the bottom.
float from_top(const imageset_image& im, float y) { return static_cast<float>(im.height) - y; }

// The catalogue's painters take a canvas and an image and nothing else, so the bow and the part
// have to be fixed in a function of their own for each image.
#define ROT(fn, bow, part) \
    void fn(paint_canvas& c, const imageset_image& im) { rotation_arrow(c, im, bow, part); }
// Each bow comes as a whole, a left and a right half. The three must share one bow, and a half
// image must have half the width of the whole, or the halves do not line up.
ROT(paint_rot1, 8.0f, 0)
ROT(paint_rot1_lft, 8.0f, 1)
ROT(paint_rot1_rgt, 8.0f, 2)
ROT(paint_rot2, 14.0f, 0)
ROT(paint_rot2_lft, 14.0f, 1)
ROT(paint_rot2_rgt, 14.0f, 2)
ROT(paint_rot3, 24.0f, 0)
ROT(paint_rot3_lft, 24.0f, 1)
ROT(paint_rot3_rgt, 24.0f, 2)
#undef ROT

void paint_up_dn(paint_canvas& c, const imageset_image& im)
{
    // The middle of the 19-pixel width, written as a fixed number here and in the two painters
    // below: an image of another width needs another value.
    const float x = 9.5f;
    straight_arrow(c, x, 2.0f, x, static_cast<float>(im.height) - 2.0f, true, true);
}
void paint_dn(paint_canvas& c, const imageset_image& im)
{
    // Starts at the top and ends at the bottom, as the head sits at the second point.
    straight_arrow(c, 9.5f, static_cast<float>(im.height) - 2.0f, 9.5f, 2.0f, false, true);
}
void paint_up(paint_canvas& c, const imageset_image& im)
{
    straight_arrow(c, 9.5f, 2.0f, 9.5f, static_cast<float>(im.height) - 2.0f, false, true);
}
void paint_lft_rgt(paint_canvas& c, const imageset_image& im)
{
    // y 9 is the middle of the 18-pixel height, fixed in the same way as x in the vertical arrows.
    straight_arrow(c, 2.0f, 9.0f, static_cast<float>(im.width) - 2.0f, 9.0f, true, true);
}
void paint_lft(paint_canvas& c, const imageset_image& im)
{
    straight_arrow(c, static_cast<float>(im.width) - 2.0f, 9.0f, 2.0f, 9.0f, false, true);
}
void paint_rgt(paint_canvas& c, const imageset_image& im)
{
    straight_arrow(c, 2.0f, 9.0f, static_cast<float>(im.width) - 2.0f, 9.0f, false, true);
}

// A target: a ring with a dot at the hot spot.
void target(paint_canvas& c, float cx, float cy, float r, bool filled)
{
    // The dark ring goes first, with a radius 1.25 larger and a band 2.5 wider than the light one
    // that follows, so that a dark rim remains round the light band. In the other order it would
    // cover it.
    paint_ring(c, cx, cy, r + 1.25f, r * 0.35f + 2.5f, k_cursor_edge);
    paint_ring(c, cx, cy, r, r * 0.35f, k_cursor_fill);
    paint_disc(c, cx, cy, 3.0f, paint_solid(k_cursor_edge));
    // The smaller disc leaves a dark rim of 1.1 pixels round the dot, which is blue while
    // dragging.
    paint_disc(c, cx, cy, 1.9f, paint_solid(filled ? k_blue : k_cursor_fill));
}
void paint_button_cursor(paint_canvas& c, const imageset_image& im)
{
    // In the 33-pixel image the centre lies at y 33 - 19.5 = 13.5 on the canvas.
    target(c, 15.5f, from_top(im, 19.5f), 9.0f, false);
}
void paint_handle(paint_canvas& c, const imageset_image& im) { target(c, 12.5f, from_top(im, 18.5f), 9.0f, false); }
void paint_handle_dragging(paint_canvas& c, const imageset_image& im)
{
    // The same centre as paint_handle, so the cursor does not jump when a drag starts; the smaller
    // ring makes it look gripped.
    target(c, 12.5f, from_top(im, 18.5f), 7.0f, true);
}

// An arrow toward a bar.
void paint_butn_up(paint_canvas& c, const imageset_image& im)
{
    // In the 32-pixel image this is y 21: the arrow climbs from 4 to 21 and the bar lies from 23
    // to 26, which leaves a gap of two pixels.
    const float top = from_top(im, 11.0f);
    straight_arrow(c, 16.0f, 4.0f, 16.0f, top, false, true);
    cursor_shape(c, {8, top + 2, 24, top + 2, 24, top + 5, 8, top + 5});
}
void paint_butn_dn(paint_canvas& c, const imageset_image& im)
{
    // In the 32-pixel image this is y 14: the arrow comes down from 28 to 14, and the bar lies
    // from 9 to 12, with the same gap of two pixels.
    const float bottom = from_top(im, 18.0f);
    straight_arrow(c, 16.0f, static_cast<float>(im.height) - 4.0f, 16.0f, bottom, false, true);
    cursor_shape(c, {8, bottom - 5, 24, bottom - 5, 24, bottom - 2, 8, bottom - 2});
}

void paint_four_arrows(paint_canvas& c, const imageset_image& im)
{
    const float w = static_cast<float>(im.width), h = static_cast<float>(im.height);
    straight_arrow(c, 2.0f, h * 0.5f, w - 2.0f, h * 0.5f, true, true);
    // Drawn second, so the upright arrow's outline runs across the level one where the two meet.
    straight_arrow(c, w * 0.5f, 2.0f, w * 0.5f, h - 2.0f, true, true);
}

// Two bars with arrows pointing away from them.
void splitter(paint_canvas& c, const imageset_image& im, bool vertical_arrows)
{
    // In the 33-pixel images this is y 16. The arrows start 4 pixels from the centre and the bar,
    // 24 by 5 and drawn last, reaches 2.5 from it, which leaves 1.5 pixels between them.
    const float cx = 16.0f, cy = from_top(im, 17.0f);
    if (vertical_arrows) {
        straight_arrow(c, cx, cy + 4.0f, cx, static_cast<float>(im.height) - 1.0f, false, true);
        straight_arrow(c, cx, cy - 4.0f, cx, 1.0f, false, true);
        cursor_shape(c, {cx - 12, cy - 2.5f, cx + 12, cy - 2.5f, cx + 12, cy + 2.5f, cx - 12, cy + 2.5f});
    } else {
        straight_arrow(c, cx + 4.0f, cy, static_cast<float>(im.width) - 1.0f, cy, false, true);
        straight_arrow(c, cx - 4.0f, cy, 1.0f, cy, false, true);
        cursor_shape(c, {cx - 2.5f, cy - 12, cx + 2.5f, cy - 12, cx + 2.5f, cy + 12, cx - 2.5f, cy + 12});
    }
}
// The name follows the bar and the flag follows the arrows: a level bar goes with arrows up and
// down.
void paint_splitter_h(paint_canvas& c, const imageset_image& im) { splitter(c, im, true); }
void paint_splitter_v(paint_canvas& c, const imageset_image& im) { splitter(c, im, false); }

void paint_text_cursor(paint_canvas& c, const imageset_image& im)
{
    // In the 20-pixel image the top is y 18 and the bottom y 2. Both serifs bend one pixel toward
    // the stem, which runs from y 3 to 17.
    const float x = 10.0f, top = from_top(im, 2.0f), bottom = from_top(im, 18.0f);
    const std::vector<float> beam = {x - 4, top, x - 1, top, x, top - 1, x + 1, top, x + 4, top};
    const std::vector<float> foot = {x - 4, bottom, x - 1, bottom, x, bottom + 1, x + 1, bottom, x + 4, bottom};
    // The whole shape is drawn broad and light first, then narrow and dark, which leaves a light
    // rim of (3.2 - 1.3) / 2 = 0.95 pixels. Finishing one line in both widths before the next
    // would let the light strokes cut through the dark ones.
    for (float wdt : {3.2f, 1.3f}) {
        const paint_color col = wdt > 2 ? k_cursor_fill : k_cursor_edge;
        paint_polyline(c, beam, wdt, col);
        paint_polyline(c, foot, wdt, col);
        paint_polyline(c, {x, top - 1, x, bottom + 1}, wdt, col);
    }
}

// --- the loading-screen picture ----------------------------------------------------------------

// Smooth value noise in [0, 1].
float hash2(int x, int y)
{
    // Unsigned arithmetic wraps round by definition, for negative coordinates too. The result
    // depends on x and y alone, so the picture comes out the same at each run.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 16 bits and divides by their largest value, so both 0 and 1 can occur.
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

float value_noise(float x, float y)
{
    // floor and not a plain cast, which would round -0.5 up to 0 and leave a negative fraction
    // below.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    // Eases the fraction so that the slope is zero at the borders of a lattice cell, where creases
    // would show otherwise: 0.25 becomes 0.0625 * 2.5 = 0.156.
    const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const float a = hash2(ix, iy), b = hash2(ix + 1, iy), c = hash2(ix, iy + 1), d = hash2(ix + 1, iy + 1);
    // The blend of the four corners, multiplied out. With ux and uy both at 1 the terms cancel
    // down to d, the far corner.
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

// Adds layers of noise, each finer and half as strong as the one before. It needs at least one
// octave, as the sum is divided by the total strength.
float fbm(float x, float y, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y);
        norm += amp;
        // Factors slightly off 2, and different for x and y, keep the lattices of the layers from
        // lining up into a visible grid.
        x *= 2.03f;
        y *= 2.01f;
        amp *= 0.5f;
    }
    // Brings the result back to [0, 1] for any number of octaves: four of them add up to a
    // strength of 0.9375.
    return sum / norm;
}

// A calm evening sky over layered hills: low contrast, no detail that competes with text.
void paint_landscape(paint_canvas& c, const imageset_image& im)
{
    const int w = im.width, h = im.height;
    const paint_color zenith = paint_rgb(38, 92, 142), horizon = paint_rgb(196, 214, 226);
    const paint_color glow = paint_rgb(255, 214, 160);
    const paint_color ridges[3] = {paint_rgb(120, 146, 168), paint_rgb(78, 106, 130), paint_rgb(44, 66, 88)};
    // The glow's centre lies at 0.36 of the height, which is also the mean height of the farthest
    // ridge.
    const float sun_x = 0.68f * static_cast<float>(w), sun_y = 0.36f * static_cast<float>(h);
    // Writes the pixels directly, row by row from the bottom, so the canvas has to hold at least w
    // * h of them.
    std::vector<paint_color>& px = c.pixels();
    // Ridge heights per column, from far to near.
    std::vector<float> ridge(static_cast<std::size_t>(w) * 3);
    // Worked out once per column and not per pixel, as the noise is costly. The three heights of a
    // column lie side by side, at x * 3 + k.
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
            const float fx = static_cast<float>(x) / static_cast<float>(w);
            // Nearer ridges lie lower and vary more. The farthest stays between 0.29 and 0.43 of
            // the height, or rows 313 to 464 of 1080, and the nearest between 0.07 and 0.33.
            const float base = 0.36f - 0.08f * static_cast<float>(k);
            const float amp = 0.07f + 0.03f * static_cast<float>(k);
            ridge[static_cast<std::size_t>(x) * 3 + k] =
                static_cast<float>(h) * (base + amp * (fbm(fx * (2.5f + k) + 11.0f * k, 3.0f * k, 4) - 0.5f) * 2.0f);
        }
    for (int y = 0; y < h; ++y) {
        const float fy = static_cast<float>(y) / static_cast<float>(h);
        // The lowest fifth keeps the plain horizon colour. The clamp to 0 is needed because pow of
        // a negative number with a fractional exponent is not a number. Halfway up the rest, at fy
        // 0.6, the weight is 0.5 ^ 0.7, about 0.62.
        const paint_color sky_row = paint_mix(horizon, zenith, std::pow(std::max(0.0f, (fy - 0.2f) / 0.8f), 0.7f));
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(w);
            // Measured in picture heights, so the glow keeps its shape at other sizes; the factor
            // of 1.4 flattens it into a wide oval.
            const float d = std::hypot(static_cast<float>(x) - sun_x, (static_cast<float>(y) - sun_y) * 1.4f) /
                            static_cast<float>(h);
            // The weight is 0.55 at the glow's centre and falls to about 0.20 a quarter of the
            // height away.
            paint_color col = paint_mix(sky_row, glow, 0.55f * std::exp(-d * 4.0f));
            // Thin high clouds: stretched noise, brightest near the horizon glow.
            const float cloud = fbm(fx * 4.0f, fy * 14.0f, 4);
            // Noise up to 0.55 gives no cloud, which leaves open sky in between. The second factor
            // is 0 up to 0.35 of the height and reaches 1 at 0.85, so that clouds fade in with
            // height.
            const float cl = std::clamp((cloud - 0.55f) * 2.2f, 0.0f, 1.0f) *
                             std::clamp((fy - 0.35f) * 2.0f, 0.0f, 1.0f);
            col = paint_mix(col, paint_rgb(236, 240, 246), cl * 0.35f);
            // From far to near, so that a nearer ridge covers those behind it.
            for (int k = 0; k < 3; ++k) {
                const float top = ridge[static_cast<std::size_t>(x) * 3 + k];
                // How much of the pixel the ridge covers, which smooths its outline: with the top
                // at 300.2, row 300 gets 0.7 and row 301 gets 0.
                const float edge = std::clamp(top - static_cast<float>(y) + 0.5f, 0.0f, 1.0f);
                // Goes on to the next ridge instead of stopping, as a nearer one can still stand
                // higher in this column.
                if (edge <= 0) continue;
                // Haze: each ridge fades toward the sky colour with height inside it.
                const float depth = std::clamp((top - static_cast<float>(y)) / (0.3f * static_cast<float>(h)), 0.0f,
                                               1.0f);
                // depth is 0 at the ridge's top and reaches 1 at 0.3 of the height below it, 324
                // rows at 1080, where the darker shade is complete.
                const paint_color land = paint_mix(ridges[k], paint_shade(ridges[k], -0.25f), depth);
                col = paint_mix(col, land, edge);
            }
            // The picture is a backdrop and has to be opaque, whatever alpha the mixing left.
            col.a = 1;
            px[static_cast<std::size_t>(y) * w + x] = col;
        }
    }
}

// --- the catalogue -----------------------------------------------------------------------------

const std::vector<imageset_image> k_catalog = {
    // Push buttons: rows (disabled,) normal, pressed, hover; nine-sliced both ways.
    {"button_minor.png", 48, 108, 1, 3, false, paint_button_minor},
    {"button_minor_disableable.png", 48, 144, 1, 4, false, paint_button_minor},
    {"button_tertiary.png", 48, 108, 1, 3, false, paint_button_tertiary},
    {"button_tertiary_disableable.png", 48, 144, 1, 4, false, paint_button_tertiary},
    {"button_settings_gray.png", 24, 96, 1, 4, false, paint_settings},
    // Toggles: six rows in the layout builder's order.
    {"dg_checkbox.png", 16, 96, 1, 6, false, paint_checkbox},
    {"dg_radiobutton.png", 16, 96, 1, 6, false, paint_radio},
    {"dg_radiobutton_large.png", 20, 120, 1, 6, false, paint_radio},
    // Focus rings (nine-slices).
    {"focus_res_major.png", 24, 24, 1, 1, false, paint_focus_major},
    {"focus_res_minor.png", 24, 24, 1, 1, false, paint_focus_major},
    {"focus_res_tertiary.png", 24, 24, 1, 1, false, paint_focus_major},
    {"focus_res_tertiary_glow_only.png", 24, 24, 1, 1, false, paint_focus_glow},
    {"focus_res_checkbox.png", 24, 24, 1, 1, false, paint_focus_checkbox},
    {"focus_res_radio.png", 22, 22, 1, 1, false, paint_focus_radio},
    {"focus_res_square.png", 24, 24, 1, 1, false, paint_focus_square},
    // Text fields: the field below, its focused look above.
    {"fill_box_text.png", 60, 40, 1, 2, false, paint_text_field},
    {"fill_box_text_spacious.png", 60, 64, 1, 2, false, paint_text_field},
    // Dropdown.
    {"dropdown.png", 120, 30, 1, 1, false, paint_dropdown},
    {"dropdown_expanded.png", 120, 30, 1, 1, false, paint_dropdown_expanded},
    {"dropdown_expanded_bottom.png", 120, 12, 1, 1, false, paint_dropdown_bottom},
    {"dropdown_popup_separator.png", 120, 9, 1, 1, false, paint_list_separator},
    {"button_rad_v11_dropdown.png", 48, 120, 1, 5, false, paint_list_rows},
    {"separator_hor_tight.png", 30, 1, 1, 1, false, paint_separator},
    // Slider and progress bar.
    {"slider_bg_graph.png", 60, 8, 1, 1, false, paint_slider_track},
    {"slider_fg_h_hover.png", 12, 8, 1, 1, false, paint_slider_fill},
    {"slider_handle_empty.png", 8, 16, 1, 2, false, paint_nothing},
    {"slider_handle.png", 20, 40, 1, 2, false, paint_slider_knob},
    // Scroll bars: thickness 12, minimum thumb length 24.
    {"scroll_btn_v.png", 24, 24, 2, 2, false, paint_scroll_btn_v},
    {"scroll_btn_h.png", 24, 24, 2, 2, false, paint_scroll_btn_h},
    {"scrollbar_v.png", 12, 24, 1, 1, false, paint_scroll_track},
    {"scrollbar_h.png", 24, 12, 1, 1, false, paint_scroll_track},
    {"scrollbar_thumb_v.png", 12, 24, 1, 1, false, paint_scroll_thumb},
    {"scrollbar_thumb_h.png", 24, 12, 1, 1, false, paint_scroll_thumb},
    {"scrollbar_corner.png", 12, 12, 1, 1, false, paint_scroll_track},
    // Small parts.
    {"floating_window.png", 51, 34, 3, 2, false, paint_floating_window},
    {"help_tip_anchor.png", 16, 8, 1, 1, false, paint_anchor},
    {"help_tip_anchor_inverted.png", 16, 8, 1, 1, false, paint_anchor_inverted},
    {"palette.png", 64, 128, 1, 8, true, paint_palette},
    // Cursors, sized as their hot spots assume.
    {"mc_rot1.png", 62, 29, 1, 1, false, paint_rot1},
    {"mc_rot1_lft.png", 31, 29, 1, 1, false, paint_rot1_lft},
    {"mc_rot1_rgt.png", 31, 29, 1, 1, false, paint_rot1_rgt},
    {"mc_rot2.png", 62, 36, 1, 1, false, paint_rot2},
    {"mc_rot2_lft.png", 31, 36, 1, 1, false, paint_rot2_lft},
    {"mc_rot2_rgt.png", 31, 36, 1, 1, false, paint_rot2_rgt},
    {"mc_rot3.png", 64, 47, 1, 1, false, paint_rot3},
    {"mc_rot3_lft.png", 32, 47, 1, 1, false, paint_rot3_lft},
    {"mc_rot3_rgt.png", 32, 47, 1, 1, false, paint_rot3_rgt},
    {"mc_up_dn.png", 19, 48, 1, 1, false, paint_up_dn},
    {"mc_dn.png", 19, 24, 1, 1, false, paint_dn},
    {"mc_up.png", 19, 24, 1, 1, false, paint_up},
    {"mc_lft_rgt.png", 64, 18, 1, 1, false, paint_lft_rgt},
    {"mc_lft.png", 32, 18, 1, 1, false, paint_lft},
    {"mc_rgt.png", 32, 18, 1, 1, false, paint_rgt},
    {"mc_button.png", 31, 33, 1, 1, false, paint_button_cursor},
    {"mc_handle.png", 31, 33, 1, 1, false, paint_handle},
    {"mc_handle_dragging.png", 31, 33, 1, 1, false, paint_handle_dragging},
    {"mc_butn_up.png", 31, 32, 1, 1, false, paint_butn_up},
    {"mc_butn_dn.png", 31, 32, 1, 1, false, paint_butn_dn},
    {"mc_four_arrows.png", 40, 40, 1, 1, false, paint_four_arrows},
    {"mc_splitter_h.png", 31, 33, 1, 1, false, paint_splitter_h},
    {"mc_splitter_v.png", 31, 33, 1, 1, false, paint_splitter_v},
    {"mc_text.png", 20, 20, 1, 1, false, paint_text_cursor},
    // The loading screen's backdrop.
    {"image_background_screenshot_ins.png", 1920, 1080, 1, 1, true, paint_landscape},
};

}  // namespace

// Hands out the list itself, which lasts as long as the program. Call it once main has started: a
// static initialiser in another file may run before k_catalog is built.
const std::vector<imageset_image>& imageset_catalog() { return k_catalog; }
