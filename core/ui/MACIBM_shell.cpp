#include "core/ui/MACIBM_shell.h"

#include "core/ui/MACIBM_gui_env.h"
#include "core/GUI/GUI_env.h"
#include "core/types/UTL_options.h"
#include "messaging/UTL_notifiable.h"
#include "core/ui/MACIBM_alert.h"
#include "core/ui/MACIBM_gui_env.h"
#include "core/ui/MACIBM_machine.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/MACIBM_window_host.h"
#include "core/ui/pref_groups.h"
#include "core/ui/qtim_class.h"
#include "core/ui/reno_class.h"
#include "core/ui/wmgr_interactions.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"

#include <clocale>
#include <utility>

wmgr_mouse_state& wmgr_get_mouse_state()
{
    static wmgr_mouse_state s_mouse;
    return s_mouse;
}

MACIBM_ui_state& MACIBM_get_ui_state()
{
    static MACIBM_ui_state s_state;
    return s_state;
}

void MACIBM_shell_init()
{
    // Numbers in preference and data files use '.', whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    MACIBM_install_alert_reporter();
    // An automated run has nobody to click a message box away.
    if (MACIBM_alerts_unattended(1)) QORVIS_suppress_message_boxes(true);
    pref_install_installer_source();
    MACIBM_read_machine_description();
    reno_class& reno = reno_class::get();
    reno.m_texture_res = 5;
    reno.set_defaults();
    reno_class::connect_texture_loader();
    wmgr_key_state::get().exchange_key_bindings(0);
    wmgr_set_capture_hook(&qtim_capture_hook);
    xtim_class& clock = xtim_class::get();
    clock.set_platform_double_click_time(&QORVIS_get_double_click_time);
    clock.init_time_seed();
    MACIBM_install_gui_env();
    MACIBM_install_window_host();
    MACIBM_get_ui_state().dump_untranslated = g_command_line.has_option("--missing_strings") ? 1 : 0;
}

namespace {
bool init_step(void*)
{
    MACIBM_shell_init();
    // The start-up has read the file already: reading it again would report its faults twice.
    pref_apply_installer_values();
    return true;
}
void shutdown_step(void*) { MACIBM_shell_shutdown(!MACIBM_in_fatal_exit()); }
void frame_step(void*) { MACIBM_shell_per_frame(); }
}  // namespace

UTL_startup_step MACIBM_shell_startup_step() { return {"shell", &init_step, &shutdown_step, nullptr}; }
UTL_frame_participant MACIBM_shell_frame_participant()
{
    return {"shell", UTL_FRAME_TEST_SHELL + 50, &frame_step, nullptr};
}

void MACIBM_shell_pre_frame()
{
    for (wmgr_mouse_button& b : wmgr_get_mouse_state().button) b.pressed_this_frame = b.released_this_frame = 0;
    MACIBM_ui_state& ui = MACIBM_get_ui_state();
    ui.button_went_down[0] = ui.button_went_down[1] = 0;
    ui.key_went_down = 0;
    ui.enter_pressed = ui.escape_pressed = false;
    if (!MACIBM_in_modal_frame()) interaction_per_frame();
}

void MACIBM_shell_per_frame()
{
    MACIBM_drain_thread_errors();
    MACIBM_get_ui_state().cursor_hidden = 0;
    wmgr_key_state::get().continue_held_bindings();
    xtim_class::get().per_frame(&wmgr_get_mouse_state());
}

void MACIBM_shell_shutdown(bool save)
{
    MACIBM_log_thread_errors();
    if (save && pref_run_saves_installer_prefs(MACIBM_run_unattended())) {
        // Everything that keeps state of its own hears that the program is ending, then the
        // preferences are written.
        UTL_notify_all(2, 9, 0);
        // A box would hold an exit that nobody watches: one asked for by a signal, or one whose
        // boxes are off.
        pref_save_installer_prefs(!QORVIS_message_boxes_suppressed() && QORVIS_stop_signal() == 0);
    }
    pref_reset_installer_source();
    MACIBM_remove_window_host();
    GUI_set_env(nullptr);
}
