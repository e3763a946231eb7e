#pragma once
// The step driver: once per frame the current step fills a fresh page and says where to go; the
// driver carries out that move and the moves the user asks for (Back, Next, a choice, Cancel,
// quit). The main window wraps it; a run without a window drives the same wizard with it alone.
// Main thread only.
#include "app/Installer-f/wizard/wizard_func.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

struct INS_state;

class ins_step_driver {
public:
    struct hooks {
        // Ends the installer (the platform's quit request by default).
        std::function<void()> quit;
        // Starts the simulator and exits; returns only when the start failed, with the reason.
        // The default starts g_install_folder + the simulator's name.
        std::function<std::string(const std::string& path)> launch;
        // The step that became current after a move (the window swaps its body screen).
        std::function<void(wizard_func* step)> moved;
    };

    explicit ins_step_driver(wizard_func* first, hooks h = {});

    // Enters the first step, following its redirects, and logs where the run starts.
    void start();
    // The frame's work: the step list, a fresh page, the step's go and the move it asks for.
    void per_frame();
    // Moves to the target; asks the current step first unless the step itself asked.
    void go_to_step(wizard_target target, wizard_move_reason reason);

    // The buttons and keys.
    void press_next();
    void press_back();
    // Cancel Installation: the step asks first; once it agrees the installer ends, or the step's
    // on_cancel page follows.
    void press_cancel();
    // The quit command (the window's close): the step asks first; once it agrees the installer
    // ends.
    void press_quit();
    void press_choice(std::size_t index);

    wizard_func* current() const { return m_current; }
    const wizard_page& page() const { return m_page; }
    const std::vector<std::string>& step_titles() const { return m_titles; }
    int current_index() const { return m_current_index; }
    // Whether the step of this row of the list ran and the run went on past it without an error
    // of its own: the list ticks it. A step passed over, or one after a failure's jump to the
    // result, never ran.
    bool step_done(std::size_t index) const;

private:
    void rebuild_titles();
    // After a move from the step: notes whether it ended done, and forgets the steps that the
    // new current one comes before, which run again.
    void note_move(const wizard_func* from);
    // Enters the step and the steps its enter redirects to; the last real step becomes current.
    void enter_chain(wizard_func* step, std::string& title);
    void launch(wizard_move_reason reason);
    // The step has been told leave: it is never driven again, and the program ends.
    void quit_after_leaving();
    // Cancel Installation (to_step_page: the step's on_cancel page may follow) or the quit command,
    // once the current step agrees.
    void leave_for_cancel(bool to_step_page);

    wizard_func* m_current;
    hooks m_hooks;
    std::set<const wizard_func*> m_done;
    // The current step's wizard's error when the step became current.
    UTL_err_code m_error_on_entry = 0;
    wizard_page m_page;
    std::vector<std::string> m_titles;
    int m_current_index = -1;
    // The step whose own launch failed: it is not started again until the user asks.
    wizard_func* m_failed_launch_step = nullptr;
    // The current step was left for good (Cancel, the quit command, a move to quit): the program is
    // ending. Driving it again would start its work over, and its answer would move on as if it
    // had ended by itself.
    bool m_left_for_quit = false;
};

// The simulator's path for a launch: the installation folder and the executable's name (the
// command line's, else that of the platform whose files are installed).
std::string INS_sim_launch_path(const INS_state& state);
// Why the program at the path cannot be started (missing, a folder, not executable), or "" when
// it can. The simulator is started as a program, never handed to the desktop's opener.
std::string INS_launch_problem(const std::string& path);
