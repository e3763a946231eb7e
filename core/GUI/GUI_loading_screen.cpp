/*
 * Lays out the start-up screen once, in the constructor, and afterwards only stores new values.
 * The heading and tips are tied to the tree by numeric id: the builder adds a widget with an id,
 * and get_text and get_value later answer for the same id. The status line and the progress bar
 * bypass the ids and read members through bindings. An id changed in the layout must therefore
 * change in both answering methods as well.
 */
#include "core/GUI/GUI_loading_screen.h"

#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/types/UTL_product.h"

namespace {

// Text ids of the tips: 12 is the heading, 13 to 15 the tip rows.
constexpr std::int32_t k_first_tip = 12;
constexpr std::int32_t k_tip_count = 4;
constexpr std::int32_t k_name = 17;
constexpr std::int32_t k_first_text = 7;

}  // namespace

ui_screen_loading::ui_screen_loading(gui_widget_controller* parent) : ui_screen_loading(false)
{
    // The delegated constructor has already built and installed the tree, so the parent adopts a
    // complete screen.
    if (parent) parent->add_child(this, nullptr);
}

ui_screen_loading::ui_screen_loading(bool split) : gui_layout_widget_controller("Loading screen")
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer_with_background("image_background_screenshot_ins.png", 4, "Loading screen bg image");
    b.pack_bottom();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_BOTTOM, "Bottom container");
    b.add_solid_background(41, 0.8f);
    b.set_padding_and_spacing(40, 16, 40, 16, 16);
    if (!split) {
        b.add_bound_label(k_name, 3);
    } else {
        b.begin_weighted_row(GUI_ALIGN_FILL, "Loading screen left/right split");
        b.set_padding_and_spacing(0, 0, 0, 0, 80);
        b.set_next_weight(1.0f);
        // Control 1 answers -1, which keeps the tips open.
        b.add_squisher(1);
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Advertisement section");
        STYLE_add_bound_block_header(b, k_first_tip, false);
        // Runs over ids 13, 14 and 15. Squisher and label share the id, so one number gives the
        // row both its text and its open state.
        for (std::int32_t id = k_first_tip + 1; id < k_first_tip + k_tip_count; ++id) {
            b.add_squisher(id);
            b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_CENTER, 0, 4, 0, 0, 0, "Tip frame");
            b.add_bound_label(id, 3);
            // Two closes for each tip: the row first, then the squisher around it.
            b.end_container();
            b.end_container();
        }
        b.end_container();
        b.end_container();
        // The right half has no page that opens: it shows nothing.
        b.add_switcher(5);
        b.end_container();
        b.add_flexible_spacer();
        b.end_container();
    }
    // Both bindings receive the address of a member, so set_status needs no access to the widgets.
    b.add_provider_label(bind_string(&m_status, false, [] { return true; }), 3);
    STYLE_add_progress_bar(b, bind_ratio(&m_progress), -1);
    b.end_container();
    b.end_container();
    b.install_root();
}

void ui_screen_loading::set_status(const std::string& text, float progress)
{
    m_status = text;
    m_progress = progress;
}

void ui_screen_loading::set_texts(const std::string& title, const std::string& line1, const std::string& line2,
                                  const std::string& line3)
{
    m_texts[0] = title;
    m_texts[1] = line1;
    m_texts[2] = line2;
    m_texts[3] = line3;
}

void ui_screen_loading::set_tips(const std::vector<std::string>& tips) { m_tips = tips; }

void ui_screen_loading::get_text(std::int32_t id, std::string& out)
{
    if (id == k_name) {
        out = sim_product_info::installer_name();
    } else if (id >= k_first_tip && id < k_first_tip + k_tip_count) {
        const std::size_t i = static_cast<std::size_t>(id - k_first_tip);
        // Id 14 reads entry 2. With only two tips stored, ids 14 and 15 answer an empty text.
        out = i < m_tips.size() ? m_tips[i] : std::string();
    }
}

float ui_screen_loading::get_value(std::int32_t id)
{
    if (id == 1 || id == 2) return -1.0f;
    if (id == 5) return 6.0f;
    if (id >= k_first_text && id < k_first_text + 4) return m_texts[id - k_first_text].empty() ? 0.0f : 1.0f;
    if (id >= k_first_tip && id < k_first_tip + k_tip_count) {
        const std::size_t i = static_cast<std::size_t>(id - k_first_tip);
        // A stored but empty tip answers 0, just like one that was not supplied.
        return i < m_tips.size() && !m_tips[i].empty() ? 1.0f : 0.0f;
    }
    return 0.0f;
}
