// The "buttons" page: every button kind in each of its looks, check boxes and radio buttons in
// every state, decorators, sliders and progress bars, as one widget tree drawn by the toolkit's
// traversal. The page keeps its own providers, so clicks, ticks, choices and drags change what
// it shows, and a status line names the last thing done.
//
// Sections: the page's providers and its root; text helpers; the buttons card; the check-box and
// radio cards; the sliders card; the images card; the page.
#include "tools/gallery/gallery_pages.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_decorator.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_slider.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/OGL/OGL_font.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Colour-table entries the page fills for itself.
constexpr int k_page = 88, k_card = 89, k_ink = 90, k_muted = 91, k_band = 92;
// Unlike the five entries above, these two are only read here: gallery_build_buttons does not fill
// them, so the button captions take whatever colours the shared table already holds at 56 and 43.
constexpr int k_white = 56, k_text = 43;

// Declared ahead because a command keeps a pointer to the page, while the page in turn creates and
// owns the commands.
class buttons_page;

// Commands of the page's buttons: enabled or not, and a click names itself on the status line.
struct page_commands : gui_command_provider {
    page_commands(buttons_page* page, bool enabled, std::string name)
        : page(page), enabled(enabled), name(std::move(name))
    {
    }
    // Defined after buttons_page, since it writes the page's m_status and needs the complete
    // class. The id is ignored here and in is_enabled: each button gets a provider of its own, so
    // there is nothing to tell apart.
    void execute(std::int32_t) override;
    bool is_enabled(std::int32_t) override { return enabled; }
    // Borrowed: the page owns this provider, so the pointer holds for as long as the provider
    // lives.
    buttons_page* page;
    bool enabled;
    std::string name;
};

// A value with a name: a change is told on the status line ("on"/"off" for a check box, else a
// percentage).
struct page_control : gui_controls_provider {
    // The page leaves the range at 0 to 1 for every control, which is what lets set_value and
    // percent_text multiply by 100 to get a percentage. A wider range would need both of them
    // changed.
    float value = 0, minimum = 0, maximum = 1, step = 0;
    bool enabled = true;
    bool is_box = false;
    std::string name;
    // Points at the page's m_status, filled in by buttons_page::control. While it is null, changes
    // are stored without being reported.
    std::string* status = nullptr;
    void get_range(std::int32_t, float& lo, float& hi) override { lo = minimum, hi = maximum; }
    float get_value(std::int32_t) override { return value; }
    void set_value(std::int32_t, float v) override
    {
        // Stored before the early return, so a control without a name still moves; it just leaves
        // the status line alone. A slider named "While dragging" set to 0.35 reports "While
        // dragging: 35%". The percent sign belongs to the second branch only, so a check box
        // reports plain "on" or "off".
        value = v;
        if (!status || name.empty()) return;
        *status = name + ": " +
                  (is_box ? std::string(v != 0.0f ? "on" : "off") : std::to_string(std::lround(v * 100.0f)) + "%");
    }
    bool is_enabled(std::int32_t) override { return enabled; }
    void begin_change(std::int32_t) override {}
    void end_change(std::int32_t) override {}
    float get_step(std::int32_t) override { return step; }
    // Listeners are dropped, so nobody is told of a change. Widgets and texts see a new value only
    // by asking get_value or reading the field again.
    void add_control_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
};

// One radio group per row of the page (the group id is not needed: each group has its provider).
struct page_radio : gui_radio_button_provider {
    // -1 stands for no choice made. The groups on this page all start at 1, their second button.
    std::int32_t selection = -1;
    bool enabled = true;
    std::vector<std::string> names;  // by choice
    std::string* status = nullptr;
    bool is_choice_enabled(std::int32_t, std::int32_t) override { return enabled; }
    void select(std::int32_t, std::int32_t c) override
    {
        // Taken before the names are checked, so a group with no names, or a choice outside them,
        // still changes its selection and only the status text is skipped.
        selection = c;
        if (status && c >= 0 && c < static_cast<std::int32_t>(names.size())) *status = "Chosen: " + names[c];
    }
    std::int32_t get_selection(std::int32_t) override { return selection; }
};

// A progress bar's percentage, read every frame from its control.
struct percent_text : gui_text_provider {
    explicit percent_text(page_control* c) : control(c) {}
    void get_text(std::int32_t, std::string& out) override
    {
        // Rounded to the nearest whole number rather than cut off: 0.42 shows as "42%". It reads
        // the same control that the bar draws, so the two cannot disagree.
        out = std::to_string(static_cast<int>(std::lround(control->value * 100.0f))) + "%";
    }
    bool set_text(std::int32_t, const std::string&) override { return false; }
    bool is_editable(std::int32_t) override { return false; }
    void add_text_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
    page_control* control;
};

// The page's background; owns the providers, which outlive every widget of the page.
class buttons_page : public gui_widget {
public:
    buttons_page(gui_widget* parent, gui_rect r) : gui_widget(parent, 0)
    {
        set_bounds(r);
        add_decorator(std::make_unique<gui_decorator_solid_bkgnd>(this, k_page, 1.0f));
    }
    // The children have to go here, in the destructor's body: the provider vectors are members and
    // are destroyed straight after it, before the base class's destructor runs. Widgets left to
    // the base would outlive the providers they point to. The loop relies on a deleted child
    // taking itself out of children(), or it would never end.
    ~buttons_page() override
    {
        while (!children().empty()) delete children().front();
    }

    // The caller gets a borrowed pointer to hand to a widget; the page deletes the provider. The
    // name is the text shown after "Last click: ".
    page_commands* command(bool enabled, const std::string& name)
    {
        return own(m_commands, new page_commands(this, enabled, name));
    }
    // Writes the fields directly instead of calling set_value, so building the page does not
    // overwrite the opening hint on the status line. Leaving the name empty makes a control that
    // never reports, as the progress bars do.
    page_control* control(float value, bool enabled = true, const std::string& name = {}, bool is_box = false)
    {
        page_control* c = own(m_controls, new page_control);
        c->value = value;
        c->enabled = enabled;
        c->name = name;
        c->is_box = is_box;
        c->status = &m_status;
        return c;
    }
    // The caller fills in names afterwards; until then choices work but are not reported.
    page_radio* radio(std::int32_t selection, bool enabled = true)
    {
        page_radio* r = own(m_radios, new page_radio);
        r->selection = selection;
        r->enabled = enabled;
        r->status = &m_status;
        return r;
    }

    // The one string that commands, controls and radio groups all write, the latest change
    // replacing the one before. Controls and groups hold its address, so the page must stay where
    // it was allocated.
    std::string m_status = "Click, tick or drag anything above.";

private:
    // Stores the object under its base type T but returns it as U, so that the caller can go on to
    // set fields the base does not have. Deletion goes through T.
    template <typename T, typename U>
    static U* own(std::vector<std::unique_ptr<T>>& v, U* p)
    {
        v.emplace_back(p);
        return p;
    }
    std::vector<std::unique_ptr<gui_command_provider>> m_commands;
    std::vector<std::unique_ptr<gui_controls_provider>> m_controls;
    std::vector<std::unique_ptr<gui_radio_button_provider>> m_radios;
};

void page_commands::execute(std::int32_t) { page->m_status = "Last click: " + name; }

// The status line's text: whatever the page last recorded.
struct status_text : gui_text_provider {
    explicit status_text(buttons_page* p) : page(p) {}
    // Copies the page's string on every call, so a new message needs no notification to reach the
    // label.
    void get_text(std::int32_t, std::string& out) override { out = page->m_status; }
    bool set_text(std::int32_t, const std::string&) override { return false; }
    bool is_editable(std::int32_t) override { return false; }
    void add_text_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
    buttons_page* page;
};

// Starts from the toolkit's default style, so every setting other than the font and the two
// colours stays as the toolkit has it.
gui_text_style style_of(int font_type, int color)
{
    gui_text_style s;
    GUI_default_text_style(s);
    s.font = gui_font_ref{font_type, nullptr};
    s.color_index = color;
    s.outline_color_index = color;
    return s;
}

// A one-line label whose baseline sits at y, from x over width.
gui_text* text(gui_widget* parent, int font_type, int color, int x, int y, int width, gui_text_provider* provider,
               int alignment = 0)
{
    auto* t = new gui_text(-1, provider, 0, parent, true);
    t->text_style() = style_of(font_type, color);
    t->set_alignment(alignment);
    const OGL_font* f = GUI_get_font(font_type);
    // Without a font the label falls back to 12 above and 4 below the baseline, so it still gets a
    // usable box. Rounding up keeps the tallest and deepest strokes inside the bounds.
    const int ascent = f ? static_cast<int>(std::ceil(f->ascent())) : 12;
    const int descent = f ? static_cast<int>(std::ceil(f->descent())) : 4;
    // Bounds run left, bottom, right, top with y upwards. With the fallback sizes, a baseline at y
    // = 100 gives a box from 96 to 112.
    t->set_bounds({x, y - descent, x + width, y + ascent});
    return t;
}

gui_text* text(gui_widget* parent, int font_type, int color, int x, int y, int width, const std::string& s,
               int alignment = 0)
{
    return text(parent, font_type, color, x, y, width, new gui_simple_text_provider(s), alignment);
}

// Positions are the page's own and not relative to the card, here and in everything the builders
// put on one; that is why they keep adding the margin m to a card's children.
gui_widget* card(gui_widget* parent, int left, int bottom, int right, int top, const char* title)
{
    auto* w = new gui_widget(parent, 0);
    w->set_bounds({left, bottom, right, top});
    w->add_decorator(std::make_unique<gui_decorator_rounded_solid_bkgnd>(w, 10, k_card, 1.0f));
    text(w, 14, k_ink, left + 24, top - 34, right - left - 48, title);
    return w;
}

// The box reaches 60 to either side of the centre and the text is centred in it: a centre of 260
// gives a box from 200 to 320.
void caption(gui_widget* parent, int centre, int y, const char* s)
{
    text(parent, 3, k_muted, centre - 60, y, 120, s, 1);
}

// Frame rows of the check-box and radio images, state by state.
constexpr int k_toggle_rows[7] = {2, 4, 3, 5, 5, 1, 0};

void set_toggle_rows(gui_basic_button* b, bool pressed_look)
{
    // Every state is written on each call, so the pressed look below starts from a known table.
    // State 0, for instance, draws row 2, and the pressed look moves it to row 4.
    for (int st = 0; st < 7; ++st) b->set_frame_row(st, k_toggle_rows[st]);
    if (!pressed_look) return;
    // Shown pressed whatever the pointer does, so the look stays on the page.
    b->set_frame_row(0, k_toggle_rows[1]);
    b->set_frame_row(2, k_toggle_rows[1]);
    b->set_frame_row(3, k_toggle_rows[4]);
}

void build_buttons_card(buttons_page& page, int m, int width, int c1_top, int c1_bottom)
{
    gui_widget* c = card(&page, m, c1_bottom, width - m, c1_top, "Buttons");
    // The kinds table below keeps pointers to these two styles, so they must stay in scope until
    // the loop has built its buttons.
    const gui_text_style on_blue = style_of(14, k_white), on_light = style_of(14, k_text);
    const char* const looks[4] = {"Normal", "Hover", "Pressed", "Disabled"};
    struct kind {
        const char* image;
        const char* label;
        const gui_text_style* style;
        int w, h;
    };
    const kind kinds[3] = {{"button_minor_disableable.png", "Install", &on_blue, 140, 38},
                           {"button_tertiary_disableable.png", "Cancel", &on_light, 140, 38},
                           {"button_settings_gray.png", "", &on_light, 24, 24}};
    const char* const kind_names[3] = {"Primary", "Secondary", "Icon"};
    // Columns start 180 apart: with m = 40 they begin at 190, 370, 550 and 730. The captions add
    // 70, half of a 140-wide button, to sit over the middle.
    const int col0 = m + 150, col_w = 180;
    for (int i = 0; i < 4; ++i) caption(c, col0 + i * col_w + 70, c1_top - 34, looks[i]);
    for (int k = 0; k < 3; ++k) {
        // Rows are 56 apart and the large buttons 38 high, which leaves 18 between them.
        const int row_top = c1_top - 56 - k * 56;
        text(c, 4, k_muted, m + 24, row_top - 25, 120, kind_names[k]);
        for (int i = 0; i < 4; ++i) {
            // Only the wide buttons are stretched to their bounds; the 24-wide icon keeps its
            // image's proportions.
            const bool stretch = kinds[k].w > 24;
            const std::string name = std::string(kind_names[k]) + " (" + looks[i] + ")";
            auto* btn = new gui_action_button(c, kinds[k].image, "focus_res_major.png", 1, true, stretch,
                                              page.command(i != 3, name), *kinds[k].style, 0, true);
            // Has to come before the lines for states 5 and 6, which replace the caption's colour
            // for just those two.
            btn->set_all_texts(kinds[k].label);
            // A disabled caption in the dark ink, which the button halves: white on the faded
            // button would be lost.
            for (int state : {5, 6}) btn->set_state_text(state, kinds[k].label, k_ink);
            const int x = col0 + i * col_w;
            // The icon's box runs from x + 58 to x + 82, so its centre is x + 70, the same as a
            // 140-wide button's and the caption's. It is 38 high like the other rows, not 24.
            btn->set_bounds(stretch ? gui_rect{x, row_top - kinds[k].h, x + kinds[k].w, row_top}
                                    : gui_rect{x + 58, row_top - 38, x + 82, row_top});
            // The hover and pressed looks shown without a pointer: normal and hover draw that row.
            if (i == 1) btn->set_frame_row(0, btn->frame_row(2));
            // Both rows are changed because the pointer passing over the button would otherwise
            // swap the pressed look for the hover one. Row 1 itself is left alone, so a real press
            // draws the same picture.
            if (i == 2) {
                btn->set_frame_row(0, btn->frame_row(1));
                btn->set_frame_row(2, btn->frame_row(1));
            }
        }
    }
    // A focused button (focus-ring decorator) and a two-line one.
    const int x = col0 + 4 * col_w, row_top = c1_top - 56;
    caption(c, x + 85, c1_top - 34, "Focused");
    auto* btn = new gui_action_button(c, "button_minor_disableable.png", "", 1, true, true,
                                      page.command(true, "Update"), on_blue, 0, true);
    btn->set_all_texts("Update");
    btn->set_bounds({x + 10, row_top - 38, x + 160, row_top});
    btn->add_decorator(std::make_unique<gui_decorator_focus_ring>(btn, "focus_res_major.png", 1));
    auto* two = new gui_action_button(c, "button_tertiary_disableable.png", "", 1, true, true,
                                      page.command(true, "Choose folder"), on_light, 0, true);
    two->set_all_texts("Choose folder\nfor scenery");
    // Its top lines up with the second row of the grid, and it is 52 high instead of 38 to hold
    // two lines of text.
    two->set_bounds({x + 10, row_top - 56 - 52, x + 160, row_top - 56});
}

// One table of these serves both cards. The check boxes use all the fields; the radio buttons take
// only enabled and pressed, with labels of their own.
struct toggle_look {
    const char* label;
    bool on, enabled, pressed;
};

void build_toggle_cards(buttons_page& page, int m, int width, int c2_top, int c2_bottom)
{
    // The cards meet at the middle with a gap of 24: at a width of 1280 the left one ends at 628
    // and the right one starts at 652.
    const int half = width / 2;
    gui_widget* boxes = card(&page, m, c2_bottom, half - 12, c2_top, "Check boxes");
    gui_widget* radios = card(&page, half + 12, c2_bottom, width - m, c2_top, "Radio buttons");
    const gui_text_style body = style_of(4, k_text);
    const toggle_look checks[6] = {{"Keep downloaded files", false, true, false},
                                   {"Check for updates at start", true, true, false},
                                   {"Pressed", false, true, true},
                                   {"On and pressed", true, true, true},
                                   {"Unavailable while installing", false, false, false},
                                   {"Required by this version", true, false, false}};
    for (int i = 0; i < 6; ++i) {
        const int col = i % 2, row = i / 2;
        // Two columns share the card's width. With width 1280 and m = 40 they are 300 apart, at x
        // = 64 and 364, and each box is 270 wide, so neighbours stay 30 apart.
        const int x = m + 24 + col * ((half - m) / 2), y = c2_top - 60 - row * 46;
        auto* box = new gui_toggle_button(
            boxes, "dg_checkbox.png", "focus_res_checkbox.png", 1, true, false,
            page.control(checks[i].on ? 1.0f : 0.0f, checks[i].enabled, checks[i].label, true), body);
        set_toggle_rows(box, checks[i].pressed);
        box->m_image_gap = 8;
        box->set_all_texts(checks[i].label);
        box->set_bounds({x, y - 22, x + (half - m) / 2 - 30, y});
    }
    // Three groups of two, one per row: the second choice of each is selected.
    const char* const labels[6] = {"Download over the network", "Install from discs",          "Pressed",
                                   "Selected and pressed",      "Beta releases (unavailable)", "Selected, locked"};
    for (int row = 0; row < 3; ++row) {
        // A group has one enabled flag for both its buttons, read from the first of the pair. The
        // two entries of a pair in checks must therefore agree, as 4 and 5 do by both being off.
        page_radio* group = page.radio(1, checks[2 * row].enabled);
        // In order of choice, because select uses the choice as the index: choosing column 1 of
        // the first row reports "Chosen: Install from discs".
        group->names = {labels[2 * row], labels[2 * row + 1]};
        for (int col = 0; col < 2; ++col) {
            const int i = 2 * row + col;
            const int x = half + 36 + col * ((width - m - half) / 2), y = c2_top - 60 - row * 46;
            // The row goes in as the group id, which page_radio ignores, and the column as the
            // choice. That is what ties a button to its group's selection and to its entry in
            // names.
            auto* radio = new gui_radio_button(radios, i == 1 ? "dg_radiobutton_large.png" : "dg_radiobutton.png",
                                               "focus_res_radio.png", row, col, false, group, body, true, false);
            set_toggle_rows(radio, checks[i].pressed);
            radio->m_image_gap = 8;
            radio->set_all_texts(labels[i]);
            radio->set_bounds({x, y - 22, x + (width - m - half) / 2 - 30, y});
        }
    }
}

void build_slider_card(buttons_page& page, int m, int width, int c3_top, int c3_bottom)
{
    gui_widget* c = card(&page, m, c3_bottom, width - m, c3_top, "Sliders and progress");
    const int sx = m + 200, sw = 420;
    struct slider_look {
        const char* label;
        float value, step;
        bool dragging;
    };
    const slider_look sliders[3] = {{"Download speed limit", 0.6f, 0.25f, false},
                                    {"While dragging", 0.35f, 0.0f, true},
                                    {"At the minimum", 0.0f, 0.1f, false}};
    for (int i = 0; i < 3; ++i) {
        const int y = c3_top - 70 - i * 44;
        text(c, 4, k_muted, m + 24, y - 14, 170, sliders[i].label);
        // Named after its label, so dragging the first slider to the middle reports "Download
        // speed limit: 50%".
        page_control* v = page.control(sliders[i].value, true, sliders[i].label);
        v->step = sliders[i].step;
        auto* sl = new gui_slider(3, v, "slider_handle.png", "slider_bg_graph.png", "slider_bg_graph.png",
                                  "slider_fg_h_hover.png", "", "focus_res_major.png", false, static_cast<float>(sw),
                                  0.4f, c, false);
        // A strip 24 high centred on y - 10. The bounds must be set before handle_rect is asked
        // for below, since the handle's place depends on them.
        sl->set_bounds({sx, y - 10 - 12, sx + sw, y - 10 + 12});
        if (sliders[i].dragging) {
            // Shows the dragged handle until the pointer lets it go.
            const gui_rect h = sl->handle_rect();
            // Presses the handle at its centre and sends no release, which is what keeps the
            // slider in its dragged state once the page is built.
            sl->mouse_down((h.left + h.right) * 0.5f, (h.bottom + h.top) * 0.5f, 0, 1);
        }
    }
    // Progress bars: from the left and from the middle, with a percentage beside them.
    const int px = sx + sw + 80, pw = width - m - 24 - px - 60;
    struct bar {
        const char* label;
        float value;
        bool centred;
    };
    const bar bars[3] = {
        {"Downloading files", 0.42f, false}, {"Checking installation", 0.0f, false}, {"Balance", 0.7f, true}};
    for (int i = 0; i < 3; ++i) {
        // The same formula as for the sliders, so each bar lines up with the slider to its left.
        const int y = c3_top - 70 - i * 44;
        text(c, 4, k_muted, px, y + 6, pw, bars[i].label);
        page_control* v = page.control(bars[i].value);
        // Only the centred bar gets this second control; a null one leaves the graph growing from
        // the left.
        page_control* centre = bars[i].centred ? page.control(1.0f) : nullptr;
        auto* g = new gui_graph_slider(-1, v, "slider_bg_graph.png", "slider_fg_h_hover.png", c, centre);
        g->set_bounds({px, y - 18, px + pw, y - 10});
        // Uses the space held back when pw was computed. At width 1280 and m = 40 the bar runs
        // from 740 to 1156 and the text from 1170 to 1220, inside the card's edge at 1240.
        text(c, 4, k_ink, px + pw + 14, y - 18, 50, new percent_text(v));
    }
    // A solid-background band (the other background decorator) with the status line.
    auto* band = new gui_widget(c, 0);
    band->set_bounds({m + 24, c3_bottom + 20, width - m - 24, c3_bottom + 56});
    band->add_decorator(std::make_unique<gui_decorator_rounded_solid_bkgnd>(band, 6, k_band, 1.0f));
    // Starts 16 inside the band and ends exactly at its right edge, width - m - 24.
    text(band, 4, k_ink, m + 40, c3_bottom + 33, width - 2 * m - 64, new status_text(&page));
}

// A framed cell showing one way of fitting an image, with its caption below.
void fit_cell(gui_widget* card, int x, int top, int w, int h, const char* caption_text, gui_widget* shown, bool clip)
{
    auto* frame = new gui_widget(card, 0);
    frame->set_bounds({x, top - h, x + w, top});
    frame->add_decorator(std::make_unique<gui_decorator_rounded_solid_bkgnd>(frame, 6, k_page, 1.0f));
    const gui_rect inner{x + 6, top - h + 6, x + w - 6, top - 6};
    gui_widget* holder = frame;
    if (clip) {
        // A cover fit reaches past its rectangle; the clip keeps it inside the frame's padding.
        // Only there: every clip costs the batcher a flush.
        holder = new gui_widget(frame, GUI_STYLE_CLIP);
        holder->set_bounds(inner);
    }
    // The widget was made without a parent. Joining the tree here puts it under the page, whose
    // destructor then deletes it with the rest.
    shown->set_parent(holder);
    // The same rectangle whether or not there is a clipping holder, because bounds are not
    // relative to the parent.
    shown->set_bounds(inner);
    text(card, 3, k_muted, x, top - h - 16, w, caption_text, 1);
}

// Takes a plain widget, as nothing on this card needs a provider from the page.
void build_image_card(gui_widget& page, int m, int width, int c4_top, int c4_bottom)
{
    gui_widget* c = card(&page, m, c4_bottom, width - m, c4_top, "Images and placards");
    const std::string sky = "image_background_screenshot_ins.png";
    struct cell {
        const char* caption;
        std::function<gui_widget*()> make;
        bool clip = false;
    };
    // For an image made of stacked frames, row picks the frame and rows says how many there are;
    // the defaults treat the file as a single picture.
    auto image = [](const std::string& name, int h, int v, int aspect, int row = 0, int rows = 1) {
        return new gui_image(nullptr, 0, new gallery_strip_cell(name, row, rows), h, v, aspect);
    };
    auto placard = [](const std::string& name, int fit) {
        return new gui_placard(0, nullptr, name, fit, nullptr, GUI_get_font(0));
    };
    // The lambdas hold references to sky, image and placard, so they may only be called while this
    // function runs, as the loop below does. Clipping is asked for by the two cover fits alone.
    const cell cells[] = {
        {"Image, fit inside", [&] { return image(sky, 4, 4, 1); }},
        {"Image, cover", [&] { return image(sky, 4, 4, 2); }, true},
        {"Nine-slice", [&] { return image("button_tertiary.png", 3, 3, 0, 0, 3); }},
        {"Natural size", [&] { return image("button_settings_gray.png", 1, 1, 0, 1, 4); }},
        {"Placard across", [&] { return placard("separator_hor_tight.png", 0); }},
        {"Placard, fill", [&] { return placard(sky, 3); }},
        {"Placard, cover", [&] { return placard(sky, 4); }, true},
    };
    const int n = static_cast<int>(std::size(cells)), gap = 16;
    // Seven cells at width 1280 and m = 40 get (1280 - 80 - 48 - 96) / 7 = 150 each, the remainder
    // staying free on the right. The 70 taken from the height is 44 for the title above and 26 for
    // the captions below.
    const int w = (width - 2 * m - 48 - (n - 1) * gap) / n, h = c4_top - c4_bottom - 70;
    for (int i = 0; i < n; ++i)
        fit_cell(c, m + 24 + i * (w + gap), c4_top - 44, w, h, cells[i].caption, cells[i].make(), cells[i].clip);
}

}  // namespace

void gallery_build_buttons(gui_widget* root, int width, int height)
{
    // Must come before any label is made: text() measures the font to place its box and would
    // otherwise use its fallback sizes.
    GUI_install_fonts();
    // These entries sit in the table shared by everything drawn with it, so entries 88 to 92
    // change for other users too.
    OGL_set_color_entry(OGL_color_table, k_page, 238 / 255.0f, 241 / 255.0f, 245 / 255.0f);
    OGL_set_color_entry(OGL_color_table, k_card, 1, 1, 1);
    OGL_set_color_entry(OGL_color_table, k_ink, 30 / 255.0f, 38 / 255.0f, 48 / 255.0f);
    OGL_set_color_entry(OGL_color_table, k_muted, 100 / 255.0f, 108 / 255.0f, 118 / 255.0f);
    OGL_set_color_entry(OGL_color_table, k_band, 228 / 255.0f, 239 / 255.0f, 248 / 255.0f);
    OGL_draw_batcher& b = OGL_batcher();
    // Set up only if nothing has done so yet, so building the page again does not initialise the
    // batcher twice.
    if (!b.is_ready()) b.init(1048576, 16384);

    // No pointer is kept: the page belongs to root's tree, and deleting it there releases its
    // widgets first and its providers after them.
    auto& page = *new buttons_page(root, {0, 0, width, height});
    const int m = 40, top = height - 40;
    text(&page, 8, k_ink, m, top - 24, width - 2 * m, "Buttons and controls");
    text(&page, 4, k_muted, m, top - 50, width - 2 * m,
         "Every look of the installer's clickable widgets. Click, tick and drag: they all respond.");

    // Each card hangs 24 below the one before, so changing a height moves all that follow. A
    // height of 1000 puts the cards at 880 to 648, 624 to 424 and 400 to 150.
    const int c1_top = top - 80, c1_bottom = c1_top - 232;
    build_buttons_card(page, m, width, c1_top, c1_bottom);
    const int c2_top = c1_bottom - 24, c2_bottom = c2_top - 200;
    build_toggle_cards(page, m, width, c2_top, c2_bottom);
    const int c3_top = c2_bottom - 24, c3_bottom = c3_top - 250;
    build_slider_card(page, m, width, c3_top, c3_bottom);
    // Images and placards take what is left, when there is room for them.
    const int c4_top = c3_bottom - 24, c4_bottom = 24;
    // The image card's top is height - 874, so it appears from a height of 1008 upwards; at 1000
    // only 102 is left and it is omitted. The limit of 110 also guarantees its cells a height of
    // at least 40.
    if (c4_top - c4_bottom >= 110) build_image_card(page, m, width, c4_top, c4_bottom);
}
