#pragma once
// The framework's dialogs: making a dialog id current (its title, size, centred origin and root
// controller), saving and restoring what was up, the alert and language controllers, and the
// alert's own modal loop that MACIBM_alert runs once the interface is up. Main thread only.
//
// Ids: -1 start-up (1024 x 768), 0 the installer's desktop (the floating window manager is the
// root), 994 the alert; other table rows keep their titles and sizes, any other id takes the
// window's size.
#include "core/ui/MACIBM_alert.h"

#include <string>

class gui_widget_controller;
class macibm_alert_wc;

// Mode goes to GUI_set_root_controller: 0 normal, 1 keep the old root active, 2 do not
// activate the new root.
void MACIBM_show_dialog_by_id(int id, int mode);
// The translated title of the last dialog shown with a title.
const std::string& MACIBM_dialog_title();

struct macibm_dialog_position {
    float x = 0, y = 0;
};
// The UI origin; the origin becomes (0, 0).
macibm_dialog_position MACIBM_save_dialog_position();
// Shows the id again from the given origin (mode 2), clears the dismissed flag and, when a
// controller is given, makes it the root again without activating it anew.
void MACIBM_restore_dialog(int id, macibm_dialog_position position, gui_widget_controller* controller);

// The flag any button of the two dialogs sets.
unsigned char& MACIBM_dialog_dismissed();

// Builds the alert controller (and keeps the language controller given below), installs the
// alert display behind MACIBM_alert and the re-show hook of the window manager, and marks the
// interface ready. MACIBM_destroy_dialog_controllers undoes it.
void MACIBM_create_dialog_controllers();
void MACIBM_destroy_dialog_controllers();
macibm_alert_wc* MACIBM_alert_controller();

// The start-up language picker shown for kind 0; null: a kind 0 report shows nothing. It must
// set MACIBM_dialog_dismissed() when the user is done, and outlive its registration.
void MACIBM_set_language_controller(gui_widget_controller* controller);

// The dialog: draws modal frames of the alert (or the language picker for kind 0) until it is
// dismissed, then, for kinds 0 to 3, brings back the dialog, origin and root that were up.
void MACIBM_run_alert_dialog(const macibm_alert_record& record, int kind);
