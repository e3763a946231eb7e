#pragma once
// When a fetch that asks one request at a time (the server list, then the directory) asks again
// after a refusal, and when it gives up. Each host it asks keeps its own pace (ins_server_pace) and
// the fetch's streak of refusals there (ins_reader_streak), as one reader of a listed server does
// (the server list's refusals tell nothing of the directory's host);
// the give-up (INS_give_up_clock) counts from the fetch's start or its last progress (the server
// list came whole), and a wait the refusing host asked for is waited out past it once.
//   - A refusal (503, 429) is the host's pace, and the request is made again when the pace and the
//     streak allow, once the host has answered this run (here or to another fetch of the run) or
//     when it asks a wait (Retry-After, up to 310 s): it said it is there and when to come back.
//     A plain refusal from a host that never answered is the fetch's failure.
//   - Once the give-up time has run out (and the wait asked then, if any), the fetch gives up,
//     whatever the refusals were.
// Plain bookkeeping on the transfer clock's microseconds, passed in; not thread-safe.
#include "app/Installer-f/ins_tasks/INS_give_up_clock.h"
#include "app/Installer-f/ins_tasks/INS_server_pace.h"

#include <cstdint>
#include <map>
#include <string>

class ins_fetch_pace {
public:
    // The fetch begins: the give-up, of limit_usec (> 0), counts from now.
    void began(std::uint64_t now_usec, std::uint64_t limit_usec);
    // What it fetched so far came whole: the give-up counts afresh from now.
    void progressed(std::uint64_t now_usec);
    // A request to host (its key, INS_host_key) goes out now. answered_before, here and below: the
    // host answered another request of this run (here or to another fetch).
    void asked(const std::string& host, bool answered_before, std::uint64_t now_usec);
    // A request to host was answered whole.
    void answered(const std::string& host, bool answered_before, std::uint64_t now_usec);
    // It failed otherwise than by a refusal.
    void failed(const std::string& host, bool answered_before);
    // It was refused (503, 429), asking a wait of asked_seconds (0: none): true when it will be
    // made again (at again_at_usec(), unless the fetch gives up first), false when the refusal is
    // the fetch's failure.
    bool refused(const std::string& host, bool answered_before, long asked_seconds, std::uint64_t now_usec);

    // What the fetch does at a look while a refused request waits to be made again.
    enum class turn { none, wait, ask, give_up };
    // none: nothing waits; wait: not yet; ask: make it now (it no longer waits); give_up: the
    // give-up time and the wait asked with it have run out.
    turn look(std::uint64_t now_usec);
    // True once the give-up time has run out; look() says it too.
    bool gives_up(std::uint64_t now_usec);

    // When the refused request is made again (0: none waits).
    std::uint64_t again_at_usec() const { return m_again_at_usec; }
    std::uint64_t began_usec() const { return m_began_usec; }
    // The wait the last refusal asked for, in seconds (0: none).
    long asked_seconds() const { return m_asked_seconds; }

private:
    std::uint64_t m_limit_usec = 0;
    INS_give_up_clock m_give_up;
    std::uint64_t m_began_usec = 0;
    std::uint64_t m_progress_usec = 0;
    // When the request in flight or last made went out (a request made beside the fetch's, as the
    // directory asked before the server list came, counts from it too); the host that refused
    // last, whose asked wait holds the give-up.
    std::uint64_t m_asked_usec = 0;
    std::string m_refused_host;
    struct host_pace {
        ins_server_pace pace;
        ins_reader_streak streak;
    };
    std::map<std::string, host_pace> m_hosts;
    // A refused request is made again then (0: none waits).
    std::uint64_t m_again_at_usec = 0;
    long m_asked_seconds = 0;

    host_pace& pace_of(const std::string& host, bool answered_before);
};
