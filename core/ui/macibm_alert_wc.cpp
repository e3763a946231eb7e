#include "core/ui/macibm_alert_wc.h"

#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/GUI/GUI_types.h"
#include "core/types/UTL_string.h"
#include "platform/QORVIS_shell.h"
#include "translation/TRN_translate.h"

namespace {
constexpr std::int32_t k_row_style = 3;
}

macibm_alert_wc::macibm_alert_wc(unsigned char* dismissed)
    : gui_synchronous_widget_controller("MACIBM alert WC"), m_dismissed(dismissed)
{
    build();
}

void macibm_alert_wc::build()
{
    reset();
    gui_layout_builder b = STYLE_init_builder(this);
    // The main button's text is asked from the controller (id 0), so a report can rename it.
    STYLE_begin_centered_window(b, TRN_translate("BE ADVISED"), "", k_main_button, TRN_translate("Learn More"),
                                k_learn_more, "", -1, 70);
    // Long reports (a path, a server's answer) scroll instead of pushing the buttons out.
    b.begin_vertical_scroll_area();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "");
    // The right padding keeps wrapped text off the scroll bar.
    b.set_padding_and_spacing(0, 0, 12, 0, 8);
    for (std::int32_t id = k_first_line; id <= k_location_line; ++id) {
        b.add_bound_label(id, k_row_style);
        b.set_label_wrap(true);
    }
    b.end_container();
    b.end_container();
    STYLE_end_centered_window(b);
    b.install_root();
}

void macibm_alert_wc::set_lines(const macibm_alert_record& r)
{
    const std::string* rows[5] = {&r.line1, &r.line2, &r.line3, &r.plain, &r.location};
    for (int i = 0; i < 5; ++i) m_rows[i] = *rows[i];
    if (r.link.empty()) m_link.reset();
    else m_link = r.link;
    if (!r.button.empty()) m_caption = MACIBM_alert_button_caption(r.button);
}

void macibm_alert_wc::reset()
{
    for (std::optional<std::string>& row : m_rows) row.reset();
    m_link.reset();
    m_caption = TRN_translate("Understood");
    STR_cut_utf8(m_caption, 199);
}

void macibm_alert_wc::get_text(std::int32_t id, std::string& out)
{
    if (id == k_main_button) out = m_caption;
    else if (id >= k_first_line && id <= k_location_line && m_rows[id - k_first_line]) out = *m_rows[id - k_first_line];
}

float macibm_alert_wc::get_value(std::int32_t) { return m_link ? 1.0f : 0.0f; }

void macibm_alert_wc::execute(std::int32_t command)
{
    // Only a link that passed the "http://" / "https://" test is ever opened.
    if (command == k_learn_more && m_link && !QORVIS_open_url(m_link->c_str())) {
        // Nothing can open it: the dialog stays, with the address in place of the button.
        m_rows[k_plain_row] = MACIBM_no_opener_text() + "\n" + *m_link;
        m_link.reset();
        return;
    }
    reset();
    if (m_dismissed) *m_dismissed = 1;
}

bool macibm_alert_wc::handle_key(std::int32_t, std::int32_t virtual_key, std::int32_t flags)
{
    if (!(flags & GUI_KEY_DOWN)) return false;
    if (virtual_key != ZORM_VK_RETURN && virtual_key != ZORM_VK_ENTER && virtual_key != ZORM_VK_ESCAPE) return false;
    execute(k_main_button);
    return true;
}

void macibm_alert_wc::on_activate() { GUI_take_focus(this); }

gui_close_taken macibm_alert_wc::answer_close()
{
    if (m_dismissed && *m_dismissed) return gui_close_taken::not_taken;
    execute(k_main_button);
    return gui_close_taken::answered;
}
