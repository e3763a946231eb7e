/*
 * Builds a step with its translated title and answers where Back, Next and a jump to the last step
 * lead. A step asks its wizard, which finds it by address in the ordered list and picks a
 * neighbour.
 */
#include "app/Installer-f/wizard/wizard_func.h"
#include "app/Installer-f/wizard/INS_state.h"

#include "core/GUI/GUI_controller.h"
#include "translation/TRN_translate.h"

wizard_func::wizard_func(wizard_collection* owner, const std::string& title, std::string name)
    : m_owner(owner), m_title(TRN_translate(title)), m_name(std::move(name))
{
}

std::unique_ptr<gui_widget_controller> wizard_func::create_ui() { return nullptr; }

// Needs an owner, whereas the three moves below answer none without one.
INS_state& wizard_func::state() const { return m_owner->state(); }

wizard_target wizard_func::next() const { return m_owner ? m_owner->next_step(this) : wizard_step_none; }
wizard_target wizard_func::previous() const { return m_owner ? m_owner->previous_step(this) : wizard_step_none; }
wizard_target wizard_func::last() const { return m_owner ? m_owner->last_step() : wizard_step_none; }

int wizard_collection::index_of(const wizard_func* step) const
{
    for (std::size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i].get() == step) return static_cast<int>(i);
    return -1;
}

wizard_target wizard_collection::next_step(const wizard_func* step) const
{
    const int i = index_of(step);
    if (i < 0) return wizard_step_none;
    if (i + 1 == static_cast<int>(m_steps.size())) return wizard_step_quit;
    return m_steps[i + 1].get();
}

wizard_target wizard_collection::previous_step(const wizard_func* step) const
{
    const int i = index_of(step);
    if (i < 0) return wizard_step_none;
    // Work steps are passed over: with A, B (skips) and C, Back from C tries index 1, then returns
    // A at index 0.
    for (int j = i - 1; j >= 0; --j)
        if (!m_steps[j]->skip_on_back()) return m_steps[j].get();
    // A null owner step converts to none, which disables Back.
    return m_owner_step;
}

wizard_target wizard_collection::last_step() const
{
    return m_steps.empty() ? wizard_step_none : wizard_target(m_steps.back().get());
}
