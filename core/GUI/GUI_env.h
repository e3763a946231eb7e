#pragma once
// The toolkit's one seam to the shell above it. The shell installs its own environment at
// start-up; tests install fakes. Without one, a default stands in (monotonic clock, no pointer,
// 0.5 s double-click time, no modal frame, scale 1.0, no drawing window, a clipboard that lives
// in the process, Shift up).
#include "core/GUI/GUI_types.h"

#include <string>

class gui_env {
public:
    virtual ~gui_env() = default;
    // Seconds of real time since the clock started (timers, double clicks).
    virtual double elapsed_real_time();
    // The pointer in desktop layout units; false when the pointer is over no window.
    virtual bool pointer_position(float* x, float* y);
    // The system's double-click time in seconds.
    virtual float double_click_time();
    // True while the shell draws a modal frame (timers stand still).
    virtual bool modal_frame_active();
    // Points to pixels.
    virtual float ui_scale();
    // The window whose frame is being drawn (opaque to the toolkit), or null.
    virtual void* drawing_window();
    // Drops the shell's own Tab-ring key focus when the user clicks into the widget tree.
    virtual void clear_key_focus();
    // The union of all windows' bounds in layout units (focus rings stay inside it); false when
    // there is none to clamp to.
    virtual bool all_windows_bounds(gui_rect& out);
    // The clipboard's UTF-8 text: false (out unchanged) when it holds none or only empty text.
    virtual bool get_clipboard_text(std::string& out);
    virtual void set_clipboard_text(const std::string& text);
    // Whether a Shift key is held now (a click with Shift extends a text selection).
    virtual bool shift_key_down();

private:
    std::string m_clipboard;  // the default's clipboard
};

// The installed environment (never null).
gui_env& GUI_env();
// Installs an environment (not owned); null restores the default.
void GUI_set_env(gui_env* env);
