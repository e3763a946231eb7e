/*
 * Builds a one-button widget whose click hands the support page's address to a replaceable opener,
 * by default one that launches the browser.
 */
#include "app/Installer-f/screens/ins_ui_get_support.h"

#include "app/Installer-f/texts/INS_maker_pages.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/ui/MACIBM_alert.h"
#include "translation/TRN_translate.h"

INS_url_opener INS_system_url_opener()
{
    return [](const std::string& url) { MACIBM_open_link(url); };
}

// An empty std::function tests false, so a caller that passes nothing gets the system opener. The
// click handler therefore always has something to call; calling an empty std::function would
// throw.
ins_ui_get_support::ins_ui_get_support(url_opener open_url)
    : gui_widget_controller("Support btn"), m_open_url(open_url ? std::move(open_url) : INS_system_url_opener())
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_BOTTOM, 0, 8, 0, 8, 0, "Support btn frame");
    STYLE_add_minor_button(b, TRN_translate("Contact Support"), k_contact, STYLE_min_size{15, 20});
    b.on_click(k_contact, [this] { m_open_url(support_url()); });
    b.set_last_help_text(
        TRN_translate("Click here to go to a web page with contact information for Customer Support."));
    b.end_container();
    b.install_root();
}

std::string ins_ui_get_support::support_url() { return INS_lookup_page_url("/_lookup_11_/installer_support_400.html"); }
