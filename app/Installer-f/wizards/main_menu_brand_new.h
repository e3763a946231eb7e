#pragma once
// The menu a run opens on when no installation is known and no disc asks for one: a page of one
// choice that leads into the full install (whose Back returns here).
#include "app/Installer-f/wizard/wizard_func.h"

#include <memory>

class full_install_wizard;

class main_menu_brand_new_wizard : public wizard_collection {
public:
    // Builds its menu step and, owned by it, the full install the menu offers.
    explicit main_menu_brand_new_wizard(INS_state& state);
    ~main_menu_brand_new_wizard() override;

    full_install_wizard* full_install() const { return m_full_install.get(); }
    void for_each_wizard(const std::function<void(wizard_collection&)>& f) override;

private:
    std::unique_ptr<full_install_wizard> m_full_install;
};

class main_menu_brand_new : public wizard_func {
public:
    explicit main_menu_brand_new(main_menu_brand_new_wizard* w);
    // The menu moves only through its choice: no Back, no Next.
    wizard_target go(wizard_page& page) override;

private:
    main_menu_brand_new_wizard* m_wizard;
};
