#pragma once
// Recorded user input and its replay. A source (the framework window) records what reaches it
// and plays back what the recorder hands it, frame by frame, through the same handlers as real
// input. The recorder itself lives in the test shell and installs its hooks here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

enum interaction_type {
    interaction_mouse_down = 0,   // x, y, button
    interaction_mouse_up = 1,     // x, y, button
    interaction_mouse_move = 2,   // x, y
    interaction_mouse_wheel = 3,  // x, y, axis, clicks
    interaction_key_down = 4,     // character, key code, flags
    interaction_key_up = 5,       // character, key code, flags
};

// The numbers of one interaction, in single precision as recordings keep them, held in place:
// a recording of millions of interactions costs a small multiple of its file.
class interaction_params {
public:
    // More than any interaction type uses (4); values beyond it are dropped.
    static constexpr std::size_t k_capacity = 8;

    interaction_params() = default;
    interaction_params(std::initializer_list<double> values)
    {
        for (double v : values) push_back(v);
    }
    interaction_params(const std::vector<double>& values)
    {
        for (double v : values) push_back(v);
    }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    double operator[](std::size_t i) const { return m_values[i]; }
    void push_back(double v)
    {
        if (m_count < k_capacity) m_values[m_count++] = static_cast<float>(v);
    }
    void clear() { m_count = 0; }
    const float* begin() const { return m_values; }
    const float* end() const { return m_values + m_count; }
    friend bool operator==(const interaction_params& a, const interaction_params& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    float m_values[k_capacity] = {};
    std::uint8_t m_count = 0;
};

struct interaction_record {
    int frame = 0;  // since the start of the recording
    int type = 0;
    interaction_params params;
    int source = 0;
};

class interaction_recording_source;

// What the sources ask of the recorder. Any member may be null (no recorder: nothing is recorded
// or played).
struct interaction_recorder_hooks {
    void (*add_source)(interaction_recording_source* source) = nullptr;
    void (*remove_source)(interaction_recording_source* source) = nullptr;
    bool (*is_recording)() = nullptr;
    bool (*is_playing)() = nullptr;
    void (*record_interaction)(interaction_recording_source* source, int type,
                               const std::vector<double>& params) = nullptr;
    void (*per_frame)() = nullptr;
};
// Null removes the recorder. Sources that exist already are added to a new recorder (windows
// open before the test shell starts).
void interaction_set_recorder_hooks(const interaction_recorder_hooks* hooks);
bool interaction_is_recording();
bool interaction_is_playing();
// The recorder's step of the frame (the pre-frame step runs it outside modal frames).
void interaction_per_frame();

class interaction_recording_source {
public:
    // Registers with the recorder; the destructor unregisters.
    explicit interaction_recording_source(int source_id);
    virtual ~interaction_recording_source();
    interaction_recording_source(const interaction_recording_source&) = delete;
    interaction_recording_source& operator=(const interaction_recording_source&) = delete;

    virtual void recording_started() {}
    virtual void record_frame() {}
    virtual std::vector<interaction_record> collect(const std::vector<interaction_record>& in) { return in; }
    // The recorder hands over this source's interactions, in frame order.
    virtual void take_interactions(std::vector<interaction_record>& list) = 0;
    virtual void clear_interactions() = 0;
    virtual void play_frame(int frame) {}
    // Whether interactions handed over are still to be played.
    virtual bool has_pending() const { return false; }

    // Records an interaction of this source while the recorder records.
    void record(int type, const std::vector<double>& params);
    int source_id() const { return m_source_id; }

private:
    int m_source_id;
};

// Where replayed interactions go.
class interaction_sink {
public:
    virtual ~interaction_sink() = default;
    virtual void mouse_down(int x, int y, int button) = 0;
    virtual void mouse_up(int x, int y, int button) = 0;
    virtual void replayed_mouse_move(int x, int y) = 0;
    virtual void mouse_wheel(int x, int y, int axis, int clicks) = 0;
    virtual void key_down(int character, int key_code, int flags) = 0;
    virtual void key_up(int character, int key_code, int flags) = 0;
};

// The interactions a source has yet to play, the next one last.
struct interaction_queue {
    std::vector<interaction_record> reversed;
    int played = 0;

    // Takes over a list in frame order (the list is left empty).
    void take(std::vector<interaction_record>& list);
    // Plays every interaction due by this frame, stopping after a mouse press (one press a frame:
    // a release due in the same frame comes the frame after). Parameters are cut toward zero.
    void play_frame(int frame, interaction_sink& sink);
};
