#pragma once
// The step that turns the chosen installation into files: on entry the comparison (asking about
// files the user changed), the folders, the registration of an existing installation and the
// deletion of obsolete files;
// then once per frame a poll of the engine's install pipeline, with the file, the progress, the
// time left and each download server's rate on the page, a request for the next disc, and the
// error question when the pipeline halts (a full disk asks it once, and going on writes again the
// files that found no room). The folder is registered when the run begins; one that holds no
// installation yet is marked as an installation in progress until the run completes, so that a run
// ended by a signal or a crash can be finished later. Abandoning a folder this run made removes it
// and takes it off the known installations; a folder that was there before (one an earlier run of
// ours began included) stays, with its mark and its registration. A new installation gets its
// preference files when its run completes.
#include "app/Installer-f/texts/INS_question_answers.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/wizard_func.h"
#include "core/types/UTL_err.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct INS_engine_state;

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
    // The question when the pipeline halts: the general line, then the options line.
    std::string error_line{};
    std::string error_options{};
    INS_stop_answers error{};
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

    // Prints the download figures of the run and hands them to the usage report.
    void report_download_stats(bool complete);
    int error_prompts() const { return m_error_prompts; }

private:
    void show_progress(wizard_page& page);
    // Stops the pipeline and removes a new installation that this run created.
    void abandon();
    // The folder goes when this run made it; any other stays, marked and known.
    void remove_created_folder();
    // Adds the folder to the known installations.
    void register_installation();
    // Makes the folder if needed and marks it as an installation in progress.
    [[nodiscard]] UTL_err_code mark_in_progress();
    // The run completed: the preference files of a new installation, and the mark goes.
    void finish_marked_install();
    // Ends the run: nothing completed for longer than an unattended run may wait.
    void give_up();
    // A new installation into a folder this run did not make keeps it when stopped, and the
    // questions say so instead of promising a deletion.
    bool kept_on_stop() const;

    int m_error_prompts = 0;
    std::int32_t m_issue_cursor = 0;
    std::int32_t m_finish_cursor = 0;
    int m_active = 0;
    int m_waiting_for_disc = 0;
    INS_give_up_check m_give_up;
    bool m_new_install;
    bool m_created_folder = false;  // the installation folder did not exist when the run began
    bool m_resumed = false;         // an earlier run of ours marked it and did not complete
    bool m_marked = false;          // this run marked the folder as an installation in progress
    bool m_abandoned = false;       // the run was stopped: it is never polled again
    texts m_texts;
    install_kind m_install_type;
};

// One download server's row: its name and rate in thousands of bytes per second (-1 while it sits
// out a penalty, 0 while it is being contacted).
using INS_rate_row = std::pair<std::string, float>;
// The page's subtitle while installing: the time left and the total rate (or, while nothing
// arrives, that the servers are awaited; after a full disk, that it is still full or which files
// are installed again), then one line per server. While every reader waits as its server asked,
// only that, and until when in local time.
std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total,
                                   const INS_room_status& room = {}, const INS_asked_wait& asked = {});

// Whether the folder may be removed when its installation is abandoned: only a folder this run
// created (ours), never "/", the home folder or the desktop, and never through a link.
bool INS_may_delete_abandoned_install(const std::string& folder, bool ours);

// The disc wait: the disc of the entry that the pipeline asks for (the engine state's
// m_disc_request_entry).
int INS_eject_for_next_disc(INS_engine_state& engine, bool eject);
bool INS_find_needed_disc(INS_engine_state& engine);
float INS_entry_progress_start(const INS_engine_state& engine, int entry);
