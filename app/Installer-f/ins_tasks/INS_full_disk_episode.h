#pragma once
// A full disk during the install transfer, from the first write that found no room until every
// unit that found none is written: which units it holds, when one goes out again, and what the
// page says meanwhile. The transfer reports each unit it sends and each that comes back, and sends
// what `due` hands it; it cuts nothing new while the episode is open. Times are microseconds of the
// transfer clock, given by the caller. Main thread only.
//
// The user is asked once, at the first unit that found no room. Once the user goes on, the held
// units go out one at a time, the smallest download first of all that found no room (the caller
// takes in what came back before it asks what is due): after one is written the next goes at once,
// after one finds no room again the next waits a pause that grows from 5 to 30 seconds. So a disk
// that stays full, or that takes a few units and is full again, costs one unit's download at a
// time, and the disk gets what it holds.
#include "app/Installer-f/ins_tasks/INS_records.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>

// A unit that found no room: its files (the first names it) and what fetching it again costs.
struct ins_held_unit {
    ins_index_list indices;
    double download_kib = 0;
};

class ins_full_disk_episode {
public:
    enum class phase {
        none,     // no unit waits for room
        asked,    // a unit found no room: the user is asked, nothing goes out
        gone_on,  // the user went on: the held units go out again one at a time
    };
    // How a unit that came back had been sent.
    struct returned {
        bool refetched = false;  // sent again after it found no room
        bool this_era = true;    // sent since the last episode ended
    };
    enum class verdict {
        held,  // held with the others of the open episode
        ask,   // the first of a new episode: ask the user
        // Sent before the last episode ended, so perhaps written before the room was made: held and
        // sent again at once, without asking.
        send_again,
    };

    // A unit (by its first file) went out, or went out again.
    void sent(std::int32_t unit);
    // A unit came back: how it had been sent. Call once per result, before anything below.
    returned came_back(std::int32_t unit);
    // A unit sent again for room came back for another reason (a broken connection) and is on its
    // way once more.
    void still_out(std::int32_t unit, std::size_t files);
    // A unit came back with a file that found no room; write_order: when its writing began.
    verdict found_no_room(ins_held_unit unit, const returned& how, std::uint64_t write_order);
    // A unit came back written.
    void written(const returned& how, std::uint64_t write_order);
    // The user, asked, went on (having made room, or not).
    void go_on();
    // After the transfer took in what came back: the units to send again now. Ends an episode
    // whose units are all written.
    std::deque<ins_held_unit> due(std::uint64_t now_usec);

    phase current() const { return m_phase; }
    bool open() const { return m_phase != phase::none; }
    // Gone on, and a unit sent again since found no room either.
    bool still_full() const { return m_phase == phase::gone_on && m_failed_again; }
    // Still full: seconds until the next try; 0 while one is on its way or due now.
    double seconds_to_next_try(std::uint64_t now_usec) const;
    // Files of the units sent again and not back yet.
    int files_out() const;
    std::size_t units_held() const { return m_held.size(); }
    // KiB that arrived for units that found no room: they arrive again, and count once.
    double wasted_kib() const { return m_wasted_kib; }

    static constexpr std::uint64_t first_pause_usec = 5000000;
    static constexpr std::uint64_t longest_pause_usec = 30000000;

private:
    void end();

    phase m_phase = phase::none;
    std::deque<ins_held_unit> m_held;
    // Units sent again and not back yet (their first file: their files).
    std::map<std::int32_t, std::size_t> m_out;
    // Per unit on its way (its first file): the era it went out in. An era ends with each episode.
    std::unordered_map<std::int32_t, std::uint32_t> m_sent_era;
    std::uint32_t m_era = 0;
    // When the writing of the unit that began the episode began: writers finish out of order, and
    // only a unit whose writing began after it shows that the disk has room.
    std::uint64_t m_from = 0;
    bool m_failed_again = false;
    // Gone on: the next unit goes at once (m_now), or at m_next_at (0: not set yet), after m_pause.
    bool m_now = false;
    std::uint64_t m_next_at = 0;
    std::uint64_t m_pause = first_pause_usec;
    double m_wasted_kib = 0;
};
