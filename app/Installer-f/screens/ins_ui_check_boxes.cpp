/*
 * Builds a column of check box rows from a list, with each entry's index as its widget id.
 */
#include "app/Installer-f/screens/ins_ui_check_boxes.h"

#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"

ins_ui_check_boxes::ins_ui_check_boxes(std::vector<INS_check_box> boxes)
    : gui_layout_widget_controller("Check boxes WC"), m_boxes(std::move(boxes))
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Check boxes column");
    b.set_padding_and_spacing(0, 0, 0, 8, 8);
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        const auto id = static_cast<std::int32_t>(i);
        STYLE_add_checkbox_row(b, m_boxes[i].text, id, m_boxes[i].help_text, true);
        // The callbacks keep the index and look the entry up at each call, so m_boxes must keep
        // its size and order after this.
        b.bind(
            id, [this, i] { return m_boxes[i].get() ? 1.0f : 0.0f; }, [this, i](float v) { m_boxes[i].set(v != 0); });
    }
    b.end_container();
    b.install_root();
}
