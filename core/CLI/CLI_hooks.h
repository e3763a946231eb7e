#pragma once
// What the test shell takes from outside: the clock (tests set their own), the UI test commands,
// the label banner, the frame-rate file, the kinds of widgets, the floating windows and the
// screenshot capture. Each has a default, so the shell runs without any of them; CLI_init
// installs the UI commands, the program installs the rest as they exist, tests install fakes.
#include "core/CLI/CLI_base.h"

#include <string>
#include <vector>

class CLI_execution_context;
class gui_widget;
class gui_widget_controller;

// Every hook below back to its default, as in a fresh process (the UI makers too).
void CLI_reset_hooks();

// ---- Clock -------------------------------------------------------------------------------------
// "Now" for commands (elapsed time) and the time that frame-rate monitoring counts (simulated
// time). Default: the shell's frame clock.
double CLI_elapsed_time();
double CLI_simulated_time();
using CLI_time_fn = double (*)();
// Null restores the default.
void CLI_set_clock(CLI_time_fn elapsed, CLI_time_fn simulated);

// ---- UI test commands --------------------------------------------------------------------------
// The registration table holds every UI syntax in its place; the commands themselves come
// through these makers (CLI_install_ui_commands, or a test's own). A syntax whose maker is not installed makes a command that
// logs that it is unavailable and is done at once.
enum CLI_ui_slot {
    CLI_UI_WAIT_UI,      // "wait ui <string>" [<float>]
    CLI_UI_WAIT_TEXT,    // "wait text <string>" [<float>]
    CLI_UI_EXPECT_UI,    // "expect ui <string>" [visible|hidden|popped_out]
    CLI_UI_EXPECT_TEXT,  // "expect text <string>" [visible|hidden]
    CLI_UI_CLICK,        // "click <string>"
    CLI_UI_CLICK_AT,     // "click at <int> <int> for <float>"
    CLI_UI_CHECK,        // "check <string>", "uncheck <string>"
    CLI_UI_TYPE,         // "type <string>"
    CLI_UI_MASH,         // "mash keyboard" [<int>]
    CLI_UI_POP_OUT,      // "pop_out <string>"
    CLI_UI_KEY,          // "press <key>" [<int>]
    CLI_UI_DUMP,         // "dump text_boxes", "dump buttons"
    CLI_UI_COMMAND,      // "command <string>" [<float>]
    CLI_UI_SCREENSHOT,   // "screenshot" [<string>]
    CLI_UI_REPLAY,       // "replay <string>"
    CLI_UI_HOVER_AT,     // "hover at <int> <int>"
    CLI_UI_WAIT_GONE,    // "wait gone <string>" [<float>]
    CLI_UI_SLOT_COUNT
};
using CLI_ui_maker = CLI_command_list (*)(CLI_output_pipe* pipe, std::vector<std::string> words);
void CLI_set_ui_maker(CLI_ui_slot slot, CLI_ui_maker maker);
// The factory registered for a slot: it asks the maker installed when the command comes up.
std::unique_ptr<CLI_command_factory> CLI_ui_factory(CLI_ui_slot slot);

// ---- Label banner ------------------------------------------------------------------------------
// The big on-screen text of "label <string> <float>". Default: no window, nothing shown.
struct CLI_banner_hooks {
    void* (*open)(const std::string& text);  // the banner's handle, or null
    bool (*is_open)(void* banner);
    void (*close)(void* banner);
};
void CLI_set_banner_hooks(const CLI_banner_hooks* hooks);
const CLI_banner_hooks& CLI_banner();

// ---- Frame-rate file ---------------------------------------------------------------------------
// Run by an "end monitor" line: stops the context's monitoring and writes its file. Default: only
// stops the monitoring.
using CLI_fps_writer_fn = void (*)(CLI_execution_context& context);
void CLI_set_fps_writer(CLI_fps_writer_fn writer);
void CLI_write_fps_file(CLI_execution_context& context);

// ---- File names from commands ------------------------------------------------------------------
// Whether a file name a command or script asked for stays inside the output folder: relative,
// no ".." component, no backslash, no empty component.
bool CLI_confined_name(const std::string& name);

// ---- Widget kinds ------------------------------------------------------------------------------
// What the queries ask of the toolkit's buttons, checkboxes and text boxes. Default: no widget is
// of these kinds (a toolkit without them); the toolkit's kinds are installed with them.
struct CLI_widget_kinds {
    bool (*is_button)(const gui_widget& w);
    std::string (*button_text)(const gui_widget& w);
    bool (*is_checkbox)(const gui_widget& w);
    bool (*is_checked)(const gui_widget& w);
    bool (*is_text_box)(const gui_widget& w);
    // The box's label when set, else its second name.
    std::string (*caption)(const gui_widget& w);
};
// Null restores the default.
void CLI_set_widget_kinds(const CLI_widget_kinds* kinds);
const CLI_widget_kinds& CLI_kinds();

// ---- Floating windows --------------------------------------------------------------------------
// The floating window manager as the commands see it. Default, without one: the root controller
// is the only window, visible while its root widget is, never popped out.
struct CLI_window_hooks {
    bool (*has_window)(gui_widget_controller* c);
    bool (*is_visible)(gui_widget_controller* c);
    bool (*is_popped_out)(gui_widget_controller* c);
    // Moves the controller's window into a platform window of its own.
    void (*pop_out)(gui_widget_controller* c);
    // Opens the controller in a shown, raised window of layer 0 at the rectangle (left, bottom,
    // right, top), in window mode 2; the manager owns it from then on. Null: no manager.
    bool (*open_window)(gui_widget_controller* c, int left, int bottom, int right, int top);
    // Closes its window; the controller is deleted at the next idle pass.
    void (*close_window)(gui_widget_controller* c);
};
void CLI_set_window_hooks(const CLI_window_hooks* hooks);
const CLI_window_hooks& CLI_windows();

// ---- Screenshots -------------------------------------------------------------------------------
// The shell's capture serves one request at a time and writes "Output/<name>_<n>.png".
// Default: no capture in this program.
enum CLI_screenshot_answer { CLI_SHOT_UNAVAILABLE = -1, CLI_SHOT_BUSY = 0, CLI_SHOT_TAKEN = 1 };
struct CLI_screenshot_hooks {
    // Asks for a picture of the next frame; busy while another request is pending.
    CLI_screenshot_answer (*request)(const std::string& name);
    // Whether the last taken request still waits for its picture.
    bool (*pending)();
    // Why the last picture was not written, or null when it was (null member: never fails).
    const char* (*failure)() = nullptr;
};
void CLI_set_screenshot_hooks(const CLI_screenshot_hooks* hooks);
const CLI_screenshot_hooks& CLI_screenshots();
