#include "app/Installer-f/steps/see_eula.h"

#include "app/Installer-f/screens/ins_ui_eula.h"
#include "translation/TRN_translate.h"

see_eula::see_eula(wizard_collection* owner) : wizard_func(owner, "License", "EULA") {}

gui_widget_controller* see_eula::create_ui()
{
    INS_eula_first_shown();
    return new ins_ui_eula(&m_accepted);
}

wizard_target see_eula::go(wizard_page& page)
{
    page.title = TRN_translate("End User License Agreement");
    page.back_step = previous();
    page.next_step = m_accepted ? next() : wizard_step_none;
    return this;
}
