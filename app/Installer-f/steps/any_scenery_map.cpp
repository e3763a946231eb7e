/*
 * Guards the scenery choice on both sides. Entry leads to a fresh scan or to the wizard's last
 * step instead of a map built on outdated or unreadable data, and going forward takes enough disk
 * space, which go checks on each call, and then the long-install check in can_leave.
 */
#include "app/Installer-f/steps/any_scenery_map.h"
#include "app/Installer-f/wizard/INS_state.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/screens/ins_ui_scenery_picker.h"
#include "app/Installer-f/texts/INS_format.h"

any_scenery_map::any_scenery_map(wizard_collection* owner, options o)
    : wizard_func(owner, o.title, o.name), m_o(std::move(o))
{
}

wizard_target any_scenery_map::enter()
{
    // Tested before on_enter, so that nothing is counted from an outdated scan.
    if (m_o.scan && state().engine.m_scan_outdated) return m_o.scan;
    std::string text;
    if (const UTL_err_code code = m_o.on_enter ? m_o.on_enter(text) : 0) {
        // A selection made from what could not be read would remove the scenery it missed.
        m_owner->error_code = code;
        m_owner->error_message = text;
        return last();
    }
    return this;
}

std::unique_ptr<gui_widget_controller> any_scenery_map::create_ui()
{
    return std::make_unique<ins_ui_scenery_picker>(state().engine, m_o.texts.enough, m_o.texts.not_enough);
}

bool any_scenery_map::can_leave(wizard_move_reason reason)
{
    // Other reasons short-circuit past the warning, so going back is not held up.
    return reason != reason_forward || INS_warn_long_install(state().engine);
}

wizard_target any_scenery_map::go(wizard_page& page)
{
    page.title = m_o.texts.title;
    page.subtitle = m_o.texts.subtitle;
    page.back_step = previous();
    page.next_step = INS_has_enough_disk_space(state().engine) ? next() : wizard_step_none;
    return this;
}
