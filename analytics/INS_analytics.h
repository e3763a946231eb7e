#pragma once
// The installer's analytics: its one recorder, the user's opt-in and the calls that the
// installer's steps make (start-up, the agreement page's checkbox, the end of a download).
// Nothing is made, stored or sent while the opt-in is off; turning it on starts a session.
// Main thread only.
#include "analytics/GA_recorder.h"
#include "core/types/UTL_download_stats.h"

#include <cstdint>
#include <memory>
#include <string>

class sim_prefs;

// The usage-data opt-in (0 off), which the installer keeps; off until the user turns it on.
extern int g_send_analytics;

// A finished install run's download figures are the engine's own record (UTL_download_stats).

class ins_analytics_recorder : public desktop_analytics_recorder {
public:
    // The tracking id comes from the preference "_analytics_tracking_id"; the endpoint from
    // "_analytics_url". store holds the client id (null: the global preference store).
    explicit ins_analytics_recorder(std::string collect_url = GA_collect_url(), sim_prefs* store = nullptr);

    bool is_enabled() const override { return g_send_analytics != 0; }

    // An event "Ended Download" with the standard and the download dimensions. install_source:
    // 0 nothing read, 1 network, 2 disc; installation_type: 0 new, 1 update, 2 add or remove
    // scenery. The product type is "Beta" or "Final" after the beta flag.
    void send_download_ended(const UTL_download_stats& stats, std::int32_t install_source, bool complete,
                             std::int32_t fatal_errors, std::int32_t installation_type);
};

// The process's recorder; null before start-up and after shutdown.
ins_analytics_recorder* INS_analytics_recorder();

// Start-up: makes the recorder and, when the opt-in is already on, starts a session with the
// product's name and the installer's name and version. store: see ins_analytics_recorder.
void INS_analytics_start_up(sim_prefs* store = nullptr);
// The opt-in checkbox: turning it on starts a session; turning it off drops the hits not yet
// in flight.
void INS_analytics_set_opt_in(bool on);
// The end of an install run.
void INS_analytics_download_ended(const UTL_download_stats& stats, std::int32_t install_source, bool complete,
                                  std::int32_t fatal_errors, std::int32_t installation_type);
// Shutdown (and the exit after a fatal alert): the hits already queued get up to grace_seconds
// to go out (the end of a download is queued in the frame that asks to quit); then the request
// still in flight is cancelled, its thread waited for, and what is left discarded.
void INS_analytics_shut_down(double grace_seconds = 0);
