#pragma once
// The installer's own folder chooser, for desktops where no system picker can be started: an edit
// box for the path and the folders of the current one listed to step into. A choice is checked
// before the dialog closes; what is wrong with it is shown under the path.
#include "core/GUI/GUI_controller.h"
#include "core/types/UTL_err.h"

#include <cstdint>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class gui_basic_button;
class gui_edit_text;
class gui_scroller;

// Asked with a chosen folder (ending in "/"): empty when it may be taken, else the text that says
// why not.
using INS_folder_check = std::function<std::string(const std::string& folder)>;

// The names of the folders in folder, sorted as a person reads them (case aside, then bytes);
// files, and hidden folders (a leading ".") unless asked for, are left out, a link to a folder is
// listed. Empty when the folder cannot be read, and then out_error (when given) says why; it is 0
// for a folder that was read.
std::vector<std::string> INS_list_subfolders(const std::string& folder, bool hidden = false,
                                             UTL_err_code* out_error = nullptr);

class INS_folder_dialog : public gui_synchronous_widget_controller {
public:
    static constexpr int k_max_rows = 200;
    enum : std::int32_t {
        k_choose = 1,
        k_cancel = 2,
        k_path = 3,
        k_problem = 4,
        k_up = 5,
        k_not_listed = 6,   // how many folders the rows leave out, when any
        k_first_row = 100,  // row k steps into listed folder k
    };

    INS_folder_dialog(const std::string& title, const std::string& message, const std::string& button,
                      const std::string& start, INS_folder_check check);

    void per_frame_update() override;
    float get_value(std::int32_t id) override;
    void get_text(std::int32_t id, std::string& out) override;
    bool set_text(std::int32_t id, const std::string& text) override;
    bool is_editable(std::int32_t id) override { return id == k_path; }
    // Return in the path box takes the path; Escape cancels wherever the keys are; Ctrl+H shows
    // or hides the hidden folders. Down in the box goes to the first row; on a row, Up and Down,
    // Page Up and Page Down, Home and End move among the rows.
    bool dispatch_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override;
    void execute(std::int32_t command) override;
    // Closing it cancels it.
    gui_close_taken answer_close() override;

    // The folder taken with the dialog's button; nothing after a cancel.
    const std::optional<std::string>& chosen() const { return m_chosen; }
    const std::string& folder() const { return m_folder; }
    const std::vector<std::string>& listed() const { return m_listed; }
    // Folders of the listed one that have no row.
    std::size_t not_listed() const { return m_not_listed; }
    bool shows_hidden() const { return m_show_hidden; }

private:
    void build(const std::string& title, const std::string& message, const std::string& button);
    // Lists folder; open_folder also makes it the path shown and the base of relative paths.
    void list_folder(const std::string& folder);
    void open_folder(const std::string& folder);
    // The row that holds the keyboard focus, or -1.
    int focused_row() const;
    // Moves the focus to a listed row (clamped), or to the path box when none is listed.
    void focus_row(int row);

    INS_folder_check m_check;
    std::string m_folder;   // the folder listed, ending in "/"
    std::string m_base;     // a typed relative path starts here
    std::string m_typed;    // the edit box's text
    std::string m_problem;  // shown under the path
    std::vector<std::string> m_listed;
    std::size_t m_not_listed = 0;
    bool m_show_hidden = false;
    std::vector<gui_basic_button*> m_rows;  // the widgets belong to the tree
    gui_scroller* m_list = nullptr;         // the rows' view, in the tree too
    gui_edit_text* m_path_box = nullptr;    // the tree's
    bool m_focus_pending = true;            // the box takes the keys as soon as it can
    std::optional<std::string> m_chosen;
};

// Runs the dialog over the window; nothing when cancelled or without a window.
std::optional<std::string> INS_run_folder_dialog(const std::string& title, const std::string& message,
                                                 const std::string& button, const std::string& start,
                                                 INS_folder_check check);
