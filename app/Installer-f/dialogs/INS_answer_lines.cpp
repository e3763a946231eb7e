#include "app/Installer-f/dialogs/INS_answer_lines.h"

#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"

namespace {
// White sentence and the kit's white button texts, one size for every button: the grey styles read
// at under 4.5:1 on the dialog's ground, and a grey "Stop" looks disabled.
constexpr std::int32_t k_sentence_style = 3, k_accent_text = STYLE_MINOR_TEXT, k_plain_text = STYLE_TERTIARY_TEXT;
constexpr std::int32_t k_button_width = 200, k_button_margin = 10;
}  // namespace

void INS_add_answer_line(gui_layout_builder& b, INS_answer_look look, std::int32_t command, const std::string& label,
                         const std::string& text)
{
    b.begin_weighted_row(GUI_ALIGN_CENTER, "Btn container");
    b.set_padding_and_spacing(0, 0, 0, 0, 8);
    b.set_next_weight(1);
    b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Btn frame");
    if (look == INS_answer_look::accent)
        STYLE_add_minor_button(b, label, command, k_button_width, k_button_margin, k_accent_text);
    else STYLE_add_tertiary_button(b, label, command, k_button_width, k_button_margin, k_plain_text);
    b.end_container();
    b.set_next_weight(2);
    b.begin_row(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Msg frame");
    b.add_label(text, k_sentence_style);
    b.set_label_wrap(true);
    b.end_container();
    b.end_container();
}
