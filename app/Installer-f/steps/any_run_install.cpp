// The install run step.
//   enter / go / leave / can_leave       the step's life
//   look_again / INS_lock_run_folder      the folder's lock, and the look the run goes by
//   report_download_stats                 the figures of a run
//   INS_install_rates_text                the page while installing
//   INS_turned_away_text                  servers out of reach, or that keep turning the installer away
//   INS_may_delete_abandoned_install      what an abandoned new installation may take with it
//   INS_report_kept_folders               what it left on other file systems
//   discs                                  the wait for the disc that holds the next file
#include "app/Installer-f/steps/any_run_install.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/steps/INS_new_install_prefs.h"
#include "app/Installer-f/steps/any_checksum.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_full_disk_texts.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/download_directory.h"
#include "analytics/INS_analytics.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_folder_check.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_known_installs.h"
#include "core/installer/UTL_installer_discs.h"
#include "core/installer/UTL_known_installs_wait.h"
#include "core/types/UTL_err.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_string.h"
#include "core/thread/UTL_clock.h"
#include "core/ui/wmgr_windows.h"
#include "translation/TRN_translate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>


namespace {
bool nobody_answers();

// For tests of two installers at once: "--wait_before_folder_lock=FILE" holds the install step,
// before it takes the folder's lock, until FILE exists (two minutes at most), as a busy machine
// may hold it.
void wait_for_file_before_lock()
{
    if (!g_command_line.has_option("--wait_before_folder_lock")) return;
    const std::string file = g_command_line.get_option("--wait_before_folder_lock");
    UTL_log(UTL_LOG_INFO, "INS", "Waiting for %s before the installation folder's lock.", file.c_str());
    const std::uint64_t until = UTL_usec_now() + 120'000'000u;
    std::error_code ec;
    while (!std::filesystem::exists(file, ec) && UTL_usec_now() < until) UTL_sleep_ms(10);
}
}  // namespace

any_run_install::any_run_install(wizard_collection* owner, options o)
    : wizard_func(owner, "Install", "Run Install"), m_new_install(o.new_install), m_texts(std::move(o.texts)),
      m_install_type(o.install_type)
{
}

wizard_target any_run_install::enter()
{
    wait_for_file_before_lock();
    m_rescanning = false;
    if (const wizard_target elsewhere = lock_folder(); !elsewhere.is_none()) return elsewhere;
    const wizard_target entered = state().installer.scanned_under_lock ? begin_run() : look_again();
    // A run that did not begin writes nothing more there.
    if (entered.step != this) INS_release_run_folder(state().installer);
    return entered;
}

wizard_target any_run_install::look_again()
{
    const std::string& folder = state().engine.m_install_folder;
    const INS_folder_content looked = state().installer.folder.looked();
    // Another installer made an installation there (or someone put files there) after the folder
    // was chosen: it is no place for a new one, as the destination page says once it looks again.
    // One that an earlier run of ours left unfinished is finished, as the page offers.
    if (m_new_install && looked != INS_folder_content::interrupted) {
        if (const std::string refusal = INS_folder_refusal(folder, looked); !refusal.empty())
            return refuse_folder(refusal);
    }
    UTL_log(UTL_LOG_INFO, "INS", "Scanning %s again, now that this run holds it.", folder.c_str());
    m_rescanning = true;
    m_rescan_cursor = 0;
    // Stopped while it scans, the run leaves the folder as it is: it made none.
    m_created_folder = false;
    m_active = 0;
    // A folder with nothing to read (a new one) is scanned at once, and the run begins now.
    wizard_page first;
    return poll_rescan(first);
}

wizard_target any_run_install::refuse_folder(const std::string& refusal)
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s", refusal.c_str());
    if (!nobody_answers()) MACIBM_alert(refusal, "", "", "", 2, __FILE__, __LINE__);
    m_owner->error_code = UTL_err_from_errno_system(EEXIST);
    m_owner->error_message = refusal;
    return m_owner->folder_choice_step();
}

wizard_target any_run_install::poll_rescan(wizard_page& page)
{
    float fraction = 0;
    switch (INS_poll_checksum_pass(state().engine, m_rescan_cursor, 0, fraction)) {
    case INS_POLL_DONE: break;
    case INS_POLL_FAILED: {
        std::string message;
        m_owner->error_code = INS_get_checksum_error(message);
        m_owner->error_message = INS_checksum_error_text(m_owner->error_code, message);
        INS_cancel_checksum_pass();
        m_rescanning = false;
        INS_release_run_folder(state().installer);
        return last();
    }
    default:
        page.progress_text = INS_scanning_text(m_rescan_cursor, state().engine.m_directory.entry_count());
        page.progress = fraction;
        return this;
    }
    m_rescanning = false;
    state().installer.scanned_under_lock = true;
    const wizard_target entered = begin_run();
    if (entered.step != this) INS_release_run_folder(state().installer);
    return entered;
}

bool INS_mark_is_later_than_usage_prefs(const std::string& folder)
{
    struct stat mark {
    }, prefs{};
    if (::stat((folder + INS_install_marker_file).c_str(), &mark) != 0) return false;
    if (::stat(INS_usage_prefs_path(folder).c_str(), &prefs) != 0) return true;
    return std::tie(mark.st_mtim.tv_sec, mark.st_mtim.tv_nsec) > std::tie(prefs.st_mtim.tv_sec, prefs.st_mtim.tv_nsec);
}

wizard_target any_run_install::begin_run()
{
    m_error_prompts = 0;
    m_full_disk_open = false;
    m_issue_cursor = 0;
    m_finish_cursor = 0;
    m_active = 0;
    m_waiting_for_disc = 0;
    m_give_up.reset();
    m_abandoned = false;
    m_listed = false;
    const std::string& folder = state().engine.m_install_folder;
    // What the folder held when the run first looked at it holding its lock decided new or
    // existing and the scenery; the run goes by that look alone.
    const INS_folder_content content = state().installer.folder.looked();
    // Only a folder this run makes may go when the run is abandoned (known once it made it). One
    // that an earlier run of ours began holds what that run installed and whatever the user has
    // put there since: this run finishes it or, abandoned, leaves it marked and known, to be
    // offered again.
    m_created_folder = false;
    m_resumed = content == INS_folder_content::interrupted;
    m_usage_from_mark = m_resumed && INS_mark_is_later_than_usage_prefs(folder);
    m_marked = false;
    m_deleted_files = false;
    m_went_to_folder = false;
    // Each attempt starts without the error of one before it.
    m_owner->error_code = 0;
    m_owner->error_message.clear();
    m_owner->error_url.clear();
    // The scan ran before the run held the folder: what another run removed since is fetched.
    (void)INS_forget_vanished_files(state().engine);
    if (!INS_diff_file_lists(state().engine, 1)) return previous();
    // A folder without a complete installation (none yet, an unfinished one, or the user's own
    // files) is marked before its first file, so that a run ended by a signal, a crash or a power
    // loss, or one that ends with files missing, is finished by the next start.
    // The user saw which folder; a failed attempt ends the run non-zero unless a later attempt gets
    // through to the result. Nothing was installed: a folder this run made goes again, mark and all.
    const auto failed = [&](UTL_err_code code, std::string message) {
        m_owner->error_code = code;
        m_owner->error_message = std::move(message);
        if (m_created_folder && INS_may_delete_abandoned_install(folder, true))
            (void)state().installer.folder.remove_made();
        return previous();
    };
    // A folder or mark that cannot be made sends the page back to where the folder was chosen:
    // the user reads there, and on the standard error, which file and why.
    const auto failed_at = [&](const std::string& path, UTL_err_code code) {
        const std::string text = TRN_format2(TRN_translate("%1:file% could not be written: %2:cryptic error message%"),
                                             path, FILE_get_error_text(code));
        UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
        if (!nobody_answers()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
        return failed(code, text);
    };
    // A folder that was new at that look is installed into only while it is: one that something
    // else (a run into a folder inside it) has put files into since is no new installation's,
    // and its default scenery was chosen for a folder without any.
    if (const wizard_target elsewhere = make_and_hold_folder(); !elsewhere.is_none()) return elsewhere;
    // An update that changes files marks the installation as well: stopped half way, it is half
    // old and half new, and the next start offers to finish it. Stopped before it changed any,
    // it loses the mark again (abandon).
    m_marked_complete = content == INS_folder_content::installation && INS_run_changes_files(state().engine);
    if (content != INS_folder_content::installation || m_marked_complete) {
        std::string path;
        if (const UTL_err_code code = mark_in_progress(path)) return failed_at(path, code);
    }
    // The folder error was shown already.
    if (const UTL_err_code code = INS_create_install_folders(state().engine))
        return failed(code, FILE_get_error_text(code));
    UTL_log(UTL_LOG_INFO, "DST", "Beginning installation to %s", folder.c_str());
    // Known from the start: the next start offers a run that did not end to be finished. While
    // another installer changes the list, the run waits for it a frame at a time (the page says
    // so, and the run can be cancelled), then goes on from here.
    m_list_wait.emplace(folder);
    if (registered_after_wait()) delete_obsolete_files();
    return this;
}

bool any_run_install::registered_after_wait()
{
    const INS_listing::state listing = m_list_wait->poll(state().engine);
    if (listing == INS_listing::state::waiting) return false;
    m_listed = listing == INS_listing::state::listed;
    const std::string reason = m_list_wait->reason();
    m_list_wait.reset();
    if (!m_listed) registration_failed(reason);
    return true;
}

void any_run_install::delete_obsolete_files()
{
    m_deleted_files = INS_run_deletes_files(state().engine);
    // A file that could not be deleted stays: the transfer goes on, and the run fails at its end.
    std::string undeleted;
    if (const UTL_err_code code = INS_delete_obsolete_files(state().engine, &undeleted)) {
        m_owner->error_code = code;
        m_owner->error_message = FILE_get_error_text(code) + " (" + undeleted + ")";
    }
    // Deleting obsolete files removes folders that it left empty, new ones included.
    (void)INS_create_install_folders(state().engine);
}

UTL_err_code any_run_install::mark_in_progress(std::string& out_path)
{
    const std::string& folder = state().engine.m_install_folder;
    out_path = folder;
    // A new installation takes the choice its user just made; an update that finishes an earlier
    // run keeps the one made when it began. Either keeps the scenery it installs.
    INS_install_marker marker;
    (void)INS_read_install_marker(folder, marker);
    if (m_new_install) marker.usage_choice = g_send_analytics != 0 ? 1 : 0;
    marker.tiles.clear();
    for (int lon = 0; lon < INS_TILE_LON_COUNT; ++lon)
        for (int lat = 0; lat < INS_TILE_LAT_COUNT; ++lat)
            if (state().engine.m_selected_tiles[lon][lat]) marker.tiles.emplace_back(lon, lat);
    out_path = folder + INS_install_marker_file;
    UTL_err_code code = 0;
    if (!INS_mark_install_in_progress(folder, marker, &code)) return code ? code : UTL_err_from_errno_readable(EIO);
    m_marked = true;
    return 0;
}

void any_run_install::finish_marked_install()
{
    // Files of the release failed and the user went past them: the installation is not complete.
    // It keeps its mark, so that the next start offers to finish it; a new installation gets its
    // preference files all the same.
    const bool incomplete = m_owner->error_code != 0;
    if (incomplete && !m_new_install) return;
    const std::string& folder = state().engine.m_install_folder;
    // A new installation gets its preference files; so does one that an update finishes, with
    // the usage choice its mark keeps. They are on disk before the mark goes: when they cannot
    // be written the run fails and the mark stays for the run that finishes the installation.
    // A run that finishes what an earlier one began leaves the files that one wrote as they are,
    // but for the usage-data choice, which follows the user's latest answer: this run's when it
    // asked, else the mark's when a run gave it after those files were written.
    const auto present = [&](bool usage_follows) {
        if (!m_resumed) return INS_prefs_present::replace;
        return usage_follows ? INS_prefs_present::keep_but_usage : INS_prefs_present::keep;
    };
    INS_install_marker marker;
    std::string path;
    UTL_err_code code = 0;
    if (m_new_install) code = INS_write_new_install_prefs(folder, g_send_analytics != 0, &path, present(true));
    else if (m_marked && INS_read_install_marker(folder, marker) && marker.usage_choice >= 0)
        code = INS_write_new_install_prefs(folder, marker.usage_choice == 1, &path, present(m_usage_from_mark));
    if (code) {
        const std::string text = TRN_format2(TRN_translate("The preferences of the new installation could not be "
                                                           "written to %1:file%: %2:message%"),
                                             path, FILE_get_error_text(code));
        // A run that failed already keeps its first error; this one is in the log.
        if (incomplete) UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
        else fail_at_end(code, text);
        return;
    }
    if (incomplete || !m_marked) return;
    if (const UTL_err_code cleared = INS_clear_install_in_progress(folder)) {
        fail_at_end(cleared, TRN_format2(TRN_translate("The file %1:file%, which marks the installation as "
                                                       "unfinished, could not be removed: %2:message%"),
                                         folder + INS_install_marker_file, FILE_get_error_text(cleared)));
        return;
    }
    m_marked = false;
}

void any_run_install::check_installed_files()
{
    const INS_missing_files missing = INS_find_missing_files(state().engine);
    if (missing.count == 0) return;
    fail_at_end(INS_missing_files_code(), INS_missing_files_text(missing));
    // A complete installation that lost files is one no more: the next start offers to finish it,
    // and fetches the files found here whatever they hold by then (they are no changes of the
    // user's).
    std::string path = state().engine.m_install_folder + INS_install_marker_file;
    UTL_err_code code = m_marked ? 0 : mark_in_progress(path);
    if (code == 0) code = INS_mark_files_to_fetch_again(state().engine.m_install_folder, missing);
    if (code)
        UTL_log(UTL_LOG_ERROR, "INS", "%s could not be marked as unfinished: %s", path.c_str(),
                FILE_get_error_text(code).c_str());
}

void any_run_install::fail_at_end(UTL_err_code code, const std::string& message)
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s", message.c_str());
    m_owner->error_code = code;
    m_owner->error_message = message;
}

namespace {
// A run that nobody watches (it has a limit for giving up) or that an automation drives: no one
// answers a question, and the standard error is where its user reads.
bool nobody_answers() { return INS_run_give_up_seconds() > 0 || g_command_line.should_skip_dialog(10); }
}  // namespace

void any_run_install::registration_failed(const std::string& reason) { INS_listing_failed(*m_owner, reason); }

void INS_listing_failed(wizard_collection& wizard, const std::string& reason)
{
    UTL_log(UTL_LOG_WARNING, "DST", "%s is not registered: the updater may not find it.",
            wizard.state().engine.m_install_folder.c_str());
    // A folder the list never holds is no failure; a list that could not be written is. The files
    // still install, but the run ends non-zero; the standard error has the reason already.
    if (reason.empty()) return;
    wizard.registration_failed = true;
    if (!nobody_answers())
        MACIBM_alert(TRN_translate("This copy of Talvor could not be added to the list of installations, so the "
                                   "Talvor updater may not find it."),
                     reason, "", "", 2, __FILE__, __LINE__);
}

wizard_target any_run_install::lock_folder() { return INS_lock_run_folder(*m_owner); }

wizard_target any_run_install::make_and_hold_folder()
{
    INS_run_folder& run_folder = state().installer.folder;
    std::string refusal;
    UTL_err_code code = 0;
    const INS_run_folder::entry entry = run_folder.make_and_hold(&refusal, &code);
    if (entry == INS_run_folder::entry::changed) return refuse_folder(refusal);
    m_went_to_folder = true;
    m_created_folder = run_folder.made();
    switch (entry) {
    case INS_run_folder::entry::held: state().engine.m_held_folder = run_folder.root(); return wizard_step_none;
    case INS_run_folder::entry::failed: {
        const std::string text = TRN_format2(TRN_translate("%1:file% could not be written: %2:cryptic error message%"),
                                             run_folder.failed_file(), FILE_get_error_text(code));
        UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
        if (!nobody_answers()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
        m_owner->error_code = code;
        m_owner->error_message = text;
        return previous();
    }
    case INS_run_folder::entry::busy: return INS_refused_run_folder(*m_owner, FILE_lock_result::busy, code);
    default: return INS_refused_run_folder(*m_owner, FILE_lock_result::failed, code);
    }
}

bool INS_run_unanswered() { return nobody_answers(); }

wizard_target INS_refused_run_folder(wizard_collection& wizard, FILE_lock_result result, UTL_err_code code)
{
    const std::string& folder = wizard.state().engine.m_install_folder;
    if (result == FILE_lock_result::taken) return wizard_step_none;
    // Nothing is marked, registered, deleted or taken off the list: the folder is the other's, or
    // one that no other installer could be kept out of.
    const bool busy = result == FILE_lock_result::busy;
    INS_installer_state& run = wizard.state().installer;
    const std::string text = busy ? INS_folder_busy_text(folder)
                                  : INS_folder_lock_failed_text(folder, run.folder.failed_file(), code);
    INS_release_run_folder(run);
    UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
    wizard.error_code = busy ? INS_folder_busy_code() : code ? code : UTL_err_from_errno_readable(EIO);
    wizard.error_message = text;
    if (!nobody_answers()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
    return wizard.folder_choice_step();
}

wizard_target INS_lock_run_folder(wizard_collection& wizard)
{
    INS_installer_state& run = wizard.state().installer;
    const std::string& folder = wizard.state().engine.m_install_folder;
    if (!folder.empty() && run.folder.locks(folder)) return wizard_step_none;
    INS_release_run_folder(run);
    UTL_err_code code = 0;
    const FILE_lock_result result = run.folder.lock(folder, &code);
    return INS_refused_run_folder(wizard, result, code);
}

void INS_release_run_folder(INS_installer_state& installer)
{
    installer.folder.release();
    installer.scanned_under_lock = false;
}

void any_run_install::abandon()
{
    m_abandoned = true;
    INS_abort_install_pipeline();
    // What the scan found is not what the folder holds now: a page after this scans it again.
    state().engine.m_scan_outdated = true;
    remove_created_folder();
    // A complete installation that the run changed nothing of yet is complete still; a path that
    // leads to another folder now is no way to its mark.
    if (m_marked && m_marked_complete && !m_deleted_files && !INS_run_wrote_files(state().engine) &&
        state().installer.folder.current() != INS_run_folder::state::lost) {
        const std::string& folder = state().engine.m_install_folder;
        if (const UTL_err_code code = INS_clear_install_in_progress(folder))
            UTL_log(UTL_LOG_WARNING, "INS", "%s stays marked as unfinished: %s", folder.c_str(),
                    FILE_get_error_text(code).c_str());
        else m_marked = false;
    }
}

void any_run_install::remove_created_folder()
{
    const std::string& folder = state().engine.m_install_folder;
    // An installation that was there before this run stays, resumed or not: only the folder this
    // run made goes, and is offered no more.
    if (!m_created_folder && !m_new_install) return;
    INS_run_folder& run_folder = state().installer.folder;
    // A path that leads elsewhere now is no way to the folder made: nothing is deleted.
    if (m_created_folder && run_folder.current() == INS_run_folder::state::lost) {
        UTL_log(UTL_LOG_WARNING, "INS", "Deleting nothing: %s no longer leads to the folder that this run made.",
                folder.c_str());
        return;
    }
    if (!INS_may_delete_abandoned_install(folder, m_created_folder)) {
        UTL_log(UTL_LOG_WARNING, "INS", "Leaving %s in place: this run did not create it.", folder.c_str());
        return;
    }
    // A deletion cut short leaves the folder marked (the mark goes last) and known, so that the
    // next start offers it to be finished rather than as a complete installation.
    FILE_tree_deletion deletion{.last_file = INS_install_marker_file};
    int parents = 0;
    const UTL_err_code code = run_folder.remove_made(&deletion, &parents);
    // Whatever went, the scan that the pages hold no longer tells what the folder has.
    state().engine.m_scan_outdated = true;
    if (code == FILE_ERR_MOVED_AWAY) {
        UTL_log(UTL_LOG_WARNING, "INS", "Deleting nothing: %s no longer leads to the folder that this run made.",
                folder.c_str());
        return;
    }
    if (code == FILE_ERR_OTHER_FILE_SYSTEM_KEPT) {
        INS_report_kept_folders(folder, deletion.kept);
        return;
    }
    if (code) {
        UTL_log(UTL_LOG_ERROR, "INS", "Recursive delete on %s failed: %s", folder.c_str(),
                FILE_get_error_text(code).c_str());
        return;
    }
    if (parents > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Removed %d empty folders that this run made above %s.", parents, folder.c_str());
    // A folder that the run did not get onto the list (it waited for another installer, or the
    // list could not be written) is not waited for again to come off it. Nor is the list: the
    // user who stopped the run waits for no other installer, and a line for a folder that is gone
    // is offered to no one.
    if (m_listed && !INS_unregister_known_install(state().engine, folder, false))
        UTL_log(UTL_LOG_WARNING, "INS", "%s could not be taken off the known installations.", folder.c_str());
}

wizard_target any_run_install::go(wizard_page& page)
{
    page.title = m_texts.title;
    page.back_step = previous();
    page.next_step = wizard_step_none;
    // The run begins in the frame its scan ends.
    if (m_rescanning) {
        if (const wizard_target after = poll_rescan(page); m_rescanning || after.step != this) return after;
        page.progress_text.clear();
    }
    if (m_list_wait) {
        // Nothing is transferred before the folder is on the list.
        page.subtitle = UTL_known_installs_wait_text();
        if (registered_after_wait()) delete_obsolete_files();
        return this;
    }
    if (m_active && m_waiting_for_disc) {
        page.title = m_texts.disc_title;
        const int disc = INS_eject_for_next_disc(state().engine, false);
        page.subtitle = TRN_format1(TRN_translate("Please insert DVD number %1:disk number%, then wait a few moments "
                                                  "for the DVD to be recognized by your computer."),
                                    std::to_string(disc + 1));
        if (wmgr_disc_inserted) {
            wmgr_disc_inserted = 0;
            if (INS_find_needed_disc(state().engine)) {
                m_waiting_for_disc = 0;
                UTL_log(UTL_LOG_INFO, "DVD", "DVD number %d found at %s", disc + 1,
                        state().engine.m_directory.m_disc_root.c_str());
            }
        }
        return this;
    }
    // A stopped run is over: a poll would set up a new pipeline, whose answer would read as a
    // finished run.
    if (m_abandoned) return this;
    // Nothing more is written through a path that leads to another folder now.
    if (!state().installer.folder.still_here()) return stop_for_lost_folder();
    m_active = 1;
    const int r = INS_poll_install_pipeline(state().engine, m_issue_cursor, state().engine.m_current_disc,
                                            m_finish_cursor);
    // A full disk that the user went on after is recovered from once every file that found no room
    // is written (the transfer's episode ends; at the end of the run there is none).
    if (m_full_disk_open && !INS_get_room_status().open) m_full_disk_open = false;
    if (m_give_up.after_poll(r, INS_run_give_up_seconds())) {
        give_up();
        return next();
    }
    switch (r) {
    case INS_POLL_BUSY:
    case INS_POLL_REQUEUED: show_progress(page); return this;
    case INS_POLL_DONE: {
        m_active = 0;
        if (!state().installer.folder.still_here()) return stop_for_lost_folder();
        // What was written is on disk: the transfer synced it before it said so.
        if (std::string refusal; const UTL_err_code code = INS_directory_refusal(state().engine.m_directory, refusal)) {
            // The safe files are in place; the run still fails, since the directory was tampered with.
            m_owner->error_code = code;
            m_owner->error_message = refusal;
            // A new installation from a tampered directory is no installation: it goes as a
            // cancelled one does, without preference files.
            if (m_new_install) {
                m_abandoned = true;
                remove_created_folder();
                report_download_stats(false);
                return next();
            }
        }
        if (m_owner->error_code == 0) check_installed_files();
        finish_marked_install();
        report_download_stats(m_owner->error_code == 0);
        return next();
    }
    case INS_POLL_NEXT_DISC:
        state().engine.m_disc_request_entry = m_issue_cursor;
        m_waiting_for_disc = 1;
        UTL_log(UTL_LOG_INFO, "DVD", "Waiting for DVD number %d", INS_eject_for_next_disc(state().engine, true) + 1);
        return this;
    case INS_POLL_FAILED: {
        std::string text;
        if (FILE_is_disk_full_error(INS_get_install_error(text, false))) return ask_about_full_disk(page);
        ++m_error_prompts;
        const bool stop = INS_show_install_error_alert(TRN_translate("CANCEL INSTALLATION IN PROGRESS?"),
                                                       m_texts.error_line, m_texts.error_options,
                                                       m_texts.error.stop_label, error_stop_text(m_texts.error),
                                                       m_texts.error.go_on_label, m_texts.error.go_on_text);
        const UTL_err_code code = INS_get_install_error(text, true);
        if (stop) return stop_after_error(code, text);
        m_owner->error_code = code ? code : 0x80000003u;
        // What failed: the file on the disk, the unit and its member.
        m_owner->error_message = INS_install_error_text(code, text);
        m_owner->error_url = INS_install_error_subject();
        return this;
    }
    default: return this;
    }
}

wizard_target any_run_install::ask_about_full_disk(wizard_page& page)
{
    // The page under the question says the disk is full, with no time left or rate: nothing that
    // arrives can be written.
    show_progress(page);
    // Asked once, however many files found no room; the transfer holds them. Going on writes them
    // again once the user has made room (trying now and then while the disk stays full, without
    // asking again), so the run can still complete without an error. A run that nobody watches
    // (it has a limit for giving up) or that an automation drives stops with it.
    // Its title is its own: its first answer goes on.
    const INS_stop_answers& a = m_texts.disk_full;
    INS_room_status room = INS_get_room_status();
    const std::string question = INS_full_disk_question_line(room);
    const bool stop = nobody_answers() ||
                      INS_show_install_error_alert(INS_full_disk_question_title(), question,
                                                   TRN_format2(m_texts.disk_full_options, a.go_on_label, a.stop_label),
                                                   a.stop_label, error_stop_text(a), a.go_on_label, a.go_on_text);
    std::string text;
    const UTL_err_code code = INS_get_install_error(text, true);
    if (!stop) {
        m_full_disk_open = true;
        return this;
    }
    ++m_error_prompts;
    m_owner->stopped_by_user = !nobody_answers();
    const wizard_target after = stop_after_error(code, text);
    // Whoever started a run without a window, or one that nobody answers, reads what to do.
    if (nobody_answers() || !wmgr_get_main_window()) {
        // A new installation that went with the run needs all its room again on the next.
        if (!FILE_is_directory(state().engine.m_install_folder)) room.needed_kib = room.run_kib;
        m_owner->error_message = INS_full_disk_unattended_message(m_owner->error_message,
                                                                  INS_full_disk_question_line(room));
    }
    return after;
}

wizard_target any_run_install::stop_for_lost_folder()
{
    const std::string text = INS_folder_moved_text(state().engine.m_install_folder);
    UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
    m_owner->error_code = FILE_ERR_MOVED_AWAY;
    m_owner->error_message = text;
    m_active = 0;
    // The folder it made keeps its mark, wherever it is now; the one the path leads to is not the
    // run's.
    abandon();
    report_download_stats(false);
    if (!nobody_answers()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
    return next();
}

wizard_target any_run_install::stop_after_error(UTL_err_code code, const std::string& text)
{
    m_owner->error_code = code ? code : 0x80000003u;
    // What failed: the file on the disk, the unit and its member.
    m_owner->error_message = INS_install_error_text(code, text);
    m_owner->error_url = INS_install_error_subject();
    m_active = 0;
    abandon();
    report_download_stats(false);
    return next();
}

void any_run_install::give_up()
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s", m_give_up.message().c_str());
    m_owner->error_code = INS_ERR_NO_PROGRESS;
    m_owner->error_message = m_give_up.message();
    m_active = 0;
    abandon();
    report_download_stats(false);
}

void any_run_install::show_progress(wizard_page& page)
{
    page.progress = INS_entry_progress_start(state().engine, m_finish_cursor);
    std::vector<INS_rate_row> rows;
    double done = 0, total = 0;
    INS_get_transfer_rates(rows, done, total);
    if (total > 0) page.progress = static_cast<float>(done / total);
    if (m_finish_cursor >= 0 && static_cast<std::size_t>(m_finish_cursor) < state().engine.m_directory.entry_count())
        page.progress_text = TRN_format1(TRN_translate("Installing: %1:file%"),
                                         state().engine.m_directory.current(m_finish_cursor).m_path);
    else page.progress_text = TRN_translate("Finishing up...");
    const INS_asked_wait asked = INS_get_asked_wait();
    page.subtitle = INS_install_rates_text(rows, done, total, INS_get_room_status(), asked);
    if (asked.every_reader) return;
    std::vector<INS_server_figures> servers;
    INS_get_server_figures(servers);
    page.subtitle = INS_turned_away_text(servers) + page.subtitle;
}

bool any_run_install::can_leave(wizard_move_reason)
{
    if (g_command_line.should_skip_dialog(10)) return true;
    // The question never promises a deletion that the stop will not do, nor a resume after one
    // that it will.
    const bool kept = kept_on_stop(), made = removed_on_stop();
    const INS_stop_answers& a = made ? m_texts.made_cancel : m_texts.cancel;
    const std::string& question = kept   ? m_texts.kept_cancel_question
                                  : made ? m_texts.made_cancel_question
                                         : m_texts.cancel_question;
    return INS_show_abort_alert(TRN_translate("CANCEL INSTALLATION IN PROGRESS?"), question, a.stop_label,
                                kept ? m_texts.kept_cancel_stop_text : a.stop_text, a.go_on_label, a.go_on_text,
                                INS_abort_close{.stops = false, .asked_by_close = true});
}

bool any_run_install::kept_on_stop() const
{
    return m_new_install && !m_created_folder && !m_texts.kept_cancel_question.empty();
}

bool any_run_install::removed_on_stop() const
{
    return !m_new_install && m_created_folder && !m_texts.made_cancel_question.empty();
}

const std::string& any_run_install::error_stop_text(const INS_stop_answers& answers) const
{
    if (kept_on_stop()) return m_texts.kept_cancel_stop_text;
    return removed_on_stop() ? m_texts.made_cancel.stop_text : answers.stop_text;
}

void any_run_install::leave()
{
    if (m_rescanning) INS_cancel_checksum_pass();
    m_rescanning = false;
    if (m_active) {
        abandon();
        report_download_stats(false);
    } else if (m_list_wait) {
        // Left while it waited for the list: nothing was transferred, and a folder it made goes.
        m_list_wait.reset();
        abandon();
    }
    m_active = 0;
    INS_release_run_folder(state().installer);
}

void any_run_install::report_download_stats(bool complete)
{
    INS_download_stats stats;
    INS_get_download_stats(stats);
    const int source = state().engine.m_directory.m_mode;
    // What the transfer did: a copy installed whole that could not be listed is complete, and
    // ends the run with status 1 for the list alone.
    const int fatal = fatal_errors();
    if (stats.files > 0 && source != INS_MODE_DISC) {
        const std::string lines = UTL_string_printf(
            "Files: %d\nChunks: %d\nTotal kbytes: %f\nDL Time: %f\nDL Rate: %f\nDL deviation: %f\n"
            "Retries: %d\nSource: %d\nComplete: %s\nFatal Errors: %d\n",
            stats.files, stats.chunks, stats.kibibytes, stats.seconds, stats.mean_rate, stats.rate_deviation,
            stats.retries, source, complete ? "yes" : "no", fatal);
        if (state().installer.print_lines) {
            state().installer.print_lines(lines);
        } else {
            std::fputs(lines.c_str(), stdout);
            std::fflush(stdout);
        }
    }
    // The recorder sends only after the user's opt-in.
    INS_analytics_download_ended(stats, source, complete, fatal, m_install_type);
}

// ---- The page while installing ------------------------------------------------------------------

namespace {

// The end of a wait as the user's clock shows it, "14:32": the minute in which it has ended, never
// one before it (a wait until 14:31:55 shows 14:32).
std::string local_clock_time(std::time_t until)
{
    std::tm local{};
    char text[16] = "";
    if (!localtime_r(&until, &local)) return "--:--";
    if (local.tm_sec != 0) {
        const std::time_t next_minute = until + (60 - local.tm_sec);
        if (!localtime_r(&next_minute, &local)) return "--:--";
    }
    if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return "--:--";
    return text;
}

// The time left and the total rate, or that the servers are awaited or out of reach.
std::string rates_line(const std::vector<INS_rate_row>& rows, double done, double total)
{
    double sum = 0;
    bool all_failed = true;
    for (const INS_rate_row& row : rows) {
        if (row.second >= 0) sum += row.second;
        if (row.second >= 0) all_failed = false;
    }
    const int n = static_cast<int>(rows.size());
    if (all_failed)
        return TRN_translate("Unable to download. Please check your internet connection.") + "\n" +
               TRN_translate("The installer will try to download again shortly.") + "\n" +
               TRN_translate("Press the Back button to cancel installation.");
    if (sum <= 0 && done < total) {
        // Nothing arrives: a rate of zero tells no time left.
        return TRN_format1(TRN_translate_plural(n, "Waiting for data from %1:number% download server.",
                                                "Waiting for data from %1:number% download servers."),
                           std::to_string(n));
    }
    // The engine's amounts are KiB and its rates thousands of bytes a second.
    const double seconds = done >= total || sum <= 0 ? 0 : (total - done) * 1.024 / sum;
    return TRN_format3(TRN_translate_plural(n,
                                            "About %1:time% left in the install, downloading at %2:rate% from "
                                            "%3:number% download server.",
                                            "About %1:time% left in the install, downloading at %2:rate% from "
                                            "%3:number% download servers."),
                       INS_format_duration(seconds), INS_format_rate(sum), std::to_string(n));
}

}  // namespace

std::string INS_turned_away_text(const std::vector<INS_server_figures>& servers)
{
    std::string text;
    for (const INS_server_figures& server : servers) {
        if (server.out_of_reach)
            text += TRN_format1(TRN_translate("The download server %1:server% cannot be reached."), server.name) + "\n";
        else if (server.turned_away)
            text += TRN_format1(TRN_translate("The download server %1:server% keeps turning the installer away."),
                                server.name) +
                    "\n";
    }
    return text;
}

std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total,
                                   const INS_room_status& room, const INS_asked_wait& asked)
{
    // Nothing that arrives while the disk is full can be written: no rate, no server lines.
    if (room.full || room.still_full) return INS_full_disk_page_text(room);
    std::string text;
    if (asked.every_reader && room.refetching == 0) {
        // Nothing is wrong and nothing arrives for a while: the rows would say otherwise.
        // One server or several, whatever the count's grammar: the text shows no number.
        return TRN_format1(TRN_translate(asked.servers == 1 ? "The download server asked to wait until %1:time%."
                                                            : "The download servers asked to wait until %1:time%."),
                           local_clock_time(asked.until)) +
               "\n" + TRN_translate("The installation will go on by itself then.");
    }
    if (room.refetching > 0) {
        // They were downloaded once already: the amounts would tell next to no time left.
        text = TRN_format1(
            TRN_translate_plural(room.refetching, "Installing again %1:number% file that found no room on the disk.",
                                 "Installing again %1:number% files that found no room on the disk."),
            std::to_string(room.refetching));
    } else {
        if (rows.empty()) return TRN_translate("Installing files from DVD.");
        text = rates_line(rows, done, total);
    }
    for (const INS_rate_row& row : rows) {
        text += "\n\n";
        if (row.second > 0)
            text += TRN_format2(TRN_translate("Downloading at %1:rate% from %2:server%."), INS_format_rate(row.second),
                                row.first);
        else if (row.second < 0)
            text += TRN_format1(TRN_translate("Unable to download from server %1:server%."), row.first);
        else text += TRN_format1(TRN_translate("Contacting %1:server%."), row.first);
    }
    return text;
}

// ---- An abandoned new installation -----------------------------------------------------------------

namespace {

std::string canonical_or_empty(const std::string& path)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::string() : FILE_with_slash(p.string());
}

}  // namespace

bool INS_may_delete_abandoned_install(const std::string& folder, bool ours)
{
    if (!ours || folder.empty() || folder[0] != '/') return false;
    // The folder itself must be a real folder, not a link to one.
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    struct stat st {};
    if (lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::string real = canonical_or_empty(bare);
    if (real.empty() || real == "/") return false;
    const char* home = std::getenv("HOME");
    const std::string protected_folders[] = {home ? canonical_or_empty(home) : std::string(),
                                             canonical_or_empty(FILE_get_special_folder(FILE_FOLDER_DESKTOP))};
    for (const std::string& p : protected_folders)
        if (!p.empty() && real == p) return false;
    return true;
}

void INS_report_kept_folders(const std::string& folder, const std::vector<std::string>& kept)
{
    std::string names;
    for (const std::string& k : kept) {
        UTL_log(UTL_LOG_WARNING, "INS", "Kept %s: it is on another file system. %s stays, marked unfinished.",
                k.c_str(), folder.c_str());
        names += (names.empty() ? "" : ", ") + k;
    }
    MACIBM_alert(TRN_format1(TRN_translate("What lies on another drive or file system mounted inside the "
                                           "installation (a disk, a memory stick, a network share) was not "
                                           "deleted: %1:folders%"),
                             names),
                 TRN_format1(TRN_translate("Everything else was deleted; %1:install folder% stays, as an unfinished "
                                           "installation that the installer offers to finish at its next start."),
                             folder),
                 "", "", 2, __FILE__, __LINE__);
}

// ---- Discs ------------------------------------------------------------------------------------------

int INS_eject_for_next_disc(INS_engine_state& engine, bool eject)
{
    if (eject && !engine.m_directory.m_disc_root.empty()) {
        // A replaced mount table lists folders: the device behind one is the machine's own disk.
        if (UTL_mounts_file_replaced())
            UTL_log(UTL_LOG_INFO, "DVD", "Not ejecting %s: it is a folder of a test's mount table.",
                    engine.m_directory.m_disc_root.c_str());
        else if (const UTL_err_code code = FILE_eject_disc(engine.m_directory.m_disc_root))
            UTL_log(UTL_LOG_WARNING, "DVD", "Could not eject %s: %s", engine.m_directory.m_disc_root.c_str(),
                    FILE_get_error_text(code).c_str());
        engine.m_directory.m_disc_root.clear();
    }
    if (engine.m_disc_request_entry < 0 ||
        static_cast<std::size_t>(engine.m_disc_request_entry) >= engine.m_directory.entry_count())
        return -1;
    return engine.m_directory.current(engine.m_disc_request_entry).m_disc_number;
}

bool INS_find_needed_disc(INS_engine_state& engine)
{
    if (engine.m_disc_request_entry < 0 ||
        static_cast<std::size_t>(engine.m_disc_request_entry) >= engine.m_directory.entry_count())
        return false;
    const UTL_installer_file& f = engine.m_directory.current(engine.m_disc_request_entry);
    if (f.m_disc_number == -1) {
        engine.m_current_disc = -1;
        return true;
    }
    const std::string archive = INS_archive_name_for_file(engine.m_directory, f.m_path, engine.m_disc_request_entry);
    const std::string release = engine.m_directory.m_remote_folder;
    // The engine's marker name: the drive search and the disc scan share it.
    UTL_disc_marker_name = release + "/" + archive;
    const std::string root = UTL_find_dvd_drive(&UTL_has_disc_marker);
    // No drive holds it: never probe the name relative to the working folder.
    if (root.empty()) return false;
    if (!FILE_file_exists(root + release + "/" + archive)) return false;
    engine.m_current_disc = f.m_disc_number;
    engine.m_directory.m_disc_root = root;
    return true;
}

float INS_entry_progress_start(const INS_engine_state& engine, int entry)
{
    if (entry < 0) return 0;
    if (static_cast<std::size_t>(entry) < engine.m_directory.entry_count())
        return engine.m_directory.current(entry).m_progress_position;
    return 1;
}
