// Sections: shared helpers; gui_basic_button (state, rectangles, mouse, measuring, drawing);
// the four kinds.
#include "core/GUI/GUI_button.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"
#include "core/types/UTL_string.h"

#include <algorithm>
#include <cmath>

// ---- shared helpers -----------------------------------------------------------------------------

namespace {

// All four edges count as inside. The cast drops the fraction, so with a right edge of 10 a
// pointer at 10.9 still hits.
bool inside_closed(const gui_rect& r, float fx, float fy)
{
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
}

// Tells a real rectangle from the empty one that background_rect and icon_rect return when there
// is no image.
bool has_area(const gui_rect& r) { return r.width() != 0 && r.height() != 0; }

constexpr int k_button_cursor = 18;

}  // namespace

gui_button_text_style::operator gui_text_style() const
{
    // Starts from the default style, so whatever the short style doesn't carry has a defined
    // value; the outline takes the text's own colour.
    gui_text_style s;
    GUI_default_text_style(s);
    s.font.font_type = font_type;
    s.color_index = color_index;
    s.outline_color_index = color_index;
    return s;
}

// Gives the rectangle an image covers, without drawing it. The grid has four lines each way, and
// the first and last are the outer edges, cut to whole numbers.
gui_rect GUI_nine_slice_bounds(const std::string& name, const gui_rect& rect, int col, int row, int cols, int rows,
                               int h_mode, int v_mode, int aspect)
{
    const gui_nine_slice_grid g = GUI_layout_image(name, rect.left, rect.bottom, rect.right, rect.top, col, row, cols,
                                                   rows, h_mode, v_mode, aspect);
    return {static_cast<std::int32_t>(g.x[0]), static_cast<std::int32_t>(g.y[0]), static_cast<std::int32_t>(g.x[3]),
            static_cast<std::int32_t>(g.y[3])};
}

// ---- gui_basic_button ---------------------------------------------------------------------------

gui_basic_button::gui_basic_button(std::int32_t id, gui_widget* parent, const std::string& image,
                                   const std::string& focus_image, int rows, bool stretch, const gui_text_style& style,
                                   int aspect, bool whole_widget_hit, bool has_hover_frame)
    : gui_widget(id, parent, 0), m_has_hover_frame(has_hover_frame), m_image(image), m_rows(rows), m_stretch(stretch),
      m_aspect(aspect), m_whole_widget_hit(whole_widget_hit)
{
    // Every state starts with the same style; set_state_text can later recolour one state alone.
    m_styles.fill(style);
    set_focus_image(focus_image);
}

void gui_basic_button::set_rows_table(std::initializer_list<std::pair<int, int>> state_rows)
{
    // States the table doesn't name fall back to row 0. The state is used as an index unchecked,
    // so it must be below GUI_button_states.
    m_frame_rows.fill(0);
    for (const auto& [state, row] : state_rows) m_frame_rows[state] = row;
}

// Picks the index used for texts, styles, frame rows and icon rows: 0 idle, 1 down, 2 hovered, 3
// checked, 4 checked and down, 5 disabled, 6 disabled and checked. The tests run by rank: disabled
// beats down, down beats checked, checked beats hover. A checked button under the pointer is thus
// 3, not 2.
int gui_basic_button::visual_state() const
{
    const bool enabled = is_enabled(), on = is_checked();
    const bool down = m_pressed || m_highlighted;
    if (!enabled) return on ? 6 : 5;
    if (down) return on ? 4 : 1;
    if (on) return 3;
    // Stands last because it looks up the pointer and the visible rectangle, which buttons without
    // a hover frame need not pay for.
    if (m_has_hover_frame && is_hovered()) return 2;
    return 0;
}

std::string gui_basic_button::get_text() const { return m_texts[visual_state()]; }

void gui_basic_button::set_all_texts(const std::string& text)
{
    m_texts.fill(text);
    changed();
}

void gui_basic_button::set_all_texts_and_color(const std::string& text, int color_index)
{
    m_texts.fill(text);
    for (gui_text_style& s : m_styles) s.color_index = color_index;
    changed();
}

void gui_basic_button::set_state_text(int state, const std::string& text, int color_index)
{
    // A state out of range is ignored, which keeps the array accesses below in bounds.
    if (state < 0 || state >= GUI_button_states) return;
    m_texts[state] = text;
    m_styles[state].color_index = color_index;
    changed();
}

void gui_basic_button::set_all_frame_rows(int row)
{
    m_frame_rows.fill(row);
    changed();
}

// Uses one icon row and one colour for all states, replacing whatever single states had before.
void gui_basic_button::set_icon(const std::string& icon, int icon_rows, int row, int color_index)
{
    m_icon = icon;
    m_icon_row_count = icon_rows;
    m_icon_rows.fill(row);
    m_icon_colors.fill(color_index);
    changed();
}

int gui_basic_button::natural_w(const std::string& name) const
{
    return name.empty() ? 0 : static_cast<int>(GUI_get_image(name).point_width());
}

// This is the height of the whole strip with all its rows; measure_height divides by the row count
// to get one frame. An empty name gives 0, so callers need no test of their own.
int gui_basic_button::natural_h(const std::string& name) const
{
    return name.empty() ? 0 : static_cast<int>(GUI_get_image(name).point_height());
}

gui_rect gui_basic_button::background_rect() const
{
    if (m_image.empty()) return {};
    // With an image gap the image keeps to the left edge, where draw counts on it when it starts
    // the text at left + image width + gap.
    const int h_mode = m_image_gap != 0 ? 0 : m_stretch ? 4 : 1;
    const int v_mode = m_stretch ? 4 : 1;
    // Every frame of a strip has the same size, so any row gives the state's rectangle; row 0
    // keeps the hover test (which needs this rectangle) out of the state.
    return GUI_nine_slice_bounds(m_image, get_bounds(), 0, 0, 1, m_rows, h_mode, v_mode, 0);
}

gui_rect gui_basic_button::icon_rect() const
{
    if (m_icon.empty()) return {};
    return GUI_nine_slice_bounds(m_icon, get_bounds(), 0, 0, 1, m_icon_row_count, 1, 1, 0);
}

gui_rect gui_basic_button::content_rect() const
{
    const gui_rect bg = background_rect(), icon = icon_rect();
    // An empty rectangle sits at 0,0, so joining it would stretch the result to the origin. It is
    // left out, and the other one is returned alone.
    if (!has_area(bg)) return icon;
    if (!has_area(icon)) return bg;
    return {std::min(bg.left, icon.left), std::min(bg.bottom, icon.bottom), std::max(bg.right, icon.right),
            std::max(bg.top, icon.top)};
}

gui_rect gui_basic_button::hit_rect() const
{
    if (m_whole_widget_hit) return get_bounds();
    const gui_rect c = content_rect();
    const gui_rect w = get_bounds();
    // The images get a margin of 10 on each side, but never beyond the widget. In a widget from 0
    // to 100, content from 30 to 60 is hit from 20 to 70, and content from 5 to 95 from 0 to 100.
    return {std::max(c.left - 10, w.left), std::max(c.bottom - 10, w.bottom), std::min(c.right + 10, w.right),
            std::min(c.top + 10, w.top)};
}

gui_mouse_result gui_basic_button::mouse_down(float x, float y, std::int32_t, std::int32_t)
{
    // The press is taken even when it misses the hit area; m_pressed records whether it landed,
    // and on_press runs only then.
    m_pressed = inside_closed(hit_rect(), x, y) ? 1 : 0;
    if (m_pressed) on_press();
    return GUI_TAKEN;
}

void gui_basic_button::mouse_up(float x, float y, std::int32_t)
{
    // The place of the release decides: a pointer dragged off the button before letting go
    // activates nothing. activate runs while m_pressed is still set, and on_release follows it.
    if (inside_closed(hit_rect(), x, y) && is_enabled()) activate();
    on_release();
    m_pressed = 0;
}

void gui_basic_button::mouse_cancel(std::int32_t)
{
    // Ends the press without activating. As in mouse_up, on_release runs even if the press missed
    // and on_press didn't, so an override must not count on the two coming in pairs.
    on_release();
    m_pressed = 0;
}

bool gui_basic_button::is_hovered() const
{
    gui_rect v;
    if (!get_visible_rect(v)) return false;
    float x = 0, y = 0;
    if (!GUI_env().pointer_position(&x, &y)) return false;
    // Clipped to the visible part, so a piece of the button that is cut off by its surroundings
    // doesn't react to the pointer.
    const gui_rect h = GUI_intersect(hit_rect(), v);
    // Right and top edges are outside here, unlike in inside_closed, so buttons that share an edge
    // are not both hovered.
    return h.left <= x && x < h.right && h.bottom <= y && y < h.top;
}

gui_mouse_result gui_basic_button::get_cursor(float, float, std::int32_t& cursor)
{
    // The coordinates passed in are not used; is_hovered asks for the pointer itself, so cursor
    // and hover frame agree.
    if (!is_enabled() || !is_hovered()) return GUI_DECLINED;
    cursor = k_button_cursor;
    return GUI_TAKEN;
}

// Measures the widest line over all states, not just the current one, so the button keeps its
// width when its state changes. Wrapped text adds nothing, since it adapts to the width the widget
// gets.
void gui_basic_button::measure_width(std::int32_t& out)
{
    const int w_img = natural_w(m_image);
    int w_text = 0;
    if (!m_wrap)
        for (int s = 0; s < GUI_button_states; ++s) {
            if (m_texts[s].empty()) continue;
            OGL_font* font = m_styles[s].font.get_font();
            if (!font) continue;
            for (const std::string& line : STR_split_lines(m_texts[s]))
                w_text = std::max(w_text, static_cast<int>(std::ceil(font->string_width(line))));
        }
    // With an image 20 wide, a gap of 6 and text 50 wide the result is 76. Without a gap the text
    // lies over the image, so the larger counts: a margin of 8 gives max(66, 20) = 66.
    if (m_image_gap != 0) out = std::max(w_img + m_image_gap + w_text, m_min_width);
    else out = std::max({w_text + 2 * m_text_margin, w_img, m_min_width});
}

void gui_basic_button::measure_height(std::int32_t width, std::int32_t& out)
{
    const int nw = natural_w(m_image), nh = natural_h(m_image);
    if (m_aspect != 0 && nw > 0 && m_rows > 0) {
        // Keeps the proportions of one frame: a 100 by 80 strip of 2 rows at width 200 gives 200 *
        // 80 / 100 / 2 = 80. Multiplying first keeps the integer division from losing the ratio.
        out = std::max(width * nh / nw / m_rows, m_min_height);
        return;
    }
    // An aspect button without an image keeps its frame height.
    int h = m_rows > 0 ? nh / m_rows : 0;
    // The line pitch comes from the font of state 0 for every state, as in draw, so lines don't
    // move apart when the state changes.
    OGL_font* font0 = m_styles[0].font.get_font();
    const float pitch = font0 ? font0->box_height() : 0.0f;
    for (int s = 0; s < GUI_button_states; ++s) {
        if (m_texts[s].empty() || !font0) continue;
        const int n = m_wrap ? font0->count_lines_of_string(m_texts[s], static_cast<float>(width))
                             : static_cast<int>(STR_split_lines(m_texts[s]).size());
        // The tallest state decides, so the height holds through state changes. Three lines at a
        // pitch of 14.5 make 43.5, rounded to 44.
        h = std::max(h, static_cast<int>(std::lround(n * pitch)));
    }
    out = std::max(h, m_min_height);
}

void gui_basic_button::draw(OGL_draw_batcher* batcher, const gui_rect& r, const gui_rect&)
{
    const float a = get_effective_alpha();
    // Read once, so that frame, text and icon of one drawing belong to the same state even if the
    // provider's answers would change.
    const int s = visual_state();
    if (!m_image.empty()) {
        const int v_mode = m_stretch ? (m_aspect != 0 ? 4 : 3) : 1;
        const int h_mode = m_image_gap != 0 ? 0 : v_mode;
        GUI_draw_nine_slice(m_image, r.left, r.bottom, r.right, r.top, 0, m_frame_rows[s], 1, m_rows, h_mode, v_mode,
                            m_aspect, GUI_tint_entry, a);
    }
    if (!m_texts[s].empty()) {
        const std::vector<std::string> lines = STR_split_lines(m_texts[s]);
        OGL_font* font0 = m_styles[0].font.get_font();
        OGL_font* font = m_styles[s].font.get_font();
        // Both fonts are needed: the one of state 0 spaces the lines, the one of the current state
        // places the baseline within its line.
        if (font0 && font) {
            const float pitch = font0->box_height();
            const int n = static_cast<int>(lines.size());
            float x;
            int alignment = m_text_alignment;
            // Sets the anchor x that fits the alignment: 0 starts at the left margin, 2 ends at
            // the right margin, other values centre. A gap overrides this, and the text starts
            // right of the image.
            if (m_image_gap != 0) {
                x = static_cast<float>(r.left + natural_w(m_image) + m_image_gap);
                alignment = 0;
            } else if (alignment == 0) {
                x = static_cast<float>(r.left + m_text_margin);
            } else if (alignment == 2) {
                x = static_cast<float>(r.right - m_text_margin);
            } else {
                x = static_cast<float>((r.left + r.right) / 2);
                alignment = 1;
            }
            float width = static_cast<float>(r.right - r.left);
            if (m_whole_widget_hit && m_wrap) width -= static_cast<float>(natural_w(m_image));
            // With an image gap the text has the room right of the image.
            if (m_image_gap != 0) width = static_cast<float>(r.right) - x;
            // Disabled states 5 and 6 fade their text to half, which marks them even when the
            // strip has no disabled row.
            const float text_alpha = (s == 5 || s == 6) ? a * 0.5f : a;
            const float mid = (r.bottom + r.top) * 0.5f;
            OGL_draw_batcher* b = batcher ? batcher : &OGL_batcher();
            gui_text_style& style = m_styles[s];
            for (int i = 0; i < n; ++i) {
                // Spreads the lines evenly around the middle, the first on top because y grows
                // upward. Three lines at pitch 20 around 50 get the centres 70, 50 and 30; a
                // single line sits at 50.
                const float centre = mid + (n - 1 - 2 * i) * pitch * 0.5f;
                const float baseline = font->centered_baseline(centre - pitch * 0.5f, centre + pitch * 0.5f);
                const std::string& line = lines[i];
                if (m_wrap)
                    GUI_draw_styled_text(b, style, x, baseline, line.data(), line.data() + line.size(), 0.0f, width,
                                         alignment, text_alpha);
                else GUI_draw_text_fitted(b, style, x, baseline, line, 0.0f, width, alignment, text_alpha);
            }
        }
    }
    if (!m_icon.empty()) {
        const int h_mode = m_icon_alignment == 0 ? 0 : m_icon_alignment == 1 ? 1 : 2;
        GUI_draw_nine_slice(m_icon, r.left, r.bottom, r.right, r.top, 0, m_icon_rows[s], 1, m_icon_row_count, h_mode, 1,
                            m_icon_aspect, m_icon_colors[s], a);
    }
    // Comes last so that the focus mark is drawn after frame, text and icon; toggle and radio
    // buttons replace it with a mark around their content.
    draw_focus(batcher);
}

void gui_basic_button::draw_focus(OGL_draw_batcher* batcher)
{
    if (GUI_shows_focus_ring(this)) GUI_draw_focus_ring(batcher, get_bounds(), focus_image(), 0);
}

gui_basic_button* GUI_find_default_button(gui_widget* root)
{
    // A subtree with zero alpha is skipped whole, so a hidden page can't supply the default
    // button.
    if (!root || root->get_effective_alpha() == 0.0f) return nullptr;
    // A disabled default doesn't end the search; its children and the rest of the tree are still
    // tried, depth first, and the first match wins.
    if (auto* b = dynamic_cast<gui_basic_button*>(root); b && b->m_default && b->is_enabled()) return b;
    for (gui_widget* child : root->children())
        if (gui_basic_button* b = GUI_find_default_button(child)) return b;
    return nullptr;
}

void GUI_set_default_button(gui_widget* root, std::int32_t command)
{
    if (!root) return;
    // Assigns rather than only sets, so the former default loses its mark in the same walk. A
    // command that no action button has leaves none of them marked.
    if (auto* b = dynamic_cast<gui_action_button*>(root)) b->m_default = b->id() == command;
    for (gui_widget* child : root->children()) GUI_set_default_button(child, command);
}

bool gui_basic_button::accepts_focus() const { return !focus_image().empty() && is_enabled(); }

bool gui_basic_button::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    // Return counts only for buttons that ask for it through presses_on_return; otherwise the key
    // is answered with false and stays free for others.
    const bool is_return = virtual_key == ZORM_VK_RETURN || virtual_key == ZORM_VK_ENTER;
    if (virtual_key != ZORM_VK_SPACE && !(is_return && presses_on_return())) return false;
    // The release belongs to the same press: it must not reach a screen's own Return.
    if ((flags & GUI_KEY_DOWN) && is_enabled()) activate();
    // Reached on release and for a disabled button too: the key is taken, though nothing was
    // activated.
    return true;
}

void gui_basic_button::draw_focus_image_around_content()
{
    if (focus_image().empty() || !GUI_shows_focus_ring(this)) return;
    // The mark goes 2 outside the image and icon rather than around the widget, which may also
    // hold a wide text.
    const gui_rect c = content_rect();
    GUI_draw_nine_slice(focus_image(), c.left - 2, c.bottom - 2, c.right + 2, c.top + 2, 0, 0, 1, 1, 3, 3, 0,
                        GUI_tint_entry, 1.0f);
}

// ---- gui_action_button --------------------------------------------------------------------------

gui_action_button::gui_action_button(gui_widget* parent, const std::string& image, const std::string& focus_image,
                                     std::int32_t command, bool has_disabled_frame, bool stretch,
                                     gui_command_provider* commands, const gui_text_style& style, int aspect,
                                     bool has_hover_frame)
    : gui_basic_button(command, parent, image, focus_image,
                       2 + (has_disabled_frame ? 1 : 0) + (has_hover_frame ? 1 : 0), stretch, style, aspect, false,
                       has_hover_frame),
      m_commands(commands)
{
    // The strip runs disabled, idle, down, hovered, or the same without the first. The hover entry
    // may stay in the table for a strip without that row, since visual_state gives 2 only with a
    // hover frame.
    if (has_disabled_frame) set_rows_table({{5, 0}, {0, 1}, {1, 2}, {2, 3}});
    else set_rows_table({{0, 0}, {1, 1}, {2, 2}});
}

// The provider is asked anew each time, so the button keeps no enabled flag that could go stale;
// the widget id doubles as the command.
bool gui_action_button::is_enabled() const { return m_commands->is_enabled(id()); }
void gui_action_button::activate() { m_commands->execute(id()); }

// ---- gui_action_button_dynamic_text -------------------------------------------------------------

gui_action_button_dynamic_text::gui_action_button_dynamic_text(gui_widget* parent, const std::string& image,
                                                               const std::string& focus_image, std::int32_t command,
                                                               bool has_disabled_frame, bool stretch,
                                                               gui_command_provider* commands,
                                                               const gui_text_style& style, int aspect,
                                                               bool has_hover_frame, gui_text_provider* texts)
    : gui_action_button(parent, image, focus_image, command, has_disabled_frame, stretch, commands, style, aspect,
                        has_hover_frame),
      m_texts(texts)
{
    // Registers for news of the text under the button's own id; receive is where it arrives.
    m_texts->add_text_listener(id(), this, 0, 0);
}

std::string gui_action_button_dynamic_text::get_text() const
{
    std::string text;
    m_texts->get_text(id(), text);
    return text;
}

// Copies the provider's text into all states, because the base class measures and draws from its
// own texts. Both overrides below must call it first, or they would work with the previous text.
void gui_action_button_dynamic_text::fetch_text() { set_all_texts(get_text()); }

void gui_action_button_dynamic_text::draw(OGL_draw_batcher* batcher, const gui_rect& rect, const gui_rect& visible)
{
    fetch_text();
    gui_action_button::draw(batcher, rect, visible);
}

void gui_action_button_dynamic_text::measure_width(std::int32_t& out)
{
    fetch_text();
    gui_action_button::measure_width(out);
}

// The message is only a signal and its words are not read; the new text is fetched at the next
// measuring or drawing.
void gui_action_button_dynamic_text::receive(std::uint64_t, std::uint64_t) { changed(); }

// ---- gui_toggle_button --------------------------------------------------------------------------

gui_toggle_button::gui_toggle_button(gui_widget* parent, const std::string& image, const std::string& focus_image,
                                     std::int32_t control, bool has_disabled_frame, bool stretch,
                                     gui_controls_provider* controls, const gui_text_style& style)
    : gui_basic_button(control, parent, image, focus_image, has_disabled_frame ? 6 : 4, stretch, style, 0, true, false),
      m_controls(controls)
{
    // In the six-row strip the disabled pair comes first, then unchecked idle and down, then
    // checked idle and down. State 2 needs no row, as this kind never has a hover frame.
    if (has_disabled_frame) set_rows_table({{5, 0}, {6, 1}, {0, 2}, {1, 3}, {3, 4}, {4, 5}});
    else set_rows_table({{0, 0}, {1, 1}, {3, 2}, {4, 3}});
}

bool gui_toggle_button::is_enabled() const { return m_controls->is_enabled(id()); }
bool gui_toggle_button::is_checked() const { return static_cast<int>(m_controls->get_value(id())) != 0; }

void gui_toggle_button::activate()
{
    // begin_change and end_change enclose the write, so the provider can tell where one user
    // action starts and ends.
    m_controls->begin_change(id());
    // Flip what the box shows: a value of 0.5 shows as off, so a click turns it on.
    m_controls->set_value(id(), is_checked() ? 0.0f : 1.0f);
    m_controls->end_change(id());
}

void gui_toggle_button::draw_focus(OGL_draw_batcher*) { draw_focus_image_around_content(); }

// ---- gui_radio_button ---------------------------------------------------------------------------

gui_radio_button::gui_radio_button(gui_widget* parent, const std::string& image, const std::string& focus_image,
                                   std::int32_t group, std::int32_t choice, bool stretch,
                                   gui_radio_button_provider* radios, const gui_text_style& style,
                                   bool has_disabled_frame, bool has_hover_frame)
    : gui_basic_button(choice, parent, image, focus_image, 4 + (has_disabled_frame ? 2 : 0) + (has_hover_frame ? 1 : 0),
                       stretch, style, 0, !stretch, has_hover_frame),
      m_group(group), m_radios(radios)
{
    // Numbers the rows in strip order, skipping those the strip lacks. With both options states 5,
    // 6, 0, 1, 2, 3, 4 get rows 0 to 6, seven in all, as counted for the base class; with neither,
    // states 0, 1, 3, 4 get rows 0 to 3. The order of these lines is therefore the layout of the
    // image.
    int row = 0;
    if (has_disabled_frame) {
        set_frame_row(5, row++);
        set_frame_row(6, row++);
    }
    set_frame_row(0, row++);
    set_frame_row(1, row++);
    if (has_hover_frame) set_frame_row(2, row++);
    set_frame_row(3, row++);
    set_frame_row(4, row++);
}

bool gui_radio_button::is_enabled() const { return m_radios->is_choice_enabled(m_group, id()); }
// Being checked is derived from the group's selection, so choosing one button unchecks the others
// without any message between them.
bool gui_radio_button::is_checked() const { return m_radios->get_selection(m_group) == id(); }
void gui_radio_button::activate() { m_radios->select(m_group, id()); }

bool gui_radio_button::handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    const bool back = virtual_key == ZORM_VK_LEFT || virtual_key == ZORM_VK_UP;
    if (!back && virtual_key != ZORM_VK_RIGHT && virtual_key != ZORM_VK_DOWN)
        return gui_basic_button::handle_key(character, virtual_key, flags);
    // The release of an arrow key is taken without a second move.
    if (!(flags & GUI_KEY_DOWN)) return true;
    // Climbs to the root because buttons of one group may sit under different parents.
    gui_widget* top = this;
    while (top->parent()) top = top->parent();
    std::vector<gui_widget*> order;
    GUI_collect_focusable(top, order);
    // Group number and provider must both match, since two providers may use the same number.
    std::vector<gui_radio_button*> group;
    for (gui_widget* w : order)
        if (auto* r = dynamic_cast<gui_radio_button*>(w); r && r->m_group == m_group && r->m_radios == m_radios)
            group.push_back(r);
    const auto it = std::find(group.begin(), group.end(), this);
    // A button that is not in the focus order has no neighbour to go to; the key is still taken.
    if (it == group.end()) return true;
    const std::size_t n = group.size(), i = static_cast<std::size_t>(it - group.begin());
    // Wraps at both ends: of three buttons, back from 0 gives (0 + 3 - 1) % 3 = 2 and forward from
    // 2 gives 0. Adding n before subtracting keeps the unsigned index from underflowing.
    gui_radio_button* next = group[back ? (i + n - 1) % n : (i + 1) % n];
    // The choice follows the focus only if the focus really moved, so the two don't drift apart.
    if (GUI_take_focus(next)) next->activate();
    return true;
}

void gui_radio_button::draw_focus(OGL_draw_batcher*)
{
    if (GUI_shows_focus_ring(this)) {
        // Marks image and icon only, like the toggle button, so the text stays outside the ring.
        const gui_rect c = content_rect();
        GUI_draw_nine_slice(focus_image(), c.left - 2, c.bottom - 2, c.right + 2, c.top + 2, 0, 0, 1, 1, 3, 3, 0,
                            GUI_tint_entry, 1.0f);
    }
}
