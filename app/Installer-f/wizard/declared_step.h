#pragma once
// A plain step written as data rather than as a class: its names, what its page says, when Next
// may go on, and the screen it shows. Most steps of the wizards are one of these; a step with a
// life of its own (a poll, a question before leaving) stays a class of its own.
#include "app/Installer-f/wizard/wizard_func.h"

#include <functional>
#include <memory>
#include <string>

class gui_widget_controller;

struct step_declaration {
    // The step's internal name (the log, the test shell) and its English title in the step list.
    std::string name{};
    std::string title{};
    // The page's heading, already translated; the step's title when empty.
    std::string page_title{};
    // The page's text below the heading; null for none.
    std::function<std::string()> subtitle{};
    // Next goes to the following step while this answers true (null: always), and is disabled
    // otherwise.
    std::function<bool()> can_go_next{};
    // The step's own screen; null for none.
    std::function<std::unique_ptr<gui_widget_controller>()> screen{};
    // Work when the step becomes current, and before its page is filled every frame.
    std::function<void()> on_enter{};
    std::function<void()> before_page{};
    // The gear that opens the settings popup.
    bool show_settings = false;
};

class declared_step : public wizard_func {
public:
    declared_step(wizard_collection* owner, step_declaration d);

    wizard_target enter() override;
    wizard_target go(wizard_page& page) override;
    std::unique_ptr<gui_widget_controller> create_ui() override;

private:
    step_declaration m_d;
};

// Adds a declared step to the wizard and returns it.
wizard_func* INS_declare_step(wizard_collection& wizard, step_declaration d);
