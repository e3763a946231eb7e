/*
 * Reads the known-installations file into the engine state again after each attempt to add or
 * remove a folder, so the state follows the file even when the attempt failed. A registration runs
 * at once or, through INS_listing, over repeated polls: the constructor decides whether there is a
 * lock to wait for, and the poll that ends the wait registers the folder and lets the lock go.
 */
#include "core/installer/INS_known_installs.h"

#include "core/installer/INS_engine_state.h"
#include "core/installer/UTL_installer_discs.h"

#include <utility>

void INS_read_known_installs_again(INS_engine_state& state) { UTL_read_known_installs(state.m_known_installs); }

bool INS_register_known_install(INS_engine_state& state, const std::string& folder, std::string* out_reason,
                                FILE_lock* held)
{
    if (out_reason) out_reason->clear();
    // With held, the shortcut is skipped and UTL_register_install runs even for a listed folder.
    const bool registered = (!held && UTL_install_listed(folder)) || UTL_register_install(folder, out_reason, held);
    INS_read_known_installs_again(state);
    return registered;
}

bool INS_unregister_known_install(INS_engine_state& state, const std::string& folder, bool wait)
{
    const bool unregistered = UTL_unregister_install(folder, wait);
    INS_read_known_installs_again(state);
    return unregistered;
}

INS_listing::INS_listing(std::string folder) : m_folder(std::move(folder))
{
    if (const std::string lock_path = UTL_known_installs_lock_path();
        !lock_path.empty() && !UTL_install_listed(m_folder))
        m_wait.emplace(lock_path);
}

INS_listing::state INS_listing::poll(INS_engine_state& engine)
{
    if (m_state != state::waiting) return m_state;
    FILE_lock* held = nullptr;
    if (m_wait) {
        switch (m_wait->poll()) {
        case UTL_known_installs_wait::state::waiting: return m_state;
        // held points into m_wait, so m_wait must outlive the registration below.
        case UTL_known_installs_wait::state::taken: held = &m_wait->lock(); break;
        // A reason set here makes the step below skip the registration.
        case UTL_known_installs_wait::state::timed_out: m_reason = m_wait->reason(); break;
        // A lock file that cannot be made: the registration says what failed.
        case UTL_known_installs_wait::state::failed: break;
        }
    }
    bool listed = false;
    if (m_reason.empty()) listed = INS_register_known_install(engine, m_folder, &m_reason, held);
    else INS_read_known_installs_again(engine);
    // The list is free again before the user is told of a failure: other installers change it
    // while an alert waits for its answer.
    m_wait.reset();
    return m_state = listed ? state::listed : state::unlisted;
}
