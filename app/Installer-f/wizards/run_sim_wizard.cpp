/*
 * Settles which known installation to run and answers the step driver with a launch target.
 * enter() first empties a chosen folder that the engine's list does not hold, then go() either
 * takes the list's only entry or keeps the page up until a listed folder is chosen. Both work on
 * the engine's m_install_folder, and the picker gets the same engine.
 */
#include "app/Installer-f/wizards/run_sim_wizard.h"

#include "app/Installer-f/screens/ins_ui_pick_dest.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <memory>

bool INS_is_known_install(const INS_engine_state& engine, const std::string& folder)
{
    // The strings must match exactly: "/sim" does not match a listed "/sim/". An empty folder is
    // refused before the search.
    return !folder.empty() && std::find(engine.m_known_installs.begin(), engine.m_known_installs.end(), folder) !=
                                  engine.m_known_installs.end();
}

pick_run_sim::pick_run_sim(wizard_collection* w) : wizard_func(w, "Run Talvor", "Run Talvor") {}

wizard_target pick_run_sim::enter()
{
    INS_engine_state& engine = state().engine;
    if (!INS_is_known_install(engine, engine.m_install_folder)) engine.m_install_folder.clear();
    return this;
}

wizard_target pick_run_sim::go(wizard_page& page)
{
    page.title = TRN_translate("Run Talvor");
    INS_engine_state& engine = state().engine;
    page.back_step = previous();
    page.next_step = next();
    if (engine.m_known_installs.size() == 1) {
        if (engine.m_install_folder != engine.m_known_installs.front()) {
            engine.m_install_folder = engine.m_known_installs.front();
            UTL_log(UTL_LOG_INFO, "DST", "Running the only known installation %s", engine.m_install_folder.c_str());
        }
        // The page shows only after a start that failed: Continue tries once more. The driver
        // does not take the step's own answer again after a failure.
        page.next_step = wizard_step_launch;
        return wizard_step_launch;
    }
    // With several installations, Next stays off until the chosen folder is in the list; with
    // none, nothing can match and it stays off.
    page.next_step = INS_is_known_install(engine, engine.m_install_folder) ? wizard_step_launch : wizard_step_none;
    return this;
}

std::unique_ptr<gui_widget_controller> pick_run_sim::create_ui()
{
    const std::string text = TRN_translate("Please pick which copy of Talvor 11 you would like to run.");
    return std::make_unique<ins_ui_pick_dest>(state().engine, text, text);
}

run_sim_wizard::run_sim_wizard(INS_state& state, wizard_func* owner) : wizard_collection(state, owner)
{
    add_step(std::make_unique<pick_run_sim>(this));
}
