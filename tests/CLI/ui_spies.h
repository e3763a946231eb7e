#pragma once
// A live widget tree without a window for the UI commands: spy widgets that show texts and note
// every press and release with its frame, the kinds of the toolkit's buttons, checkboxes and
// text boxes, and a shell session whose frames also run the toolkit's idle pass.
#include "core/CLI/CLI_hooks.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_widget.h"
#include "tests/CLI/cli_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace cli_test {

// "F<frame> <what> <text>", with "idle" when the idle pass delivered it.
std::vector<std::string>& events();

class spy : public gui_widget {
public:
    spy(gui_widget* parent, gui_rect r, std::string text, std::string help = "");
    std::string get_text() const override { return m_text; }
    gui_mouse_result mouse_down(float x, float y, std::int32_t button, std::int32_t clicks) override;
    gui_mouse_result mouse_drag(float x, float y, std::int32_t button) override;
    void mouse_up(float x, float y, std::int32_t button) override;

    std::string m_text;
    bool m_accepts = true;
};

class spy_button : public spy {
public:
    using spy::spy;
    std::string m_button_text;
};

// Flips on release, as a checkbox does.
class spy_checkbox : public spy_button {
public:
    spy_checkbox(gui_widget* parent, gui_rect r, std::string text, bool checked);
    void mouse_up(float x, float y, std::int32_t button) override;
    bool m_checked;
};

class spy_text_box : public spy {
public:
    spy_text_box(gui_widget* parent, gui_rect r, std::string caption);
    std::string m_caption;
};

// Takes every key while it holds the focus: "F<frame> key <character> <key code> <flags>".
class spy_keys : public spy {
public:
    spy_keys(gui_widget* parent, gui_rect r);
    bool accepts_focus() const override { return true; }
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    std::string m_typed;  // characters of the presses
};

class ui_fixture : public shell_fixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // A controller (the root unless a parent is given) whose root widget covers (0,0)-(800,600).
    gui_widget_controller* add_controller(const std::string& name, gui_widget_controller* parent = nullptr);
    gui_widget* root() { return m_root->root_widget(); }
    // One frame of the shell and the toolkit's idle pass; the frame number goes up.
    void frame();
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // Queues the lines on the test's session.
    void run(const std::vector<std::string>& lines);

    int m_frame = 1;
    gui_widget_controller* m_root = nullptr;  // owned
    recording_pipe m_pipe;
    std::unique_ptr<CLI_session> m_session;
};

}  // namespace cli_test
