#pragma once
// The step that turns the chosen installation into files: on entry the comparison (asking about
// files the user changed), the folders, the registration of an existing installation and the
// deletion of obsolete files;
// then once per frame a poll of the engine's install pipeline, with the file, the progress, the
// time left and each download server's rate on the page, a request for the next disc, and the
// error question when the pipeline halts (a full disk ends the run without one). Abandoning a new
// installation removes its folder; a new installation is registered, and gets its preference
// files, only when its run has completed.
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/wizard/wizard_func.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class any_run_install : public wizard_func {
public:
    // The texts, by index: 0 cancel question; 1-4 its stop and go-on labels and descriptions;
    // 5 page title while installing; 6 while waiting for a disc; 7 error line; 8 error options;
    // 9-12 the error question's stop and go-on labels and descriptions. Already translated.
    using texts = std::array<std::string, 13>;
    // install_type for the usage report: 0 new install, 1 update, 2 add or remove scenery.
    any_run_install(wizard_collection* owner, bool new_install, texts t, int install_type);

    wizard_target go(wizard_page& page) override;
    wizard_target enter() override;
    void leave() override;
    bool can_leave(wizard_move_reason reason) override;

    // Prints the download figures of the run and hands them to the usage report.
    void report_download_stats(bool complete);
    int error_prompts() const { return m_error_prompts; }

private:
    void show_progress(wizard_page& page);
    // Stops the pipeline and removes a new installation that this run created.
    void abandon();
    // Adds the folder to the known installations.
    void register_installation();
    // Ends the run: nothing completed for longer than an unattended run may wait.
    void give_up();

    int m_error_prompts = 0;
    std::int32_t m_issue_cursor = 0;
    std::int32_t m_finish_cursor = 0;
    int m_active = 0;
    int m_waiting_for_disc = 0;
    INS_give_up_check m_give_up;
    bool m_new_install;
    bool m_created_folder = false;  // the installation folder did not exist when the run began
    bool m_abandoned = false;       // the run was stopped: it is never polled again
    texts m_texts;
    int m_install_type;
};

// One download server's row: its name and rate in thousands of bytes per second (-1 while it sits
// out a penalty, 0 while it is being contacted).
using INS_rate_row = std::pair<std::string, float>;
// The page's subtitle while installing: the time left and the total rate (or, while nothing
// arrives, that the servers are awaited), then one line per server.
std::string INS_install_rates_text(const std::vector<INS_rate_row>& rows, double done, double total);

// Whether the folder may be removed when its new installation is abandoned: only a folder this
// run created, never "/", the home folder or the desktop, and never through a link.
bool INS_may_delete_abandoned_install(const std::string& folder, bool created_by_this_run);

// The disc wait: the disc of the entry that the pipeline asks for (the engine state's
// m_disc_request_entry).
int INS_eject_for_next_disc(bool eject);
bool INS_find_needed_disc();
float INS_entry_progress_start(int entry);
