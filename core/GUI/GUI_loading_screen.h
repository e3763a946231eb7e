#pragma once
// The screen shown while the framework starts: the background picture with a translucent bar
// along the bottom naming the installer, the current start-up step and a progress bar. The
// start-up code updates it before each step and draws one frame with it as root controller.
// With split on, the bar also shows up to three tips under a heading (text ids 12 to 15).
#include "core/GUI/GUI_controller.h"

#include <cstdint>
#include <string>
#include <vector>

class ui_screen_loading : public gui_layout_widget_controller {
public:
    explicit ui_screen_loading(bool split);
    // The installer's form: the plain bar (no tips). A parent adopts the screen as a child
    // controller, so that it goes with the parent; without one the caller owns it.
    explicit ui_screen_loading(gui_widget_controller* parent);

    // The widgets show the new values at the next frame update.
    void set_status(const std::string& text, float progress);
    // Stored and answered as control values 7 to 10; no layout shows them.
    void set_texts(const std::string& title, const std::string& line1, const std::string& line2,
                   const std::string& line3);
    void set_tips(const std::vector<std::string>& tips);

    // Text 17 is the installer's name and version; 12 to 15 the tips.
    void get_text(std::int32_t id, std::string& out) override;
    float get_value(std::int32_t id) override;

    const std::string& status() const { return m_status; }
    float progress() const { return m_progress; }

private:
    std::string m_status;
    float m_progress = 0.0f;
    std::vector<std::string> m_tips;
    std::string m_texts[4];
};
