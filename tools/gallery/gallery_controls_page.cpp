// The "controls" page: a small settings card with two check boxes and an action button, made
// for scripts and recordings to drive (its widgets stay where they are at any window size: the
// card hangs from the top left corner).
//
// Where scripts find things, in window pixels from the top left: "Keep downloaded files" at
// (52, 147), "Check for updates at start" at (52, 193), "Apply" at (360, 255).
#include "tools/gallery/gallery_pages.h"

#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_fonts.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_draw_batcher.h"

#include <string>

namespace {

constexpr int k_background = 41, k_panel = 42;
constexpr int k_white = 56;

class rounded : public gui_widget {
public:
    rounded(gui_widget* parent, gui_rect r, int color) : gui_widget(parent, 0), m_color(color) { set_bounds(r); }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        b->fill_round_rect(r.left, r.bottom, r.right, r.top, 8, m_color, get_effective_alpha());
    }

private:
    int m_color;
};

// A check box's value, kept by the page.
struct box_value : gui_controls_provider {
    explicit box_value(float v) : value(v) {}
    float value;
    void get_range(std::int32_t, float& lo, float& hi) override { lo = 0, hi = 1; }
    float get_value(std::int32_t) override { return value; }
    void set_value(std::int32_t, float v) override { value = v; }
    bool is_enabled(std::int32_t) override { return true; }
    void begin_change(std::int32_t) override {}
    void end_change(std::int32_t) override {}
    float get_step(std::int32_t) override { return 1; }
    void add_control_listener(std::int32_t, UTL_listener*, std::uint64_t, std::uint64_t) override {}
};

// "Apply": each press counts, and the button says how often it was pressed.
struct apply_command : gui_command_provider {
    gui_basic_button* button = nullptr;
    int presses = 0;
    void execute(std::int32_t) override
    {
        ++presses;
        if (button) button->set_all_texts("Applied (" + std::to_string(presses) + ")");
    }
    bool is_enabled(std::int32_t) override { return true; }
};

// The page's own widget: owns the values its controls show, and deletes those controls first.
class controls_page : public rounded {
public:
    using rounded::rounded;
    ~controls_page() override
    {
        while (!children().empty()) delete children().front();
    }
    box_value keep{0.0f};
    box_value updates{1.0f};
    apply_command apply;
};

gui_toggle_button* check_box(gui_widget* parent, gui_rect r, std::int32_t id, box_value* value, const char* text)
{
    static const int k_rows[GUI_button_states] = {2, 4, 3, 5, 5, 1, 0};
    auto* box = new gui_toggle_button(parent, "dg_checkbox.png", "focus_res_checkbox.png", id, true, false, value,
                                      gui_button_text_style{5, k_white});
    for (int st = 0; st < GUI_button_states; ++st) box->set_frame_row(st, k_rows[st]);
    box->m_image_gap = 8;
    box->set_all_texts(text);
    box->set_bounds(r);
    return box;
}

}  // namespace

void gallery_build_controls(gui_widget* root, int width, int height)
{
    GUI_install_fonts();
    OGL_draw_batcher& b = OGL_batcher();
    if (!b.is_ready()) b.init(1048576, 16384);
    const int W = width, H = height, m = 20;
    auto* page = new controls_page(root, {0, 0, W, H}, k_background);

    gallery_label(page, {m, H - 64, W - m, H - m}, "Controls", 21, 0, false);
    gallery_label(page, {m + 130, H - 58, W - m, H - 30}, "A live page for scripts: check boxes and a button", 10, 0,
                  false);

    const int left = m, right = m + 440, top = H - 84, bottom = top - 210;
    auto* card = new rounded(page, {left, bottom, right, top}, k_panel);
    gallery_label(card, {left + 20, top - 36, right - 20, top - 12}, "Download settings", 28, 0, false);
    check_box(card, {left + 20, top - 74, right - 20, top - 52}, 1, &page->keep, "Keep downloaded files");
    check_box(card, {left + 20, top - 120, right - 20, top - 98}, 2, &page->updates, "Check for updates at start");
    auto* apply = new gui_action_button(card, "button_minor_disableable.png", "focus_res_major.png", 3, true, true,
                                        &page->apply, gui_button_text_style{14, k_white}, 0, true);
    apply->set_all_texts("Apply");
    apply->set_bounds({right - 20 - 160, bottom + 20, right - 20, bottom + 58});
    page->apply.button = apply;
}
