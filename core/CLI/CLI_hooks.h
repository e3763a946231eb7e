#pragma once
// What the test shell takes from outside: the clock (tests set their own), the UI test commands,
// the label banner, the frame-rate file. Each has a default, so the shell runs without the UI
// commands; they install their own at start-up and tests install fakes.
#include "core/CLI/CLI_base.h"

#include <string>
#include <vector>

class CLI_execution_context;

// ---- Clock -------------------------------------------------------------------------------------
// "Now" for commands (elapsed time) and the time that frame-rate monitoring counts (simulated
// time). Default: the shell's frame clock.
double CLI_elapsed_time();
double CLI_simulated_time();
using CLI_time_fn = double (*)();
// Null restores the default.
void CLI_set_clock(CLI_time_fn elapsed, CLI_time_fn simulated);

// ---- UI test commands --------------------------------------------------------------------------
// The registration table holds every UI syntax in its place; the commands themselves come from
// the UI layer through these makers. A syntax whose maker is not installed makes a command that
// logs that it is unavailable and is done at once.
enum CLI_ui_slot {
    CLI_UI_WAIT_UI,       // "wait ui <string>" [<float>]
    CLI_UI_WAIT_TEXT,     // "wait text <string>" [<float>]
    CLI_UI_EXPECT_UI,     // "expect ui <string>" [visible|hidden|popped_out]
    CLI_UI_EXPECT_TEXT,   // "expect text <string>" [visible|hidden]
    CLI_UI_CLICK,         // "click <string>"
    CLI_UI_CLICK_AT,      // "click at <int> <int> for <float>"
    CLI_UI_CHECK,         // "check <string>", "uncheck <string>"
    CLI_UI_TYPE,          // "type <string>"
    CLI_UI_MASH,          // "mash keyboard" [<int>]
    CLI_UI_POP_OUT,       // "pop_out <string>"
    CLI_UI_KEY,           // "press <key>" [<int>]
    CLI_UI_DUMP,          // "dump text_boxes", "dump buttons"
    CLI_UI_COMMAND,       // "command <string>" [<float>]
    CLI_UI_SCREENSHOT,    // "screenshot" [<string>]
    CLI_UI_REPLAY,        // "replay <string>"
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
