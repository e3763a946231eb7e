/*
 * Asks what to do with a file the user changed and turns the button pressed into one answer
 * number. The constructor lays out the texts, three answer buttons and a checkbox bound to the
 * caller's bool. A button's command or a close ends in execute(), which marks the dialog finished
 * and stores the answer; INS_ask_with_file_modified_dialog() runs the dialog, then reads that
 * answer back and logs it.
 */
#include "app/Installer-f/dialogs/file_modified_dialog.h"

#include "app/Installer-f/dialogs/INS_answer_lines.h"
#include "app/Installer-f/dialogs/INS_modal_dialog.h"
#include "app/Installer-f/texts/INS_question_answers.h"
#include "core/GUI/GUI_bindings.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/installer/INS_compare.h"
#include "core/types/UTL_log.h"
#include "translation/TRN_translate.h"

namespace {
// Cancel is 4 because 2 and 3 are taken: they are replace and keep for the whole folder.
constexpr std::int32_t k_replace = 0, k_keep = 1, k_cancel = 4;
constexpr std::int32_t k_path_style = 3, k_body_style = 7;
}  // namespace

file_modified_dialog::file_modified_dialog(const std::string& file_path, bool is_delete, bool& all_in_folder)
    : gui_synchronous_widget_controller("File modified dialog"), m_all_in_folder(all_in_folder)
{
    const std::string line1 = TRN_translate(is_delete ? "The installer is about to delete the file:"
                                                      : "The installer is about to install the file:");
    const std::string line2 = TRN_translate(
        is_delete ? "because we no longer use this file, but it appears you have modified it."
                  : "but it appears you have modified this file.");
    const INS_file_changes_answers answers = INS_file_changes_question_answers(is_delete);
    gui_layout_builder b = STYLE_init_builder(this);
    STYLE_begin_centered_window(b, TRN_translate("FILE CHANGES DETECTED"), "", -1, "", -1, "", -1, 70);
    b.begin_packer("File modified dialog inner container");
    // Packed from the bottom up: the buttons lowest, the checkbox row above them, and the texts in
    // the space that is left.
    b.pack_bottom();
    // Each answer a line of its own, as every question's: the button, then what it does. Keeping
    // the user's file goes on with the work, so it has the accent.
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Buttons");
    b.set_padding_and_spacing(0, 0, 0, 12, 8);
    INS_add_answer_line(b, INS_answer_look::accent, k_keep, answers.keep.label, answers.keep.text);
    INS_add_answer_line(b, INS_answer_look::plain, k_replace, answers.replace.label, answers.replace.text);
    INS_add_answer_line(b, INS_answer_look::plain, k_cancel, answers.cancel.label, answers.cancel.text);
    b.end_container();
    b.pack_bottom();
    // The box writes straight into the caller's variable, which must outlive the dialog.
    STYLE_add_bound_checkbox_row(b, TRN_translate("Do this for all files in this directory"),
                                 bind_bool(&m_all_in_folder), "", false, -1);
    b.pack_fill();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_FILL, "Text content");
    b.set_padding_and_spacing(0, 8, 0, 0, 8);
    for (const auto& [text, style] :
         {std::pair{line1, k_body_style}, std::pair{file_path, k_path_style}, std::pair{line2, k_body_style},
          std::pair{TRN_translate("What would you like to do?"), k_body_style}}) {
        b.add_label(text, style);
        b.set_label_wrap(true);
    }
    b.end_container();
    b.end_container();
    STYLE_end_centered_window(b);
    b.install_root();
    // The focus, and Return, go to the answer that keeps the user's file.
    GUI_set_default_button(root_widget(), k_keep);
}

gui_close_taken file_modified_dialog::answer_close()
{
    // An answer already given stands: a close that follows a button must not turn it into a
    // cancel.
    if (m_finished) return gui_close_taken::not_taken;
    execute(k_cancel);
    return gui_close_taken::answered;
}

void file_modified_dialog::execute(std::int32_t command)
{
    m_finished = true;
    // The box is read only now, so its state at the moment of the answer counts: command 1 gives 3
    // with it checked, 1 without.
    m_answer = INS_file_modified_answer(command, m_all_in_folder);
}

int INS_ask_with_file_modified_dialog(bool& all_in_folder, const std::string& full_path, int deleting)
{
    file_modified_dialog dialog(full_path, deleting != 0, all_in_folder);
    INS_run_modal_dialog(dialog);
    // Still 5 when execute() never ran. It becomes 1, keep for this file alone, even if the box is
    // checked.
    const int answer = dialog.answer() == 5 ? 1 : dialog.answer();
    UTL_log(UTL_LOG_INFO, "DLG", "Changed file %s: answer %d.", full_path.c_str(), answer);
    return answer;
}
