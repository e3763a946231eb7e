#include "core/ui/MACIBM_language.h"

#include "core/types/UTL_log.h"
#include "core/ui/MACIBM_alert.h"
#include "core/ui/MACIBM_dialogs.h"
#include "core/ui/macibm_language_wc.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/pref_groups.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_languages.h"

#include <utility>

namespace {
std::function<int()>& runner()
{
    static std::function<int()> s_runner;
    return s_runner;
}
}  // namespace

bool MACIBM_should_ask_language(int language, bool has_window, bool unattended)
{
    return language < 0 && has_window && !unattended;
}

int MACIBM_run_language_dialog()
{
    if (TRN_shell_language() < 0) TRN_set_shell_language(0);
    // The framework's dialog switching shows it as the report of kind 0: the dialog id, origin and
    // root that were up come back once it is answered (or the program is asked to quit).
    macibm_language_wc dialog(&MACIBM_dialog_dismissed());
    MACIBM_set_language_controller(&dialog);
    MACIBM_run_alert_dialog(MACIBM_make_alert_record("-", "-", "-", "-", 0, __FILE__, __LINE__), 0);
    MACIBM_set_language_controller(nullptr);
    const int chosen = TRN_shell_language();
    TRN_reload();
    if (dialog.answered()) {
        // Only an answer is stored: English taken because nobody answered is this run's alone. A
        // script's answer (--answer_dialogs) is stored only where the run saves its preferences.
        static_cast<void>(pref_store_chosen_language(chosen, MACIBM_run_unattended()));
    }
    return chosen;
}

void MACIBM_set_language_dialog_runner(std::function<int()> r) { runner() = std::move(r); }

void MACIBM_choose_startup_language(bool has_window, bool unattended)
{
    unattended = unattended || MACIBM_alerts_unattended(0);
    if (MACIBM_should_ask_language(TRN_shell_language(), has_window, unattended)) {
        UTL_log(UTL_LOG_INFO, "TRN", "No language chosen; asking.");
        UTL_log_flush();
        const int chosen = runner() ? runner()() : MACIBM_run_language_dialog();
        if (QORVIS_quit_requested())
            UTL_log(UTL_LOG_INFO, "TRN", "Quit while asking for the language; using %s.",
                    TRN_language_code(chosen).c_str());
        else UTL_log(UTL_LOG_INFO, "TRN", "Language chosen: %s", TRN_language_code(chosen).c_str());
        return;
    }
    if (TRN_shell_language() < 0) {
        UTL_log(UTL_LOG_INFO, "TRN", "No language chosen; using English.");
        TRN_set_shell_language(0);
        return;
    }
    UTL_log(UTL_LOG_INFO, "TRN", "Using the language %s.", TRN_language_code(TRN_shell_language()).c_str());
}
