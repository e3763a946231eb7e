#pragma once
// Desktop services: clipboard, cursors, message box, folder picker, opening documents and
// pages, interface scale, double-click time, and the pop-up window list.
#include "platform/QORVIS_window.h"

#include <optional>
#include <string>

struct SDL_Cursor;

// Clipboard text is UTF-8. Returns 0 when the clipboard holds no text; otherwise hands a
// non-empty text to the callback and returns 1.
int QORVIS_get_clipboard(void (*callback)(const char* text, void* user), void* user);
void QORVIS_set_clipboard(const char* text);

// A colour cursor from RGBA bytes, rows of width x 4 + extra bytes, bottom row first.
SDL_Cursor* QORVIS_icon_from_rgba(int width, int height, int extra_bytes_per_row, const void* pixels, int hot_x,
                                  int hot_y);
void QORVIS_destroy_icon(SDL_Cursor* cursor);

void QORVIS_hide_cursor();
int QORVIS_show_cursor();  // returns the hide count left
bool QORVIS_cursor_visible();
void QORVIS_set_cursor(SDL_Cursor* cursor);  // null: the arrow
void QORVIS_set_arrow_cursor();

// Modal box titled with the program's name (QORVIS_application_name), shown by a helper program
// ("zenity", else "kdialog", else "xmessage"; each answers Return and Escape) that the program
// waits for; a stop signal ends the helper and the wait, so no box
// outlives the program. Without a display or a helper the text goes to standard error. While
// suppressed (runs that nobody watches, tests) the text goes to standard error and nothing waits
// for a user. With TALVOR_MESSAGE_BOX_FILE set in the environment a box that would be shown is
// appended to that file instead (program tests).
void QORVIS_message_box(const char* text, const char* english = nullptr);
void QORVIS_suppress_message_boxes(bool suppress);
bool QORVIS_message_boxes_suppressed();

// Asks the desktop portal's chooser for a folder, else runs a folder picker program ("zenity",
// else "kdialog"), and returns the chosen folder ending in "/", or nothing when the user
// cancelled or no picker ran. A picker program that cannot show itself (a status other than 0
// with an error on its standard error, such as "cannot open display") is logged and the next one
// asks; only a silent status other than 0 is the user's cancel.
std::optional<std::string> QORVIS_pick_folder(const char* prompt, const char* text2, const char* text3,
                                              const char* start_folder);

enum class QORVIS_folder_pick_outcome {
    picked,       // folder holds the choice, ending in "/"
    cancelled,    // the user closed the picker, or the program is stopping
    unavailable,  // no picker could be started or show itself: the caller offers its own
};
struct QORVIS_folder_pick {
    QORVIS_folder_pick_outcome outcome = QORVIS_folder_pick_outcome::unavailable;
    std::string folder;
};
// The same question, telling a cancel from no picker at all. While a picker is open its answer is
// polled: the wait hook, when set, runs between polls (the caller draws its frames and runs the
// test shell there), so the program never stops drawing while the user chooses. A stop signal, a
// quit request or a hook that answers false (the user gave up waiting for a picker window that
// may be lost behind others) ends the picker program with whatever it started, or closes the
// portal's chooser, and answers `cancelled`.
[[nodiscard]] QORVIS_folder_pick QORVIS_ask_for_folder(const std::string& prompt, const std::string& start_folder);
// Main thread only; null clears it. Without a hook the wait sleeps between polls. The hook answers
// whether to go on waiting.
using QORVIS_picker_wait_fn = bool (*)(void* user);
void QORVIS_set_picker_wait_hook(QORVIS_picker_wait_fn hook, void* user);

// An executable file runs with the parameters (split at blanks, double quotes group);
// anything else goes to "xdg-open". True when the program could be started.
bool QORVIS_shell_open(const char* file_or_url, const char* parameters = nullptr);
// A web page through "xdg-open": false when no program could be started to open it.
[[nodiscard]] bool QORVIS_open_url(const char* url);
// Collects programs started above that have ended; the loops call it once per pass.
void QORVIS_reap_children();

// The interface scale for the desktop's density (QORVIS_desktop_dpi): 1, 1.25, 1.5 or 2.
float QORVIS_get_dpi_scale();
float QORVIS_dpi_to_scale(float dpi);
float QORVIS_get_double_click_time();

// Mouse trails are a Windows setting; the list of pop-up windows is kept for its callers.
void QORVIS_update_popup_list(QORVIS_window* window, int style);
void QORVIS_forget_popup_window(QORVIS_window* window);
int QORVIS_popup_window_count();
void QORVIS_save_mouse_trails();
void QORVIS_restore_mouse_trails();
