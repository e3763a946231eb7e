/*
 * Fetches the server list and then the directory by polling one download object, a piece of work
 * for each call of go(), and turns its state into page text and progress. The fetch lives only
 * while the step is being run: go() creates it, and each way out drops it. Its outcome goes into
 * the wizard's shared error fields, which is why the error is copied before the fetch is released.
 * Where a disc already supplied the directory, enter() can pass the step by without a fetch.
 */
#include "app/Installer-f/steps/any_get_install_info_net.h"

#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/download_directory.h"
#include "core/types/UTL_err.h"
#include "core/installer/INS_compare.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_runtime.h"
#include "translation/TRN_translate.h"

#include <algorithm>

any_get_install_info_net::any_get_install_info_net(wizard_collection* owner, options o)
    : wizard_func(owner, "Check Servers", "Get Installation Info from Internet"), m_o(std::move(o))
{
}

any_get_install_info_net::~any_get_install_info_net() = default;

// Joins both downloads into one scale: the server list fills 0 to 25, the directory 25 to 100. A
// list at 40 percent gives 10, a directory at 40 percent gives 55. A negative percentage counts as
// not started, and one above 100 is cut, so neither part leaves its range.
float any_get_install_info_net::fetch_progress(int state, float server_list_percent, float directory_percent)
{
    if (state == download_directory::k_fetching_server_list)
        return server_list_percent < 0 ? 0 : 0.25f * std::min(server_list_percent, 100.0f);
    if (state == download_directory::k_fetching_directory)
        return directory_percent < 0 ? 25 : 25 + 0.75f * std::min(directory_percent, 100.0f);
    return 0;
}

wizard_target any_get_install_info_net::enter()
{
    if (!m_o.skip_for_disc || state().engine.m_directory.m_mode != INS_MODE_DISC) return this;
    // The disc's directory is in already: one that refused records ends the flow here, as one
    // from a server does, before any page is walked or any file written.
    if (std::string refusal; m_o.refusal_ends_flow) {
        if (const UTL_err_code refused = INS_directory_refusal(state().engine.m_directory, refusal)) {
            m_owner->error_code = refused;
            m_owner->error_message = refusal;
            UTL_log(UTL_LOG_ERROR, "INS", "%s", refusal.c_str());
            return last();
        }
    }
    return next();
}

// Dropping the fetch here means a later visit starts a new one in go().
void any_get_install_info_net::leave() { m_fetch.reset(); }

wizard_target any_get_install_info_net::go(wizard_page& page)
{
    page.title = m_o.title;
    page.back_step = previous();
    page.next_step = wizard_step_none;
    if (!m_fetch) {
        // A new directory replaces the one whose refused records an earlier fetch noted.
        if (m_owner->error_code == INS_ERR_TAMPERED_DIRECTORY) {
            m_owner->error_code = 0;
            m_owner->error_message.clear();
        }
        // Betas need both the step's permission and the user's choice.
        m_fetch = std::make_unique<download_directory>(state().engine, m_o.allow_betas && g_get_beta);
    }
    switch (m_fetch->state()) {
    case download_directory::k_start:
    case download_directory::k_fetching_server_list:
        page.subtitle = m_o.asking_servers;
        // The page takes a fraction from 0 to 1, the fetch counts in percent.
        page.progress = m_fetch->progress() * 0.01f;
        m_fetch->do_work();
        // A server that turned the fetch away: whom it waits for, and how long.
        page.progress_text = m_fetch->waiting_text();
        break;
    case download_directory::k_fetching_directory: {
        const float percent = m_fetch->progress();
        page.progress_text = TRN_format1(m_o.progress, std::to_string(static_cast<int>(percent)));
        page.progress = percent * 0.01f;
        // The current server may be -1 or lie outside the list; the name is then left empty
        // instead of indexing past the end.
        const auto& servers = state().engine.m_server_list.m_servers;
        const std::string server = state().engine.m_current_server >= 0 &&
                                           static_cast<std::size_t>(state().engine.m_current_server) < servers.size()
                                       ? servers[state().engine.m_current_server].m_display_name
                                       : std::string();
        page.subtitle = TRN_format1(m_o.fetching_directory, server);
        m_fetch->do_work();
        // Asked after the work, since that call may have begun a wait; the waiting text then
        // replaces the percentage.
        if (std::string waiting = m_fetch->waiting_text(); !waiting.empty()) page.progress_text = std::move(waiting);
        break;
    }
    case download_directory::k_done:
        // A finished fetch can still carry an error, for refused records. Unless the options end
        // the flow here, the error stays on the wizard while the step moves on to next().
        if (const UTL_err_code refused = m_fetch->error()) {
            m_owner->error_code = refused;
            m_owner->error_message = m_fetch->error_text();
            UTL_log(UTL_LOG_ERROR, "INS", "%s", m_owner->error_message.c_str());
            if (m_o.refusal_ends_flow) {
                m_fetch.reset();
                return last();
            }
        }
        m_fetch.reset();
        UTL_log(UTL_LOG_INFO, "INS", "Directory fetched: %zu files.", state().engine.m_directory.entry_count());
        // Temporary files an interrupted run left in the installation go before anything else.
        INS_remove_leftover_temp_files(state().engine);
        return next();
    case download_directory::k_failed:
        // Code, text and address are read out before the reset destroys the fetch that holds them.
        m_owner->error_code = m_fetch->error();
        m_owner->error_message = m_fetch->error_text();
        m_owner->error_url = m_fetch->failed_url();
        m_fetch.reset();
        return last();
    case download_directory::k_installer_too_old:
        m_fetch.reset();
        INS_show_installer_too_old();
        // The notice asked the program to end; a run without one ends on the result page.
        m_owner->error_code = 0x80000005u;
        m_owner->error_message = TRN_translate("This installer is too old for the release on the servers.");
        return last();
    default: break;
    }
    return this;
}
