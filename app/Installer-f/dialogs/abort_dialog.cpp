#include "app/Installer-f/dialogs/abort_dialog.h"

#include "app/Installer-f/dialogs/INS_answer_lines.h"
#include "app/Installer-f/dialogs/INS_modal_dialog.h"
#include "app/Installer-f/texts/INS_format.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "app/Installer-f/texts/INS_sentences.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/installer/INS_engine_state.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_windows.h"
#include "translation/TRN_translate.h"

namespace {
constexpr std::int32_t k_stop = 0, k_go_on = 1;
// White body text, as the answers' sentences: the grey styles read at under 4.5:1 on the dialog's
// ground.
constexpr std::int32_t k_body_style = 3;
}  // namespace

abort_dialog::abort_dialog(const std::string& title, const std::string& message, const std::string& stop_label,
                           const std::string& stop_text, const std::string& go_on_label, const std::string& go_on_text,
                           INS_abort_close close)
    : gui_synchronous_widget_controller("Abort dialog"), m_close(close)
{
    gui_layout_builder b = STYLE_init_builder(this);
    STYLE_begin_centered_window(b, title, "", -1, "", -1, "", -1, 70);
    b.begin_packer("Cancel installation inner container");
    b.pack_bottom();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Buttons");
    // A gap under the message, so its last line never sits on the first button.
    b.set_padding_and_spacing(0, 0, 0, 12, 8);
    INS_add_answer_line(b, INS_answer_look::accent, k_go_on, go_on_label, go_on_text);
    INS_add_answer_line(b, INS_answer_look::plain, k_stop, stop_label, stop_text);
    b.on_click(k_go_on, [this] { choose(false); });
    b.on_click(k_stop, [this] { choose(true); });
    b.end_container();
    b.pack_fill();
    b.add_label(message, k_body_style);
    b.set_label_wrap(true);
    b.end_container();
    STYLE_end_centered_window(b);
    b.install_root();
    // The ring opens on the answer that loses nothing.
    GUI_set_default_button(root_widget(), close.stops ? k_stop : k_go_on);
}

void abort_dialog::choose(bool stop)
{
    m_finished = true;
    m_abort_chosen = stop;
}

gui_close_taken abort_dialog::answer_close()
{
    if (m_finished) return gui_close_taken::not_taken;
    choose(m_close.stops);
    return m_close.asked_by_close ? gui_close_taken::settled : gui_close_taken::answered;
}

bool INS_show_abort_alert(const std::string& title, const std::string& message, const std::string& stop_label,
                          const std::string& stop_text, const std::string& go_on_label, const std::string& go_on_text,
                          INS_abort_close close)
{
    UTL_log(UTL_LOG_INFO, "DLG", "Displaying alert:");
    UTL_log(UTL_LOG_INFO, "DLG", "\t%s", title.c_str());
    UTL_log(UTL_LOG_INFO, "DLG", "\t%s", message.c_str());
    bool stop = true;
    if (wmgr_get_main_window()) {
        abort_dialog dialog(title, message, stop_label, stop_text, go_on_label, go_on_text, close);
        INS_run_modal_dialog(dialog);
        // A dialog closed by the end of the program counts as a stop.
        stop = !dialog.is_finished() || dialog.abort_chosen();
    }
    UTL_log(UTL_LOG_INFO, "DLG", "\tUser decided to %s.", stop ? "abort" : "continue");
    return stop;
}

std::string INS_install_error_message(const std::string& general, const std::string& specific,
                                      const std::string& options)
{
    return TRN_format3("%1:general error%\n\n%2:specific error%.\n\n%3:options%", general, INS_as_clause(specific),
                       options);
}

bool INS_show_install_error_alert(const std::string& title, const std::string& general, const std::string& options,
                                  const std::string& stop_label, const std::string& stop_text,
                                  const std::string& go_on_label, const std::string& go_on_text)
{
    std::string text;
    const UTL_err_code code = INS_get_install_error(text, false);
    const std::string specific = INS_install_error_text(code, text);
    // Closing it keeps the run: the page's own close asks whether to stop it.
    return INS_show_abort_alert(title, INS_install_error_message(general, specific, options), stop_label, stop_text,
                                go_on_label, go_on_text, INS_abort_close{});
}

bool INS_warn_long_install(const INS_engine_state& state)
{
    if (state.m_directory.m_mode != INS_MODE_NETWORK) return true;
    const double kib = state.m_totals.m_download_kib;
    if (kib < 30.0 * 1024 * 1024) return true;
    // Nobody to ask: an unattended run goes on with what it was given.
    if (!wmgr_get_main_window()) return true;
    std::string message = TRN_translate("You have selected a very large amount of scenery to install.") + "\n\n";
    const std::string space = INS_format_size(state.m_totals.m_disk_kib);
    // Without a measured rate nobody knows how long it takes: the time clause is left out.
    const std::string time = INS_format_transfer_time(kib, state.m_directory_fetch_rate);
    if (!time.empty())
        message += TRN_format2(TRN_translate("This will take approximately %1:time% to complete, and it will consume "
                                             "%2:disk space% on your hard drive."),
                               time, space);
    else message += TRN_format1(TRN_translate("This will consume %1:disk space% on your hard drive."), space);
    const INS_stop_answers a = INS_question_answers(INS_question::long_install);
    const bool stop = INS_show_abort_alert(TRN_translate("LONG INSTALLATION TIME EXPECTED"), message, a.stop_label,
                                           a.stop_text, a.go_on_label, a.go_on_text,
                                           // Closing it starts no long download: the user goes back to the scenery.
                                           INS_abort_close{.stops = true});
    return !stop;
}
