#include "core/ui/MACIBM_dialogs.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_desktop.h"
#include "core/OGL/OGL_frame.h"
#include "core/types/UTL_log.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/macibm_alert_wc.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "translation/TRN_translate.h"

#include <memory>

namespace {

struct dialogs_state {
    unsigned char dismissed = 0;
    std::unique_ptr<macibm_alert_wc> alert;
    gui_widget_controller* language = nullptr;
    std::string title;
};

dialogs_state& state()
{
    static dialogs_state s;
    return s;
}

// Title, size and centred origin of a dialog id in the current window; the root stays.
void place_dialog(int id)
{
    MACIBM_screen_state_t& screen = MACIBM_screen_state;
    float width = static_cast<float>(screen.screen_width);
    float height = static_cast<float>(screen.screen_height);
    if (const macibm_dialog_row* row = MACIBM_find_dialog(id)) {
        if (row->title) state().title = TRN_translate(row->title);
        width = static_cast<float>(row->width);
        height = static_cast<float>(row->height);
    }
    screen.dialog_width = width;
    screen.dialog_height = height;
    screen.dialog_id = id;
    const float scale = wmgr_get_ui_scale();
    MACIBM_dialog_origin(screen.screen_width, screen.screen_height, scale > 0 ? scale : 1.0f, width, height,
                         screen.dialog_origin[0], screen.dialog_origin[1]);
}

void set_origin(float x, float y)
{
    MACIBM_screen_state.dialog_origin[0] = x;
    MACIBM_screen_state.dialog_origin[1] = y;
}

}  // namespace

void MACIBM_show_dialog_by_id(int id, int mode)
{
    if (id == 0) GUI_set_root_controller(GUI_window_mgr(), mode);
    else if (id != 994) GUI_set_root_controller(nullptr, mode);
    if (wmgr_get_main_window()) OGL_setup_ui_projection();
    place_dialog(id);
    // A press or wheel turn meant for the screen before must not reach the new one.
    wmgr_mouse_state& mouse = wmgr_get_mouse_state();
    for (wmgr_mouse_button& b : mouse.button) b.pressed_this_frame = b.down = 0;
    mouse.wheel = 0;
}

const std::string& MACIBM_dialog_title() { return state().title; }

macibm_dialog_position MACIBM_save_dialog_position()
{
    const macibm_dialog_position saved{MACIBM_screen_state.dialog_origin[0], MACIBM_screen_state.dialog_origin[1]};
    set_origin(0, 0);
    return saved;
}

void MACIBM_restore_dialog(int id, macibm_dialog_position position, gui_widget_controller* controller)
{
    set_origin(position.x, position.y);
    MACIBM_show_dialog_by_id(id, 2);
    state().dismissed = 0;
    if (controller) GUI_set_root_controller(controller, 2);
}

unsigned char& MACIBM_dialog_dismissed() { return state().dismissed; }

void MACIBM_create_dialog_controllers()
{
    dialogs_state& s = state();
    if (!s.alert) s.alert = std::make_unique<macibm_alert_wc>(&s.dismissed);
    wmgr_set_show_dialog_hook(&place_dialog);
    MACIBM_set_alert_display(&MACIBM_run_alert_dialog);
    MACIBM_set_ui_ready(true);
}

void MACIBM_destroy_dialog_controllers()
{
    dialogs_state& s = state();
    MACIBM_set_ui_ready(false);
    MACIBM_set_alert_display(nullptr);
    wmgr_set_show_dialog_hook(nullptr);
    if (s.alert && GUI_get_root_controller() == s.alert.get()) GUI_set_root_controller(nullptr, 2);
    s.alert.reset();
    s.dismissed = 0;
}

macibm_alert_wc* MACIBM_alert_controller() { return state().alert.get(); }

void MACIBM_set_language_controller(gui_widget_controller* controller) { state().language = controller; }

void MACIBM_run_alert_dialog(const macibm_alert_record& record, int kind)
{
    dialogs_state& s = state();
    gui_widget_controller* controller = kind == 0 ? s.language : s.alert.get();
    if (!controller) return;
    const int previous_id = MACIBM_screen_state.dialog_id;
    MACIBM_show_dialog_by_id(994, 0);
    s.dismissed = 0;
    gui_widget_controller* previous_root = GUI_get_root_controller();
    if (kind != 0) {
        s.alert->set_lines(record);
        // The screen the alert is about stays in sight, dimmed, under it.
        if (previous_root != controller) s.alert->set_backdrop(previous_root, GUI_modal_veil_alpha);
    }
    GUI_set_root_controller(controller, 1);
    const macibm_dialog_position origin = MACIBM_save_dialog_position();
    // Support can tell from the log that the program waits for the user.
    if (kind != 0) UTL_log(UTL_LOG_INFO, "SYS", "Waiting for the alert to be answered: %s", record.line1.c_str());
    // The dialog centres itself in the window. Closing the window (or losing it) answers the
    // dialog too, so a user who quits is never held by it.
    while (!s.dismissed && !QORVIS_quit_requested() && wmgr_get_main_window()) {
        MACIBM_draw_modal_frame();
        set_origin(0, 0);
    }
    if (kind != 0) s.alert->set_backdrop(nullptr, 1.0f);
    if (!s.dismissed && kind != 0) s.alert->reset();
    if (kind <= 3) {
        MACIBM_restore_dialog(previous_id, origin, previous_root);
        if (GUI_get_root_controller() == controller) GUI_set_root_controller(nullptr, 2);
    }
}
