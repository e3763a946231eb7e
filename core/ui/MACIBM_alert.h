#pragma once
// The shell's error reporter (installed behind the core's MACIBM_alert hook) without its
// dialog: the thread test, the automated path, the log box, the exits, the hand-over of worker
// reports to the main thread, and the framework dialog table with its centring.
//
// Kinds: 0 language choice, 1 error, 2 warning, 3 notice, 4 fatal (orderly shutdown),
// 5 broken assumption. Kinds 4 and 5 always end the process with exit code 1.
#include <string>

// The fourth line is a link ("http://", "https://"), a button ("[ " text " ]") or plain text.
enum macibm_line4_kind { macibm_line4_plain = 0, macibm_line4_link = 1, macibm_line4_button = 2 };

struct macibm_alert_record {
    std::string line1, line2, line3;
    std::string plain;     // the fourth line when plain
    std::string link;      // the fourth line when a link
    std::string button;    // the fourth line when a button line
    std::string location;  // "(file.cpp:42)" for kind 5, else empty
};

int MACIBM_classify_fourth_line(const std::string& line4);

// Opens a web page (a link button's) in the user's browser. Without a program that can open it,
// a notice (kind 3) shows the address instead, so that the user can open it by hand.
void MACIBM_open_link(const std::string& url);
// What is said before the address when no program can open it (translated).
std::string MACIBM_no_opener_text();
macibm_alert_record MACIBM_make_alert_record(const std::string& l1, const std::string& l2, const std::string& l3,
                                             const std::string& l4, int kind, const char* file, int line);
// "(" + the file name after the last '/' or '\' + ":" + line + ")".
std::string MACIBM_source_location(const char* file, int line);
// The button line without "[ " and " ]", at most 199 bytes, never splitting a character.
std::string MACIBM_alert_button_caption(const std::string& button_line);

// The separator, "| " and each line, "| " and the location, the separator; error level, "SYS".
void MACIBM_log_alert_box(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4,
                          const std::string& location);

// Never returns. Mode 2: exit code 1 at once. Mode 1: ask the window layer to quit, exit code 1.
// Mode 0: ask to quit, run the orderly shutdown without saving, exit code 1.
[[noreturn]] void MACIBM_alert_exit(int mode);

// Whether a report of this kind is only logged and printed: every automated run ("--script",
// "--ui_script" and the others that run a script) for every kind, unless "--answer_dialogs" lets
// the run's script answer the alerts and the first-start language question itself. "--testing"
// alone is an interactive run: its alerts are shown.
bool MACIBM_alerts_unattended(int kind);

// ---- Installation and the main thread's side ----
// The orderly shutdown that a fatal report runs (the program's); none by default. While it runs,
// MACIBM_in_fatal_exit() is true, so the steps save nothing.
void MACIBM_set_fatal_shutdown(void (*shutdown)(void* context), void* context);
// Where a report that ends the program (kind 4 or 5) is told, after its box, as one text of its
// lines: the program's console; none by default, and then the standard error.
using MACIBM_fatal_report_fn = void (*)(const std::string& text, void* context);
void MACIBM_set_fatal_report(MACIBM_fatal_report_fn report, void* context);
bool MACIBM_in_fatal_exit();
// How the main thread shows a report once the interface is up (the alert and language dialogs,
// which run their own modal loop). Until one is set, and before the interface is ready, the
// platform's message box shows it.
using MACIBM_alert_display_fn = void (*)(const macibm_alert_record& record, int kind);
void MACIBM_set_alert_display(MACIBM_alert_display_fn display);
void MACIBM_set_ui_ready(bool ready);

// Installs the reporter behind MACIBM_alert and takes the calling thread as the main thread.
void MACIBM_install_alert_reporter();
// Restores the core's default reporter (tests).
void MACIBM_remove_alert_reporter();
// Restores the core's default reporter and everything installed above to how a run starts: no
// main thread, no display, interface not ready, no fatal shutdown (tests).
void MACIBM_reset_alert_state();

// Main thread, once a frame and before the queues go away: every report that worker threads
// handed over is shown (or, in automated runs, logged and printed); a fatal one ends the
// process as it would have on the main thread.
void MACIBM_drain_thread_errors();
// At shutdown: what is still queued only goes to the log.
void MACIBM_log_thread_errors();

// ---- Framework dialogs ----
struct macibm_dialog_row {
    int id;
    const char* title;  // null: the title stays
    int width, height;  // layout units
};
// The row of a dialog id; null for ids that take the window's size.
const macibm_dialog_row* MACIBM_find_dialog(int id);
// The centred origin of a dialog in a window (pixels) at a dialog scale: a window wider than
// twice (but less than three times) its height is taken as half as wide; negative results are 0.
void MACIBM_dialog_origin(int window_width, int window_height, float scale, float dialog_width, float dialog_height,
                          float& x, float& y);
