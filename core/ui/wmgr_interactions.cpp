#include "core/ui/wmgr_interactions.h"

#include <algorithm>
#include <cstdio>

namespace {

interaction_recorder_hooks s_hooks;
std::vector<interaction_recording_source*> s_live;

// Values from a recording file: cut toward zero, kept within int.
int to_int(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void interaction_set_recorder_hooks(const interaction_recorder_hooks* hooks)
{
    s_hooks = hooks ? *hooks : interaction_recorder_hooks{};
    if (s_hooks.add_source)
        for (interaction_recording_source* s : s_live) s_hooks.add_source(s);
}
bool interaction_is_recording() { return s_hooks.is_recording && s_hooks.is_recording(); }
bool interaction_is_playing() { return s_hooks.is_playing && s_hooks.is_playing(); }
void interaction_per_frame()
{
    if (s_hooks.per_frame) s_hooks.per_frame();
}

interaction_recording_source::interaction_recording_source(int source_id) : m_source_id(source_id)
{
    s_live.push_back(this);
    if (s_hooks.add_source) s_hooks.add_source(this);
}

interaction_recording_source::~interaction_recording_source()
{
    s_live.erase(std::remove(s_live.begin(), s_live.end(), this), s_live.end());
    if (s_hooks.remove_source) s_hooks.remove_source(this);
}

void interaction_recording_source::record(int type, const std::vector<double>& params)
{
    if (interaction_is_recording() && s_hooks.record_interaction) s_hooks.record_interaction(this, type, params);
}

void interaction_queue::take(std::vector<interaction_record>& list)
{
    reversed.swap(list);
    std::vector<interaction_record>().swap(list);
    std::reverse(reversed.begin(), reversed.end());
    played = 0;
}

void interaction_queue::play_frame(int frame, interaction_sink& sink)
{
    int this_frame = 0;
    while (!reversed.empty() && reversed.back().frame <= frame) {
        const interaction_record r = std::move(reversed.back());
        reversed.pop_back();
        ++played;
        ++this_frame;
        int v[4] = {};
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
        if (r.type == interaction_mouse_down) break;
    }
    // A long recording's memory goes back once it has played.
    if (reversed.empty() && reversed.capacity()) std::vector<interaction_record>().swap(reversed);
    if (this_frame > 2) std::printf("Played %d interactions this frame.\n", this_frame);
}
