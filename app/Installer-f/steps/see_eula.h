#pragma once
// The licence agreement step: the user goes on only after ticking the agreement. Showing the page
// is what first turns the usage-data opt-in on (the screen lets the user turn it off again);
// building the step leaves it alone, so nothing is sent for users who never see the page.
#include "app/Installer-f/wizard/wizard_func.h"

class see_eula : public wizard_func {
public:
    explicit see_eula(wizard_collection* owner);

    wizard_target go(wizard_page& page) override;
    gui_widget_controller* create_ui() override;

    // Bound to the agreement's checkbox; kept while the wizard lives, so Back and Next again
    // keep Next enabled.
    bool& accepted() { return m_accepted; }

private:
    bool m_accepted = false;
};
