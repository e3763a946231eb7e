/*
 * Lays out the tip box and its anchor, and measures the box for its text. Each constructor builds
 * its widgets once; later changes arrive through state, as the label is bound to the tip text and
 * the switcher chooses between two images. A caller sets the text, asks for the preferred width
 * and passes that width on to get the height, so the order matters.
 */
#include "core/ui/help_tip_wc.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_labels.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_providers.h"
#include "core/OGL/OGL_font.h"

#include <cmath>

namespace {
constexpr int k_tip_style = 47;
constexpr float k_wrap_width = 300.0f;
constexpr float k_padding = 16.0f;
}  // namespace

// ---- The tip box ----------------------------------------------------------------------------

help_tip_wc::help_tip_wc() : gui_layout_widget_controller("Help tip WC")
{
    // The same style id as the label below, so the measured font matches the drawn one.
    GUI_text_style_for_id(k_tip_style, m_text_style);
    gui_layout_builder b(this, &GUI_installer_style_table(), 1.0f);
    b.begin_packer("Help tip outer packer");
    b.set_packer_padding(8, 4);
    b.add_rounded_background(4, 56, 1.0f);
    b.pack_fill();
    // The manager changes the text; the binding tells the label.
    b.add_widget(new gui_text(0, bind_string(&m_tip_text, false, [] { return false; }), k_tip_style, nullptr, false));
    b.end_container();
    b.install_root();
}

float help_tip_wc::width_for(float text_width, int lines_at_300)
{
    // Rounded up before the test: 299.2 becomes 300 and gets the wide box of 316, not 315.2.
    const float w = std::ceil(text_width);
    if (w < k_wrap_width) return w + k_padding;
    // Both widths include the padding of 16, leaving 400 or 300 for the text.
    return lines_at_300 > 3 ? 416.0f : 316.0f;
}

float help_tip_wc::height_for(float line_height, int lines) { return line_height * static_cast<float>(lines) + 8.0f; }

float help_tip_wc::preferred_width()
{
    OGL_font* f = m_text_style.font.get_font();
    // Without a font only the padding is left: 16 wide here, 8 high in height_for_width.
    if (!f) return k_padding;
    const float w = f->string_width(m_tip_text);
    return width_for(w, w < k_wrap_width ? 1 : f->count_lines_of_string(m_tip_text, k_wrap_width));
}

float help_tip_wc::height_for_width(float width)
{
    OGL_font* f = m_text_style.font.get_font();
    if (!f) return 8.0f;
    // Takes off the padding that width_for added, so a box of 316 wraps at 300. Three lines of
    // height 14 then give 50.
    return height_for(f->line_height(), f->count_lines_of_string(m_tip_text, width - k_padding));
}

// ---- The anchor -----------------------------------------------------------------------------

help_tip_anchor_wc::help_tip_anchor_wc() : gui_layout_widget_controller("Help tip anchor WC")
{
    gui_layout_builder b(this, &GUI_installer_style_table(), 1.0f);
    b.begin_packer("Help tip outer packer");
    b.pack_fill();
    b.add_switcher(0);
    // The order must match the anchor state: index 0 for a tip above the pointer, 1 for one below.
    const char* images[2] = {"help_tip_anchor.png", "help_tip_anchor_inverted.png"};
    for (int id = 0; id < 2; ++id) {
        b.add_widget(new gui_image(nullptr, 0, new gui_simple_image_provider(images[id]), 1, 0, 1));
        b.set_last_id(id);
    }
    b.end_container();
    b.end_container();
    b.install_root();
}
