// The interaction recorder and player, and its file format.
//
// Sections: file format (one line, a whole file read line by line); recorder (sources, the
// per-frame step, recording, loading, handing interactions to sources); installation.
#include "core/testing/interaction_recorder.h"

#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_hooks.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_string.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/MACIBM_output_path.h"
#include "core/ui/MACIBM_shell.h"
#include "core/ui/xtim_class.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

// ---- File format -------------------------------------------------------------------------------

namespace {

// Every line in these two blocks starts with "#", so parse_lines skips them when the file is read
// back. A line added here without it would be parsed as an interaction and make every new
// recording unreadable.
const char* const k_format_lines = "########### SET START STATE ###########\n";
const char* const k_list_lines =
    "########### LIST INTERACTIONS ###########\n"
    "# FORMAT:\n"
    "# <interaction source> <frames since recording start> <interaction enum value> <number of params to follow> "
    "(<optional: param 1> <optional: param 2> ...)\n";

// Reads a whole number within int, after blanks; moves p past it.
bool scan_int(const char*& p, int& value)
{
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number. The INT_MIN and INT_MAX tests are still needed where long is wider than int:
    // 3000000000 fits a 64-bit long and is refused here.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    p = end;
    return true;
}

// A finite number within single precision, narrowed to it as the format stores parameters.
bool scan_param(const char*& p, double& value)
{
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod also accepts "nan" and "inf", and returns infinity on overflow; isfinite turns all of
    // these away. The FLT_MAX test has to come before the cast below, because narrowing a double
    // outside float's range is undefined.
    if (end == p || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    value = static_cast<double>(static_cast<float>(v));
    p = end;
    return true;
}

// Reads "3 120 7 2 (10 20 )" as source 3, frame 120, type 7 and the parameters 10 and 20. Whatever
// follows the last counted parameter is not looked at, the closing bracket included. On failure
// why is set and r may be partly filled, so the caller must drop it.
bool parse_line(const std::string& line, interaction_record& r, std::string& why)
{
    const char* p = line.c_str();
    int count = 0;
    if (!scan_int(p, r.source) || !scan_int(p, r.frame) || !scan_int(p, r.type) || !scan_int(p, count)) {
        why = "expected four whole numbers";
        return false;
    }
    // A negative count reads no parameters, and one above the limit reads only the first
    // k_interaction_max_params; neither is an error. The error text below names the count after
    // this clamp.
    count = std::clamp(count, 0, k_interaction_max_params);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '(') {
        why = "expected \"(\"";
        return false;
    }
    ++p;
    r.params.clear();
    for (int i = 0; i < count; ++i) {
        double v = 0;
        if (!scan_param(p, v)) {
            why = "expected " + std::to_string(count) + " parameters";
            return false;
        }
        r.params.push_back(v);
    }
    return true;
}

}  // namespace

// The inverse of parse_line, without the line end. Each parameter is followed by a blank, so the
// line ends in " )", or in "()" when there are none.
std::string interaction_format_line(const interaction_record& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %d %d %ld (", r.source, r.frame, r.type, static_cast<long>(r.params.size()));
    std::string out = buf;
    for (double v : r.params) {
        const float f = static_cast<float>(v);
        // Rounds to the nearest whole number, halves away from zero: 2.7 gives trunc(3.2) = 3, and
        // -3 gives trunc(-3.5) = -3. A value that equals its rounded form is written short, as "-3
        // "; 2.7 is 0.3 away from 3 and is written with 15 decimals.
        const double whole = std::trunc(f < 0 ? f - 0.5 : f + 0.5);
        std::snprintf(buf, sizeof buf, std::fabs(v - whole) < 1e-11 ? "%0.0f " : "%0.15f ", v);
        out += buf;
    }
    return out + ")";
}

namespace {

// Calls next(line) until it returns false; each line comes without its line end.
using line_source = std::function<bool(std::string&)>;

// Reads the header and the interactions from the lines; see interaction_parse_file.
bool parse_lines(const line_source& next, std::vector<interaction_record>& out, std::string& error)
{
    std::string line;
    int number = 0;
    // Counts every line, blank ones and comments too, so the numbers in error messages match what
    // an editor shows. Dropping the "\r" lets a file with Windows line ends pass the exact
    // comparison with "I" or "A" below.
    auto read = [&]() {
        if (!next(line)) return false;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    if (!read()) {
        error = "the file is empty";
        return false;
    }
    // Some editors put a UTF-8 byte order mark at the start of a file; left in place, it would
    // make the first line differ from "I".
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (line != "I" && line != "A") {
        error = "line 1: not a recording";
        return false;
    }
    if (!read() || line.compare(0, 9, "1 Version") != 0) {
        error = "line 2: not version 1";
        return false;
    }
    // The highest frame so far, not the last one: frames may go backwards in the file, since the
    // lists are sorted before playback. Because latest is never below 0 and r.frame > latest is
    // tested first, the subtraction below cannot overflow, even for a negative frame.
    int latest = 0;
    while (read()) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        interaction_record r;
        std::string why;
        if (!parse_line(line, r, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            // Lines before the bad one are already in out; a refused file must not leave half a
            // recording behind.
            out.clear();
            return false;
        }
        // A frame far beyond everything before it would hold the replay for years.
        if (r.frame > latest && r.frame - latest > k_interaction_max_frame_gap) {
            error = "line " + std::to_string(number) + ": frame " + std::to_string(r.frame) + " is more than " +
                    std::to_string(k_interaction_max_frame_gap) + " frames past the end of the recording before it";
            out.clear();
            return false;
        }
        latest = std::max(latest, r.frame);
        out.push_back(std::move(r));
    }
    return true;
}

// The lines that would become interactions, so that the list is allocated once at its size.
std::size_t count_interaction_lines(const line_source& next)
{
    std::string line;
    std::size_t count = 0;
    for (int number = 1; next(line); ++number) {
        // These lines come straight from the source, without the "\r" removed as parse_lines does,
        // so it counts as a blank here. Otherwise each empty line of a file with Windows line ends
        // would be counted as an interaction.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (number > 2 && first != std::string::npos && line[first] != '#') ++count;
    }
    return count;
}

// The lines of a text in memory.
line_source lines_of(std::string_view text)
{
    // The position lives in the returned function, so each call of lines_of starts again at the
    // top. The text itself is not copied and must outlive the function. A final line end adds no
    // empty line: at then equals text.size() and reading stops.
    return [text, at = std::size_t(0)](std::string& line) mutable {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line.assign(text.substr(at, end - at));
        at = end + 1;
        return true;
    };
}

}  // namespace

// Replaces out with the interactions of text, in file order. Two passes are made, each with its
// own line source: one to size the list, one to fill it. When it returns false, out is empty and
// error says why.
bool interaction_parse_file(std::string_view text, std::vector<interaction_record>& out, std::string& error)
{
    out.clear();
    out.reserve(count_interaction_lines(lines_of(text)));
    return parse_lines(lines_of(text), out, error);
}

static_assert(sizeof(interaction_record) <= 48, "records stay compact");

// ---- Recorder ----------------------------------------------------------------------------------

interaction_recorder& interaction_recorder::instance()
{
    static interaction_recorder recorder;
    return recorder;
}

// False inside a modal frame even though m_state stays state_playing: playback is paused there, as
// in per_frame, and goes on afterwards. Code that must know whether a playback is under way at all
// has to ask state() instead.
bool interaction_recorder::is_playing() const { return m_state == state_playing && !MACIBM_in_modal_frame(); }

float interaction_recorder::get_fixed_frame_rate()
{
    // The countdowns count too, so the clock already runs at the fixed rate before the first
    // recorded or played frame.
    if (m_state == state_recording || m_state == state_playing || m_recording_countdown > 0 || m_playback_countdown > 0)
        return fixed_rate();
    return -1.0f;
}

float interaction_recorder::get_double_click_time() const { return is_recording() || is_playing() ? 0.5f : -1.0f; }

// Adding a source twice has no effect; otherwise it would be played or recorded twice a frame. The
// list holds plain pointers that per_frame calls through, so a source must be removed before it is
// destroyed.
void interaction_recorder::add_source(interaction_recording_source* source)
{
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) m_sources.push_back(source);
}

void interaction_recorder::remove_source(interaction_recording_source* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void interaction_recorder::record_interaction(interaction_recording_source* source, int type,
                                              const std::vector<double>& params)
{
    // m_frame is -1 from the end of the countdown until the first recording step in per_frame;
    // what arrives in between has no frame to belong to and is dropped.
    if (!is_recording() || m_frame < 0) return;
    // The record's fields are in a different order from the file's, where the source comes first.
    m_interactions.push_back({m_frame, type, params, source->source_id()});
}

void interaction_recorder::reset()
{
    m_state = state_idle;
    m_frame = -1;
    m_last_playback_frame = 0;
    m_file_path.clear();
    m_interactions.clear();
    m_recording_countdown = m_playback_countdown = 0;
    for (interaction_recording_source* s : m_sources) s->clear_interactions();
}

// One step per frame. The countdowns are handled first and the state is tested after them, so the
// call in which a countdown reaches 0 also plays or records frame 0. While a playback countdown
// runs, a recording countdown stands still.
void interaction_recorder::per_frame()
{
    if (m_playback_countdown > 0) {
        if (--m_playback_countdown == 0) begin_scheduled_playback();
    } else if (m_recording_countdown > 0) {
        if (--m_recording_countdown == 0) {
            xtim_class::get().reset(&wmgr_get_mouse_state());
            m_frame = -1;
            m_state = state_recording;
            on_start();
        }
    }
    if (m_state == state_playing && !MACIBM_in_modal_frame()) {
        ++m_frame;
        // Playing an interaction may add or remove sources, which would invalidate a loop over
        // m_sources itself, so the loop runs over a copy.
        const std::vector<interaction_recording_source*> sources = m_sources;
        for (interaction_recording_source* s : sources) s->play_frame(m_frame);
        // Playback ends once the last frame is due and every source has played all it was given
        // (a source plays one press a frame, so presses can run past their frame).
        if (m_frame >= m_last_playback_frame && m_playback_countdown == 0 &&
            std::none_of(m_sources.begin(), m_sources.end(), [](auto* s) { return s->has_pending(); })) {
            m_state = state_idle;
            m_frame = -1;
        }
    } else if (m_state == state_recording) {
        // m_frame starts at -1, so the first step makes it 0, and only then are the sources told
        // that recording has started. All of them are told before any records its first frame.
        if (++m_frame == 0)
            for (interaction_recording_source* s : m_sources) s->recording_started();
        for (interaction_recording_source* s : m_sources) s->record_frame();
    }
}

// Only schedules the recording: per_frame starts it when the countdown runs out. A refused name or
// path returns false and leaves the recorder as it was.
bool interaction_recorder::start_recording(const std::string& name, int countdown)
{
    if (!CLI_confined_name(name)) return false;
    const std::string path = MACIBM_unique_output_path(sim_product_info::get().m_interactions_folder + name, ".ixn");
    if (path.empty()) return false;
    m_file_path = path;
    m_interactions.clear();
    // 0 means that no recording is scheduled, so a countdown of 0 or less becomes 1 and recording
    // starts at the next per_frame.
    m_recording_countdown = std::max(countdown, 1);
    return true;
}

// Ends the recording whether or not the file could be written. After a failed write the
// interactions stay in memory; after a good one they are dropped.
bool interaction_recorder::write_recording()
{
    if (!is_recording()) return false;
    std::printf("Writing recording to %s\n", m_file_path.c_str());
    std::ofstream out(m_file_path, std::ios::binary | std::ios::trunc);
    bool written = false;
    if (out) {
        std::string start;
        write_start_state(start);
        out << "I\n1 Version\n" << k_format_lines << start << k_list_lines;
        for (const interaction_record& r : m_interactions) out << interaction_format_line(r) << '\n';
        // The stream buffers its output, so a full disk may show only when the rest is flushed.
        // Closing before fail() is asked catches that too.
        out.close();
        written = !out.fail();
        if (written) m_interactions.clear();
    }
    m_recording_countdown = 0;
    m_frame = -1;
    m_state = state_idle;
    return written;
}

// Parses the file into a list of its own and replaces the recorder's interactions only once the
// whole file has been accepted. A recording in progress is written out first. Success only
// schedules playback, which per_frame starts.
bool interaction_recorder::load_recording(const std::string& path, std::string* error_out)
{
    if (is_recording()) write_recording();
    m_file_path = path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && path.find("Output") == std::string::npos)
        m_file_path = sim_product_info::get().m_interactions_folder + path;

    const auto refuse = [&](const std::string& line, const std::string& reason) {
        std::printf("\n\nERROR: %s\n", line.c_str());
        std::fflush(stdout);
        if (error_out) *error_out = reason;
        m_playback_countdown = 0;
        return false;
    };
    // One that could not have been written by a session is refused before it takes the memory.
    const std::uintmax_t size = std::filesystem::file_size(m_file_path, ec);
    // If the size cannot be read, ec is set and this test is passed over; a file that is missing
    // is then reported by the open below.
    if (!ec && size > k_max_recording_bytes) {
        const std::string reason = UTL_string_printf("it is larger than %d MiB",
                                                     static_cast<int>(k_max_recording_bytes >> 20));
        return refuse("Failed to read recording " + path + ": " + reason, reason);
    }
    // Read line by line, twice: once to count, once into a list of exactly that size.
    std::ifstream in(m_file_path, std::ios::binary);
    const line_source next = [&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
    if (!in) return refuse("Failed to open file " + path, "it could not be opened");
    const std::size_t count = count_interaction_lines(next);
    // Counting ran to the end of the file and left the stream's fail bit set; seekg does nothing
    // until it is cleared.
    in.clear();
    in.seekg(0);
    std::vector<interaction_record> read;
    read.reserve(count);
    std::string error;
    if (!parse_lines(next, read, error)) return refuse("Failed to read recording " + path + ": " + error, error);
    reset_for_load();
    m_interactions = std::move(read);
    std::printf("Read in %zu interactions\n", m_interactions.size());
    std::fflush(stdout);
    // Five seconds' worth of frames: at a rate of 60, playback begins on the 300th per_frame after
    // this.
    m_playback_countdown = static_cast<int>(fixed_rate() * 5);
    return true;
}

namespace {

// In frame order, equal frames in file order; a list already in order (as the recorder writes
// it) is left as it is, with no second buffer.
void sort_by_frame(std::vector<interaction_record>& list)
{
    const auto by_frame = [](const interaction_record& a, const interaction_record& b) { return a.frame < b.frame; };
    if (!std::is_sorted(list.begin(), list.end(), by_frame)) std::stable_sort(list.begin(), list.end(), by_frame);
}

}  // namespace

std::vector<interaction_record> interaction_recorder::interactions_for_source(int id) const
{
    std::vector<interaction_record> out;
    for (const interaction_record& r : m_interactions)
        if (r.source == id) out.push_back(r);
    sort_by_frame(out);
    return out;
}

std::vector<interaction_record> interaction_recorder::take_interactions_of(int id)
{
    std::vector<interaction_record> out;
    const auto of_id = [id](const interaction_record& r) { return r.source == id; };
    // Also true for an empty list, where the swap does nothing. With a single source the whole
    // list changes hands without a copy.
    if (std::all_of(m_interactions.begin(), m_interactions.end(), of_id)) {
        out.swap(m_interactions);
    } else {
        out.reserve(static_cast<std::size_t>(std::count_if(m_interactions.begin(), m_interactions.end(), of_id)));
        for (interaction_record& r : m_interactions)
            if (of_id(r)) out.push_back(std::move(r));
        // The records taken were moved from, which empties their params but leaves the plain int
        // source as it was, so of_id still finds them.
        m_interactions.erase(std::remove_if(m_interactions.begin(), m_interactions.end(), of_id), m_interactions.end());
    }
    sort_by_frame(out);
    return out;
}

// Called by per_frame when the playback countdown reaches 0. Hands every interaction to its
// source, after which the recorder keeps none: playing again needs another load.
void interaction_recorder::begin_scheduled_playback()
{
    if (!CLI_allowed())
        MACIBM_alert("rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!",
                     "interaction_recorder::is_allowed()", "begin_scheduled_playback", "Please report this to Brindel.",
                     5, "core/testing/interaction_recorder", 272);
    xtim_class::get().reset(&wmgr_get_mouse_state());
    m_frame = -1;
    m_state = state_playing;
    m_last_playback_frame = 0;
    on_start();
    on_playback_start();
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        // With source ids 2, 5, 2 the first source gets a copy of the interactions of 2, the
        // second takes those of 5, and the third takes those of 2 out of the list.
        interaction_recording_source* s = m_sources[i];
        // The last source of an id takes the interactions over; earlier ones get copies.
        const bool last_of_id = std::none_of(m_sources.begin() + static_cast<long>(i) + 1, m_sources.end(),
                                             [s](auto* later) { return later->source_id() == s->source_id(); });
        std::vector<interaction_record> list = last_of_id ? take_interactions_of(s->source_id())
                                                          : interactions_for_source(s->source_id());
        if (list.empty()) continue;
        // The list is sorted by frame, so its last record has the highest one. It is read before
        // the list is handed over, since the source may empty it.
        m_last_playback_frame = std::max(m_last_playback_frame, list.back().frame);
        std::printf("Sending %zu interactions to subsystem %d\n", list.size(), s->source_id());
        s->take_interactions(list);
    }
    std::fflush(stdout);
    // Swapping with an empty vector gives the memory back, which clear() would not. Interactions
    // whose id belongs to no source are dropped here as well.
    std::vector<interaction_record>().swap(m_interactions);
}

// ---- Installation ------------------------------------------------------------------------------

void interaction_install_recorder()
{
    // Static because only the table's address is handed over, and it has to stay valid after this
    // function returns.
    static const interaction_recorder_hooks hooks = {
        [](interaction_recording_source* s) { interaction_recorder::instance().add_source(s); },
        [](interaction_recording_source* s) { interaction_recorder::instance().remove_source(s); },
        [] { return interaction_recorder::instance().is_recording(); },
        [] { return interaction_recorder::instance().is_playing(); },
        [](interaction_recording_source* s, int type, const std::vector<double>& params) {
            interaction_recorder::instance().record_interaction(s, type, params);
        },
        [] { interaction_recorder::instance().per_frame(); },
    };
    interaction_set_recorder_hooks(&hooks);
    xtim_recorder_hooks clock;
    clock.fixed_frame_rate = [] { return double(interaction_recorder::instance().get_fixed_frame_rate()); };
    // Asks state() rather than is_playing(), so the answer stays true while a modal frame pauses
    // playback.
    clock.recording_or_playing = [] {
        const interaction_recorder& r = interaction_recorder::instance();
        return r.is_recording() || r.state() == interaction_recorder::state_playing;
    };
    clock.frame_number = [] { return interaction_recorder::instance().frame_counter(); };
    clock.double_click_time = [] { return double(interaction_recorder::instance().get_double_click_time()); };
    xtim_class::get().set_recorder(clock);
    MACIBM_set_recording_path_source([] {
        const interaction_recorder& r = interaction_recorder::instance();
        return r.is_recording() || r.state() == interaction_recorder::state_playing ? r.get_file_path() : std::string();
    });
}
