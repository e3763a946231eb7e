#pragma once
// Click and check commands: pressing widgets found by their text through their own mouse
// handlers, and holding the button at a point through the toolkit's mouse entry points.
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_queries.h"

#include <string>
#include <utility>
#include <vector>

// Finds its targets, presses the last that accepts, releases it in the same frame's idle pass,
// settles one frame and ends. Each target is looked up in the live tree before it is touched:
// a widget that went away meanwhile is neither pressed nor released.
class cli_click : public CLI_command {
public:
    cli_click(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void step() override;
    bool is_done() override;
    // An accepted press not yet released is released now.
    void cancel() override;
    virtual void find_targets(CLI_widget_list& targets) = 0;
    virtual std::pair<double, double> target_point(gui_widget& w) { return CLI_widget_center(w); }

    std::vector<CLI_widget_ref> m_targets;
    CLI_widget_ref m_pressed;
    std::pair<double, double> m_press_point{0, 0};
    bool m_settling = false;
    bool m_released = false;
    std::string m_text;
};

// "click <string>": shown text, help text, button text, then a text box's caption.
class cli_click_text : public cli_click {
public:
    using cli_click::cli_click;
    void find_targets(CLI_widget_list& targets) override;
};

// "check <string>", "uncheck <string>": only boxes not yet in the wanted state.
class cli_checkbox : public cli_click {
public:
    cli_checkbox(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void find_targets(CLI_widget_list& targets) override;

    bool m_check;
};

// "click at <int> <int> for <float>": down, a drag every frame, up once the time has passed.
class cli_click_raw : public CLI_command {
public:
    cli_click_raw(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void step() override;
    bool is_done() override;
    // A held button is released.
    void cancel() override;

    double m_x = 0;
    double m_y = 0;
    double m_duration = 0;
    double m_release_time = -1;
    bool m_down = false;
};

// "hover at <int> <int>": the pointer rests at the point (layout units from the lower left), as
// the window's own pointer would: widgets hear the move and see themselves hovered until the
// next move. Done in one frame.
class cli_hover_raw : public CLI_command {
public:
    cli_hover_raw(CLI_output_pipe* pipe, const std::vector<std::string>& words);
    void step() override;
    bool is_done() override { return m_moved; }

    float m_x = 0;
    float m_y = 0;
    bool m_moved = false;
};

// "pop_out <string>".
void CLI_pop_out(CLI_output_pipe* pipe, std::vector<std::string>* words);
