#pragma once
// A framework window as a source of recorded input (source id 3): it records what reaches its
// handlers and replays recorded input through the same handlers, so a replayed click takes the
// path of a real one.
#include "core/ui/wmgr_interactions.h"

class talvor_window;

class talvor_window_replay : public interaction_recording_source, private interaction_sink {
public:
    static constexpr int k_source_id = 3;
    explicit talvor_window_replay(talvor_window* window) : interaction_recording_source(k_source_id), m_window(window)
    {
    }

    // Starts a recording with the pointer where it is.
    void recording_started() override;
    void take_interactions(std::vector<interaction_record>& list) override { m_queue.take(list); }
    void clear_interactions() override { m_queue.reversed.clear(); }
    void play_frame(int frame) override { m_queue.play_frame(frame, *this); }
    bool has_pending() const override { return !m_queue.reversed.empty(); }

    const interaction_queue& queue() const { return m_queue; }
    // Takes over what another window had yet to play.
    void take_over(talvor_window_replay& other) { m_queue = std::move(other.m_queue); }

private:
    void mouse_down(int x, int y, int button) override;
    void mouse_up(int x, int y, int button) override;
    void replayed_mouse_move(int x, int y) override;
    void mouse_wheel(int x, int y, int axis, int clicks) override;
    void key_down(int character, int key_code, int flags) override;
    void key_up(int character, int key_code, int flags) override;

    talvor_window* m_window;
    interaction_queue m_queue;
};

// The framework's answer to a click that no widget took (its dialogs install it; none by
// default). Null removes it.
void wmgr_set_unhandled_click_hook(void (*hook)(int button));
void wmgr_unhandled_click(int button);
