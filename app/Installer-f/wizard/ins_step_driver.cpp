/*
 * Carries a wizard from step to step. Each frame refills the page from the current step's go and
 * performs the move it answers, while Next, Back and the choices take their targets from the page
 * filled last; both routes meet in go_to_step, which leaves the old step before entering the new
 * one. start has to come first, since per_frame calls go without enter. Two marks hold moves back:
 * m_failed_launch_step keeps a failing launch from repeating every frame, and m_left_for_quit ends
 * the driving once a step was left for good.
 */
#include "app/Installer-f/wizard/ins_step_driver.h"

#include "app/Installer-f/wizard/INS_state.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_platform.h"
#include "core/types/UTL_err.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string INS_sim_launch_path(const INS_state& state)
{
    const std::string& named = state.installer.sim_exe_name;
    // The two parts are joined as they are, so m_install_folder must already end with '/'.
    return state.engine.m_install_folder + (named.empty() ? INS_sim_exe_name(state.engine.m_target_platform) : named);
}

namespace {
// The system's reason, in the run's language.
std::string reason_of(int error) { return FILE_get_error_text(UTL_err_from_errno_readable(error)); }
}  // namespace

std::string INS_launch_problem(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link is judged by the program it points to and a dangling
    // one is reported as missing.
    if (::stat(path.c_str(), &st) != 0) return reason_of(errno);
    // Tested before the regular-file check, which would also refuse a folder but with the less
    // telling "permission denied" reason.
    if (S_ISDIR(st.st_mode)) return reason_of(EISDIR);
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return reason_of(EACCES);
    return {};
}

namespace {

std::string launch_with_file_ops(const std::string& path)
{
    const std::string problem = INS_launch_problem(path);
    if (!problem.empty()) return problem;
    // Cleared first so that an error left by an earlier call is not reported as the reason; if it
    // is still 0 afterwards, the general message is used.
    errno = 0;
    FILE_launch_and_exit(path, "", true);
    const int error = errno;
    return error ? reason_of(error) : TRN_translate("The program could not be started.");
}

}  // namespace

ins_step_driver::ins_step_driver(wizard_func* first, hooks h) : m_current(first), m_hooks(std::move(h))
{
    // quit and launch get defaults because they are called without a check; moved may stay empty
    // and is tested at each call.
    if (!m_hooks.quit) m_hooks.quit = [] { QORVIS_request_quit(); };
    if (!m_hooks.launch) m_hooks.launch = &launch_with_file_ops;
}

void ins_step_driver::start()
{
    if (!m_current) return;
    wizard_func* step = m_current;
    // Follows redirects until a step answers with itself or with no step. m_current changes only
    // after the loop, unlike in enter_chain, which updates it before each enter.
    for (;;) {
        const wizard_target next = step->enter();
        if (!next.is_step() || next.step == step) break;
        step = next.step;
    }
    m_current = step;
    m_error_on_entry = m_current->owner() ? m_current->owner()->error_code : 0;
    UTL_log(UTL_LOG_DEBUG, "WIZ", "Starting installer... opening wizard step \"%s\"", m_current->get_name().c_str());
    if (m_hooks.moved) m_hooks.moved(m_current);
}

void ins_step_driver::rebuild_titles()
{
    m_titles.clear();
    // Stays -1 when there is no wizard or the current step is not in its list, so no row counts as
    // current.
    m_current_index = -1;
    wizard_collection* wizard = m_current ? m_current->owner() : nullptr;
    if (!wizard) return;
    for (const auto& step : wizard->steps()) {
        if (step.get() == m_current) m_current_index = static_cast<int>(m_titles.size());
        m_titles.push_back(step->get_title());
    }
}

void ins_step_driver::per_frame()
{
    if (!m_current || m_left_for_quit) return;
    rebuild_titles();
    // The page starts empty each frame, so a text or target that go does not set cannot linger
    // from the frame before.
    m_page.reset();
    const wizard_target target = m_current->go(m_page);
    go_to_step(target, reason_step);
}

// title carries the last logged title through the chain, so a redirect between steps of the same
// title adds no line to the log.
void ins_step_driver::enter_chain(wizard_func* step, std::string& title)
{
    for (;;) {
        m_current = step;
        const std::string now = step->get_title();
        if (now != title) {
            UTL_log(UTL_LOG_DEBUG, "WIZ", "Advancing from wizard step \"%s\" to \"%s\"", title.c_str(), now.c_str());
            title = now;
        }
        const wizard_target next = step->enter();
        // A redirect to none, quit or launch names no step: the step entered last stays.
        if (!next.is_step()) {
            if (!next.is_none() || next.step)
                UTL_log(UTL_LOG_WARNING, "WIZ", "Wizard step \"%s\" redirected its entry to no step; it stays.",
                        step->get_name().c_str());
            return;
        }
        if (next.step == step) return;
        step = next.step;
    }
}

void ins_step_driver::go_to_step(wizard_target target, wizard_move_reason reason)
{
    if (!m_current || m_left_for_quit) return;
    if (target.is_none()) return;
    // The usual answer of go is the step itself, which must not leave and enter it again every
    // frame.
    if (target.is_step() && target.step == m_current) return;
    // A launch that failed is not retried by the step's own answer, frame after frame.
    if (target.kind == wizard_target::k_launch && reason == reason_step && m_failed_launch_step == m_current) return;
    // A refusal ends the move before on_forward and leave, so the step carries on as if nothing
    // was pressed.
    if (reason != reason_step && !m_current->can_leave(reason)) return;
    if (reason == reason_forward) m_current->on_forward();
    m_current->leave();
    if (target.kind == wizard_target::k_quit) {
        quit_after_leaving();
        return;
    }
    if (target.kind == wizard_target::k_launch) {
        launch(reason);
        return;
    }
    m_failed_launch_step = nullptr;
    const wizard_func* from = m_current;
    std::string title = m_current->get_title();
    enter_chain(target.step, title);
    note_move(from);
    if (m_hooks.moved) m_hooks.moved(m_current);
}

// Moving from index 2 to 4 ticks step 2, leaves 3 as it was and unticks 4 and everything after;
// going back from 4 to 2 ticks nothing and unticks 2 onwards. With an error of 0 on entry and 5
// now, the step left is not ticked; with 5 both times it is.
void ins_step_driver::note_move(const wizard_func* from)
{
    const wizard_collection* was = from->owner();
    const wizard_collection* now = m_current->owner();
    // An error the step found itself (a failed fetch jumps to the result) leaves it unticked; one
    // the wizard carried in from an earlier step is not the step's.
    if (was && was == now && was->index_of(m_current) > was->index_of(from) &&
        (was->error_code == 0 || was->error_code == m_error_on_entry))
        m_done.insert(from);
    if (!now) return;
    const auto& steps = now->steps();
    for (std::size_t i = static_cast<std::size_t>(std::max(now->index_of(m_current), 0)); i < steps.size(); ++i)
        m_done.erase(steps[i].get());
    // Taken after the new step's enter ran, as in start, so a code set by then counts as carried
    // in.
    m_error_on_entry = now->error_code;
}

bool ins_step_driver::step_done(std::size_t index) const
{
    const wizard_collection* wizard = m_current ? m_current->owner() : nullptr;
    return wizard && index < wizard->steps().size() && m_done.count(wizard->steps()[index].get()) != 0;
}

void ins_step_driver::launch(wizard_move_reason reason)
{
    const std::string path = INS_sim_launch_path(m_current->state());
    UTL_log(UTL_LOG_INFO, "WIZ", "Launching %s", path.c_str());
    const std::string error = m_hooks.launch(path);
    // The hook returns only on failure, so everything from here on handles one; the mark makes
    // go_to_step ignore this step's own launch answer in later frames.
    m_failed_launch_step = m_current;
    UTL_log(UTL_LOG_ERROR, "WIZ", "Could not start %s: %s", path.c_str(), error.c_str());
    // A copy that a run did not finish may lack the very program: the menu's update finishes it.
    const std::string& folder = m_current->state().engine.m_install_folder;
    const std::string unfinished =
        INS_folder_is_interrupted_install(folder)
            ? TRN_format1(TRN_translate("Talvor 11 is not completely installed in %1:folder%. To finish the "
                                        "installation, choose “Update Talvor” in the installer's menu."),
                          folder)
            : std::string();
    MACIBM_alert(TRN_translate("The installer could not start Talvor."),
                 TRN_format1(TRN_translate("Program: %1:path%"), path),
                 TRN_format1(TRN_translate("Error: %1:message%"), error), unfinished, 1, __FILE__, __LINE__);
}

void ins_step_driver::quit_after_leaving()
{
    // Set before the hook runs, so a call back into the driver from it already finds the driving
    // stopped.
    m_left_for_quit = true;
    m_hooks.quit();
}

void ins_step_driver::press_next()
{
    if (m_left_for_quit) return;
    const wizard_target next = m_page.next_step;
    if (next.kind == wizard_target::k_quit) {
        // The last page's Quit ends the installer without asking the step.
        m_hooks.quit();
        return;
    }
    // A press by the user clears the mark, so the step's own launch answer counts again until
    // another start fails.
    if (next.kind == wizard_target::k_launch) m_failed_launch_step = nullptr;
    go_to_step(next, reason_forward);
}

void ins_step_driver::press_back() { go_to_step(m_page.back_step, reason_back); }

void ins_step_driver::press_cancel() { leave_for_cancel(true); }

void ins_step_driver::press_quit() { leave_for_cancel(false); }

void ins_step_driver::leave_for_cancel(bool to_step_page)
{
    // Asked again while the program ends: the step was told already.
    if (m_left_for_quit) {
        m_hooks.quit();
        return;
    }
    // on_cancel is asked only after the step agreed, so a refusal has no effect beyond can_leave
    // itself.
    if (!m_current || !m_current->can_leave(reason_cancel)) return;
    const wizard_target after = to_step_page ? m_current->on_cancel() : wizard_step_quit;
    if (after.is_step() && after.step != m_current) {
        // The step agreed already: the move asks it nothing more.
        go_to_step(after, reason_step);
        return;
    }
    m_current->leave();
    quit_after_leaving();
}

void ins_step_driver::press_choice(std::size_t index)
{
    // An index beyond the page's choices is ignored. A choice counts as a forward move, so the
    // step's on_forward runs just as for Next.
    if (m_left_for_quit || index >= m_page.choice_steps.size()) return;
    const wizard_target target = m_page.choice_steps[index];
    if (target.kind == wizard_target::k_launch) m_failed_launch_step = nullptr;
    go_to_step(target, reason_forward);
}
