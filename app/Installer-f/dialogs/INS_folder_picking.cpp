#include "app/Installer-f/dialogs/INS_folder_picking.h"

#include "app/Installer-f/dialogs/INS_modal_dialog.h"
#include "core/GUI/GUI_layout_builder.h"
#include "core/GUI/GUI_row_col.h"
#include "core/GUI/GUI_style_kit.h"
#include "core/types/UTL_log.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_shell.h"
#include "translation/TRN_translate.h"

namespace {

constexpr std::int32_t k_body_style = 3;

// Shown while a picker program or the portal's chooser is open; the picker answers, not this. Its
// "Cancel" (also Return, Space on it, and Escape) gives up the question, for a picker window that
// got lost behind others: the picker is ended and the page stays as it was.
class picker_open_dialog : public gui_synchronous_widget_controller {
public:
    explicit picker_open_dialog(const std::string& title) : gui_synchronous_widget_controller("Picker open dialog")
    {
        gui_layout_builder b = STYLE_init_builder(this);
        STYLE_begin_centered_window(b, title, TRN_translate("Cancel"), k_cancel, "", -1, "", -1, 60);
        // The frame's height is the kit's: the one line stands in its middle.
        b.begin_column(GUI_ALIGN_FILL, GUI_ALIGN_CENTER, "Picker open message");
        b.add_label(TRN_translate("A folder picker is open. Choose the folder there to go on."), k_body_style);
        b.set_label_wrap(true);
        b.set_label_alignment(1);
        b.end_container();
        STYLE_end_centered_window(b);
        b.install_root();
    }
    void execute(std::int32_t command) override
    {
        if (command == k_cancel) give_up();
    }
    bool handle_key(std::int32_t character, std::int32_t virtual_key, std::int32_t flags) override
    {
        if (virtual_key != ZORM_VK_ESCAPE)
            return gui_synchronous_widget_controller::handle_key(character, virtual_key, flags);
        if (flags & GUI_KEY_DOWN) give_up();
        return true;
    }
    // Closing the window gives up the wait as Cancel does.
    gui_close_taken answer_close() override
    {
        if (m_finished) return gui_close_taken::not_taken;
        give_up();
        return gui_close_taken::answered;
    }

private:
    static constexpr std::int32_t k_cancel = 1;
    void give_up()
    {
        if (m_finished) return;
        m_finished = true;
        UTL_log(UTL_LOG_INFO, "DLG", "The folder picker was cancelled from the installer's window; it is closed.");
    }
};

// A pass of frames between polls of the picker; false once the dialog's Cancel gave up the wait.
bool draw_while_picking(void* dialog)
{
    INS_modal_pass();
    return !static_cast<picker_open_dialog*>(dialog)->is_finished();
}

// The wait hook is set for one question and cleared however it ends.
class picker_wait_hook {
public:
    explicit picker_wait_hook(picker_open_dialog& dialog) { QORVIS_set_picker_wait_hook(&draw_while_picking, &dialog); }
    ~picker_wait_hook() { QORVIS_set_picker_wait_hook(nullptr, nullptr); }
    picker_wait_hook(const picker_wait_hook&) = delete;
    picker_wait_hook& operator=(const picker_wait_hook&) = delete;
};

}  // namespace

std::optional<std::string> INS_pick_folder(const std::string& title, const std::string& message,
                                           const std::string& button, const std::string& start,
                                           const INS_folder_check& check)
{
    QORVIS_folder_pick pick;
    if (wmgr_get_main_window()) {
        picker_open_dialog open(title);
        INS_modal_scope scope(open);
        picker_wait_hook hook(open);
        pick = QORVIS_ask_for_folder(title, start);
    } else {
        pick = QORVIS_ask_for_folder(title, start);
    }
    if (pick.outcome == QORVIS_folder_pick_outcome::picked) return pick.folder;
    if (pick.outcome == QORVIS_folder_pick_outcome::cancelled) return std::nullopt;
    UTL_log(UTL_LOG_INFO, "DLG", "The installer's own folder dialog asks instead.");
    return INS_run_folder_dialog(title, message, button, start, check);
}
