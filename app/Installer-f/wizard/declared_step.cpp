/*
 * Runs a step from its stored declaration. The callbacks are asked again every frame, so the
 * page's text and Next follow the state they read, and an unset one is skipped.
 */
#include "app/Installer-f/wizard/declared_step.h"

#include "core/GUI/GUI_controller.h"

// The base is initialised before m_d, so title and name are read before the move empties d.
declared_step::declared_step(wizard_collection* owner, step_declaration d)
    : wizard_func(owner, d.title, d.name), m_d(std::move(d))
{
}

wizard_target declared_step::enter()
{
    if (m_d.on_enter) m_d.on_enter();
    return this;
}

wizard_target declared_step::go(wizard_page& page)
{
    if (m_d.before_page) m_d.before_page();
    page.title = m_d.page_title.empty() ? get_title() : m_d.page_title;
    if (m_d.subtitle) page.subtitle = m_d.subtitle();
    page.show_settings = m_d.show_settings ? 1 : 0;
    page.back_step = previous();
    page.next_step = !m_d.can_go_next || m_d.can_go_next() ? next() : wizard_step_none;
    return this;
}

std::unique_ptr<gui_widget_controller> declared_step::create_ui() { return m_d.screen ? m_d.screen() : nullptr; }

wizard_func* INS_declare_step(wizard_collection& wizard, step_declaration d)
{
    return wizard.add_step(std::make_unique<declared_step>(&wizard, std::move(d)));
}
