// The install run step: the page's side of the run's way into its folder (INS_run_folder keeps
// the folder, its mark and its listing; this step shows them and asks the questions).
//   enter / look_again / poll_rescan / begin_run   the lock, the look, the scan again, the beginning
//   listed_after_wait / delete_obsolete_files      the list, then the first changes
//   finish_marked_install / check_installed_files  the end: the end check, the preferences, the mark
//   abandon / remove_created_folder                a run stopped: what goes, and what stays
//   go / wait_for_disc / transfer_done / _halted   each frame of the transfer
//   ask_about_full_disk / stop_* / give_up         the ways a run ends early
//   can_leave / on_cancel / leave                  leaving the page: the question, where to, the stop
//   report_download_stats                          the figures of a run
#include "app/Installer-f/steps/any_run_install.h"

#include "app/Installer-f/dialogs/abort_dialog.h"
#include "app/Installer-f/steps/INS_new_install_prefs.h"
#include "app/Installer-f/steps/INS_wizard_run_folder.h"
#include "app/Installer-f/steps/any_checksum.h"
#include "app/Installer-f/texts/INS_full_disk_texts.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/download_directory.h"
#include "analytics/INS_analytics.h"
#include "core/files/FILE_ops.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_compare.h"
#include "core/installer/INS_folder_check.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/installer/INS_installation_folder.h"
#include "core/installer/INS_known_installs.h"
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
#include <filesystem>


namespace {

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
    // Entered again after a stop with Back: the user goes on, and this run is no stopped one.
    m_owner->stopped_by_user = wizard_collection::user_stop::none;
    wait_for_file_before_lock();
    m_rescanning = false;
    if (const wizard_target elsewhere = lock_folder(); !elsewhere.is_none()) return elsewhere;
    const wizard_target entered = state().installer.scanned_under_lock ? begin_run() : look_again();
    // A run that did not begin writes nothing more there.
    if (entered.step != this) INS_release_run_folder(state());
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
    // One chosen as an installation holds someone else's files now: the folder was swapped since.
    if (!m_new_install) {
        if (const std::string refusal = INS_chosen_folder_refusal(state().installer, folder); !refusal.empty())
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
    return INS_refuse_run_folder(*m_owner, refusal);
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
        INS_release_run_folder(state());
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
    if (entered.step != this) INS_release_run_folder(state());
    return entered;
}

void any_run_install::reset_run()
{
    m_error_prompts = 0;
    m_full_disk_open = false;
    m_issue_cursor = 0;
    m_finish_cursor = 0;
    m_active = 0;
    m_waiting_for_disc = 0;
    m_give_up.reset();
    m_abandoned = false;
    m_created_folder = false;
    m_went_to_folder = false;
    // Each attempt starts without the error of one before it.
    m_owner->error_code = 0;
    m_owner->error_message.clear();
    m_owner->error_url.clear();
    m_owner->kept_note.clear();
}

wizard_target any_run_install::begin_run()
{
    reset_run();
    const std::string& folder = state().engine.m_install_folder;
    INS_run_folder& run_folder = state().installer.folder;
    // What the folder held when the run first looked at it holding its lock decided new or
    // existing and the scenery; the run goes by that look alone. One that an earlier run of ours
    // began holds what that run installed and whatever the user has put there since: this run
    // finishes it or, abandoned, leaves it marked and known, to be offered again.
    m_usage_from_mark = run_folder.looked() == INS_folder_content::interrupted &&
                        INS_mark_is_later_than_usage_prefs(folder);
    // The scan ran before the run held the folder: what another run removed since is fetched.
    (void)INS_forget_vanished_files(state().engine);
    if (!INS_diff_file_lists(state().engine, 1)) return previous();
    // A folder that was new at that look is installed into only while it is: one that something
    // else (a run into a folder inside it) has put files into since is no new installation's,
    // and its default scenery was chosen for a folder without any.
    if (const wizard_target elsewhere = make_and_hold_folder(); !elsewhere.is_none()) return elsewhere;
    // A folder where a file goes is someone's: nothing is changed before the user moves it away.
    if (const std::string place = INS_folder_in_file_place(state().engine); !place.empty()) {
        const std::string text = INS_folder_in_file_place_text(place);
        UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
        if (!INS_run_unanswered()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
        return failed_to_begin(INS_folder_in_file_place_code(), text);
    }
    // A new installation takes the choice its user just made; an update that finishes an earlier
    // run keeps the one made when it began. Stopped before it changed any file, an update loses
    // the mark again (abandon).
    std::string path;
    if (const UTL_err_code code = run_folder.mark(state().engine, m_new_install ? (g_send_analytics != 0 ? 1 : 0) : -1,
                                                  &path))
        return code == FILE_ERR_MOVED_AWAY ? stop_for_lost_folder() : failed_to_write(path, code);
    // The folder error was shown already.
    if (const UTL_err_code code = INS_create_install_folders(state().engine))
        return failed_to_begin(code, FILE_get_error_text(code));
    UTL_log(UTL_LOG_INFO, "DST", "Beginning installation to %s", folder.c_str());
    // Known from the start: the next start offers a run that did not end to be finished. While
    // another installer changes the list, the run waits for it a frame at a time (the page says
    // so, and the run can be cancelled), then goes on from here.
    if (listed_after_wait() && !delete_obsolete_files()) return stop_for_lost_folder();
    return this;
}

wizard_target any_run_install::failed_to_begin(UTL_err_code code, std::string message)
{
    // The user saw which folder; a failed attempt ends the run non-zero unless a later attempt gets
    // through to the result. Nothing was installed: a folder this run made goes again, mark and all.
    m_owner->error_code = code;
    m_owner->error_message = std::move(message);
    if (m_created_folder && INS_may_delete_abandoned_install(state().engine.m_install_folder, true))
        (void)state().installer.folder.remove_made();
    return previous();
}

wizard_target any_run_install::failed_to_write(const std::string& path, UTL_err_code code)
{
    // A folder or mark that cannot be made sends the page back to where the folder was chosen:
    // the user reads there, and on the standard error, which file and why.
    const std::string text = TRN_format2(TRN_translate("%1:file% could not be written: %2:cryptic error message%"),
                                         path, FILE_get_error_text(code));
    UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
    if (!INS_run_unanswered()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
    return failed_to_begin(code, text);
}

bool any_run_install::listed_after_wait()
{
    INS_run_folder& run_folder = state().installer.folder;
    if (run_folder.list(state().engine) == INS_listing::state::waiting) return false;
    if (!run_folder.listed()) registration_failed(run_folder.list_reason());
    return true;
}

bool any_run_install::delete_obsolete_files()
{
    // A file that could not be deleted stays: the transfer goes on, and the run fails at its end.
    std::string undeleted;
    const UTL_err_code code = state().installer.folder.delete_obsolete(state().engine, &undeleted);
    if (code == FILE_ERR_MOVED_AWAY) return false;
    if (code) {
        m_owner->error_code = code;
        m_owner->error_message = FILE_get_error_text(code) + (undeleted.empty() ? "" : " (" + undeleted + ")");
    }
    return true;
}

void any_run_install::finish_marked_install()
{
    // Files of the release failed and the user went past them: the installation is not complete.
    // It keeps its mark, so that the next start offers to finish it; a new installation gets its
    // preference files all the same.
    const bool incomplete = m_owner->error_code != 0;
    if (incomplete && !m_new_install) return;
    const std::string& folder = state().engine.m_install_folder;
    INS_run_folder& run_folder = state().installer.folder;
    // A new installation gets its preference files; so does one that an update finishes, with
    // the usage choice its mark keeps. They are on disk before the mark goes: when they cannot
    // be written the run fails and the mark stays for the run that finishes the installation.
    const bool resumed = run_folder.looked() == INS_folder_content::interrupted;
    std::string path;
    UTL_err_code code = 0;
    // Written into the folder held, whatever its path leads to now.
    const std::string look = state().engine.look_folder();
    if (m_new_install)
        code = INS_write_new_install_prefs(look, g_send_analytics != 0, &path,
                                           resumed ? INS_prefs_present::keep_but_usage : INS_prefs_present::replace);
    else if (run_folder.marked()) code = INS_write_marked_install_prefs(look, resumed, m_usage_from_mark, &path);
    if (path.starts_with(look)) path = folder + path.substr(look.size());
    if (code) {
        const std::string text = TRN_format2(TRN_translate("The preferences of the new installation could not be "
                                                           "written to %1:file%: %2:message%"),
                                             path, FILE_get_error_text(code));
        // A run that failed already keeps its first error; this one is in the log.
        if (incomplete) UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
        else fail_at_end(code, text);
        return;
    }
    if (incomplete) return;
    if (const UTL_err_code cleared = run_folder.complete())
        fail_at_end(cleared, cleared == FILE_ERR_MOVED_AWAY ? INS_folder_moved_text(folder)
                                                            : INS_mark_not_removed_text(folder, cleared));
}

void any_run_install::check_installed_files()
{
    // Files not as installed are kept with the mark for the run that finishes the installation.
    const INS_missing_files missing = state().installer.folder.end_check(state().engine);
    if (missing.count > 0) fail_at_end(INS_missing_files_code(), INS_missing_files_text(missing));
}

void any_run_install::fail_at_end(UTL_err_code code, const std::string& message)
{
    UTL_log(UTL_LOG_ERROR, "INS", "%s", message.c_str());
    m_owner->error_code = code;
    m_owner->error_message = message;
}

void any_run_install::registration_failed(const std::string& reason) { INS_listing_failed(*m_owner, reason); }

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
    // Nothing was made that stays: the run goes back, saying which folder and why.
    case INS_run_folder::entry::failed: return failed_to_write(run_folder.failed_file(), code);
    case INS_run_folder::entry::busy: return INS_refused_run_folder(*m_owner, FILE_lock_result::busy, code);
    case INS_run_folder::entry::moved: return stop_for_lost_folder();
    default: return INS_refused_run_folder(*m_owner, FILE_lock_result::failed, code);
    }
}

void any_run_install::abandon()
{
    m_abandoned = true;
    INS_abort_install_pipeline();
    // What the scan found is not what the folder holds now: a page after this scans it again.
    state().engine.m_scan_outdated = true;
    remove_created_folder();
    state().installer.folder.abandon(state().engine);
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
    if (code == FILE_ERR_NOT_WRITTEN_KEPT) m_owner->kept_note = INS_kept_for_others_text(folder, deletion.not_written);
    if (code && code != FILE_ERR_NOT_WRITTEN_KEPT) {
        UTL_log(UTL_LOG_ERROR, "INS", "Recursive delete on %s failed: %s", folder.c_str(),
                FILE_get_error_text(code).c_str());
        return;
    }
    if (parents > 0)
        UTL_log(UTL_LOG_INFO, "INS", "Removed %d empty folders that this run made above %s.", parents, folder.c_str());
    // A folder that the run did not get onto the list (it waited for another installer, or the
    // list could not be written) is not waited for again to come off it.
    if (!run_folder.unlist_removed(state().engine))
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
    if (state().installer.folder.current() == INS_run_folder::state::listing) {
        // Nothing is transferred before the folder is on the list.
        page.subtitle = UTL_known_installs_wait_text();
        if (listed_after_wait() && !delete_obsolete_files()) return stop_for_lost_folder();
        return this;
    }
    if (m_active && m_waiting_for_disc) {
        wait_for_disc(page);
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
    case INS_POLL_DONE: return transfer_done();
    case INS_POLL_NEXT_DISC:
        state().engine.m_disc_request_entry = m_issue_cursor;
        m_waiting_for_disc = 1;
        UTL_log(UTL_LOG_INFO, "DVD", "Waiting for DVD number %d", INS_eject_for_next_disc(state().engine, true) + 1);
        return this;
    case INS_POLL_FAILED: return transfer_halted(page);
    default: return this;
    }
}

void any_run_install::wait_for_disc(wizard_page& page)
{
    page.title = m_texts.disc_title;
    const int disc = INS_eject_for_next_disc(state().engine, false);
    page.subtitle = TRN_format1(TRN_translate("Please insert DVD number %1:disk number%, then wait a few moments "
                                              "for the DVD to be recognized by your computer."),
                                std::to_string(disc + 1));
    if (!wmgr_disc_inserted) return;
    wmgr_disc_inserted = 0;
    if (!INS_find_needed_disc(state().engine)) return;
    m_waiting_for_disc = 0;
    UTL_log(UTL_LOG_INFO, "DVD", "DVD number %d found at %s", disc + 1, state().engine.m_directory.m_disc_root.c_str());
}

wizard_target any_run_install::transfer_done()
{
    m_active = 0;
    if (!state().installer.folder.still_here()) return stop_for_lost_folder();
    // The run checked every file; what it left behind a link of the user's is the user's to know.
    m_owner->kept_note = INS_left_behind_link_text(state().installer.folder.left_outside());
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

wizard_target any_run_install::transfer_halted(wizard_page& page)
{
    std::string text;
    if (FILE_is_disk_full_error(INS_get_install_error(text, false))) return ask_about_full_disk(page);
    ++m_error_prompts;
    const INS_halt_questions& q = halt_questions();
    // A run that nobody answers stops at the error, in a window as without one: a question there
    // would wait until the run is killed.
    const bool stop = INS_run_unanswered() ||
                      INS_show_install_error_alert(TRN_translate("CANCEL INSTALLATION IN PROGRESS?"), q.error_line,
                                                   q.error_options, q.error.stop_label, error_stop_text(q.error),
                                                   q.error.go_on_label, q.error.go_on_text);
    const UTL_err_code code = INS_get_install_error(text, true);
    if (stop) {
        // Its page says what the stop left, with the error that came before it.
        if (!INS_run_unanswered()) m_owner->stopped_by_user = stop_kind();
        return stop_after_error(code, text);
    }
    m_owner->error_code = code ? code : 0x80000003u;
    // What failed: the file on the disk, the unit and its member.
    m_owner->error_message = INS_install_error_text(code, text);
    m_owner->error_url = INS_install_error_subject();
    return this;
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
    const INS_halt_questions& q = halt_questions();
    const INS_stop_answers& a = q.disk_full;
    INS_room_status room = INS_get_room_status();
    const std::string question = INS_full_disk_question_line(room);
    const bool stop = INS_run_unanswered() ||
                      INS_show_install_error_alert(INS_full_disk_question_title(), question,
                                                   TRN_format2(q.disk_full_options, a.go_on_label, a.stop_label),
                                                   a.stop_label, error_stop_text(a), a.go_on_label, a.go_on_text);
    std::string text;
    const UTL_err_code code = INS_get_install_error(text, true);
    if (!stop) {
        m_full_disk_open = true;
        return this;
    }
    ++m_error_prompts;
    if (!INS_run_unanswered()) m_owner->stopped_by_user = stop_kind();
    const wizard_target after = stop_after_error(code, text);
    // Whoever started a run without a window, or one that nobody answers, reads what to do.
    if (INS_run_unanswered() || !wmgr_get_main_window()) {
        // A new installation that went with the run needs all its room again on the next.
        if (!FILE_is_directory(state().engine.m_install_folder)) room.needed_kib = room.run_kib;
        m_owner->error_message = INS_full_disk_unattended_message(m_owner->error_message,
                                                                  INS_full_disk_question_line(room));
    }
    return after;
}

wizard_target any_run_install::stop_for_lost_folder()
{
    const std::string& folder = state().engine.m_install_folder;
    const std::string text = state().installer.folder.folder_deleted() ? INS_folder_deleted_text(folder)
                                                                       : INS_folder_moved_text(folder);
    UTL_log(UTL_LOG_ERROR, "INS", "%s", text.c_str());
    m_owner->error_code = FILE_ERR_MOVED_AWAY;
    m_owner->error_message = text;
    m_active = 0;
    // The folder it made keeps its mark, wherever it is now; the one the path leads to is not the
    // run's.
    abandon();
    report_download_stats(false);
    if (!INS_run_unanswered()) MACIBM_alert(text, "", "", "", 2, __FILE__, __LINE__);
    return next();
}

wizard_target any_run_install::stop_after_error(UTL_err_code code, const std::string& text)
{
    m_owner->error_code = code ? code : 0x80000003u;
    // What failed: the file on the disk, the unit and its member; a folder deleted under the run
    // fails every file, and is what its user reads of.
    m_owner->error_message = state().installer.folder.folder_deleted()
                                 ? INS_folder_deleted_text(state().engine.m_install_folder)
                                 : INS_install_error_text(code, text);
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
    std::vector<std::pair<std::string, float>> rates;
    double done = 0, total = 0;
    INS_get_transfer_rates(rates, done, total);
    if (total > 0) page.progress = static_cast<float>(done / total);
    if (m_finish_cursor >= 0 && static_cast<std::size_t>(m_finish_cursor) < state().engine.m_directory.entry_count())
        page.progress_text = TRN_format1(TRN_translate("Installing: %1:file%"),
                                         state().engine.m_directory.current(m_finish_cursor).m_path);
    else page.progress_text = TRN_translate("Finishing up...");
    const INS_asked_wait asked = INS_get_asked_wait();
    // The figures say of each server whether it cannot be reached, which its row then says alone.
    std::vector<INS_server_figures> servers;
    INS_get_server_figures(servers);
    INS_transfer_progress transfer;
    INS_get_transfer_progress(transfer);
    page.subtitle = INS_install_rates_text(INS_rate_rows(servers, transfer.seconds), done, total, INS_get_room_status(),
                                           asked);
    if (asked.every_reader) return;
    page.subtitle = INS_turned_away_text(servers) + page.subtitle;
}

bool any_run_install::can_leave(wizard_move_reason reason)
{
    bool stop = true;
    // Nobody answers the question: the run stops, as it does without a display.
    if (!INS_run_unanswered()) {
        // The question never promises a deletion that the stop will not do, nor a resume after
        // one that it will.
        const bool kept = kept_on_stop(), made = removed_on_stop();
        const INS_stop_answers& a = made ? m_texts.made_cancel : m_texts.cancel;
        const std::string& question = kept   ? m_texts.kept_cancel_question
                                      : made ? m_texts.made_cancel_question
                                             : m_texts.cancel_question;
        stop = INS_show_abort_alert(TRN_translate("CANCEL INSTALLATION IN PROGRESS?"), question, a.stop_label,
                                    kept ? m_texts.kept_cancel_stop_text : a.stop_text, a.go_on_label, a.go_on_text,
                                    INS_abort_close{.stops = false, .asked_by_close = true});
    }
    // An update stopped with Back goes to the page before it, from a new scan. Whatever the
    // transfer completed meanwhile (its last unit too, which leaves nothing to install), the
    // update stays one its user stopped until the user runs it again.
    if (stop && reason == reason_back && m_install_type == k_update) m_owner->stopped_by_user = stop_kind();
    return stop;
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

const INS_halt_questions& any_run_install::halt_questions() const
{
    const bool made = !m_new_install && m_created_folder && !m_texts.made_halted.error_line.empty();
    return made ? m_texts.made_halted : m_texts.halted;
}

wizard_collection::user_stop any_run_install::stop_kind() const
{
    return m_install_type == k_update && !m_created_folder ? wizard_collection::user_stop::update
                                                           : wizard_collection::user_stop::installation;
}

wizard_target any_run_install::on_cancel()
{
    if (m_install_type != k_update) return wizard_step_quit;
    // Left next (leave), the run stops as the window's close stops it; the user stays in the
    // window to read what it left. An error the user went on after is told on that page too.
    m_owner->stopped_by_user = stop_kind();
    if (m_owner->error_code == 0) m_owner->error_code = INS_ERR_CANCELLED;
    return last();
}

void any_run_install::leave()
{
    if (m_rescanning) INS_cancel_checksum_pass();
    m_rescanning = false;
    if (m_active) {
        abandon();
        report_download_stats(false);
    } else if (state().installer.folder.current() == INS_run_folder::state::listing) {
        // Left while it waited for the list: nothing was transferred, and a folder it made goes.
        abandon();
    }
    m_active = 0;
    INS_release_run_folder(state());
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
