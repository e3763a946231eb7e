#pragma once
// A limit of connections a server holds us to, told from how many of our requests were in flight
// as each began. Such a limit refuses a request that finds its connections taken and accepts one
// that finds one free. What it counts lies between our requests receiving a unit then (the
// fewest) and all of ours in flight (the most: some of them it will refuse), so every refusal
// comes at a most of its limit or more, and every unit at a fewest below it.
//
//   - Found from the answers to requests that began while the server's pace held us back: four
//     refusals or more, each with every request of ours in flight receiving, at or above the
//     fewest in flight that any of them found; at most one unit accepted there for every four
//     refused; four units or more accepted below it. A share or a rate limit refuses at any number
//     in flight, and a burst of readers that start together at a rate limit is not counted.
//   - Found, our requests in flight are held to it: a pace of starts alone would leave its
//     connections idle between units or ask while they are busy.
//   - After twice as many units served as it allows, one more place is tried (no sooner than an
//     average gap between our starts after the last: a start that comes with another is refused
//     by a rate limit too); once a wider one held, twice as many, so that a limit that lifted or
//     loosened is left within a few rounds of units. Refused twice at fewer places than held,
//     with none of our units ended between, it is narrowed to that.
//   - Left when a request is refused with none of ours in flight but itself (a quota spent, a
//     spell, or other clients that took every connection), when a request is accepted with as
//     many of ours in flight as one refused before and none of our units ended between (no
//     connection came free: it limits something else), and when the server asks a wait or is out
//     of reach (reset()).
//
// Not thread-safe: the server's pace holds one. Times are the transfer clock's, in microseconds.
#include <array>
#include <cstdint>

class ins_connection_places {
public:
    // Our requests in flight at most (0: no limit found).
    int places() const { return m_places; }
    // The limit found, or the widest tried that held since.
    int found() const { return m_found; }
    // No start at places tried wider before then.
    std::uint64_t wider_from() const { return m_wider_from; }

    // A request began with in_flight others of ours in flight to the server.
    void started(std::uint64_t at_usec, int in_flight);
    // The request that began at started_usec was accepted (its unit's first bytes), refused, or
    // ended (its unit served or cut off, after it was accepted). counted: it began while the
    // server's pace held us back, so that its answer tells of a limit.
    void accepted(std::uint64_t started_usec, bool counted);
    void refused(std::uint64_t started_usec, bool counted);
    void ended(std::uint64_t started_usec);
    // A unit was served whole; gap: between our starts lately, on average.
    void served(std::uint64_t now_usec, std::uint64_t gap_usec);
    // Counted afresh, and no limit held; what is in flight is still known.
    void reset();

    static constexpr int k_levels = 64;

private:
    // One of our latest requests, and what was in flight as it began.
    struct start {
        enum class stage : std::uint8_t { none, asked, receiving };
        std::uint64_t at = 0;
        int most = 0;
        int fewest = 0;
        std::uint32_t ends = 0;  // our units ended before it began
        stage now = stage::none;
    };
    // The request that began at started_usec and is at stage from (nullptr: not kept). Readers
    // that started together are told apart by their answers alone: a limit of connections takes
    // the first of them and refuses the rest, so an accepted one is taken as the one that found
    // the fewest in flight, and a refused one as the one that found the most.
    start* find(std::uint64_t started_usec, start::stage from, bool fewest);
    // Finds a limit from the counts, where they show one.
    void find_limit();

    std::array<start, 128> m_starts{};
    int m_next = 0;
    int m_receiving = 0;                               // of them, receiving a unit now
    std::uint32_t m_ends = 0;                          // units of ours that ended, counted on
    start m_refusal{};                                 // the latest refusal
    std::array<std::uint16_t, k_levels> m_accepted{};  // by the fewest in flight as they began
    std::array<std::uint16_t, k_levels> m_refused{};   // by the most
    int m_places = 0;
    int m_found = 0;
    int m_served = 0;        // units served since found or last tried wider
    bool m_widened = false;  // the last try at more places held: the next doubles them
    std::uint64_t m_wider_from = 0;
};
