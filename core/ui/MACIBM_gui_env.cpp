#include "core/ui/MACIBM_gui_env.h"

#include "core/GUI/GUI_env.h"
#include "core/ui/MACIBM_clipboard.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/wmgr_keys.h"
#include "core/ui/wmgr_windows.h"
#include "core/ui/xtim_class.h"

namespace {

class shell_env final : public gui_env {
public:
    double elapsed_real_time() override { return xtim_class::get().elapsed(); }
    bool pointer_position(float* x, float* y) override
    {
        if (!wmgr_get_main_window()) return false;
        const wmgr_pointer_state& p = wmgr_get_pointer_state();
        *x = p.layout[0];
        *y = p.layout[1];
        return true;
    }
    float double_click_time() override { return static_cast<float>(xtim_class::get().double_click_time()); }
    bool modal_frame_active() override { return MACIBM_in_modal_frame(); }
    float ui_scale() override { return wmgr_get_ui_scale(); }
    void* drawing_window() override { return wmgr_current_window(); }
    void clear_key_focus() override { wmgr_clear_key_focus(); }
    bool all_windows_bounds(gui_rect& out) override
    {
        if (!wmgr_get_main_window()) return false;
        int b[4];
        wmgr_get_all_windows_bounds(b);
        out = {b[0], b[1], b[2], b[3]};
        return b[2] > b[0] && b[3] > b[1];
    }
    bool get_clipboard_text(std::string& out) override { return MACIBM_get_clipboard_text(out); }
    void set_clipboard_text(const std::string& text) override { MACIBM_set_clipboard_text(text); }
    bool shift_key_down() override { return MACIBM_shift_key_down(wmgr_key_state::get()); }
};

}  // namespace

gui_env& MACIBM_gui_env()
{
    static shell_env env;
    return env;
}

void MACIBM_install_gui_env() { GUI_set_env(&MACIBM_gui_env()); }
