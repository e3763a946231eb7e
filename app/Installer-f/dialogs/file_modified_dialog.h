#pragma once
// The question about a file the user changed that an installation is about to overwrite or
// delete: keep it, replace it, or cancel, each answer a button and the sentence that says what it
// does; optionally the same for the rest of its folder. It opens with the focus on "Keep the Old
// File", so Return never replaces what the user changed.
#include "core/GUI/GUI_controller.h"

#include <string>

class file_modified_dialog : public gui_synchronous_widget_controller {
public:
    // all_in_folder: the box "Do this for all files in this directory", kept by the caller so that
    // it stays as the user left it for the rest of the run.
    file_modified_dialog(const std::string& file_path, bool is_delete, bool& all_in_folder);
    // 0 replace, 1 keep, 4 cancel; with the box checked keep becomes 3 and replace 2.
    void execute(std::int32_t command) override;
    // Closing the question cancels the installation, which changes no file.
    gui_close_taken answer_close() override;
    // 0 to 4, or 5 before an answer.
    int answer() const { return m_answer; }

private:
    bool& m_all_in_folder;
    int m_answer = 5;
};

// The engine's question, asked through the dialog with the box bound to all_in_folder; a dialog
// that gets no answer keeps the file.
int INS_ask_with_file_modified_dialog(bool& all_in_folder, const std::string& full_path, int deleting);
