/*
 * Builds the screen on which the user decides whether betas are looked for: a checkbox tied
 * straight to the caller's integer, a button that opens a page about betas, and a warning beneath
 * them. The constructor does all the work and the class keeps no fields of its own.
 */
#include "app/Installer-f/screens/ins_ui_net_start.h"

#include "app/Installer-f/screens/ins_ui_get_support.h"
#include "app/Installer-f/texts/INS_maker_pages.h"
#include "app/Installer-f/utils/download_directory.h"
#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/ui/MACIBM_alert.h"
#include "translation/TRN_translate.h"


// The checkbox is bound to the pointer itself, so the integer must outlive the screen.
ins_ui_net_start::ins_ui_net_start(std::int32_t* flag) : gui_layout_widget_controller("Net start WC")
{
    gui_layout_builder b = STYLE_init_builder(this);
    b.begin_packer("Net start outer container");
    b.pack_bottom();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Betas container");
    b.begin_weighted_row(GUI_ALIGN_CENTER, "Warning and more info btn");
    b.set_padding_and_spacing(0, 0, 0, 0, 12);
    // Weights 3 and 1 give the checkbox three quarters of the width shared out by weight and the
    // button one quarter.
    b.set_next_weight(3);
    STYLE_add_bound_checkbox_row(b, TRN_translate("Check for new betas as well as updates"), bind_int(flag, 0, 1),
                                 TRN_translate("Betas are early versions of the next Talvor update. They bring new "
                                               "features sooner but may have faults that updates do not."),
                                 true, -1);
    b.set_next_weight(1);
    STYLE_add_tertiary_button(b, TRN_translate("Learn More"), k_learn_more, 15, 12);
    b.on_click(k_learn_more, [] { MACIBM_open_link(INS_lookup_page_url("/_lookup_11_/installer_betas.html")); });
    b.end_container();
    b.add_vertical_gap(8);
    b.add_label(TRN_translate("Leave this off unless you understand the risks of using Talvor betas!"), 3);
    b.set_label_wrap(true);
    b.end_container();
    b.pack_fill();
    b.add_flexible_spacer();
    b.end_container();
    b.install_root();
}
