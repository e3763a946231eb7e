#include "core/ui/MACIBM_loading.h"

#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_loading_screen.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/wmgr_windows.h"

#include <algorithm>

namespace {
struct loading_state {
    bool drawable = false;
    macibm_loading_progress progress;
    std::unique_ptr<ui_screen_loading> screen;
};
loading_state& state()
{
    static loading_state s;
    return s;
}
}  // namespace

float macibm_loading_progress::given(float fraction) const
{
    // A NaN from a broken caller shows as the least progress, not as garbage.
    if (!(fraction >= 0.02f)) return 0.02f;
    return std::min(fraction, 1.0f);
}

float macibm_loading_progress::next_automatic()
{
    const float f = std::clamp(static_cast<float>(m_counter) / 18.0f, 0.02f, 0.9f);
    ++m_counter;
    return f;
}

void MACIBM_set_loading_drawable(bool drawable) { state().drawable = drawable; }
bool MACIBM_loading_drawable() { return state().drawable; }

void MACIBM_show_loading_progress(const std::string& text)
{
    if (!state().drawable) return;
    MACIBM_draw_loading_frame(text, state().progress.next_automatic());
}

void MACIBM_show_loading_progress(const std::string& text, float fraction)
{
    if (!state().drawable) return;
    MACIBM_draw_loading_frame(text, state().progress.given(fraction));
}

void MACIBM_draw_loading_frame(const std::string& status, float fraction)
{
    loading_state& s = state();
    if (!s.screen) s.screen = std::make_unique<ui_screen_loading>(false);
    s.screen->set_status(status, fraction);

    const int dialog = MACIBM_screen_state.dialog_id;
    const float origin[2] = {MACIBM_screen_state.dialog_origin[0], MACIBM_screen_state.dialog_origin[1]};
    gui_widget_controller* previous = GUI_get_root_controller();
    // The old root stays active underneath: the loading screen only borrows the window.
    GUI_set_root_controller(s.screen.get(), 1);
    MACIBM_screen_state.dialog_origin[0] = MACIBM_screen_state.dialog_origin[1] = 0;
    MACIBM_draw_modal_frame();
    GUI_set_root_controller(previous, 2);
    MACIBM_screen_state.dialog_id = dialog;
    MACIBM_screen_state.dialog_origin[0] = origin[0];
    MACIBM_screen_state.dialog_origin[1] = origin[1];
}

ui_screen_loading* MACIBM_loading_screen() { return state().screen.get(); }

void MACIBM_loading_reset()
{
    loading_state& s = state();
    if (s.screen && GUI_get_root_controller() == s.screen.get()) GUI_set_root_controller(nullptr, 0);
    s.screen.reset();
    s.progress = macibm_loading_progress{};
    s.drawable = false;
}
