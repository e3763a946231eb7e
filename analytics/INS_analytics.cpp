/*
 * Owns the installer's single recorder and drives it from start-up through opt-in changes and the
 * end-of-download report to shut-down. Start-up creates the recorder and, if the user has already
 * opted in, opens a session; otherwise the session starts when the opt-in is switched on. The
 * entry points that use the recorder do nothing while there is none.
 */
#include "analytics/INS_analytics.h"

#include "core/types/UTL_settings.h"
#include "core/types/UTL_product.h"
#include "core/types/UTL_runtime.h"

#include <utility>

int g_send_analytics = 0;

namespace {

// Null before start-up and after shut-down.
std::unique_ptr<ins_analytics_recorder> s_recorder;

void start_installer_session(ins_analytics_recorder& recorder)
{
    recorder.start_session(sim_product_info::get().m_name, sim_product_info::installer_name(),
                           analytics_dimension_set());
}

}  // namespace

// The property's id is a setting, so no real one is built in.
ins_analytics_recorder::ins_analytics_recorder(std::string collect_url, sim_prefs* store)
    : desktop_analytics_recorder(UTL_get_setting("_analytics_tracking_id"), false, std::move(collect_url), store)
{
}

void ins_analytics_recorder::send_download_ended(const UTL_download_stats& stats, std::int32_t install_source,
                                                 bool complete, std::int32_t fatal_errors,
                                                 std::int32_t installation_type)
{
    if (!is_enabled()) return;
    analytics_dimension_set set = GA_new_dimension_set();
    add_standard_dimensions(set);
    set.set_file_count(stats.files);
    set.set_chunk_count(stats.chunks);
    set.set_total_mb(stats.kibibytes);
    set.set_dl_time(stats.seconds);
    set.set_dl_rate(stats.mean_rate);
    set.set_dl_rate_deviation(stats.rate_deviation);
    set.set_retry_count(stats.retries);
    set.set_dl_source(install_source);
    set.set_product_type(g_get_beta.load() ? "Beta" : "Final");
    set.set_dl_complete(complete);
    set.set_fatal_error_count(fatal_errors);
    set.set_installation_type(installation_type);
    // The set holds no "Screen", so this goes out as an "event" with the text as its category.
    send_screen_view("Ended Download", set);
}

ins_analytics_recorder* INS_analytics_recorder() { return s_recorder.get(); }

void INS_analytics_start_up(sim_prefs* store)
{
    // A second start-up destroys the earlier recorder, and its unsent hits with it.
    s_recorder = std::make_unique<ins_analytics_recorder>(GA_collect_url(), store);
    if (g_send_analytics) start_installer_session(*s_recorder);
}

void INS_analytics_set_opt_in(bool on)
{
    const bool was_on = g_send_analytics != 0;
    // Stored even without a recorder, so that a later start-up finds the choice.
    g_send_analytics = on ? 1 : 0;
    // Repeating the current choice must not open a second session.
    if (!s_recorder || on == was_on) return;
    if (on) start_installer_session(*s_recorder);
    else s_recorder->discard_queued_hits();
}

void INS_analytics_download_ended(const UTL_download_stats& stats, std::int32_t install_source, bool complete,
                                  std::int32_t fatal_errors, std::int32_t installation_type)
{
    if (s_recorder) s_recorder->send_download_ended(stats, install_source, complete, fatal_errors, installation_type);
}

void INS_analytics_shut_down(double grace_seconds)
{
    // Without a grace period the queue is not drained, and the reset below discards what is left.
    if (s_recorder && grace_seconds > 0 && s_recorder->is_enabled())
        static_cast<void>(s_recorder->send_queued_hits(grace_seconds));
    s_recorder.reset();
}
