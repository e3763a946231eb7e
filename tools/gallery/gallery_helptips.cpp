// The "helptips" page: the real tip and anchor controllers drawn beside a pointer resting over a
// widget, for a short, a wrapped, a long text and a tip flipped below the pointer, each placed in
// its panel as the help tip manager places it in a window; then the start-up's colour entries
// 18 to 31.
#include "tools/gallery/gallery_pages.h"
#include "tools/gallery/gallery_panel.h"

#include "core/GUI/GUI_draw.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_providers.h"
#include "core/GUI/GUI_resources.h"
#include "core/GUI/GUI_widget.h"
#include "core/OGL/OGL_color_table.h"
#include "core/OGL/OGL_draw_batcher.h"
#include "core/ui/MACIBM_colors.h"
#include "core/ui/help_tip_mgr.h"

#include <memory>
#include <string>

namespace {

constexpr int k_background = 41, k_panel = 42, k_widget = 18;

using filled = gallery_panel;

void add_label(gui_widget* parent, const std::string& text, int style, gui_rect r)
{
    auto* t = new gui_text(0, new gui_simple_text_provider(text), style, parent, true);
    t->set_wrap(false);
    t->set_bounds(r);
}

// A panel with a widget, the pointer resting on it (the "mc_button" image at its hot spot) and
// the tip the manager would show there.
class tip_sample : public gui_widget {
public:
    tip_sample(gui_widget* parent, gui_rect panel, gui_rect widget, float mx, float my, const std::string& text)
        : gui_widget(parent, 0), m_widget(widget), m_mx(mx), m_my(my)
    {
        set_bounds(panel);
        m_tip.set_tip_text(text);
    }
    void draw(OGL_draw_batcher* b, const gui_rect& r, const gui_rect&) override
    {
        b->fill_round_rect(r.left, r.bottom, r.right, r.top, 8, k_panel, 1);
        b->fill_round_rect(m_widget.left, m_widget.bottom, m_widget.right, m_widget.top, 5, k_widget, 1);
        const int frame[4] = {r.left, r.bottom, r.right, r.top};
        const float w = m_tip.preferred_width();
        const float h = m_tip.height_for_width(w);
        const help_tip_placement p = help_tip_place(frame, w, h, m_mx, m_my);
        m_anchor.set_anchor_state(p.flipped ? 1 : 0);
        draw_root(b, m_tip.root_widget(), {p.tip[0], p.tip[1], p.tip[2], p.tip[3]});
        draw_root(b, m_anchor.root_widget(), {p.anchor[0], p.anchor[1], p.anchor[2], p.anchor[3]});
        const int id = 18;  // "mc_button"
        const auto hot = GUI_cursor_hotspot(id);
        const gui_image_entry& img = GUI_get_image(std::string(GUI_cursor_name(id)) + ".png");
        const int cw = static_cast<int>(img.point_width()), ch = static_cast<int>(img.point_height());
        const int left = static_cast<int>(m_mx) - hot[0], top = static_cast<int>(m_my) + hot[1];
        GUI_draw_image(std::string(GUI_cursor_name(id)) + ".png", 3, left, top - ch, left + cw, top, 1);
    }

private:
    static void draw_root(OGL_draw_batcher* b, gui_widget* root, const gui_rect& r)
    {
        root->layout(r);
        // Each tip is a tree of its own, as the desktop draws it in its floating window.
        b->flush();
        GUI_draw_tree(root, r);
    }
    help_tip_wc m_tip;
    help_tip_anchor_wc m_anchor;
    gui_rect m_widget;
    float m_mx, m_my;
};

}  // namespace

void gallery_build_helptips(gui_widget* root, int width, int height)
{
    MACIBM_set_startup_colors(OGL_color_table);
    add_label(root, "Help tips: a pointer at rest over a widget with a help text", 3,
              {40, height - 60, width - 40, height - 30});

    const int gap = 30, pw = (width - 3 * gap) / 2, ph = 300;
    const int top = height - 90;
    struct sample {
        int column, row;
        int widget_dy;  // the widget's middle above the panel's bottom
        const char* text;
    };
    const sample samples[] = {
        {0, 0, 90, "The folder the simulator is installed in"},
        {1, 0, 90,
         "Downloads only the files that changed since the last update, then checks every installed file "
         "against the release."},
        {0, 1, 60,
         "Scenery packages are large. Choose the regions you fly in now and add the others later from this "
         "screen; the installer keeps what is already on disk and never downloads a package twice, even "
         "after an interrupted update."},
        {1, 1, ph - 40, "Near the top of its window the tip opens below the pointer"},
    };
    for (const sample& s : samples) {
        const int left = gap + s.column * (pw + gap);
        const int bottom = top - (s.row + 1) * ph - s.row * gap;
        const int wy = bottom + s.widget_dy;
        const gui_rect widget{left + pw / 2 - 90, wy - 18, left + pw / 2 + 90, wy + 18};
        new tip_sample(root, {left, bottom, left + pw, bottom + ph}, widget, static_cast<float>(left + pw / 2 - 20),
                       static_cast<float>(wy), s.text);
    }

    // The colour entries 18 to 31 that the start-up sets.
    const int sy = top - 2 * ph - gap - 120;
    add_label(root, "Colour entries 18 to 31", 3, {40, sy + 70, width - 40, sy + 100});
    const int sw = (width - 80 - 13 * 10) / 14;
    for (int e = 18; e <= 31; ++e) {
        const int x = 40 + (e - 18) * (sw + 10);
        new filled(root, {x, sy, x + sw, sy + 56}, e, 6);
        add_label(root, std::to_string(e), 3, {x, sy - 30, x + sw, sy - 4});
    }
    // The first child is drawn on top: the ground goes last.
    new filled(root, {0, 0, width, height}, k_background, 0);
}
