#pragma once
// The last page of every installer wizard: it tells the wizard's on_result once each time it is
// reached, says how the wizard ended, offers what may follow (an update of the new folder, the
// simulator) and, after a failure, a button to the support page, and how to finish an
// installation that the failure left unfinished. After the user's stop it says instead what was
// stopped and what the stop left, with the error that came before it. Leaving it clears the
// error, so the wizard can be run again from its menu.
#include "app/Installer-f/wizard/wizard_func.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct result_declaration {
    std::string name{};        // the step's internal name
    std::string page_title{};  // already translated
    // Back from the result page: the first step of its wizard rather than the step that owns it.
    bool back_to_first_step = false;
    // The page's text for the wizard's outcome.
    std::function<std::string(const wizard_collection&)> subtitle{};
    // After a success: the update offered for the folder, made on each entry (null: none).
    std::function<std::unique_ptr<wizard_collection>()> follow_up{};
    // Fills the page's choices after a success; follow_up is the offered update's first step, or
    // none.
    std::function<void(wizard_page&, wizard_target follow_up)> choices{};
};

// What a run that its user stopped left in its folder.
enum class INS_stop_left : std::uint8_t {
    update_to_resume,      // the update is unfinished: the next one continues it
    update_unchanged,      // stopped before it changed a file: the installation is as it was
    installation_kept,     // the files installed so far stay (a folder this run did not make)
    installation_removed,  // the new folder went, with every file installed into it
};

class result_step : public wizard_func {
public:
    result_step(wizard_collection* owner, result_declaration d);

    wizard_target enter() override;
    wizard_target go(wizard_page& page) override;
    // The support button after a failure, nothing after a success or a stop without an error.
    std::unique_ptr<gui_widget_controller> create_ui() override;
    void leave() override;

private:
    // What the user's stop left, as the folder shows it now.
    INS_stop_left stopped_left() const;

    result_declaration m_d;
    std::unique_ptr<wizard_collection> m_follow_up;
};

// What the user of a failed run reads about its folder, still marked as an unfinished
// installation: that it is not complete, and how to finish it (in the window, or by running the
// program again with the folder). When the server's files were damaged, running again with that
// server fails the same way: the text says so, and to try later or another server instead.
std::string INS_unfinished_install_text(const std::string& folder, bool in_window, bool server_damaged = false);
// What the user who stopped a run reads: whether an update or an installation was stopped, and
// what the stop left in the folder.
std::string INS_stopped_run_text(INS_stop_left left, const std::string& folder);
// Whether the run failed on damaged files of its download server (a directory whose records were
// refused), which a run again with the same server meets again.
bool INS_server_files_damaged(const wizard_collection& w);
// How an update that reached its result ended, as the window's title says it: stopped by its user
// (at the question of an error or of a full disk too), failed (not listed either), or complete.
std::string INS_update_outcome(const wizard_collection& w);
// What the user of a run whose files all installed but whose folder could not be added to the
// list of installations reads: that it is installed but not listed, and that running the
// installer again with the folder lists it.
std::string INS_unlisted_install_text(const std::string& folder);
