/*
 * Connects input sources to an optional recorder and plays recorded input back. Sources enter
 * themselves in a shared registry when constructed and leave it when destroyed; the recorder is a
 * set of function pointers there, each tested before use. At playback a source's queue takes a
 * list in frame order, and play_frame sends the due records to a sink once per call.
 */
#include "core/ui/wmgr_interactions.h"

#include <algorithm>
#include <cstdio>

namespace {

// The recorder behind the hooks and every source alive now, so a recorder installed later still
// hears of the sources made before it.
struct recorder_registry {
    interaction_recorder_hooks hooks;
    std::vector<interaction_recording_source*> live;
};

recorder_registry& registry()
{
    // Made on first use, so a source constructed during static initialization finds it ready, and
    // it outlives that source.
    static recorder_registry s_recorder_registry;
    return s_recorder_registry;
}

// Values from a recording file: cut toward zero, kept within int.
int to_int(double v)
{
    // NaN fails to equal itself and becomes 0. The clamp comes before the cast because casting an
    // out-of-range double is undefined: 12.9 gives 12, 3e9 gives 2147483647.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void interaction_set_recorder_hooks(const interaction_recorder_hooks* hooks)
{
    recorder_registry& r = registry();
    // The hooks are copied, so the caller's struct need not outlive the call.
    r.hooks = hooks ? *hooks : interaction_recorder_hooks{};
    if (r.hooks.add_source)
        for (interaction_recording_source* s : r.live) r.hooks.add_source(s);
}
bool interaction_is_recording()
{
    const interaction_recorder_hooks& h = registry().hooks;
    return h.is_recording && h.is_recording();
}
bool interaction_is_playing()
{
    const interaction_recorder_hooks& h = registry().hooks;
    return h.is_playing && h.is_playing();
}
void interaction_per_frame()
{
    if (const auto per_frame = registry().hooks.per_frame) per_frame();
}

interaction_recording_source::interaction_recording_source(int source_id) : m_source_id(source_id)
{
    recorder_registry& r = registry();
    r.live.push_back(this);
    // The derived part does not exist yet, so the hook may keep the pointer but must not call the
    // source's virtual methods. The same holds for remove_source in the destructor, where the
    // derived part is already gone.
    if (r.hooks.add_source) r.hooks.add_source(this);
}

interaction_recording_source::~interaction_recording_source()
{
    recorder_registry& r = registry();
    r.live.erase(std::remove(r.live.begin(), r.live.end(), this), r.live.end());
    if (r.hooks.remove_source) r.hooks.remove_source(this);
}

void interaction_recording_source::record(int type, const std::vector<double>& params)
{
    const interaction_recorder_hooks& h = registry().hooks;
    if (interaction_is_recording() && h.record_interaction) h.record_interaction(this, type, params);
}

void interaction_queue::take(std::vector<interaction_record>& list)
{
    reversed.swap(list);
    // After the swap, list holds whatever the queue had left; this drops those records and their
    // memory.
    std::vector<interaction_record>().swap(list);
    // Frames 1, 4, 9 become 9, 4, 1, so taking the next record is a cheap pop from the back.
    std::reverse(reversed.begin(), reversed.end());
    played = 0;
}

void interaction_queue::play_frame(int frame, interaction_sink& sink)
{
    int this_frame = 0;
    while (!reversed.empty() && reversed.back().frame <= frame) {
        // The record leaves the queue before the sink is called, so a handler that clears or
        // refills the queue does not disturb it.
        const interaction_record r = std::move(reversed.back());
        reversed.pop_back();
        ++played;
        ++this_frame;
        int v[4] = {};
        // Parameters a record lacks stay 0.
        for (std::size_t i = 0; i < 4 && i < r.params.size(); ++i) v[i] = to_int(r.params[i]);
        switch (r.type) {
        case interaction_mouse_down: sink.mouse_down(v[0], v[1], v[2]); break;
        case interaction_mouse_up: sink.mouse_up(v[0], v[1], v[2]); break;
        case interaction_mouse_move: sink.replayed_mouse_move(v[0], v[1]); break;
        case interaction_mouse_wheel: sink.mouse_wheel(v[0], v[1], v[2], v[3]); break;
        case interaction_key_down: sink.key_down(v[0], v[1], v[2]); break;
        case interaction_key_up: sink.key_up(v[0], v[1], v[2]); break;
        default: std::printf("Unknown interaction type: %d", r.type); break;
        }
        // Leaves the while loop, not the switch. With a press and a release both due at frame 10,
        // play_frame(10) plays the press and play_frame(11) the release.
        if (r.type == interaction_mouse_down) break;
    }
    // A long recording's memory goes back once it has played.
    if (reversed.empty() && reversed.capacity()) std::vector<interaction_record>().swap(reversed);
    if (this_frame > 2) std::printf("Played %d interactions this frame.\n", this_frame);
}
