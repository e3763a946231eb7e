#pragma once
// Calls from the core up into the layers above it (the application shell, the installer).
// The core owns each one with a default, so it builds and runs alone; the upper layers
// install their own at start-up and tests install fakes. Never link the core upward.
#include <string>
#include <vector>

// Every hook back to its default and the frame clock back to 0, as in a fresh process.
void UTL_reset_hooks();

// ---- Error reporter ------------------------------------------------------------------------
// Kinds: 0 language dialog, 1 error (goes on), 2 and 3 warnings, 4 fatal (orderly exit), 5 fatal.
// Default without a window: the four lines go to standard error and to the log (E/SYS); kinds 4
// and 5, and a report raised inside another report, end the process with exit code 1.
void MACIBM_alert(const std::string& line1, const std::string& line2, const std::string& line3,
                  const std::string& line4, int kind, const char* file, int line);

using MACIBM_alert_fn = void (*)(const std::string& line1, const std::string& line2, const std::string& line3,
                                 const std::string& line4, int kind, const char* file, int line);
// Installs a reporter (null restores the default); returns the previous one.
MACIBM_alert_fn MACIBM_set_alert_hook(MACIBM_alert_fn hook);

// A broken internal assumption: reported with kind 5.
void UTL_assert_failed(const char* expr, const char* function, const char* file, int line);
#define rel_assert(expr) ((expr) ? (void)0 : UTL_assert_failed(#expr, __func__, __FILE__, __LINE__))

// Reports raised on a thread other than the main one go to the messaging layer's error queues,
// from which the main thread shows them. The router answers true when the reporter should simply
// return. Default: none (every report is handled where it is raised).
using UTL_thread_alert_router_fn = bool (*)(const std::string& line1, const std::string& line2,
                                            const std::string& line3, const std::string& line4, int kind,
                                            const char* file, int line);
UTL_thread_alert_router_fn UTL_set_thread_alert_router(UTL_thread_alert_router_fn router);

// ---- Translation ---------------------------------------------------------------------------
// The translation layer's lookup, for the core's own user-visible texts (error texts, file
// alerts). Default: the English text unchanged.
using UTL_translate_fn = std::string (*)(const std::string& english);
UTL_translate_fn UTL_set_translate_hook(UTL_translate_fn hook);
std::string UTL_translate(const std::string& english);

// ---- Frame clock ---------------------------------------------------------------------------
// The shell's running time in seconds, advanced once per frame on the main thread and read
// from any thread (log time stamps, network penalties, the download runner).
double UTL_frame_clock_seconds();
void UTL_set_frame_clock_seconds(double seconds);
// Whole hours, whole minutes within the hour and the remaining seconds with their fraction.
void UTL_seconds_to_hms(double seconds, float& hours, float& minutes, float& secs);

// ---- Command manager -----------------------------------------------------------------------
// The shell's registry of commands, listed by "--cmnds". Default: no commands.
struct UTL_command_source {
    int (*count)();
    std::string (*path)(int index);  // slash-separated command name
    std::string (*description)(int index);
};
// Installs a source (null restores the empty default); returns the previous one.
const UTL_command_source* UTL_set_command_source(const UTL_command_source* source);

// The core's view of the shell's command manager, for the command-line listing.
class UTL_commands {
public:
    static int count();
    // The index must be valid.
    static std::string get_command_path(int index);
    static std::string get_description(int index);
    // For every command path that begins with the filter and is longer than it: the part after
    // the filter up to and including the next "/" (or to the end), each distinct part once, in
    // command order.
    static void list_commands(const std::string& filter, std::vector<std::string>& out);
};
// The same listing over any list of paths.
void UTL_list_path_parts(const std::vector<std::string>& paths, const std::string& filter,
                         std::vector<std::string>& out);
