#pragma once
// The two answers of every question that may stop work: each a button and, beside it, a sentence
// that says what the button does. The sentence stands on its own, so the line reads
// "[Continue] The installation goes on." in every language, whatever word order a language's
// button label needs.
#include <string>

// Already translated.
struct INS_stop_answers {
    std::string stop_label{}, stop_text{}, go_on_label{}, go_on_text{};
};

enum class INS_question {
    new_install_stop,   // leaving a new installation's run
    new_install_error,  // a new installation's run halted on an error
    update_stop,
    update_error,
    scenery_stop,
    scenery_error,
    // A run halted on a full disk: going on installs once there is room.
    new_install_disk_full,
    update_disk_full,
    scenery_disk_full,
    users_folder,  // installing into a folder of the user's own files named on the command line
    long_install,  // a very long download before the run
    count
};

// In the current language.
INS_stop_answers INS_question_answers(INS_question question);

// The question asked before a new installation's run is left, whose stop deletes the partially
// installed copy: also asked by an update into a folder that its run made. In the current language.
std::string INS_new_install_stop_question();

// The questions a run asks when its transfer halts, in its wizard's words. Already translated.
struct INS_halt_questions {
    // On an error: the general line, then the options line.
    std::string error_line{};
    std::string error_options{};
    INS_stop_answers error{};
    // On a full disk: the options line, which names the go-on and the stop buttons as %1 and %2
    // (filled with the answers' labels). Its general line names the disk.
    std::string disk_full_options{};
    INS_stop_answers disk_full{};
};
// A new installation's, whose stop deletes the partially installed copy: also asked by an update
// into a folder that its run made. In the current language.
INS_halt_questions INS_new_install_halt_questions();

// One answer of the file-changes question: its button's label and the sentence beside it.
struct INS_answer {
    std::string label{}, text{};
};
// The file-changes question's three answers, in the order the dialog shows them; is_delete for a
// file the release no longer has (replacing it deletes it). In the current language.
struct INS_file_changes_answers {
    INS_answer keep{}, replace{}, cancel{};
};
INS_file_changes_answers INS_file_changes_question_answers(bool is_delete);
