/*
 * Builds a one-choice menu and the wizard behind it. The constructor adds the menu step first,
 * because the full install takes it as owner; go then fills the page and links its choice to the
 * full install's first step.
 */
#include "app/Installer-f/wizards/main_menu_brand_new.h"
#include "app/Installer-f/wizard/INS_state.h"

#include "app/Installer-f/wizards/full_install_wizard.h"
#include "translation/TRN_translate.h"

main_menu_brand_new_wizard::main_menu_brand_new_wizard(INS_state& state) : wizard_collection(state, nullptr)
{
    wizard_func* menu = add_step(std::make_unique<main_menu_brand_new>(this));
    m_full_install = std::make_unique<full_install_wizard>(state, menu, true);
}

// Defined here, where full_install_wizard is a complete type: the header only declares it, and
// unique_ptr needs the whole type to delete it.
main_menu_brand_new_wizard::~main_menu_brand_new_wizard() = default;

main_menu_brand_new::main_menu_brand_new(main_menu_brand_new_wizard* w)
    : wizard_func(w, "Welcome", "Main Menu - No Existing Installation"), m_wizard(w)
{
}

wizard_target main_menu_brand_new::go(wizard_page& page)
{
    page.title = TRN_translate("Talvor 11 Installer");
    page.subtitle = TRN_translate(
                        "Welcome to Talvor 11. This installer will guide you through the process of "
                        "installing Talvor.") +
                    "\n\n" + TRN_translate("What would you like to install?");
    page.show_settings = 1;
    page.choice_texts.push_back(TRN_translate("Install a Talvor Product Purchase"));
    // Pushed right after its text, so both lists keep the same index.
    page.choice_steps.push_back(m_wizard->full_install()->first_step());
    return this;
}

void main_menu_brand_new_wizard::for_each_wizard(const std::function<void(wizard_collection&)>& f)
{
    f(*this);
    m_full_install->for_each_wizard(f);
}
