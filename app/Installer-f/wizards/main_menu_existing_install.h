#pragma once
// The menu a computer with a known installation opens on: run the simulator, add or remove
// scenery, update, or install a second copy. One step whose page offers a choice button for the
// first step of each of its sub-wizards; every sub-wizard has the menu step as owner, so Back on
// a chosen wizard's first step returns to the menu. Main thread only.
#include "app/Installer-f/wizard/wizard_func.h"
#include "app/Installer-f/wizards/net_update_wizard.h"

#include <memory>

class main_menu_existing_install_wizard;
class full_install_wizard;

class main_menu_existing_install : public wizard_func {
public:
    explicit main_menu_existing_install(main_menu_existing_install_wizard* w);

    // Reads the known installations again (one may have been added or removed meanwhile).
    wizard_target enter() override;
    // Rereads an inserted disc, looks for a disc until a directory source is known, and offers
    // the four choices.
    wizard_target go(wizard_page& page) override;

private:
    main_menu_existing_install_wizard* m_wizard;
};

class main_menu_existing_install_wizard : public wizard_collection {
public:
    explicit main_menu_existing_install_wizard(INS_state& state);
    ~main_menu_existing_install_wizard() override;

    main_menu_existing_install* menu_step() const { return m_menu; }
    // The sub-wizards, built once and reused each time the menu offers them.
    net_update_wizard* update_wizard() const { return m_update.get(); }
    wizard_collection* run_wizard() const { return m_run.get(); }
    wizard_collection* scenery_wizard() const { return m_scenery.get(); }
    full_install_wizard* second_copy_wizard() const { return m_second_copy.get(); }
    void for_each_wizard(const std::function<void(wizard_collection&)>& f) override;

private:
    main_menu_existing_install* m_menu = nullptr;
    std::unique_ptr<net_update_wizard> m_update;
    std::unique_ptr<wizard_collection> m_run;
    std::unique_ptr<wizard_collection> m_scenery;
    std::unique_ptr<full_install_wizard> m_second_copy;
};
