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

// The null handle stands for "no banner", and banner_closed agrees with it by never reporting one
// as open.
void* no_banner(const std::string&) { return nullptr; }
bool banner_closed(void*) { return false; }
void close_nothing(void*) {}
const CLI_banner_hooks k_no_banner = {&no_banner, &banner_closed, &close_nothing};

bool no_kind(const gui_widget&) { return false; }
std::string no_text(const gui_widget&) { return {}; }
const CLI_widget_kinds k_no_kinds = {&no_kind, &no_text, &no_kind, &no_kind, &no_kind, &no_text};

bool root_is_window(gui_widget_controller* c) { return c && c == GUI_get_root_controller(); }
bool root_is_visible(gui_widget_controller* c)
{
    gui_rect r;
    // Only the answer counts here; the rectangle is filled because the call needs somewhere to put
    // it.
    return root_is_window(c) && c->root_widget() && c->root_widget()->get_visible_rect(r);
}
bool never(gui_widget_controller*) { return false; }
void stay(gui_widget_controller*) {}
// The null entry is open_window: callers must test it before calling, unlike the other five, which
// can be called in this default table too.
const CLI_window_hooks k_root_window = {&root_is_window, &root_is_visible, &never, &stay, nullptr, &stay};

CLI_screenshot_answer no_capture(const std::string&) { return CLI_SHOT_UNAVAILABLE; }
bool nothing_pending() { return false; }
// The failure member is not listed and so keeps its null default.
const CLI_screenshot_hooks k_no_capture = {&no_capture, &nothing_pending};

// What the program (or a test) installs into the shell; a null entry means the default.
struct cli_hook_table {
    CLI_time_fn elapsed = nullptr;
    CLI_time_fn simulated = nullptr;
    CLI_ui_maker makers[CLI_UI_SLOT_COUNT] = {};
    CLI_fps_writer_fn fps_writer = nullptr;
    // The four tables start at their defaults and the setters turn null back into them, so the
    // accessors can dereference without a test. The function pointers above may be null and are
    // tested where they are used. Tables are kept by address, not copied: an installed one must
    // outlive its use here.
    const CLI_banner_hooks* banner = &k_no_banner;
    const CLI_widget_kinds* kinds = &k_no_kinds;
    const CLI_window_hooks* windows = &k_root_window;
    const CLI_screenshot_hooks* screenshots = &k_no_capture;
};
cli_hook_table s_hooks;

// Stands in for a UI command whose maker is not installed: says so in the log, done at once.
class cli_unavailable : public CLI_command {
public:
    using CLI_command::CLI_command;
    void step() override
    {
        // A command stepped several times still logs a single line.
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
        if (const CLI_ui_maker maker = s_hooks.makers[m_slot]) return maker(pipe, std::move(words));
        CLI_command_list out;
        out.push_back(std::make_unique<cli_unavailable>(pipe, words));
        return out;
    }

private:
    CLI_ui_slot m_slot;
};

}  // namespace

// Assigning a fresh table runs its member initializers, so a hook added to the struct with a
// default is reset here without further code.
void CLI_reset_hooks() { s_hooks = {}; }

// Each clock falls back on its own: a test may replace the elapsed time and keep the simulated
// one.
double CLI_elapsed_time() { return s_hooks.elapsed ? s_hooks.elapsed() : xtim_class::get().elapsed(); }
double CLI_simulated_time() { return s_hooks.simulated ? s_hooks.simulated() : xtim_class::get().simulated(); }

void CLI_set_clock(CLI_time_fn elapsed, CLI_time_fn simulated)
{
    s_hooks.elapsed = elapsed;
    s_hooks.simulated = simulated;
}

// A slot outside the table, CLI_UI_SLOT_COUNT included, is ignored. A null maker uninstalls the
// slot, whose commands then become cli_unavailable.
void CLI_set_ui_maker(CLI_ui_slot slot, CLI_ui_maker maker)
{
    if (slot >= 0 && slot < CLI_UI_SLOT_COUNT) s_hooks.makers[slot] = maker;
}

std::unique_ptr<CLI_command_factory> CLI_ui_factory(CLI_ui_slot slot) { return std::make_unique<cli_ui_factory>(slot); }

void CLI_set_banner_hooks(const CLI_banner_hooks* hooks) { s_hooks.banner = hooks ? hooks : &k_no_banner; }
const CLI_banner_hooks& CLI_banner() { return *s_hooks.banner; }

void CLI_set_widget_kinds(const CLI_widget_kinds* kinds) { s_hooks.kinds = kinds ? kinds : &k_no_kinds; }
const CLI_widget_kinds& CLI_kinds() { return *s_hooks.kinds; }

void CLI_set_window_hooks(const CLI_window_hooks* hooks) { s_hooks.windows = hooks ? hooks : &k_root_window; }
const CLI_window_hooks& CLI_windows() { return *s_hooks.windows; }

void CLI_set_screenshot_hooks(const CLI_screenshot_hooks* hooks)
{
    s_hooks.screenshots = hooks ? hooks : &k_no_capture;
}
const CLI_screenshot_hooks& CLI_screenshots() { return *s_hooks.screenshots; }

void CLI_set_fps_writer(CLI_fps_writer_fn writer) { s_hooks.fps_writer = writer; }

void CLI_write_fps_file(CLI_execution_context& context)
{
    // The writer runs while m_fps_on is still as it was; the flag is cleared afterwards, with or
    // without a writer, so monitoring ends either way.
    if (s_hooks.fps_writer) s_hooks.fps_writer(context);
    context.m_fps_on = false;
}

// Two tests are added to the path check: "shots/menu" passes both, "shots//menu" fails the first
// and "shots/" the second.
bool CLI_confined_name(const std::string& name)
{
    // It also names a file, so no empty component and no trailing '/'.
    return FILE_is_safe_relative_path(name) && name.find("//") == std::string::npos && name.back() != '/';
}
