#pragma once
// The step that turns the chosen installation into files: on entry the comparison (asking about
// files the user changed), the folders, the registration of an existing installation and the
// deletion of obsolete files;
// then once per frame a poll of the engine's install pipeline, with the file, the progress, the
// time left and each download server's rate on the page, a request for the next disc, and the
// error question when the pipeline halts (a full disk asks it once, and going on writes again the
// files that found no room). The folder is registered when the run begins; one that holds no
// complete installation is marked as an installation in progress until a run installs every file
// and writes the last of its files, so that a run ended by a signal or a crash, or one that went
// past files that failed, can be finished later. Abandoning a folder this run made removes it and
// takes it off the known installations, except what lies on another file system mounted inside
// it: then the rest goes and the folder stays, marked and known, and the user is told; a folder
// that was there before (one an earlier run of ours began included) stays, with its mark and its
// registration. A new installation gets its preference files when its run completes; a last write
// that fails (they, the mark's removal) fails the run. The run holds the folder's lock from its
// entry until it can write no more, and the folder itself from when it exists (made by the run or
// not) before the first write; a folder that another installer holds, also one this run made, is
// left as it is, and the run goes back to where the folder is chosen. While another installer
// changes the list of installations, the run waits for it (within a bound) before the first file,
// saying so on the page; a folder on the list already waits for nobody.
#include "app/Installer-f/steps/INS_abandoned_install.h"
#include "app/Installer-f/steps/INS_run_discs.h"
#include "app/Installer-f/steps/INS_wizard_run_folder.h"
#include "app/Installer-f/texts/INS_install_page_texts.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/wizard_func.h"
#include "core/files/FILE_lock.h"
#include "core/installer/INS_known_installs.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct INS_engine_state;
struct INS_installer_state;

// What the install run says in its wizard's words. Already translated.
struct INS_run_texts {
    std::string title{};       // the page's title while installing
    std::string disc_title{};  // while waiting for a disc (may be empty)
    // Asked before the user leaves the page during the run.
    std::string cancel_question{};
    INS_stop_answers cancel{};
    // Asked instead, with the stop button's words, where stopping keeps the folder although the
    // question above says it goes (a new installation into a folder this run did not make, such
    // as an unfinished one it resumes). Empty: the question above.
    std::string kept_cancel_question{};
    std::string kept_cancel_stop_text{};
    // Asked instead where stopping removes the folder although the question above keeps it (an
    // update into a folder this run made); its stop text also answers the error question. Empty:
    // the question above.
    std::string made_cancel_question{};
    INS_stop_answers made_cancel{};
    // The questions when the pipeline halts (on an error, on a full disk).
    INS_halt_questions halted{};
    // Asked instead where stopping removes the folder that the run made, as made_cancel_question
    // is: a new installation's words. No error line: the ones above.
    INS_halt_questions made_halted{};
};

class any_run_install : public wizard_func {
public:
    using texts = INS_run_texts;
    // For the usage report.
    enum install_kind : int { k_new_install = 0, k_update = 1, k_scenery = 2 };
    struct options {
        // Stopping removes the folder this run created; completing writes its preference files
        // and registers it.
        bool new_install = false;
        install_kind install_type = k_update;
        INS_run_texts texts{};
    };
    any_run_install(wizard_collection* owner, options o);

    wizard_target go(wizard_page& page) override;
    wizard_target enter() override;
    void leave() override;
    bool can_leave(wizard_move_reason reason) override;
    bool runs_install() const override { return true; }
    // An update that its user stops ends on its result page, which says what the stop left; other
    // runs end the installer.
    wizard_target on_cancel() override;

    // Prints the download figures of the run and hands them to the usage report.
    void report_download_stats(bool complete);
    // Errors the run did not recover from: the error questions shown, except a full disk that every
    // file that found no room was written after.
    int fatal_errors() const { return m_error_prompts + (m_full_disk_open ? 1 : 0); }
    // The run made the installation folder itself: stopping the run removes it.
    bool made_its_folder() const { return m_created_folder; }
    // The run went past its look and its questions to the folder itself: stopped before then, it
    // changed nothing there.
    bool went_to_the_folder() const { return m_went_to_folder; }

private:
    // What enter does once the folder is this run's alone.
    wizard_target begin_run();
    // Each attempt starts from nothing of the one before it.
    void reset_run();
    // The run could not begin (the folder, its mark or its folders could not be made): a folder
    // this run made goes again, and the run goes back a page with the error.
    wizard_target failed_to_begin(UTL_err_code code, std::string message);
    // ... because the file at path could not be written: the user reads which and why.
    wizard_target failed_to_write(const std::string& path, UTL_err_code code);
    // A run whose pages were drawn from a scan made without the lock (a window's) looks at the
    // folder again once it holds it: a new installation goes only into a folder that still holds
    // none, and the files are scanned again, a frame at a time, before the run begins.
    wizard_target look_again();
    wizard_target poll_rescan(wizard_page& page);
    // The folder is no place for this run (what it holds says why): nothing is written there, and
    // the run goes back to where the folder is chosen.
    wizard_target refuse_folder(const std::string& refusal);
    // Takes the folder's lock; when another installer holds it, says so and answers where the
    // run goes instead (back to where the folder is chosen), or none when the run may go on.
    wizard_target lock_folder();
    // Makes the folder when it is not there and holds it (its lock and itself); or says that
    // another installer holds it, as lock_folder does, or why it could not be made, or refuses a
    // folder that holds another's files now; none when the run may write there.
    wizard_target make_and_hold_folder();
    // The page while the run waits for the disc that holds the next file.
    void wait_for_disc(wizard_page& page);
    // The transfer ended: the end check, the preference files and the mark's removal.
    wizard_target transfer_done();
    // The transfer halted on an error: the question (a full disk's its own), stopping or going on.
    wizard_target transfer_halted(wizard_page& page);
    // The path leads to another folder now: the run stops, writes no more and deletes nothing.
    wizard_target stop_for_lost_folder();
    void show_progress(wizard_page& page);
    // The pipeline halted on a full disk: asks to make room (a run that nobody answers stops).
    wizard_target ask_about_full_disk(wizard_page& page);
    // Ends the run after an error question was answered with a stop.
    wizard_target stop_after_error(UTL_err_code code, const std::string& text);
    // Stops the pipeline and removes a new installation that this run created.
    void abandon();
    // The folder goes when this run made it, and so do the empty folders the run made above it;
    // any other stays, marked and known.
    void remove_created_folder();
    // Puts the folder on the list once the list's lock is had (false while another installer
    // holds it), or fails the registration when the wait runs out; the lock is let go before
    // anyone is told.
    bool listed_after_wait();
    // The folder is not on the list: the user is told (unless nobody answers), and the run ends
    // non-zero.
    void registration_failed(const std::string& reason);
    // The last of the entry's work, once the folder is on the list (or could not be put there).
    // False when the path no longer leads to the folder held: nothing was deleted.
    bool delete_obsolete_files();
    // The run reached its end: the preference files of a new installation and, when every file
    // was installed, the mark goes; a failure of either fails the run.
    void finish_marked_install();
    // Before the run says it is complete: every file of the installation is in the folder (one
    // stat a file). A file missing ends the run unfinished: marked, with the error that says so.
    void check_installed_files();
    // A last write failed: the run ends with it as its error.
    void fail_at_end(UTL_err_code code, const std::string& message);
    // Ends the run: nothing completed for longer than an unattended run may wait.
    void give_up();
    // A new installation into a folder this run did not make keeps it when stopped, and the
    // questions say so instead of promising a deletion.
    bool kept_on_stop() const;
    // An update or a scenery change into a folder this run made removes it when stopped, and the
    // questions say so instead of promising that it can be resumed.
    bool removed_on_stop() const;
    // The sentence beside an error question's stop button: what the stop keeps or removes.
    const std::string& error_stop_text(const INS_stop_answers& answers) const;
    // The questions when the pipeline halts, in the words of what a stop ends: a new installation
    // when the run made its folder, else the wizard's own.
    const INS_halt_questions& halt_questions() const;
    // What the user who stops the run now stops: an update, whose installation stays to be
    // resumed, or an installation (one whose folder the run made included, which goes).
    wizard_collection::user_stop stop_kind() const;

    // Error questions of this run, each a fatal error; a full disk that the user went on after
    // counts as one only while a file that found no room is not written yet (m_full_disk_open).
    int m_error_prompts = 0;
    bool m_full_disk_open = false;
    std::int32_t m_issue_cursor = 0;
    std::int32_t m_finish_cursor = 0;
    int m_active = 0;
    int m_waiting_for_disc = 0;
    INS_give_up_check m_give_up;
    bool m_new_install;
    bool m_created_folder = false;   // the run made the installation folder itself
    bool m_usage_from_mark = false;  // the mark's usage choice is later than the preference file's
    bool m_abandoned = false;        // the run was stopped: it is never polled again
    bool m_went_to_folder = false;   // see went_to_the_folder()
    bool m_rescanning = false;       // the files are scanned again under the lock
    int m_rescan_cursor = 0;
    texts m_texts;
    install_kind m_install_type;
};
