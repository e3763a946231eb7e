#pragma once
// The installer's one window: the steps of the current wizard on the left, the current step's
// page on the right (heading, subtitle, choice buttons, progress and the step's own screen) and
// Cancel Installation, Back and Next at the bottom. It drives the steps once per frame through
// its step driver and turns the buttons, Return, keypad Enter, Escape and the quit command into
// moves. Main thread only.
#include "app/Installer-f/wizard/ins_step_driver.h"
#include "core/GUI/GUI_controller.h"
#include "core/ui/cmnd_handler.h"

#include <functional>

class ins_ui_main : public gui_layout_widget_controller, public cmnd_handler {
public:
    // Widget and command ids of the window.
    enum : std::int32_t {
        k_body = 99,
        k_subtitle_frame = 1,
        k_first_step_row = 2,
        k_first_check = 13,
        k_first_row_switcher = 27,
        k_first_current_look = 38,
        k_first_other_look = 49,
        k_first_choice = 60,
        k_progress = 71,
        k_progress_frame = 72,
        k_cancel = 73,
        k_settings = 74,
        k_back_switcher = 76,
        k_back = 77,
        k_back_disabled = 78,
        k_next_switcher = 79,
        k_next = 80,
        k_next_disabled = 81,
        k_title_text = 90,
        k_subtitle_text = 91,
        k_progress_text = 92,
    };
    static constexpr int k_rows = 10;

    // Builds the window on the step; start() enters it.
    explicit ins_ui_main(wizard_func* first, ins_step_driver::hooks hooks = {});
    ~ins_ui_main() override;

    // Enters the first step and installs its screen.
    void start() { m_driver.start(); }
    ins_step_driver& driver() { return m_driver; }
    gui_widget_controller* body_controller() const { return m_body; }
    // What the settings button opens; without one the button stays hidden.
    static void set_settings_opener(std::function<void()> open);

    void per_frame_update() override;
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void get_text(std::int32_t id, std::string& out) override;
    float get_value(std::int32_t id) override;
    bool is_enabled(std::int32_t id) override;
    void execute(std::int32_t command) override;
    void command_begin(int index) override;
    void on_activate() override;

private:
    void build();
    void install_body(wizard_func* step);

    ins_step_driver m_driver;
    gui_widget_controller* m_body = nullptr;  // a child controller while installed
};
