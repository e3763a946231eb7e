/*
 * Keeps the one environment the toolkit asks about time, pointer, clipboard and windows:
 * GUI_set_env and GUI_env go through the same holder. The base class's own answers let the toolkit
 * run without a shell, and a shell overrides those it can do better.
 */
#include "core/GUI/GUI_env.h"

#include "core/GUI/GUI_installable.h"
#include "core/thread/UTL_clock.h"

namespace {

gui_installable<gui_env>& envs()
{
    static gui_installable<gui_env> s_envs;
    return s_envs;
}

}  // namespace

double gui_env::elapsed_real_time()
{
    // The clock starts at the first call, which therefore returns about 0.
    static const std::uint64_t start = UTL_usec_now();
    return static_cast<double>(UTL_usec_now() - start) / 1e6;
}

bool gui_env::pointer_position(float*, float*) { return false; }
float gui_env::double_click_time() { return 0.5f; }
bool gui_env::modal_frame_active() { return false; }
float gui_env::ui_scale() { return 1.0f; }
void* gui_env::drawing_window() { return nullptr; }
bool gui_env::all_windows_bounds(gui_rect&) { return false; }
void gui_env::clear_key_focus() {}

bool gui_env::get_clipboard_text(std::string& out)
{
    if (m_clipboard.empty()) return false;
    out = m_clipboard;
    return true;
}

void gui_env::set_clipboard_text(const std::string& text) { m_clipboard = text; }
bool gui_env::shift_key_down() { return false; }

gui_env& GUI_env() { return envs().get(); }
void GUI_set_env(gui_env* env) { envs().install(env); }
