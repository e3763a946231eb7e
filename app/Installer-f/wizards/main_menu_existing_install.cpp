/*
 * Offers four sub-wizards from one menu step. The constructor creates the step, then the
 * sub-wizards that take it as owner. Arriving at the menu refreshes the known installations; go
 * then handles disc changes, fills the page and stays on the step by returning it. Both work on
 * the engine state that the sub-wizards are also given.
 */
#include "app/Installer-f/wizards/main_menu_existing_install.h"

#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "app/Installer-f/wizards/add_remove_scenery_wizard.h"
#include "app/Installer-f/wizards/full_install_wizard.h"
#include "app/Installer-f/wizards/net_update_wizard.h"
#include "app/Installer-f/wizards/run_sim_wizard.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_known_installs.h"
#include "core/ui/wmgr_windows.h"
#include "translation/TRN_translate.h"

main_menu_existing_install::main_menu_existing_install(main_menu_existing_install_wizard* w)
    : wizard_func(w, "Welcome", "Main Menu - Existing Full Installation"), m_wizard(w)
{
}

wizard_target main_menu_existing_install::enter()
{
    INS_read_known_installs_again(state().engine);
    return this;
}

wizard_target main_menu_existing_install::go(wizard_page& page)
{
    // An inserted disc is read afresh.
    if (wmgr_disc_inserted) {
        // Reset first, so one insertion clears the directory once and not again on the next call.
        wmgr_disc_inserted = 0;
        state().engine.m_directory.clear();
    }
    // Comes after the clearing above, so the search sees the directory's new state. While the mode
    // stays INS_MODE_NONE, each call searches again.
    if (state().engine.m_directory.m_mode == INS_MODE_NONE) INS_discover_disc(state().engine);

    page.title = TRN_translate("Talvor 11 Installer/Updater");
    page.subtitle = TRN_translate("You already have Talvor 11 installed on this computer. What would you like to do?");
    page.show_settings = 1;
    const struct {
        const char* text;
        wizard_collection* wizard;
    } choices[] = {
        {"Run Talvor Now", m_wizard->run_wizard()},
        {"Add or Remove Scenery", m_wizard->scenery_wizard()},
        {"Update Talvor", m_wizard->update_wizard()},
        {"Install a Second Copy of Talvor", m_wizard->second_copy_wizard()},
    };
    // Text and step are pushed together, so choice 0 is "Run Talvor Now" and leads to the run
    // wizard's first step.
    for (const auto& c : choices) {
        page.choice_texts.push_back(TRN_translate(c.text));
        page.choice_steps.push_back(c.wizard->first_step());
    }
    return this;
}

main_menu_existing_install_wizard::main_menu_existing_install_wizard(INS_state& state)
    : wizard_collection(state, nullptr)
{
    m_menu = add_step(std::make_unique<main_menu_existing_install>(this));
    // The empty folder makes the update wizard add its page for picking a known copy.
    m_update = std::make_unique<net_update_wizard>(state, std::string(), m_menu);
    m_run = std::make_unique<run_sim_wizard>(state, m_menu);
    m_scenery = std::make_unique<add_remove_scenery_wizard>(state, std::string(), m_menu);
    m_second_copy = std::make_unique<full_install_wizard>(state, m_menu, true);
}

// Needs the complete full_install_wizard, which the header only declares.
main_menu_existing_install_wizard::~main_menu_existing_install_wizard() = default;

void main_menu_existing_install_wizard::for_each_wizard(const std::function<void(wizard_collection&)>& f)
{
    f(*this);
    // The casts give the list's elements one common type, without which the loop would not
    // compile. The menu's own wizard comes first, then these in the order built.
    for (wizard_collection* w : {static_cast<wizard_collection*>(m_update.get()), m_run.get(), m_scenery.get(),
                                 static_cast<wizard_collection*>(m_second_copy.get())})
        w->for_each_wizard(f);
}
