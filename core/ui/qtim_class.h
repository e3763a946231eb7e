#pragma once
// The main window's frame capture: once a frame, right before the frame's one buffer swap, it
// writes a requested screenshot of the finished frame as a PNG. Main thread only.
#include "core/ui/cmnd_handler.h"

#include <string>

// The part of a W x H frame that is captured: at most limit x limit, centred, GL window
// coordinates (origin lower left).
struct qtim_capture_rect {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    bool operator==(const qtim_capture_rect&) const = default;
};
qtim_capture_rect qtim_capture_rect_for(int frame_width, int frame_height, int limit);

class qtim_class : public cmnd_handler {
public:
    static constexpr int k_max_side = 4096;
    static constexpr int k_fallback_side = 2048;

    // The process-wide capture object.
    static qtim_class& get();

    // The screenshot is written by the next per-frame step; the flag clears when it is taken.
    void request_screenshot(const std::string& name);
    bool screenshot_requested() const { return m_screenshot_requested != 0; }
    // How the last request ended: the file written, or the reason it was not.
    bool last_screenshot_ok() const { return m_last_ok; }
    const std::string& last_screenshot_path() const { return m_last_path; }
    const std::string& last_screenshot_error() const { return m_last_error; }

    // Writes a requested screenshot; the window manager's frame end runs it just before the swap.
    void per_frame();
    void write_screenshot();

    // Where the main window's own size comes from (pixels); false when there is no main window.
    // Null restores the default: the window manager's main window.
    using size_source_fn = bool (*)(int& width, int& height);
    void set_main_window_size_source(size_source_fn source);

    // Forgets the request and the last result (tests).
    void reset();

private:
    void fail(const std::string& path, const std::string& error);

    int m_screenshot_requested = 0;
    std::string m_screenshot_name;
    int m_movie_state = 0;  // always off: no movie encoder in this system
    bool m_last_ok = false;
    std::string m_last_path;
    std::string m_last_error;
    size_source_fn m_size_source = nullptr;
};

// The window manager's capture hook: the capture object's per-frame step.
void qtim_capture_hook();
