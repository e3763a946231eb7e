#pragma once
// The interaction recorder and player: one process-wide object that records the input of its
// sources frame by frame, writes it as a ".ixn" text file, reads such a file back and hands each
// source its interactions to replay. While it records or plays, the frame clock runs at a fixed
// rate so that a replay sees the same times frame by frame.
//
// File format: "I", "1 Version", comment lines starting with "#", then one line per interaction
// "<source> <frame> <type> <count> (<p1> <p2> ... )".
#include "core/ui/wmgr_interactions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most parameters an interaction line may give (4 is the most any type uses).
constexpr int k_interaction_max_params = static_cast<int>(interaction_params::k_capacity);
// How far (in frames) an interaction may lie past the latest frame of the lines before it: an
// hour at the fixed rate. Further would hold a replay for as long as the frame says.
constexpr int k_interaction_max_frame_gap = 30 * 3600;

// One interaction as a file line, without the line break.
std::string interaction_format_line(const interaction_record& r);
// Reads a whole recording. False, with the reason (and its line number) in error, for a wrong
// header, a truncated or malformed line, a number out of range, or a frame more than
// k_interaction_max_frame_gap past the frames before it; a parameter count beyond
// 0..k_interaction_max_params is clamped, and the line must then hold that many numbers.
bool interaction_parse_file(std::string_view text, std::vector<interaction_record>& out, std::string& error);

class interaction_recorder {
public:
    enum { state_recording = 0, state_playing = 1, state_idle = 2 };
    // Far beyond any session's recording (about 20 bytes an interaction); a larger file is refused.
    // A file within it is read a line at a time into records of a fixed size (48 bytes), and
    // their memory is given back once they have played.
    static constexpr std::uintmax_t k_max_recording_bytes = std::uintmax_t{64} << 20;

    // The recorder, made on first use.
    static interaction_recorder& instance();
    virtual ~interaction_recorder() = default;

    virtual void write_start_state(std::string& out) {}
    virtual bool read_start_state_line(const std::string& line) { return false; }
    virtual void reset_for_load() {}
    virtual void on_start() {}
    virtual float fixed_rate() { return 30.0f; }
    virtual void on_playback_start() {}

    // Once a frame, before the frame's input (not during a modal frame).
    void per_frame();
    // Ends a recording first (writing it), then reads the file and schedules its playback 150
    // frames later. False when it could not be read, with the reason in error when given;
    // nothing is scheduled then.
    [[nodiscard]] bool load_recording(const std::string& path, std::string* error = nullptr);
    // Starts recording after countdown frames (at least 1) into "Output/interactions/<name>_<n>.ixn".
    // False for a name that would leave the output folder.
    bool start_recording(const std::string& name, int countdown = 1);
    // Writes the recording and goes idle; only while recording.
    bool write_recording();

    bool is_recording() const { return m_state == state_recording; }
    bool is_playing() const;
    bool is_replay_pending() const
    {
        return m_playback_countdown > 0 || (m_state == state_playing && m_playback_countdown == 0);
    }
    float get_fixed_frame_rate();
    float get_double_click_time() const;
    std::string get_file_path() const { return m_file_path; }
    int frame_counter() const { return m_frame; }
    int state() const { return m_state; }
    const std::vector<interaction_record>& interactions() const { return m_interactions; }

    // Once per source, in registration order.
    void add_source(interaction_recording_source* source);
    void remove_source(interaction_recording_source* source);
    void record_interaction(interaction_recording_source* source, int type, const std::vector<double>& params);

    // Back to a new recorder's state, the sources kept (tests).
    void reset();

private:
    void begin_scheduled_playback();
    // A copy of the source's interactions in frame order.
    std::vector<interaction_record> interactions_for_source(int id) const;
    // The same, moved out of the recorder's list.
    std::vector<interaction_record> take_interactions_of(int id);

    int m_state = state_idle;
    int m_frame = -1;
    int m_last_playback_frame = 0;
    std::vector<interaction_recording_source*> m_sources;
    std::string m_file_path;
    std::vector<interaction_record> m_interactions;
    int m_recording_countdown = 0;
    int m_playback_countdown = 0;
};

// Points the window sources, the frame clock and the output names at the recorder.
void interaction_install_recorder();
