/*
 * Keeps the commands in parallel arrays that share one index, filled from a fixed table, and
 * passes the begin, continue and end of a command to the listeners and then to the command's own
 * handler. A hold count and a start time per command tell how long it has been held, and from that
 * a growing repeat step is worked out. Sets of listeners are walked through a copy, so that a
 * callback may change the set. Descriptions are translated when they are asked for.
 */
#include "core/ui/cmnd_mgr.h"

#include "core/types/UTL_hooks.h"
#include "core/ui/MACIBM_modal.h"
#include "core/ui/xtim_class.h"
#include "translation/TRN_translate.h"

#include <algorithm>

namespace {

// A row's position is its command index, so inserting a row renumbers those after it. Row 0 must
// stay the command that does nothing, because find_command returns 0 for an unknown path.
const cmnd_table_entry k_table[cmnd_count] = {
    {"cmnd_nothing", "sim/none/none", "Do nothing.", 3, 0, 0},
    {"cmnd_quit", "sim/operation/quit", "Quit Talvor.", 3, 115, 2},
    {"cmnd_scrshot", "sim/operation/screenshot", "Take a screenshot.", 3, 32, 1},
    {"cmnd_menu", "sim/operation/show_menu", "Show the in-sim menu.", 3, 27, 0},
    {"cmnd_make_icons", "sim/operation/make_current_aircraft_icons", "(Re)generate all icons for the current aircraft.",
     3, 0, 0},
    {"cmnd_make_single_icon", "sim/operation/make_single_icon",
     "(Re)generate the icon for the current aircraft & livery.", 3, 0, 0},
    {"cmnd_make_all_missing_icons", "sim/operation/make_missing_icons", "Generate all missing aircraft & livery icons.",
     3, 0, 0},
};

// The core lists the commands ("--cmnds") through this source.
int source_count() { return cmnd_mgr::get().count(); }
std::string source_path(int index) { return cmnd_mgr::get().get_command_path(index); }
std::string source_description(int index) { return cmnd_mgr::get().get_description(index); }
const UTL_command_source k_source{&source_count, &source_path, &source_description};
// Registers the source during static initialisation; the comma expression only gives the constant
// a value. The manager itself is not built until one of the source's functions is called.
const bool s_source_installed = (UTL_set_command_source(&k_source), true);

}  // namespace

// Out-of-range indexes give the nearest row: -1 gives row 0, and cmnd_count gives the last one.
const cmnd_table_entry& cmnd_table_row(int index) { return k_table[std::clamp(index, 0, cmnd_count - 1)]; }

// Walks the copy but keeps a pointer to the live set, which must outlive the walker.
gui_set_walker::gui_set_walker(const std::set<cmnd_handler*>& live) : m_copy(live), m_live(&live)
{
    m_at = m_copy.begin();
}

// Skips handlers that have left the live set since the copy was made, as they may be destroyed.
// Handlers added during the walk are not visited by it.
void gui_set_walker::advance()
{
    if (m_at == m_copy.end()) return;
    for (++m_at; m_at != m_copy.end(); ++m_at)
        if (m_live->count(*m_at)) break;
}

cmnd_mgr::cmnd_mgr(const xtim_class* clock) : m_clock(clock)
{
    (void)s_source_installed;
    for (const cmnd_table_entry& row : k_table) {
        m_names.push_back(row.name);
        m_paths.push_back(row.path);
        m_descriptions.push_back(row.description);
        m_types.push_back(row.type);
    }
    m_handlers.assign(cmnd_count, nullptr);
    m_hold_counts.assign(cmnd_count, 0);
    m_start_times.assign(cmnd_count, 0.0f);
}

cmnd_mgr& cmnd_mgr::get()
{
    static cmnd_mgr s_manager;
    return s_manager;
}

// A manager made without a clock looks up the shared one at each call.
const xtim_class& cmnd_mgr::clock() const { return m_clock ? *m_clock : xtim_class::get(); }

// The first match wins. The result 0 means either an unknown path or row 0 itself.
int cmnd_mgr::find_command(const std::string& path) const
{
    const auto it = std::find(m_paths.begin(), m_paths.end(), path);
    return it == m_paths.end() ? 0 : static_cast<int>(it - m_paths.begin());
}

std::string cmnd_mgr::get_command_path(int index) const { return valid(index) ? m_paths[index] : std::string(); }

bool cmnd_mgr::is_dynamic(int index) const { return valid(index) && m_names[index] == "DYNAMIC"; }

std::string cmnd_mgr::get_description(int index) const
{
    if (!valid(index) || m_descriptions[index].empty()) return {};
    return translate_description(m_descriptions[index]);
}

// Lets numbered descriptions share one translation: "Select #12" is looked up as "Select
// #%1:index%", and 12 is then put into the translated text. A '#' without a number from 0 to 50
// after it leads to a plain translation.
std::string cmnd_mgr::translate_description(const std::string& text)
{
    if (text.find('#') == std::string::npos) return TRN_translate(text);
    // From 50 down, so that "#12" is not taken for "#1".
    for (int n = 50; n >= 0; --n) {
        const std::string marker = std::string("#").append(std::to_string(n));
        if (text.find(marker) == std::string::npos) continue;
        std::string templ = text;
        // The inserted text is 10 characters long, so the search goes on right behind it.
        for (std::size_t at = templ.find(marker); at != std::string::npos; at = templ.find(marker, at + 10))
            templ.replace(at, marker.size(), "#%1:index%");
        return TRN_format1(TRN_translate(templ), std::to_string(n));
    }
    return TRN_translate(text);
}

void cmnd_mgr::list_commands(const std::string& prefix, std::vector<std::string>& out) const
{
    UTL_list_path_parts(m_paths, prefix, out);
}

void cmnd_mgr::set_command_handler(int index, cmnd_handler* handler)
{
    // A command has one handler: a new one replaces the old, and null removes it.
    if (valid(index)) m_handlers[index] = handler;
}

void cmnd_mgr::begin_command(int index)
{
    if (!valid(index) || MACIBM_in_modal_frame()) return;
    // Only the first of several overlapping holds sets the start time, so the held time runs from
    // the earliest press.
    if (m_hold_counts[index] == 0) m_start_times[index] = static_cast<float>(clock().elapsed());
    ++m_hold_counts[index];
    for (gui_set_walker w(m_listeners); w.current(); w.advance()) w.current()->command_begin(index);
    if (m_handlers[index]) m_handlers[index]->command_begin(index);
}

void cmnd_mgr::continue_command(int index)
{
    if (!valid(index) || MACIBM_in_modal_frame()) return;
    // A continue without a begin starts the command first, so receivers get command_begin before
    // command_continue.
    if (m_hold_counts[index] == 0) begin_command(index);
    const float held = static_cast<float>(clock().elapsed()) - m_start_times[index];
    // The factor is 1 for the first second, then rises by 3 per second up to 4 at two seconds:
    // held for 1.5 s it is 2.5, and with a frame of 0.02 s the step is 0.05.
    const float factor = std::clamp((held - 1.0f) * 3.0f + 1.0f, 1.0f, 4.0f);
    const float frame_time = clock().frame_time();
    // Set before the callbacks, which themselves get the unscaled frame time.
    m_repeat_step = factor * frame_time;
    for (gui_set_walker w(m_listeners); w.current(); w.advance())
        w.current()->command_continue(index, held, frame_time);
    if (m_handlers[index]) m_handlers[index]->command_continue(index, held, frame_time);
}

void cmnd_mgr::end_command(int index)
{
    // Unlike begin and continue, this is not blocked in a modal frame; otherwise a command
    // released there would keep its hold count.
    if (!valid(index)) return;
    // The count stops at 0, yet command_end is sent for each call, even without a matching begin
    // or while another hold remains.
    if (m_hold_counts[index] > 0) --m_hold_counts[index];
    for (gui_set_walker w(m_listeners); w.current(); w.advance()) w.current()->command_end(index);
    if (m_handlers[index]) m_handlers[index]->command_end(index);
}
