#pragma once
// The licence agreement step: the user goes on only after ticking the agreement. The page also
// holds the usage-data box, ticked when it first shows; only Continue on this page makes the box's
// state the opt-in, so nothing is sent for a user who never moved on from it.
#include "app/Installer-f/wizard/wizard_func.h"

class see_eula : public wizard_func {
public:
    explicit see_eula(wizard_collection* owner);

    wizard_target go(wizard_page& page) override;
    std::unique_ptr<gui_widget_controller> create_ui() override;
    // Continue: the usage-data box becomes the opt-in (a switch-on starts a session).
    void on_forward() override;

    // Bound to the agreement's checkbox; kept while the wizard lives, so Back and Next again
    // keep Next enabled.
    bool& accepted() { return m_accepted; }
    // Bound to the usage-data checkbox; kept while the wizard lives, so the page shown again
    // keeps what the user chose.
    bool& send_usage() { return m_send_usage; }

private:
    bool m_accepted = false;
    bool m_send_usage = true;
};
