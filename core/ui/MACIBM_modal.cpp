#include "core/ui/MACIBM_modal.h"

#include "core/GUI/GUI_frame.h"
#include "core/OGL/OGL_frame.h"
#include "core/ui/MACIBM_startup.h"
#include "core/ui/MACIBM_widget_frame.h"
#include "core/ui/talvor_window.h"
#include "core/ui/wmgr_windows.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_shell.h"

#include <atomic>

namespace {
// The modal loop: whether a modal pass is drawing (read from any thread), and the framework whose
// frame steps a modal step runs (main thread).
struct modal_state {
    std::atomic<bool> in_modal_frame{false};
    MACIBM_framework* framework = nullptr;
};

modal_state& state()
{
    static modal_state s_modal_state;
    return s_modal_state;
}

// The flag and the idle suspension for the length of one modal pass, undone on every way out;
// a pass inside another (a report raised while a dialog draws) leaves the flag as it found it.
class modal_pass {
public:
    modal_pass() : m_was_modal(MACIBM_in_modal_frame())
    {
        MACIBM_set_in_modal_frame(true);
        GUI_suspend_idle();
    }
    ~modal_pass()
    {
        GUI_resume_idle();
        MACIBM_set_in_modal_frame(m_was_modal);
    }
    modal_pass(const modal_pass&) = delete;
    modal_pass& operator=(const modal_pass&) = delete;

private:
    bool m_was_modal;
};
}  // namespace

bool MACIBM_in_modal_frame() { return state().in_modal_frame.load(std::memory_order_relaxed); }
void MACIBM_set_in_modal_frame(bool on) { state().in_modal_frame.store(on, std::memory_order_relaxed); }

void MACIBM_set_modal_framework(MACIBM_framework* fw) { state().framework = fw; }
MACIBM_framework* MACIBM_modal_framework() { return state().framework; }

void MACIBM_modal_step()
{
    if (MACIBM_framework* fw = state().framework) QORVIS_run_modal_step(&MACIBM_pre_frame, &MACIBM_per_frame, fw);
    else QORVIS_run_modal_step(nullptr, nullptr, nullptr);
}

void MACIBM_draw_modal_frame()
{
    // The user must see where the pointer is to answer a dialog, whoever hid it.
    int shown = 0;
    while (!QORVIS_cursor_visible()) {
        QORVIS_show_cursor();
        ++shown;
    }
    {
        modal_pass pass;
        if (talvor_window* main = wmgr_get_main_window()) {
            wmgr_make_window_current(main, false);
            MACIBM_draw_widget_frame(main);
        }
        MACIBM_modal_step();
    }
    for (int i = 0; i < shown; ++i) QORVIS_hide_cursor();

    // The other windows show nothing of a modal screen: an empty frame each.
    const std::vector<talvor_window*>& windows = wmgr_window_list();
    talvor_window* main = wmgr_get_main_window();
    std::size_t others = 0;
    for (talvor_window* w : windows) others += w != main;
    std::size_t done = 0;
    for (talvor_window* w : windows) {
        if (w == main) continue;
        wmgr_make_window_current(w, done == 0);
        OGL_clear_to_color(0, 0, 0);
        w->swap_buffers(++done == others);
    }
}
