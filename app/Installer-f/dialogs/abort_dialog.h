#pragma once
// The two-way question of a running installation: stop it, or go on. Also asked after an
// install error and before a very long installation.
#include "core/GUI/GUI_controller.h"

#include <string>

struct INS_engine_state;

// How closing the question (the window's close, Escape) answers it: the answer that loses
// nothing. The focus opens on that answer, so Return gives it too.
struct INS_abort_close {
    bool stops = false;
    // The question is the page's own answer to a close (the stop question): a close while it is
    // up needs nothing more once it is answered.
    bool asked_by_close = false;
};

class abort_dialog : public gui_synchronous_widget_controller {
public:
    abort_dialog(const std::string& title, const std::string& message, const std::string& stop_label,
                 const std::string& stop_text, const std::string& go_on_label, const std::string& go_on_text,
                 INS_abort_close close = {});
    // Its two buttons: command 0 stops, command 1 goes on.
    bool abort_chosen() const { return m_abort_chosen; }
    gui_close_taken answer_close() override;

private:
    void choose(bool stop);

    INS_abort_close m_close;
    bool m_abort_chosen = false;
};

// True when the user chose to stop. The texts are shown as given. Without a window (nobody can
// answer) the answer is to stop; the log says so. Closing it goes on unless close says otherwise.
bool INS_show_abort_alert(const std::string& title, const std::string& message, const std::string& stop_label,
                          const std::string& stop_text, const std::string& go_on_label, const std::string& go_on_text,
                          INS_abort_close close = {});
// The question after the install pipeline halted, under its title: the general line, the
// pipeline's message and the options line.
bool INS_show_install_error_alert(const std::string& title, const std::string& general, const std::string& options,
                                  const std::string& stop_label, const std::string& stop_text,
                                  const std::string& go_on_label, const std::string& go_on_text);
// "%1:general error%\n\n%2:specific error%.\n\n%3:options%"
std::string INS_install_error_message(const std::string& general, const std::string& specific,
                                      const std::string& options);
// Asked before a network download of 30 GiB or more: true when the install may go on.
bool INS_warn_long_install(const INS_engine_state& state);
