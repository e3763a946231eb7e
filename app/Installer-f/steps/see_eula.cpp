/*
 * Gives the page's widget pointers to the step's two flags, then reads those flags in go() and
 * on_forward().
 */
#include "app/Installer-f/steps/see_eula.h"

#include "analytics/INS_analytics.h"
#include "app/Installer-f/screens/ins_ui_eula.h"
#include "translation/TRN_translate.h"

see_eula::see_eula(wizard_collection* owner) : wizard_func(owner, "License", "EULA") {}

std::unique_ptr<gui_widget_controller> see_eula::create_ui()
{
    return std::make_unique<ins_ui_eula>(&m_accepted, &m_send_usage);
}

wizard_target see_eula::go(wizard_page& page)
{
    page.title = TRN_translate("End User License Agreement");
    page.back_step = previous();
    // Without acceptance the next step is wizard_step_none, which leaves the page no way forward.
    page.next_step = m_accepted ? next() : wizard_step_none;
    return this;
}

void see_eula::on_forward() { INS_analytics_set_opt_in(m_send_usage); }
