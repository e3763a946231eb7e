#include "app/Installer-f/INS_wizard_run.h"

#include "app/Installer-f/INS_app.h"
#include "app/Installer-f/INS_window.h"
#include "app/Installer-f/screens/ins_ui_settings.h"
#include "app/Installer-f/steps/any_run_install.h"
#include "app/Installer-f/steps/result_step.h"
#include "app/Installer-f/texts/INS_sentences.h"
#include "app/Installer-f/texts/INS_failure_advice.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/INS_progress_log.h"
#include "app/Installer-f/wizard/ins_ui_main.h"
#include "app/Installer-f/wizards/INS_first_wizard.h"
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_desktop.h"
#include "core/GUI/GUI_floating_window.h"
#include "core/sockets/UTL_http.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_string.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_translate.h"

#include <algorithm>

INS_wizard_run::INS_wizard_run(INS_app& app) : m_app(app)
{
    // A run that must end by itself answers its pages itself; a script answers them as a user.
    m_unattended = app.unattended();
    // Nobody can stop a run that nobody watches: it gives up when no download completes.
    INS_set_run_give_up_seconds(m_unattended ? INS_unattended_give_up_seconds() : 0);
    m_start_now = g_command_line.has_option("--update_now");
    m_wizard = INS_make_first_wizard(app.m_state);
    if (m_wizard->reports() == wizard_collection::outcome::update) {
        m_update = m_wizard.get();
        m_work = m_update->work();
        app.m_state.engine.m_current_disc = -1;
        app.m_state.engine.m_current_server = 0;
        UTL_log(UTL_LOG_INFO, "INS", "Network update of %s", app.m_state.installer.cmdline_install_path.c_str());
    }
    // An update chosen on a menu ends as one started with its folder: logged, on the console, and
    // a failure ends the program non-zero. A new installation's failure ends it non-zero too.
    m_wizard->for_each_wizard([this](wizard_collection& w) {
        switch (w.reports()) {
        case wizard_collection::outcome::update:
            w.on_result = [this](const wizard_collection& done) { report(done); };
            break;
        case wizard_collection::outcome::install:
            w.on_result = [this](const wizard_collection& done) { report_install(done); };
            break;
        case wizard_collection::outcome::none: return;
        }
        m_reporting.push_back(&w);
    });
    ins_step_driver::hooks hooks;
    hooks.moved = [this](wizard_func* step) { step_reached(step); };
    if (app.m_has_window) {
        ins_ui_main::set_settings_opener([&engine = app.m_state.engine] { ins_ui_settings::open(engine); });
        m_window = new ins_ui_main(m_wizard->first_step(), std::move(hooks));
        gui_floating_window_mgr* mgr = GUI_window_mgr();
        mgr->open_window(m_window, 0, 1, true);
        mgr->set_window_mode_of(m_window, GUI_MODE_FILL, -1);
        m_window->start();
        GUI_take_focus(m_window);
    } else {
        m_headless = std::make_unique<ins_step_driver>(m_wizard->first_step(), std::move(hooks));
        m_headless->start();
    }
}

INS_wizard_run::~INS_wizard_run()
{
    if (m_window && GUI_window_mgr()->has_window(m_window)) GUI_window_mgr()->close_window(m_window, true);
    m_window = nullptr;
    m_headless.reset();
    m_wizard.reset();
}

ins_step_driver& INS_wizard_run::driver() { return m_window ? m_window->driver() : *m_headless; }

// What whoever started the run reads of a failure: the wizard's message and, for a server or a
// proxy that could not be reached, what to do about it: the window's setting when there is a window, the
// command line's option when there is none; and how to finish an installation that the failure
// left unfinished.
std::string INS_wizard_run::failure_text(const wizard_collection& w) const
{
    std::string text = w.error_message;
    const INS_advice_reader reader = m_app.m_has_window ? INS_advice_reader::window : INS_advice_reader::command_line;
    if (const std::string advice = INS_failure_advice(reader, w.error_code, w.error_url); !advice.empty())
        text = INS_problem_and_advice(w.error_message, advice);
    else if (UTL_is_connection_error(w.error_code))
        text = INS_problem_and_advice(w.error_message, INS_connection_advice(reader, w.error_url));
    if (!w.kept_note.empty()) text += '\n' + w.kept_note;
    if (w.left_unfinished) {
        text += '\n';
        text += INS_unfinished_install_text(w.state().engine.m_install_folder, m_app.m_has_window,
                                            INS_server_files_damaged(w));
    }
    return text;
}

void INS_wizard_run::report(const wizard_collection& w)
{
    // Stopped by its user with no error behind it: the program's end says so, as it does for a
    // stop that closes the window.
    if (w.stopped_by_user != wizard_collection::user_stop::none && w.error_message.empty()) {
        m_stopped_at_result = stopped();
        INS_set_window_title(std::string(INS_window_title) + " - " + INS_update_outcome(w));
        m_app.m_exit_status = 1;
        m_reported = true;
        if (m_app.m_exit_when_done || !m_app.m_has_window) QORVIS_request_quit();
        return;
    }
    const bool ok = w.error_code == 0;
    const std::string& folder = m_app.m_state.engine.m_install_folder;
    if (ok && !w.registration_failed)
        UTL_log(UTL_LOG_INFO, "INS", "The installation in %s is up to date.", folder.c_str());
    else if (ok) UTL_log(UTL_LOG_ERROR, "INS", "%s", INS_unlisted_install_text(folder).c_str());
    else
        UTL_log(UTL_LOG_ERROR, "INS", "The installation in %s could not be updated: %s (error 0x%08X)",
                m_app.m_state.engine.m_install_folder.c_str(), failure_text(w).c_str(),
                static_cast<unsigned>(w.error_code));
    // A copy that is not on the list ends the run non-zero: its window says it failed.
    const std::string outcome = INS_update_outcome(w);
    INS_set_window_title(std::string(INS_window_title) + " - " + outcome);
    if (ok && w.registration_failed) {
        // The files are in place but the run ends non-zero: the user reads why, and what mends it.
        m_app.m_console.error(INS_unlisted_install_text(folder));
        m_app.m_exit_status = 1;
    } else if (ok) {
        m_app.m_console.note(outcome);
        if (!w.kept_note.empty()) m_app.m_console.warning(w.kept_note);
    } else {
        m_app.m_console.error(failure_text(w));
        // A failed run ends non-zero in every mode, also when the user closes the window later.
        m_app.m_exit_status = 1;
    }
    m_reported = true;
    // Without a window nobody can give the program more work, nor see how the work ended.
    if (m_app.m_exit_when_done || !m_app.m_has_window) QORVIS_request_quit();
}

void INS_wizard_run::step_reached(const wizard_func* step)
{
    const wizard_func* before = m_last_reached;
    m_last_reached = step;
    const wizard_collection* wizard = step ? step->owner() : nullptr;
    if (!wizard) return;
    // An error that sent the run back a step (folders that could not be made) would fail the
    // same way again; an error the run carries forward (records refused from the directory, the
    // release's safe files still installed) ends at the result page.
    // (A step whose entry failed at once leaves the driver where it was: that step again.)
    const bool went_back = before && before->owner() == wizard && wizard->index_of(step) <= wizard->index_of(before);
    // Whichever wizard runs the install (the update an install offers, the scenery's, one chosen
    // on a menu), a run that began is pending until its wizard reaches its result.
    if (step->runs_install()) {
        m_runs_begun[wizard] = step;
        // A run begun again from the menu after a stopped one is told by how it ends.
        m_stopped_at_result = stop::none;
    }
    if (step->runs_install() && wizard == m_update) m_update_began_installing = true;
    const bool result = wizard->last_step().step == step;
    if (result) m_runs_begun.erase(wizard);
    if (wizard->registration_failed) m_app.m_exit_status = 1;
    if (wizard->error_code == 0) return;
    // A failed attempt fails the run, whatever the user does next: a result page that reports
    // it, or folders that could not be made, which sent the user back a step. Quit or Close
    // later still ends non-zero.
    m_app.m_exit_status = 1;
    if (!result && went_back && (m_unattended || step == before)) {
        // A step that could not begin left the user where they were: the window said why, and
        // so does the standard error, once for each attempt.
        m_app.m_console.error(wizard->error_message);
        // Nobody can choose another place: trying again would fail the same way. That line is
        // then the update's outcome: no second one says that it was stopped.
        if (m_unattended) {
            if (wizard == m_update) m_reported = true;
            QORVIS_request_quit();
        }
        return;
    }
    if (!result || std::find(m_reporting.begin(), m_reporting.end(), wizard) != m_reporting.end()) return;
    UTL_log(UTL_LOG_ERROR, "INS", "The wizard ending on \"%s\" failed: %s (error 0x%08X)", step->get_name().c_str(),
            wizard->error_message.c_str(), static_cast<unsigned>(wizard->error_code));
    m_app.m_console.error(failure_text(*wizard));
}

namespace {

// An update's stop leaves the installation to be resumed; a run that made its folder removes it,
// as a new installation's does.
bool stops_as_update(const wizard_collection& wizard, const wizard_func* run)
{
    const auto* install = dynamic_cast<const any_run_install*>(run);
    return wizard.reports() == wizard_collection::outcome::update && !(install && install->made_its_folder());
}

}  // namespace

INS_wizard_run::stop INS_wizard_run::stopped() const
{
    if (m_stopped_at_result != stop::none) return m_stopped_at_result;
    if (m_update && !m_reported) {
        if (!m_update_began_installing) return stop::update_unchanged;
        const auto run = m_runs_begun.find(m_update);
        // Stopped while it still looked at the folder or asked about it (the files the user
        // changed), the run changed nothing.
        if (const auto* install = run == m_runs_begun.end() ? nullptr
                                                            : dynamic_cast<const any_run_install*>(run->second);
            install && !install->went_to_the_folder())
            return stop::update_unchanged;
        return run == m_runs_begun.end() || stops_as_update(*m_update, run->second) ? stop::update : stop::installation;
    }
    // Quitting or cancelling during a run leaves the driver on the run's page; Back from it
    // abandons the run as well. An update chosen on a menu stops as the update it is.
    if (m_runs_begun.empty()) return stop::none;
    for (const auto& [wizard, run] : m_runs_begun)
        if (!stops_as_update(*wizard, run)) return stop::installation;
    return stop::update;
}

void INS_wizard_run::report_install(const wizard_collection& w)
{
    if (w.error_code == 0) {
        UTL_log(UTL_LOG_INFO, "INS", "Installed Talvor in %s.", m_app.m_state.engine.m_install_folder.c_str());
        return;
    }
    UTL_log(UTL_LOG_ERROR, "INS", "The installation failed: %s (error 0x%08X)", w.error_message.c_str(),
            static_cast<unsigned>(w.error_code));
    m_app.m_console.error(failure_text(w));
    // A failed run ends non-zero, also when the user quits from the result page later.
    m_app.m_exit_status = 1;
}

void INS_wizard_run::drive_unattended()
{
    ins_step_driver& d = driver();
    if (m_headless) m_headless->per_frame();
    // The page is the one the step before a move filled: the next frame tells.
    const wizard_func* step = d.current();
    const bool settled = step == m_last_seen;
    m_last_seen = step;
    if (m_reported || !settled) return;
    const wizard_page& page = d.page();
    if (page.next_step.is_step()) {
        // Nobody is there to press Continue: the run does, wherever the page allows it. Asked
        // only to start, it presses Continue on the first page alone.
        if (m_unattended || (m_start_now && m_update && step == m_update->first_step())) d.press_next();
        return;
    }
    const bool working = page.working ||
                         (m_update && (step == m_work.fetch || step == m_work.scan || step == m_work.run));
    if (!m_unattended || working || !page.next_step.is_none() || !m_update) return;
    // A page that waits for a choice nobody can make (not enough disk space) ends the run.
    UTL_log(UTL_LOG_ERROR, "INS", "The installation in %s could not be updated: %s",
            m_app.m_state.engine.m_install_folder.c_str(), page.subtitle.c_str());
    m_app.m_console.error(page.subtitle);
    m_app.m_exit_status = 1;
    m_reported = true;
    QORVIS_request_quit();
}

void INS_wizard_run::per_frame()
{
    drive_unattended();
    if (!m_update || m_reported) return;
    // What the page shows, as one console line and a log line a second.
    ins_step_driver& d = driver();
    const wizard_func* step = d.current();
    const float fraction = d.page().progress > 0 ? d.page().progress : 0;
    INS_update_phase phase = INS_update_phase::k_preparing;
    float percent = 20;
    if (step == m_work.fetch) {
        phase = INS_update_phase::k_fetching;
        percent = fraction * 10;
    } else if (step == m_work.scan) {
        phase = INS_update_phase::k_checking;
        percent = 10 + fraction * 10;
    } else if (step == m_work.run) {
        phase = INS_update_phase::k_transferring;
        percent = 20 + fraction * 80;
    }
    INS_set_window_title(UTL_string_printf("%s - %d%%", INS_window_title, static_cast<int>(percent)));
    const std::uint64_t now = UTL_usec_now();
    if (m_app.m_console.shows_progress() && now - m_last_console_usec >= 250000) {
        m_last_console_usec = now;
        INS_transfer_progress transfer;
        INS_get_transfer_progress(transfer);
        m_app.m_console.progress(INS_progress_line(phase, percent, transfer));
    }
    m_progress_log.frame(now, static_cast<int>(percent),
                         INS_progress_shown(d, phase == INS_update_phase::k_transferring));
}
