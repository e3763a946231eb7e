/*
 * Builds the licence page in one pass when the screen is constructed, and from then on works
 * through callbacks. An outer packer holds three parts: the product's points with the agreement
 * box at the top, the usage-data box with its link at the bottom, and the scrolling supplier's
 * terms between them. Both boxes read and write flags owned by the caller, so the page keeps no
 * copy of either choice.
 */
#include "app/Installer-f/screens/ins_ui_eula.h"

#include "app/Installer-f/screens/INS_eula_terms.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "translation/TRN_translate.h"

#include <cmath>

namespace {

constexpr std::int32_t k_body_style = 7;
constexpr std::int32_t k_terms_style = 3;
constexpr std::int32_t k_capitals_style = 26;
constexpr std::int32_t k_heading_style = 29;
constexpr std::int32_t k_terms_background = 41;

void add_wrapped_label(gui_layout_builder& b, const std::string& text, std::int32_t style)
{
    b.add_label(text, style);
    b.set_label_wrap(true);
}

// The supplier's terms stay in English: they are its binding text.
void add_navdata_terms(gui_layout_builder& b)
{
    const INS_navdata_terms& terms = INS_navdata_terms_text();
    b.begin_vertical_scroll_area();
    // The terms are read by the keyboard too.
    b.set_scroll_area_keys("focus_res_tertiary.png");
    // The std::string is needed for the joining, as two character pointers cannot be added. The
    // supplier's name serves here as part of the container's name.
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, std::string(INS_navdata_supplier) + " EULA body container");
    b.set_padding_and_spacing(8, 16, 8, 8, 16);
    b.add_solid_background(k_terms_background, 1.0f);
    add_wrapped_label(b, terms.opening, k_capitals_style);
    add_wrapped_label(b, terms.acknowledgements_heading, k_terms_style);
    // The lettered paragraphs get a column of their own inside the terms' column, with its own
    // padding and spacing. It is closed before the numbered ones, which therefore go back to the
    // outer column.
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, terms.acknowledgements_heading);
    b.set_padding_and_spacing(32, 0, 0, 0, 8);
    for (const char* paragraph : terms.lettered) add_wrapped_label(b, paragraph, k_terms_style);
    b.end_container();
    for (const char* paragraph : terms.numbered) add_wrapped_label(b, paragraph, k_terms_style);
    add_wrapped_label(b, terms.closing, k_terms_style);
    b.end_container();
    b.end_container();
}

}  // namespace

// An empty opener is replaced by the system one before build runs, so the Learn More callback uses
// whichever was chosen here.
ins_ui_eula::ins_ui_eula(bool* agreed, bool* send_usage, INS_url_opener open_url)
    : gui_layout_widget_controller("EULA WC"), m_send_usage(send_usage),
      m_open_url(open_url ? std::move(open_url) : INS_system_url_opener())
{
    build(agreed);
}

void ins_ui_eula::build(bool* agreed)
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("EULA outer container");

    b.pack_top();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "EULA body container");
    b.set_padding_and_spacing(0, 8, 0, 8, 8);
    for (const char* point : INS_eula_points()) add_wrapped_label(b, "• " + TRN_translate(point), k_body_style);
    b.add_flexible_spacer();
    // The box is bound straight to the caller's flag and the pointer is not stored in a member,
    // unlike send_usage, which the callbacks below reach through m_send_usage.
    STYLE_add_bound_checkbox_row(b, TRN_translate("I agree to the terms of the EULA"), bind_bool(agreed), "", false,
                                 -1);
    b.add_flexible_spacer();
    add_wrapped_label(b, TRN_translate(INS_navdata_terms_heading), k_heading_style);
    b.end_container();

    b.pack_bottom();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Analytics container");
    b.set_padding_and_spacing(0, 0, 0, 16, 0);
    add_wrapped_label(b,
                      TRN_translate("Help make Talvor better by allowing Talvor to send us information about how you "
                                    "use it. We do not collect personally identifying information."),
                      k_body_style);
    b.add_flexible_spacer();
    b.begin_packer("Checkbox and more btn");
    // The button is packed to the right first, then the checkbox row fills what is left of the
    // line.
    b.pack_right();
    STYLE_add_tertiary_button(b, TRN_translate("Learn More"), k_learn_more, STYLE_min_size{15, 12});
    // The click is tied to the button by its id, and the callback uses this to reach m_open_url
    // when the click comes.
    b.on_click(k_learn_more, [this] { m_open_url(about_analytics_url()); });
    b.set_last_help_text(TRN_translate("Click to learn more about how Brindel collects diagnostic information"));
    b.pack_fill();
    STYLE_add_checkbox_row(b, TRN_translate("Send diagnostic and usage data to Brindel"), k_opt_in,
                           TRN_translate("If you check this, Talvor will send usage data to Brindel so we can learn "
                                         "how you use Talvor and make it better."),
                           true);
    // std::lround rounds halves away from zero: 0.5 ticks the box, -0.4 clears it.
    b.bind(
        k_opt_in, [this] { return *m_send_usage ? 1.0f : 0.0f; },
        [this](float value) { *m_send_usage = std::lround(value) != 0; });
    // Closes the inner packer, and the next call closes the analytics column. Both must be closed
    // before pack_fill, so that it applies to the outer packer.
    b.end_container();
    b.end_container();

    // Packed last, so the terms take the space that the top and bottom parts leave.
    b.pack_fill();
    add_navdata_terms(b);

    b.end_container();
    b.install_root();
}

std::string ins_ui_eula::about_analytics_url()
{
    return INS_lookup_page_url("/_lookup_11_/installer_about_analytics.html");
}
