#pragma once
// The run's wizard on the program: in the main window when there is one, driven frame by frame
// without one. It also tells whoever started the run how the update ended: the log, the
// console, the exit status and, without a window or with --exit_when_done, the end of the run;
// and how a new installation ended: a failure is logged and ends the run non-zero.
#include "app/Installer-f/wizard/INS_progress_log.h"
#include "app/Installer-f/wizard/ins_step_driver.h"

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

struct INS_app;
class ins_ui_main;

class INS_wizard_run {
public:
    // Chooses the first wizard from the program's state and shows it.
    explicit INS_wizard_run(INS_app& app);
    // Closes the window first: its screens point into the wizard's steps.
    ~INS_wizard_run();
    INS_wizard_run(const INS_wizard_run&) = delete;
    INS_wizard_run& operator=(const INS_wizard_run&) = delete;

    // The frame's work without a window, and the console line and log in every mode.
    void per_frame();
    // Whether the run updates a folder, and whether its result was reached.
    bool is_update() const { return m_update != nullptr; }
    bool reported() const { return m_reported; }
    // How the run ended before its result, or on the result page that says the user stopped an
    // update, for the line that says so: not stopped, an update stopped before it changed
    // anything or part-way, an installation stopped part-way (a new one, one whose folder the run
    // made, a scenery change).
    enum class stop : std::uint8_t { none, update_unchanged, update, installation };
    stop stopped() const;
    // Whether the update is under way and not yet reported: the fetch, the checks, the pages an
    // unattended run answers and the transfer each go on only at a poll.
    bool working() const { return m_update && !m_reported; }
    // Whether the update reached its install step, the first that writes into the installation:
    // a run stopped before it changed nothing.
    bool update_began_installing() const { return m_update_began_installing; }

private:
    ins_step_driver& driver();
    void drive_unattended();
    void report(const wizard_collection& wizard);
    // A new installation's outcome: a failure is logged, told on the console and ends non-zero.
    void report_install(const wizard_collection& wizard);
    // After every move: notes install runs that begin and end, and fails the run when the step's
    // wizard holds an error; a result page of a wizard without its own report also logs it and
    // tells the console.
    void step_reached(const wizard_func* step);
    std::string failure_text(const wizard_collection& wizard) const;

    INS_app& m_app;
    std::unique_ptr<wizard_collection> m_wizard;
    // The run's wizard when it is an update, and its work steps.
    wizard_collection* m_update = nullptr;
    wizard_collection::work_steps m_work;
    std::unique_ptr<ins_step_driver> m_headless;
    ins_ui_main* m_window = nullptr;  // owned by the window manager
    // The wizards that report their own outcome, and those whose install run began and has not
    // reached its result.
    std::vector<const wizard_collection*> m_reporting;
    std::map<const wizard_collection*, const wizard_func*> m_runs_begun;  // the wizard and its run step
    const wizard_func* m_last_reached = nullptr;                          // the step the driver showed before
    bool m_reported = false;
    // An update that its user stopped with Cancel Installation, which ended on its result page.
    stop m_stopped_at_result = stop::none;
    bool m_update_began_installing = false;
    bool m_unattended = false;  // no window, or told to end by itself
    bool m_start_now = false;   // --update_now: the welcome page's Continue pressed for the user
    const wizard_func* m_last_seen = nullptr;
    std::uint64_t m_last_console_usec = 0;
    INS_progress_log m_progress_log;
};
