/*
 * Holds the units whose files found no room on a full disk and decides when each is sent again. A
 * result goes through came_back() first, and what it returns is handed to found_no_room() or
 * written(), which set the phase and the timing that due() reads. A unit moves from m_held to
 * m_out when due() hands it out, and leaves m_out when it comes back.
 */
#include "app/Installer-f/ins_tasks/INS_full_disk_episode.h"

#include "core/types/UTL_log.h"

#include <algorithm>

namespace {

// The smallest index names a unit, whatever the order of its list: {7, 3, 9} gives 3, an empty
// list -1.
std::int32_t first_of(const ins_index_list& indices)
{
    return indices.empty() ? -1 : *std::min_element(indices.begin(), indices.end());
}

}  // namespace

void ins_full_disk_episode::sent(std::int32_t unit) { m_sent_era[unit] = m_era; }

ins_full_disk_episode::returned ins_full_disk_episode::came_back(std::int32_t unit)
{
    returned how;
    // Both marks are erased as they are read, so a second call for the same result would get the
    // defaults: not refetched, and of this era.
    how.refetched = m_out.erase(unit) > 0;
    if (const auto sent = m_sent_era.find(unit); sent != m_sent_era.end()) {
        how.this_era = sent->second == m_era;
        m_sent_era.erase(sent);
    }
    return how;
}

void ins_full_disk_episode::still_out(std::int32_t unit, std::size_t files) { m_out[unit] = files; }

ins_full_disk_episode::verdict ins_full_disk_episode::found_no_room(ins_held_unit unit, const returned& how,
                                                                    std::uint64_t write_order)
{
    m_wasted_kib += unit.download_kib;
    m_held.push_back(std::move(unit));
    if (m_phase != phase::none) {
        if (how.refetched && m_phase == phase::gone_on) {
            // Still full: the next try waits a pause.
            m_failed_again = true;
            m_now = false;
            m_next_at = 0;
        }
        return verdict::held;
    }
    // The phase stays none here, and that is what makes the next due() hand out every held unit at
    // once.
    if (!how.this_era) return verdict::send_again;
    m_phase = phase::asked;
    m_from = write_order;
    return verdict::ask;
}

void ins_full_disk_episode::written(const returned& how, std::uint64_t write_order)
{
    if (m_phase != phase::gone_on || !how.refetched || write_order <= m_from) return;
    // The disk took it: the next goes at once, and a full disk after that waits the first pause.
    m_failed_again = false;
    m_pause = first_pause_usec;
    m_now = true;
    m_next_at = 0;
}

void ins_full_disk_episode::go_on()
{
    m_phase = phase::gone_on;
    m_failed_again = false;
    m_pause = first_pause_usec;
    m_now = true;
    m_next_at = 0;
}

std::deque<ins_held_unit> ins_full_disk_episode::due(std::uint64_t now_usec)
{
    std::deque<ins_held_unit> out;
    if (m_phase == phase::none) {
        if (m_held.empty()) return out;
        UTL_log(UTL_LOG_INFO, "INS", "Writing %zu units again that found no room.", m_held.size());
        for (const ins_held_unit& unit : m_held) m_out[first_of(unit.indices)] = unit.indices.size();
        out.swap(m_held);
        return out;
    }
    if (m_phase != phase::gone_on) return out;
    if (m_held.empty()) {
        if (m_out.empty()) end();
        return out;
    }
    if (!m_out.empty()) return out;
    if (!m_now) {
        // The pause starts at the first look after the failure. Failures in a row wait 5, 10, 20
        // and then 30 seconds, as 40 is cut to the longest pause.
        if (m_next_at == 0) {
            m_next_at = now_usec + m_pause;
            m_pause = std::min(2 * m_pause, longest_pause_usec);
        }
        if (now_usec < m_next_at) return out;
    }
    m_now = false;
    m_next_at = 0;
    // The smallest download costs the least while the disk stays full, and fits first.
    const auto smallest = std::min_element(m_held.begin(), m_held.end(), [](const auto& a, const auto& b) {
        return a.download_kib < b.download_kib ||
               (a.download_kib == b.download_kib && first_of(a.indices) < first_of(b.indices));
    });
    UTL_log(UTL_LOG_INFO, "INS", "Writing 1 of %zu units again that found no room.", m_held.size());
    // The unit is entered in m_out before it is moved from, since its indices cannot be relied on
    // afterwards.
    m_out[first_of(smallest->indices)] = smallest->indices.size();
    out.push_back(std::move(*smallest));
    m_held.erase(smallest);
    return out;
}

double ins_full_disk_episode::seconds_to_next_try(std::uint64_t now_usec) const
{
    if (!still_full() || m_next_at <= now_usec) return 0;
    return static_cast<double>(m_next_at - now_usec) / 1e6;
}

int ins_full_disk_episode::files_out() const
{
    std::size_t files = 0;
    for (const auto& unit : m_out) files += unit.second;
    return static_cast<int>(files);
}

void ins_full_disk_episode::end()
{
    m_phase = phase::none;
    // Units sent before this point keep the older number, so came_back() reports them as not of
    // this era.
    ++m_era;
    m_failed_again = false;
    m_now = false;
    m_next_at = 0;
    UTL_log(UTL_LOG_INFO, "INS", "Every unit that found no room is written.");
}
