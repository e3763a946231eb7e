#pragma once
// Help tips and the pointer's image. Once a frame, after the widget tree is drawn: a pointer that
// rested for a second over a widget with a help text (and no key for three seconds) brings up
// a floating tip next to it, which goes at the next movement, press or key; the widget under
// the pointer chooses the cursor image; while a recording plays back, where the replayed pointer
// is and the last key are drawn over the frame. Main thread only.
#include "core/ui/help_tip_wc.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

struct SDL_Cursor;

// The platform's cursor calls (tests record them instead).
struct help_tip_platform {
    void (*set_arrow_cursor)();
    void (*set_cursor)(SDL_Cursor* cursor);  // null: the arrow
    bool (*cursor_visible)();
    int (*show_cursor)();
    void (*hide_cursor)();
    // Rows of width x 4 + extra bytes, bottom row first; the hot spot from the top left.
    SDL_Cursor* (*icon_from_rgba)(int width, int height, int extra_bytes_per_row, const void* pixels, int hot_x,
                                  int hot_y);
    void (*destroy_icon)(SDL_Cursor* cursor);
};
help_tip_platform help_tip_default_platform();

// What one frame of tips reads of the shell (help_tip_mgr::per_frame gathers it).
struct help_tip_frame {
    double now = 0;            // the clock's elapsed seconds
    bool key_pressed = false;  // some key went down this frame
    double last_activity = 0;  // the pointer's last movement or press
    float mouse[2] = {0, 0};   // layout units
    bool left_down = false;
    double last_press = -1e9;  // the last press of either button
    bool playing = false;      // a recording plays back
    int last_key = 0, last_modifiers = 0;
};

// The cursor "RESOURCE:" + name (+ "_dragging") + ".png" of an id, built through the platform;
// null when the image is missing, cannot be decoded or is refused.
SDL_Cursor* help_tip_load_cursor(int id, bool dragging, const help_tip_platform& platform);

class help_tip_mgr {
public:
    // Nine line feeds: no tip wanted, fetch a fresh text at the next rest.
    static const std::string k_marker;
    static constexpr float k_long_ago = -8999999488.0f;
    static constexpr float k_rest_seconds = 1.0f;
    static constexpr float k_key_quiet_seconds = 3.0f;

    help_tip_mgr();
    // Closes the tip windows; cursors must have been released (release_cursors) while the
    // window layer was still up.
    ~help_tip_mgr();
    help_tip_mgr(const help_tip_mgr&) = delete;
    help_tip_mgr& operator=(const help_tip_mgr&) = delete;

    // The process-wide manager, made on first use.
    static help_tip_mgr& get();
    // Releases the cursors and deletes the process-wide manager (shutdown, tests).
    static void destroy();

    // One frame from the shell's state.
    void per_frame();
    void per_frame(const help_tip_frame& f);
    // Fills the cursor table: ids 3 to 25 plain, and id 19 dragging.
    void load_cursors();
    // Destroys every cursor handle; the table is empty afterwards.
    void release_cursors();
    // Places the tip and its anchor around the pointer (layout units) in the window under it.
    void place_tip(float mx, float my);

    void set_platform(const help_tip_platform& platform) { m_platform = platform; }

    const std::string& shown_text() const { return m_shown_text; }
    help_tip_wc* tip() const { return m_tip.get(); }
    help_tip_anchor_wc* anchor() const { return m_anchor.get(); }
    int cursor_id() const { return m_cursor_id; }
    bool cursor_dragging() const { return m_cursor_dragging; }
    std::size_t cursor_count() const { return m_cursors.size(); }
    SDL_Cursor* cursor_handle(int id, bool dragging) const;

private:
    void update_tip(const help_tip_frame& f);
    void update_cursor(const help_tip_frame& f);
    void draw_replay_overlay(const help_tip_frame& f);

    std::string m_shown_text;
    std::unique_ptr<help_tip_wc> m_tip;
    std::unique_ptr<help_tip_anchor_wc> m_anchor;
    std::map<std::pair<int, bool>, SDL_Cursor*> m_cursors;
    int m_cursor_id = 0;
    bool m_cursor_dragging = false;
    float m_last_key_time = k_long_ago;
    help_tip_platform m_platform;
};

// The replay overlay's key label: the modifiers' display text, a blank and the key's name; the
// name alone without modifiers; empty when the key has no name.
std::string help_tip_replay_label(int key_code, int modifiers);

// The tip's and the anchor's rectangles (left, bottom, right, top) for a tip of w x h around the
// pointer (mx, my) in a frame (left, bottom, right, top). flipped: the tip lies below the pointer.
struct help_tip_placement {
    int tip[4];
    int anchor[4];
    bool flipped;
};
help_tip_placement help_tip_place(const int frame[4], float w, float h, float mx, float my);
