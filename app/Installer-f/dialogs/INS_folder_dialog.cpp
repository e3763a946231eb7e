#include "app/Installer-f/dialogs/INS_folder_dialog.h"

#include "app/Installer-f/dialogs/INS_modal_dialog.h"
#include "core/GUI/GUI_button.h"
#include "core/GUI/GUI_commander.h"
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_scroller.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_windows.h"
#include "translation/TRN_translate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::int32_t k_body_style = 3;
constexpr std::int32_t k_text_box_font = 9;
constexpr std::int32_t k_text_box_inset = 4;
// The rows the list shows at once.
constexpr std::int32_t k_rows_in_view = 5;

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A typed path: "~" is the home folder, anything relative is taken from the listed folder.
std::string resolve(const std::string& typed, const std::string& listed)
{
    std::string path = typed;
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty()) return listed;
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        path = std::string(home ? home : "") + path.substr(1);
    } else if (path[0] != '/') {
        path = listed + path;
    }
    // Byte for byte: ':' and '\' are ordinary in a name here.
    path = FILE_with_slash(path);
    // "a/b/../" reads as "a/" for the user; the folder itself is checked afterwards.
    const std::filesystem::path plain = std::filesystem::path(path).lexically_normal();
    std::string out = plain.string();
    return FILE_with_slash(out.empty() ? path : out);
}

}  // namespace

std::vector<std::string> INS_list_subfolders(const std::string& folder, bool hidden, UTL_err_code* out_error)
{
    std::vector<std::string> names, entries;
    std::vector<int> kinds;
    // A folder that cannot be read is no empty folder: the caller learns why it lists nothing.
    const UTL_err_code code = FILE_get_directory(FILE_with_slash(folder), FILE_LIST_ALL, entries, kinds);
    if (out_error) *out_error = code;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string& name = entries[k];
        // Links to folders list as folders.
        if (kinds[k] != FILE_ENTRY_FOLDER || name.empty() || (name[0] == '.' && !hidden)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lower(a), lb = lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

INS_folder_dialog::INS_folder_dialog(const std::string& title, const std::string& message, const std::string& button,
                                     const std::string& start, INS_folder_check check)
    : gui_synchronous_widget_controller("Folder dialog"), m_check(std::move(check))
{
    std::string folder = FILE_with_slash(start.empty() ? "/" : start);
    // A start that is gone opens on the nearest folder above it that is there.
    while (!FILE_is_directory(folder) && folder != "/") folder = FILE_with_slash(FILE_get_parent_folder(folder));
    open_folder(folder);
    build(title, message, button);
}

void INS_folder_dialog::build(const std::string& title, const std::string& message, const std::string& button)
{
    gui_layout_builder b = STYLE_init_builder(this);
    STYLE_begin_centered_window(b, title, button, k_choose, "", -1, TRN_translate("Cancel"), k_cancel, 80);
    b.begin_packer("Folder dialog inner container");
    b.pack_top();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Folder path");
    b.set_padding_and_spacing(0, 0, 0, 0, 8);
    if (!message.empty()) {
        b.add_label(message, k_body_style);
        b.set_label_wrap(true);
    }
    b.begin_packer("Path row");
    b.pack_right();
    b.begin_row_with_padding(GUI_ALIGN_RIGHT, GUI_ALIGN_CENTER, 8, 0, 0, 0, 0, "Up button frame");
    STYLE_add_tertiary_button(b, TRN_translate("Up"), k_up, STYLE_min_size{60, 20});
    b.end_container();
    b.pack_fill();
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Path box frame");
    // Width 4: the column stretches the box to its own width.
    b.add_text_box(k_path, k_text_box_font, 0, 4, true, k_text_box_inset, false, "Folder path text_box");
    STYLE_style_last_text_box(b);
    m_path_box = static_cast<gui_edit_text*>(b.last_widget());
    b.end_container();
    b.end_container();
    b.add_bound_label(k_problem, k_body_style);
    b.set_label_wrap(true);
    b.add_bound_label(k_not_listed, k_body_style);
    b.set_label_wrap(true);
    b.end_container();
    b.pack_top();
    b.add_vertical_gap(4);
    b.pack_fill();
    b.begin_vertical_scroll_area();
    m_list = static_cast<gui_scroller*>(b.current());
    b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_TOP, "Folders listed");
    for (int k = 0; k < k_max_rows; ++k) {
        b.add_squisher(k_first_row + k);
        b.begin_row_with_padding(GUI_ALIGN_LEFT, GUI_ALIGN_FILL, 0, 4, 0, 0, 0, "Folder row");
        // Each row spans the list: a long name is shortened inside its button, never runs past it.
        b.set_next_weight(1);
        STYLE_add_tertiary_button(b, "", k_first_row + k, STYLE_min_size{200, 20});
        m_rows.push_back(static_cast<gui_basic_button*>(b.last_widget()));
        m_rows.back()->m_text_alignment = 0;
        b.end_container();
        b.end_container();
    }
    b.end_container();
    b.end_container();
    b.end_container();
    STYLE_end_centered_window(b);
    b.install_root();
}

void INS_folder_dialog::list_folder(const std::string& folder)
{
    m_folder = FILE_with_slash(folder);
    UTL_err_code code = 0;
    m_listed = INS_list_subfolders(m_folder, m_show_hidden, &code);
    m_not_listed = 0;
    if (code && !FILE_is_missing_error(code)) {
        std::string shown = m_folder;
        FILE_to_native_path(shown);
        UTL_log(UTL_LOG_INFO, "DLG", "The folder %s cannot be listed: %s", m_folder.c_str(),
                FILE_get_error_text(code).c_str());
        m_problem = TRN_format2(TRN_translate("The folder “%1:folder%” cannot be read: %2:error%"), shown,
                                FILE_get_error_text(code));
    }
    if (m_listed.size() > static_cast<std::size_t>(k_max_rows)) {
        UTL_log(UTL_LOG_INFO, "DLG", "%s holds %zu folders; the first %d are listed.", m_folder.c_str(),
                m_listed.size(), k_max_rows);
        // The dialog says so too: the rest are reached by typing their path.
        m_not_listed = m_listed.size() - static_cast<std::size_t>(k_max_rows);
        m_listed.resize(k_max_rows);
    }
}

void INS_folder_dialog::open_folder(const std::string& folder)
{
    list_folder(folder);
    m_base = m_folder;
    m_typed = m_folder;
    if (m_path_box) m_path_box->reload_text();
}

void INS_folder_dialog::per_frame_update()
{
    // Typing goes to the path at once; the box can take the keys only once the dialog is in the
    // window's focus chain, which may be a frame after it became the root.
    if (m_focus_pending && m_path_box && GUI_take_focus(m_path_box)) m_focus_pending = false;
    // Only a changed text is set: setting one asks for a new layout.
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        std::string text = k < m_listed.size() ? m_listed[k] : std::string();
        FILE_to_native_path(text);
        if (m_rows[k]->state_text(0) != text) m_rows[k]->set_all_texts(text);
    }
    // The list is as tall as a few rows whatever a folder holds (more scroll), so the dialog keeps
    // its height from one folder to the next.
    if (m_list && !m_rows.empty())
        m_list->set_view_height(k_rows_in_view * m_rows.front()->parent()->get_measured_height(0));
}

float INS_folder_dialog::get_value(std::int32_t id)
{
    if (id >= k_first_row && id < k_first_row + k_max_rows)
        return static_cast<std::size_t>(id - k_first_row) < m_listed.size() ? 1.0f : 0.0f;
    return 0.0f;
}

void INS_folder_dialog::get_text(std::int32_t id, std::string& out)
{
    if (id == k_path) out = m_typed;
    else if (id == k_problem) out = m_problem;
    else if (id == k_not_listed && m_not_listed > 0)
        out = TRN_format1(TRN_translate("Folders not listed here: %1:count%. Type the path of one to open it."),
                          std::to_string(m_not_listed));
    else out.clear();
}

bool INS_folder_dialog::set_text(std::int32_t id, const std::string& text)
{
    if (id != k_path) return false;
    m_typed = text;
    m_problem.clear();
    // A typed folder that is there is listed at once, so its folders can be stepped into.
    const std::string folder = resolve(text, m_base);
    if (folder != m_folder && !text.empty() && text.back() == '/' && FILE_is_directory(folder)) list_folder(folder);
    return true;
}

int INS_folder_dialog::focused_row() const
{
    const gui_commander* holder = GUI_focus_holder();
    for (std::size_t k = 0; k < m_rows.size() && k < m_listed.size(); ++k)
        if (m_rows[k] == holder) return static_cast<int>(k);
    return -1;
}

void INS_folder_dialog::focus_row(int row)
{
    if (m_listed.empty()) {
        if (m_path_box) GUI_take_focus(m_path_box);
        return;
    }
    row = std::clamp(row, 0, static_cast<int>(std::min(m_listed.size(), m_rows.size())) - 1);
    GUI_take_focus(m_rows[static_cast<std::size_t>(row)]);
}

bool INS_folder_dialog::dispatch_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags)
{
    // The rows a page key moves: about what the list shows at once.
    constexpr int k_page_rows = 8;
    const int row = focused_row();
    const bool in_box = m_path_box && GUI_focus_holder() == m_path_box;
    if (row >= 0 || (in_box && virtual_key == ZORM_VK_DOWN && !m_listed.empty())) {
        const int last = static_cast<int>(m_listed.size()) - 1;
        int to = row;
        switch (virtual_key) {
        case ZORM_VK_UP: to = row - 1; break;  // above the first row: the path box
        case ZORM_VK_DOWN: to = in_box ? 0 : std::min(row + 1, last); break;
        case ZORM_VK_PRIOR: to = std::max(row - k_page_rows, 0); break;
        case ZORM_VK_NEXT: to = std::min(row + k_page_rows, last); break;
        case ZORM_VK_HOME: to = 0; break;
        case ZORM_VK_END: to = last; break;
        default: to = -2; break;
        }
        // Both the press and the release of a key that moves among the rows stay here.
        if (to != -2) {
            if (flags & GUI_KEY_DOWN) {
                if (to < 0 && m_path_box) GUI_take_focus(m_path_box);
                else focus_row(to);
            }
            return true;
        }
    }
    if (virtual_key == 'H' && (flags & zorm_ControlFlag) && !(flags & zorm_OptionAltFlag)) {
        if (flags & GUI_KEY_DOWN) {
            // As file choosers do: the folders whose names start with "." come and go.
            m_show_hidden = !m_show_hidden;
            list_folder(m_folder);
            UTL_log(UTL_LOG_INFO, "DLG", "Hidden folders are %s.", m_show_hidden ? "shown" : "left out");
        }
        return true;
    }
    if (flags & GUI_KEY_DOWN) {
        if (virtual_key == ZORM_VK_ESCAPE) {
            (void)answer_close();
            return true;
        }
        // On a button Return presses that button; in the box it means the path typed.
        if (virtual_key == ZORM_VK_RETURN && m_path_box && GUI_focus_holder() == m_path_box) {
            execute(k_choose);
            return true;
        }
    }
    return gui_synchronous_widget_controller::dispatch_key(character, virtual_key, flags);
}

void INS_folder_dialog::execute(std::int32_t command)
{
    m_problem.clear();
    if (command == k_cancel) {
        m_finished = true;
        return;
    }
    if (command == k_up) {
        open_folder(m_folder == "/" ? m_folder : FILE_get_parent_folder(m_folder));
        return;
    }
    if (command >= k_first_row && command < k_first_row + k_max_rows) {
        const std::size_t k = static_cast<std::size_t>(command - k_first_row);
        // A row pressed by the keyboard leaves the focus on the new list's first row, so the
        // keys go on where the eyes are.
        const bool by_keys = focused_row() >= 0;
        if (k < m_listed.size()) open_folder(m_folder + m_listed[k]);
        if (by_keys) focus_row(0);
        return;
    }
    if (command != k_choose) return;
    const std::string folder = resolve(m_typed, m_base);
    if (!FILE_is_directory(folder)) {
        std::string shown = folder;
        FILE_to_native_path(shown);
        m_problem = TRN_format1(TRN_translate("There is no folder “%1:folder%”."), shown);
        return;
    }
    if (m_check) m_problem = m_check(folder);
    if (!m_problem.empty()) {
        UTL_log(UTL_LOG_INFO, "DLG", "The folder %s was not taken: %s", folder.c_str(), m_problem.c_str());
        return;
    }
    m_chosen = folder;
    m_finished = true;
}

gui_close_taken INS_folder_dialog::answer_close()
{
    if (m_finished) return gui_close_taken::not_taken;
    execute(k_cancel);
    return gui_close_taken::answered;
}

std::optional<std::string> INS_run_folder_dialog(const std::string& title, const std::string& message,
                                                 const std::string& button, const std::string& start,
                                                 INS_folder_check check)
{
    if (!wmgr_get_main_window()) return std::nullopt;
    INS_folder_dialog dialog(title, message, button, start, std::move(check));
    INS_run_modal_dialog(dialog);
    if (dialog.chosen()) UTL_log(UTL_LOG_INFO, "DLG", "The folder %s was chosen.", dialog.chosen()->c_str());
    return dialog.chosen();
}
