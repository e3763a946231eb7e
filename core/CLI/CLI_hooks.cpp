// The test shell's hooks and their defaults.
#include "core/CLI/CLI_hooks.h"

#include "core/CLI/CLI_session.h"
#include "core/GUI/GUI_controller.h"
#include "core/GUI/GUI_widget.h"
#include "core/files/FILE_paths.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_log.h"
#include "core/ui/xtim_class.h"

namespace {

CLI_time_fn s_elapsed = nullptr;
CLI_time_fn s_simulated = nullptr;
CLI_ui_maker s_makers[CLI_UI_SLOT_COUNT] = {};
CLI_fps_writer_fn s_fps_writer = nullptr;

void* no_banner(const std::string&) { return nullptr; }
bool banner_closed(void*) { return false; }
void close_nothing(void*) {}
const CLI_banner_hooks k_no_banner = {&no_banner, &banner_closed, &close_nothing};
const CLI_banner_hooks* s_banner = &k_no_banner;

bool no_kind(const gui_widget&) { return false; }
std::string no_text(const gui_widget&) { return {}; }
const CLI_widget_kinds k_no_kinds = {&no_kind, &no_text, &no_kind, &no_kind, &no_kind, &no_text};
const CLI_widget_kinds* s_kinds = &k_no_kinds;

bool root_is_window(gui_widget_controller* c) { return c && c == GUI_get_root_controller(); }
bool root_is_visible(gui_widget_controller* c)
{
    gui_rect r;
    return root_is_window(c) && c->root_widget() && c->root_widget()->get_visible_rect(r);
}
bool never(gui_widget_controller*) { return false; }
void stay(gui_widget_controller*) {}
const CLI_window_hooks k_root_window = {&root_is_window, &root_is_visible, &never, &stay, nullptr, &stay};
const CLI_window_hooks* s_windows = &k_root_window;

CLI_screenshot_answer no_capture(const std::string&) { return CLI_SHOT_UNAVAILABLE; }
bool nothing_pending() { return false; }
const CLI_screenshot_hooks k_no_capture = {&no_capture, &nothing_pending};
const CLI_screenshot_hooks* s_screenshots = &k_no_capture;

// Stands in for a UI command whose maker is not installed: says so in the log, done at once.
class cli_unavailable : public CLI_command {
public:
    using CLI_command::CLI_command;
    void step() override
    {
        if (!m_logged) UTL_log(UTL_LOG_WARNING, "CLI", "No handler for \"%s\" in this program.", m_line.c_str());
        m_logged = true;
    }
    bool is_done() override { return true; }

private:
    bool m_logged = false;
};

class cli_ui_factory : public CLI_command_factory {
public:
    explicit cli_ui_factory(CLI_ui_slot slot) : m_slot(slot) {}
    CLI_command_list create(CLI_output_pipe* pipe, std::vector<std::string> words) override
    {
        if (s_makers[m_slot]) return s_makers[m_slot](pipe, std::move(words));
        CLI_command_list out;
        out.push_back(std::make_unique<cli_unavailable>(pipe, words));
        return out;
    }

private:
    CLI_ui_slot m_slot;
};

}  // namespace

double CLI_elapsed_time() { return s_elapsed ? s_elapsed() : xtim_class::get().elapsed(); }
double CLI_simulated_time() { return s_simulated ? s_simulated() : xtim_class::get().simulated(); }

void CLI_set_clock(CLI_time_fn elapsed, CLI_time_fn simulated)
{
    s_elapsed = elapsed;
    s_simulated = simulated;
}

void CLI_set_ui_maker(CLI_ui_slot slot, CLI_ui_maker maker)
{
    if (slot >= 0 && slot < CLI_UI_SLOT_COUNT) s_makers[slot] = maker;
}

std::unique_ptr<CLI_command_factory> CLI_ui_factory(CLI_ui_slot slot) { return std::make_unique<cli_ui_factory>(slot); }

void CLI_set_banner_hooks(const CLI_banner_hooks* hooks) { s_banner = hooks ? hooks : &k_no_banner; }
const CLI_banner_hooks& CLI_banner() { return *s_banner; }

void CLI_set_widget_kinds(const CLI_widget_kinds* kinds) { s_kinds = kinds ? kinds : &k_no_kinds; }
const CLI_widget_kinds& CLI_kinds() { return *s_kinds; }

void CLI_set_window_hooks(const CLI_window_hooks* hooks) { s_windows = hooks ? hooks : &k_root_window; }
const CLI_window_hooks& CLI_windows() { return *s_windows; }

void CLI_set_screenshot_hooks(const CLI_screenshot_hooks* hooks) { s_screenshots = hooks ? hooks : &k_no_capture; }
const CLI_screenshot_hooks& CLI_screenshots() { return *s_screenshots; }

void CLI_set_fps_writer(CLI_fps_writer_fn writer) { s_fps_writer = writer; }

void CLI_write_fps_file(CLI_execution_context& context)
{
    if (s_fps_writer) s_fps_writer(context);
    context.m_fps_on = false;
}

bool CLI_confined_name(const std::string& name)
{
    // It also names a file, so no empty component and no trailing '/'.
    return FILE_is_safe_relative_path(name) && name.find("//") == std::string::npos && name.back() != '/';
}
