// The network update of one installation folder, one step per frame.
#include "app/Installer-f/utils/INS_network_update.h"
#include "core/installer/INS_engine_state.h"

#include "core/files/FILE_ops.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_folder_check.h"
#include "core/installer/INS_hooks.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/installer/INS_known_installs.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"
#include "app/Installer-f/utils/download_directory.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// Share of the whole update, in percent, before each phase's own progress is added.
constexpr float k_fetch_share = 10;
constexpr float k_check_share = 10;

}  // namespace

INS_network_update::INS_network_update(INS_engine_state& engine, const std::string& folder, const options& how)
    : m_engine(engine), m_options(how)
{
    m_engine.m_install_folder = folder;
    m_engine.m_current_disc = -1;
    m_engine.m_current_server = 0;
    // Everything that the installation has: the base, the optional components and the scenery
    // tiles found on disk (chosen once the update holds the folder).
    if (m_options.take_installed_scenery) INS_set_file_filter(m_engine, 1, 1, 1);
    UTL_log(UTL_LOG_INFO, "INS", "Network update of %s", folder.c_str());
    m_fetch = std::make_unique<download_directory>(engine, false);
    m_fetch->set_give_up_seconds(m_options.give_up_after_seconds);
}

INS_network_update::~INS_network_update()
{
    m_fetch.reset();
    INS_cancel_checksum_pass();
    INS_abort_install_pipeline();
}

float INS_network_update::percent() const
{
    switch (m_phase) {
    case k_fetching: return m_fetch ? m_fetch->progress() * k_fetch_share / 100 : 0;
    case k_checking: return k_fetch_share + m_checksum_progress * k_check_share;
    case k_preparing: return k_fetch_share + k_check_share;
    case k_transferring: {
        std::vector<std::pair<std::string, float>> rates;
        double done = 0, total = 0;
        INS_get_transfer_rates(rates, done, total);
        const double share = total > 0 ? std::min(done / total, 1.0) : 0;
        return k_fetch_share + k_check_share + static_cast<float>(share) * (100 - k_fetch_share - k_check_share);
    }
    case k_finished: return m_result == k_succeeded ? 100 : 0;
    }
    return 0;
}

int INS_network_update::poll()
{
    switch (m_phase) {
    case k_fetching: poll_fetch(); break;
    case k_checking: poll_checksums(); break;
    case k_preparing: prepare_folder(); break;
    case k_transferring: poll_transfer(); break;
    case k_finished: break;
    }
    return m_result;
}

void INS_network_update::fail(UTL_err_code code, std::string text)
{
    m_error = code;
    m_error_text = std::move(text);
    m_result = k_failed;
    m_phase = k_finished;
    m_folder.abandon(m_engine);
    m_folder.release();
    m_engine.m_held_folder = FILE_root();
    UTL_log(UTL_LOG_ERROR, "INS", "The update failed: %s", m_error_text.c_str());
}

void INS_network_update::poll_fetch()
{
    m_fetch->do_work();
    if (!m_fetch->is_final()) return;
    const int state = m_fetch->state();
    const UTL_err_code code = m_fetch->error();
    const std::string text = m_fetch->error_text();
    m_fetch.reset();
    if (state == download_directory::k_installer_too_old) {
        INS_show_installer_too_old();
        fail(0, TRN_translate("This installer is too old for the release on the servers."));
        return;
    }
    if (state != download_directory::k_done) {
        fail(code, text);
        return;
    }
    UTL_log(UTL_LOG_INFO, "INS", "Directory fetched: %zu files.", m_engine.m_directory.entry_count());
    if (!hold_folder_and_look()) return;
    INS_remove_leftover_temp_files(m_engine);
    m_phase = k_checking;
}

bool INS_network_update::hold_folder_and_look()
{
    // Held from before the scan to the update's end: what the update fetches, what it takes for
    // the user's files and which scenery it keeps are decided from what the folder held under it.
    UTL_err_code lock_error = 0;
    switch (m_folder.lock(m_engine.m_install_folder, &lock_error)) {
    case FILE_lock_result::taken: break;
    case FILE_lock_result::busy:
        fail(INS_folder_busy_code(), INS_folder_busy_text(m_engine.m_install_folder));
        return false;
    case FILE_lock_result::failed: refuse_unlocked(lock_error); return false;
    }
    // The scan reads the folder looked at, whatever its path leads to later.
    m_engine.m_held_folder = m_folder.root();
    const INS_folder_content looked = m_folder.looked();
    if (!m_options.take_installed_scenery) return true;
    // Only a folder that holds no installation yet gets the default tiles. Scenery that cannot be
    // read fails the update before anything is deleted.
    std::string text;
    UTL_err_code code = 0;
    if (looked == INS_folder_content::absent || looked == INS_folder_content::empty) {
        INS_clear_selected_tiles(m_engine);
        code = INS_scan_installed_scenery(m_engine, 1, &text);
    } else code = INS_select_update_scenery(m_engine, &text);
    if (code) fail(code, text);
    return code == 0;
}

void INS_network_update::poll_checksums()
{
    const INS_poll_result r = INS_poll_checksum_pass(m_engine, m_checksum_cursor, 0, m_checksum_progress);
    if (r == INS_POLL_BUSY) return;
    if (r == INS_POLL_FAILED) {
        std::string message;
        const UTL_err_code code = INS_get_checksum_error(message);
        INS_cancel_checksum_pass();
        fail(code, INS_checksum_error_text(code, message));
        return;
    }
    m_phase = k_preparing;
}

void INS_network_update::prepare_folder()
{
    // Once a poll, until the folder is on the list (or the wait for it ends).
    if (m_folder.current() != INS_run_folder::state::listing && !enter_folder()) return;
    if (m_options.register_installation) {
        if (m_folder.list(m_engine) == INS_listing::state::waiting) return;
        if (!m_folder.listed())
            UTL_log(UTL_LOG_WARNING, "DST", "%s is not registered: the updater may not find it.",
                    m_engine.m_install_folder.c_str());
    } else m_folder.write_unlisted();
    std::string subject;  // the file that could not be deleted
    if (const UTL_err_code code = m_folder.delete_obsolete(m_engine, &subject); code == FILE_ERR_MOVED_AWAY) {
        fail(code, INS_folder_moved_text(m_engine.m_install_folder));
        return;
    } else if (code) {
        fail(code, subject.empty() ? FILE_get_error_text(code) : FILE_get_error_text(code) + " (" + subject + ")");
        return;
    }
    int transfers = 0, deletions = 0;
    double kib = 0;
    for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i) {
        const UTL_installer_file& file = m_engine.m_directory.current(i);
        transfers += file.m_transfer;
        deletions += file.m_delete;
        if (file.m_transfer) kib += file.m_download_size;
    }
    UTL_log(UTL_LOG_INFO, "INS", "%d files to transfer (%.0f KiB), %d deleted.", transfers, kib, deletions);
    m_phase = k_transferring;
}

bool INS_network_update::enter_folder()
{
    // Something other than an installer of ours may have removed files since the scan: they are fetched.
    (void)INS_forget_vanished_files(m_engine);
    if (!INS_diff_file_lists(m_engine, m_options.ask_about_modified_files ? 1 : 0)) {
        fail(0, TRN_translate("The installation was cancelled."));
        return false;
    }
    // A folder that was new at the look is installed into only while it still is, also once it
    // is held; whichever run holds the folder itself works there, and the other writes nothing.
    std::string refusal;
    UTL_err_code lock_error = 0;
    switch (m_folder.make_and_hold(&refusal, &lock_error)) {
    case INS_run_folder::entry::held: m_engine.m_held_folder = m_folder.root(); break;
    case INS_run_folder::entry::changed: fail(UTL_err_from_errno_system(EEXIST), refusal); return false;
    case INS_run_folder::entry::failed:
        fail(lock_error, FILE_get_error_text(lock_error) + " (" + m_engine.m_install_folder + ")");
        return false;
    case INS_run_folder::entry::busy:
        fail(INS_folder_busy_code(), INS_folder_busy_text(m_engine.m_install_folder));
        return false;
    case INS_run_folder::entry::lock_failed: refuse_unlocked(lock_error); return false;
    case INS_run_folder::entry::moved:
        fail(FILE_ERR_MOVED_AWAY, INS_folder_moved_text(m_engine.m_install_folder));
        return false;
    }
    // A folder where a file goes is someone's: nothing is changed before the user moves it away.
    if (const std::string place = INS_folder_in_file_place(m_engine); !place.empty()) {
        fail(INS_folder_in_file_place_code(), INS_folder_in_file_place_text(place));
        return false;
    }
    if (const UTL_err_code code = INS_create_install_folders(m_engine)) {
        fail(code, FILE_get_error_text(code));
        return false;
    }
    UTL_log(UTL_LOG_INFO, "DST", "Beginning installation to %s", m_engine.m_install_folder.c_str());
    return true;
}

void INS_network_update::refuse_unlocked(UTL_err_code code)
{
    fail(code ? code : UTL_err_from_errno_readable(EIO),
         INS_folder_lock_failed_text(m_engine.m_install_folder, m_folder.failed_file(), code));
}

void INS_network_update::finish()
{
    // A new installation that an earlier run left unfinished gets the preference files its mark
    // keeps the choice for from the installer's run, which writes them: that run removes the mark.
    const std::string& folder = m_engine.m_install_folder;
    INS_install_marker marker;
    if (m_folder.looked() == INS_folder_content::interrupted &&
        INS_read_install_marker(m_engine.look_folder(), marker) && marker.usage_choice >= 0)
        UTL_log(UTL_LOG_INFO, "INS", "%s stays marked until the installer writes its preference files.",
                folder.c_str());
    else if (const UTL_err_code code = m_folder.complete()) {
        fail(code,
             code == FILE_ERR_MOVED_AWAY ? INS_folder_moved_text(folder) : INS_mark_not_removed_text(folder, code));
        return;
    }
    m_result = k_succeeded;
    m_phase = k_finished;
    m_folder.release();
    m_engine.m_held_folder = FILE_root();
}

void INS_network_update::poll_transfer()
{
    // Nothing more is written through a path that leads to another folder now.
    if (!m_folder.still_here()) {
        INS_abort_install_pipeline();
        fail(FILE_ERR_MOVED_AWAY, INS_folder_moved_text(m_engine.m_install_folder));
        return;
    }
    const int r = INS_poll_install_pipeline(m_engine, m_next, -1, m_mark);
    if (m_give_up.after_poll(r, m_options.give_up_after_seconds)) {
        INS_abort_install_pipeline();
        fail(INS_ERR_NO_PROGRESS, m_give_up.message());
        return;
    }
    std::string text;
    switch (r) {
    case INS_POLL_BUSY:
    case INS_POLL_REQUEUED: return;
    case INS_POLL_DONE: {
        if (!m_folder.still_here()) {
            fail(FILE_ERR_MOVED_AWAY, INS_folder_moved_text(m_engine.m_install_folder));
            return;
        }
        // What was written is on disk: the transfer synced it before it said so.
        if (std::string refusal; const UTL_err_code refused = INS_directory_refusal(m_engine.m_directory, refusal)) {
            // The safe files are in place; the run still fails, since the directory was tampered with.
            fail(refused, refusal);
            return;
        }
        // Said complete only with every file in the folder; those that are not are kept with the
        // mark for the run that finishes the installation.
        if (const INS_missing_files missing = m_folder.end_check(m_engine); missing.count > 0) {
            fail(INS_missing_files_code(), INS_missing_files_text(missing));
            return;
        }
        finish();
        return;
    }
    case INS_POLL_NEXT_DISC:
        INS_abort_install_pipeline();
        fail(0, TRN_translate("A file of the network release asked for a disc."));
        return;
    default: {
        const UTL_err_code code = INS_get_install_error(text, true);
        const std::string failure = INS_install_error_text(code, text);
        INS_abort_install_pipeline();
        fail(code, failure);
        return;
    }
    }
}
