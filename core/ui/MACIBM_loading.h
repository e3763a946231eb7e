#pragma once
// The start-up's loading frames: while the framework and the installer start, the main loop
// does not run yet, so each status line is drawn as one modal frame of the toolkit's loading
// screen (background, the installer's name, the status and a progress bar) and presented
// through the frame's one buffer swap. Main thread.
#include <memory>
#include <string>

class ui_screen_loading;

// The fraction a status line shows. Given: clamped to 0.02 .. 1.0. Automatic steps: the n-th
// (from 0) shows n / 18 clamped to 0.02 .. 0.9, so the bar creeps on but never looks done.
class macibm_loading_progress {
public:
    float given(float fraction) const;
    float next_automatic();
    int automatic_steps() const { return m_counter; }

private:
    int m_counter = 0;
};

// Loading frames draw only once the main window can show them (start-up says so when the
// window exists; framework dialogs say so when they show). Before that they do nothing and
// leave the automatic counter alone.
void MACIBM_set_loading_drawable(bool drawable);
bool MACIBM_loading_drawable();

// A status line with the next automatic step, or with the given fraction; the text is shown as
// given (callers translate).
void MACIBM_show_loading_progress(const std::string& text);
void MACIBM_show_loading_progress(const std::string& text, float fraction);

// One frame of the loading screen with this status, over whatever is current: the screen is
// made once and kept; the root controller, the framework dialog and its origin are the same
// afterwards.
void MACIBM_draw_loading_frame(const std::string& status, float fraction);
// The loading screen, null before the first frame.
ui_screen_loading* MACIBM_loading_screen();

// Frees the loading screen (before the window layer goes) and starts the counter again.
void MACIBM_loading_reset();
