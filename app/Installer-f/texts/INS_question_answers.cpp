/*
 * Supplies the button labels, and the sentences beside them, for the questions that can stop a
 * run. INS_question_answers maps a question to its stop and go-on texts, and
 * INS_new_install_halt_questions calls it for the two answer pairs it embeds. The file-changes
 * question has three answers, so it has a function and a struct of its own. Texts are translated
 * on each call and nothing is kept here, so a caller that holds a result holds it in the language
 * of that moment.
 */
#include "app/Installer-f/texts/INS_question_answers.h"

#include "translation/TRN_translate.h"

// The braces fill INS_stop_answers by position: stop label, stop sentence, go-on label, go-on
// sentence. All four are strings, so a swapped pair would still compile and put the wrong words on
// a button.
INS_stop_answers INS_question_answers(INS_question question)
{
    // With no default label, a compiler that checks switches over enums can report a question
    // added without a case; such a question would otherwise get the long_install texts below.
    switch (question) {
    case INS_question::new_install_stop:
    case INS_question::new_install_error:
        // Both stops remove the folder this run began.
        return {TRN_translate("Cancel"),
                TRN_translate("The installation stops, and the partially installed copy is deleted."),
                TRN_translate("Continue"), TRN_translate("The installation goes on.")};
    case INS_question::update_stop:
        return {TRN_translate("Stop"), TRN_translate("The update stops."), TRN_translate("Continue"),
                TRN_translate("The update goes on.")};
    // Differs from update_stop in the stop button alone: Cancel instead of Stop.
    case INS_question::update_error:
        return {TRN_translate("Cancel"), TRN_translate("The update stops."), TRN_translate("Continue"),
                TRN_translate("The update goes on.")};
    case INS_question::scenery_stop:
    case INS_question::scenery_error:
        return {TRN_translate("Stop"), TRN_translate("The scenery installation stops."), TRN_translate("Continue"),
                TRN_translate("The scenery installation goes on.")};
    // The three disk-full cases repeat the stop half of their run's error case; only the go-on
    // sentence changes, as going on depends on room being made.
    case INS_question::new_install_disk_full:
        return {TRN_translate("Cancel"),
                TRN_translate("The installation stops, and the partially installed copy is deleted."),
                TRN_translate("Continue"), TRN_translate("The installation goes on once there is room on the disk.")};
    case INS_question::update_disk_full:
        return {TRN_translate("Cancel"), TRN_translate("The update stops."), TRN_translate("Continue"),
                TRN_translate("The update goes on once there is room on the disk.")};
    case INS_question::scenery_disk_full:
        return {TRN_translate("Stop"), TRN_translate("The scenery installation stops."), TRN_translate("Continue"),
                TRN_translate("The scenery installation goes on once there is room on the disk.")};
    case INS_question::users_folder:
        // "Install" names the step in the step list, a noun in most languages: the button needs a verb.
        return {TRN_translate("Quit"), TRN_translate("The installer quits without installing anything."),
                TRN_translate("Install Here"), TRN_translate("Talvor 11 is installed into this folder.")};
    // count is no question; it is listed so that the switch covers the whole enum, and it shares
    // the return below.
    case INS_question::long_install:
    case INS_question::count: break;
    }
    // Changing the scenery leaves the user where the question came from: the scenery map, or the
    // update's disk-space page.
    return {TRN_translate("Change Scenery"),
            TRN_translate("Nothing is installed yet, so you can select less scenery for a faster installation."),
            TRN_translate("Continue Install"),
            TRN_translate("The installation starts with your current scenery selection and takes a long time.")};
}

std::string INS_new_install_stop_question()
{
    return TRN_translate(
        "Are you sure you want to cancel the installation?  This will delete the partially installed copy of "
        "Talvor 11.");
}

INS_halt_questions INS_new_install_halt_questions()
{
    // disk_full_options still holds its placeholders here. Their order is the reverse of
    // INS_stop_answers: %1 takes go_on_label and %2 takes stop_label.
    return {.error_line = TRN_translate("An error occurred during installation:"),
            .error_options = TRN_translate("You can continue with the installation and attempt to repair the damaged "
                                           "files later, or you can cancel the installation."),
            .error = INS_question_answers(INS_question::new_install_error),
            .disk_full_options = TRN_translate("Make room on this disk, then choose %1:continue% to go on with the "
                                               "installation, or choose %2:cancel% to stop it."),
            .disk_full = INS_question_answers(INS_question::new_install_disk_full)};
}

// is_delete changes the replace answer alone; keep and cancel read the same either way.
INS_file_changes_answers INS_file_changes_question_answers(bool is_delete)
{
    // The question comes before the run changes anything, so cancelling it changes nothing.
    return {.keep = {TRN_translate("Keep the Old File"), TRN_translate("Your version of the file stays as it is.")},
            .replace = is_delete ? INS_answer{TRN_translate("Delete the Old File"),
                                              TRN_translate("Your changed file is deleted.")}
                                 : INS_answer{TRN_translate("Overwrite the Old File"),
                                              TRN_translate("The new version replaces your changed file.")},
            .cancel = {TRN_translate("Cancel the Installation"),
                       TRN_translate("Nothing is installed, and no file is changed.")}};
}
