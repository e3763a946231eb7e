#include "app/Installer-f/wizard/ins_step_driver.h"

#include "app/Installer-f/wizard/INS_state.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_platform.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string INS_sim_launch_path(const INS_state& state)
{
    const std::string& named = state.installer.sim_exe_name;
    return state.engine.m_install_folder + (named.empty() ? INS_sim_exe_name(state.engine.m_target_platform) : named);
}

std::string INS_launch_problem(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return std::strerror(EACCES);
    return {};
}

namespace {

std::string launch_with_file_ops(const std::string& path)
{
    const std::string problem = INS_launch_problem(path);
    if (!problem.empty()) return problem;
    errno = 0;
    FILE_launch_and_exit(path, "", true);
    const int error = errno;
    return error ? std::strerror(error) : TRN_translate("The program could not be started.");
}

}  // namespace

ins_step_driver::ins_step_driver(wizard_func* first, hooks h) : m_current(first), m_hooks(std::move(h))
{
    if (!m_hooks.quit) m_hooks.quit = [] { QORVIS_request_quit(); };
    if (!m_hooks.launch) m_hooks.launch = &launch_with_file_ops;
}

void ins_step_driver::start()
{
    if (!m_current) return;
    wizard_func* step = m_current;
    for (;;) {
        const wizard_target next = step->enter();
        if (!next.is_step() || next.step == step) break;
        step = next.step;
    }
    m_current = step;
    UTL_log(UTL_LOG_DEBUG, "WIZ", "Starting installer... opening wizard step \"%s\"", m_current->get_name().c_str());
    if (m_hooks.moved) m_hooks.moved(m_current);
}

void ins_step_driver::rebuild_titles()
{
    m_titles.clear();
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
    m_page.reset();
    const wizard_target target = m_current->go(m_page);
    go_to_step(target, reason_step);
}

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
    if (target.is_step() && target.step == m_current) return;
    // A launch that failed is not retried by the step's own answer, frame after frame.
    if (target.kind == wizard_target::k_launch && reason == reason_step && m_failed_launch_step == m_current) return;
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
    std::string title = m_current->get_title();
    enter_chain(target.step, title);
    if (m_hooks.moved) m_hooks.moved(m_current);
}

void ins_step_driver::launch(wizard_move_reason reason)
{
    const std::string path = INS_sim_launch_path(m_current->state());
    UTL_log(UTL_LOG_INFO, "WIZ", "Launching %s", path.c_str());
    const std::string error = m_hooks.launch(path);
    m_failed_launch_step = m_current;
    UTL_log(UTL_LOG_ERROR, "WIZ", "Could not start %s: %s", path.c_str(), error.c_str());
    MACIBM_alert(TRN_translate("The installer could not start Talvor."),
                 TRN_format1(TRN_translate("Program: %1:path%"), path),
                 TRN_format1(TRN_translate("Error: %1:message%"), error), "", 1, __FILE__, __LINE__);
}

void ins_step_driver::quit_after_leaving()
{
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
    if (next.kind == wizard_target::k_launch) m_failed_launch_step = nullptr;
    go_to_step(next, reason_forward);
}

void ins_step_driver::press_back() { go_to_step(m_page.back_step, reason_back); }

void ins_step_driver::press_cancel()
{
    // Asked again while the program ends: the step was told already.
    if (m_left_for_quit) {
        m_hooks.quit();
        return;
    }
    if (!m_current || !m_current->can_leave(reason_cancel)) return;
    m_current->leave();
    quit_after_leaving();
}

void ins_step_driver::press_choice(std::size_t index)
{
    if (m_left_for_quit || index >= m_page.choice_steps.size()) return;
    const wizard_target target = m_page.choice_steps[index];
    if (target.kind == wizard_target::k_launch) m_failed_launch_step = nullptr;
    go_to_step(target, reason_forward);
}
