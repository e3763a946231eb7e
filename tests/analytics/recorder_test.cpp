// The installer's recorder through the calls its steps make: nothing before the opt-in, a
// session at each switch-on and at a start that finds it on, the "Ended Download" dimensions, and
// a shutdown that a stalled collector cannot hold up.
#include "core/OGL/OGL_caps.h"
#include "core/ui/MACIBM_machine.h"
#include "tests/analytics/analytics_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <limits>
#include <regex>

using namespace talvor_test;

namespace {

// Drives the installer's global analytics calls and reads the resulting hits from the collector.
// Start-up is given the store and must come before the recorder is used; the opt-in is then
// switched on by a call, or found on at start-up because the test set g_send_analytics first.
// Either way a session start is the first hit, and later ones queue behind it. The switch, the
// beta flag and the recorder are global, so the fixture shuts down and resets the flags after each
// test.
class analytics_recorder_api : public analytics_fixture {
protected:
    // Usable only between start-up and shutdown, since the recorder pointer is null once analytics
    // has shut down.
    bool recorder_idle() { return idle(*INS_analytics_recorder()); }
    std::unique_ptr<sim_prefs> m_store = load_store();
};

// What follows the common part of a session start: the fake environment's platform, processor,
// graphics and memory, percent-encoded.
const std::string k_session_tail =
    "&t=event&sc=start&ni=1&ec=Session_Control&ea=Start_Session"
    "&cd16=LIN6.1_64_64bit&cd17=Test%20CPU%20%288%29%20-%20Speed%3A%203.2%20GHz%20-%20Cores%3A%208"
    "&cd18=llvmpipe%20%28LLVM%2015.0.6%2C%20256%20bits%29&cd19=16";
// Cut from the text above so the two cannot drift apart. It must stay below it, because globals in
// one file are initialised in the order they are written.
const std::string k_machine_dimensions = k_session_tail.substr(k_session_tail.find("&cd16="));

TEST_F(analytics_recorder_api, nothing_is_made_stored_or_sent_before_the_opt_in)
{
    INS_analytics_start_up(m_store.get());
    ins_analytics_recorder* recorder = INS_analytics_recorder();
    // The recorder exists even with the opt-in off, so callers need no null check between start-up
    // and shutdown.
    ASSERT_NE(recorder, nullptr);
    UTL_download_stats stats;
    stats.files = 3;
    INS_analytics_download_ended(stats, 1, true, 0, 1);
    // Calls straight to the recorder must be held back as well, not just those made through the
    // installer's functions.
    recorder->start_session("Talvor", "v", analytics_dimension_set());
    recorder->send_screen_view("Main Menu", analytics_dimension_set());
    recorder->send_exception("Error", "", "f", "f.cpp", 1, true);
    INS_analytics_set_opt_in(false);
    // Gives a hit sent by mistake time to arrive before the count is read.
    pump_for(100);

    EXPECT_EQ(recorder->queued_hits(), 0u);
    EXPECT_EQ(recorder->client_id(), "");
    EXPECT_EQ(m_store->lookup("uuid", ""), "");
    EXPECT_FALSE(std::filesystem::exists(prefs_file()));
    EXPECT_EQ(m_collector.hit_count(), 0u);
}

TEST_F(analytics_recorder_api, each_switch_on_starts_a_session_and_the_id_survives_the_next_start)
{
    INS_analytics_start_up(m_store.get());
    INS_analytics_set_opt_in(true);
    INS_analytics_set_opt_in(true);  // already on: nothing new
    ASSERT_TRUE(pump_until([&] { return recorder_idle(); }));
    ASSERT_EQ(m_collector.hit_count(), 1u);
    const std::string cid = INS_analytics_recorder()->client_id();
    ASSERT_TRUE(std::regex_match(cid, std::regex("[0-9a-f]{32}"))) << cid;
    // The full body shows that the switch-on itself sends the machine's dimensions, without the
    // caller supplying them.
    EXPECT_EQ(m_collector.hits()[0].request.body, common_part(cid) + k_session_tail);

    INS_analytics_set_opt_in(false);
    INS_analytics_set_opt_in(true);
    ASSERT_TRUE(pump_until([&] { return recorder_idle(); }));
    EXPECT_EQ(m_collector.hit_count(), 2u);

    // The next run starts with the opt-in on and the store loaded from its file.
    INS_analytics_shut_down();
    // Replaced only after the shutdown: the recorder was started with a bare pointer to the old
    // store, which is freed here.
    m_store = load_store();
    INS_analytics_start_up(m_store.get());
    // No opt-in call this time; start-up finds the switch still on and opens the session by
    // itself.
    ASSERT_TRUE(pump_until([&] { return recorder_idle(); }));
    ASSERT_EQ(m_collector.hit_count(), 3u);
    EXPECT_EQ(m_collector.hits()[2].request.body, common_part(cid) + k_session_tail);
}

TEST_F(analytics_recorder_api, without_a_provider_the_machine_comes_from_the_shell_and_the_gl_capabilities)
{
    GA_set_environment(nullptr);
    // A copy and not a reference, so it keeps the old values while the global is changed below.
    const macibm_machine_info saved = MACIBM_machine_info();
    const char* const saved_renderer = g_ogl_caps.renderer;
    MACIBM_machine_info().cpu_class = "Some CPU - Speed: 2.4 GHz - Cores: 4";
    MACIBM_machine_info().memory_class = 8;
    g_ogl_caps.renderer = "Some GPU";

    g_send_analytics = 1;
    INS_analytics_start_up(m_store.get());
    // The result is kept and checked after the globals are put back; an ASSERT here would return
    // and leave the made-up machine to later tests.
    const bool done = pump_until([&] { return recorder_idle(); });
    MACIBM_machine_info() = saved;
    g_ogl_caps.renderer = saved_renderer;
    ASSERT_TRUE(done);
    ASSERT_EQ(m_collector.hit_count(), 1u);
    const collected_hit hit = m_collector.hits()[0];
    EXPECT_EQ(hit.value("cd16"), g_runtime_info.m_platform);
    EXPECT_EQ(hit.value("cd17"), "Some CPU - Speed: 2.4 GHz - Cores: 4");
    EXPECT_EQ(hit.value("cd18"), "Some GPU");
    EXPECT_EQ(hit.value("cd19"), "8");
}

TEST_F(analytics_recorder_api, switching_off_drops_the_hits_not_yet_in_flight)
{
    m_collector.push_reply(http_fault::held());
    INS_analytics_start_up(m_store.get());
    INS_analytics_set_opt_in(true);
    // Queued while the session start is being held, so this is the hit that the switch-off has to
    // drop.
    INS_analytics_download_ended(UTL_download_stats(), 1, true, 0, 1);
    ASSERT_TRUE(m_collector.wait_for_hits(1, 10000));
    // The session start still counts although it is in flight.
    EXPECT_EQ(INS_analytics_recorder()->queued_hits(), 2u);

    INS_analytics_set_opt_in(false);
    m_collector.release_held();
    // The request already under way is allowed to finish, and the recorder then has nothing more
    // to send.
    ASSERT_TRUE(pump_until([&] { return recorder_idle(); }));
    pump_for(50);
    EXPECT_EQ(m_collector.hit_count(), 1u);
}

struct download_case {
    const char* what;
    UTL_download_stats stats;
    int source;
    bool complete;
    int fatal_errors;
    int type;
    bool beta;
    // Expected pairs up to cd13; the machine's, from cd16 on, are the same for each case and are
    // appended in the check.
    std::string dimensions;  // before the machine's
};

// The arguments follow the order of dimensions cd1 to cd7, so a row can be read against its
// expected text from left to right.
UTL_download_stats make_stats(int files, int chunks, float kib, float seconds, float rate, float deviation, int retries)
{
    UTL_download_stats s;
    s.files = files, s.chunks = chunks, s.kibibytes = kib, s.seconds = seconds;
    s.mean_rate = rate, s.rate_deviation = deviation, s.retries = retries;
    return s;
}

TEST_F(analytics_recorder_api, ended_download_carries_the_download_and_machine_dimensions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the disc install, 1900 s give cd4 "30 - 59", the NaN rates give "0" in cd5 and cd6, and
    // 27 errors give "20 - 29" in cd12. Source 7 and type 5 have no label, so the last row has
    // neither cd9 nor cd13.
    const std::vector<download_case> cases = {
        {"network update", make_stats(1500, 12, 2048, 95, 850, 12, 0), 1, true, 0, 1, false,
         "&cd1=1000%20-%209999&cd2=10%20-%2099&cd3=1%20-%209&cd4=0%20-%2029&cd5=100%20-%20999&cd6=10%20-%2099"
         "&cd7=0&cd8=Final&cd9=Net&cd11=Complete&cd12=0&cd13=Update"},
        {"disc install: no rates, fatal errors, beta", make_stats(5, 0, 0, 1900, nan, nan, 3), 2, false, 27, 0, true,
         "&cd1=1%20-%209&cd2=0&cd3=0&cd4=30%20-%2059&cd5=0&cd6=0&cd7=1%20-%209&cd8=Beta&cd9=DVD&cd11=Incomplete"
         "&cd12=20%20-%2029&cd13=New%20Install"},
        {"unmapped source and type are left out", make_stats(0, 0, 0, 0, 0, 0, 0), 7, true, 0, 5, false,
         "&cd1=0&cd2=0&cd3=0&cd4=0%20-%2029&cd5=0&cd6=0&cd7=0&cd8=Final&cd11=Complete&cd12=0"},
    };
    g_send_analytics = 1;
    INS_analytics_start_up(m_store.get());
    for (const download_case& c : cases) {
        // All cases are queued before the loop is pumped, so the flag has to be read at the call.
        // Read at sending time, the beta case could pick up the final case's setting.
        g_get_beta.store(c.beta);
        INS_analytics_download_ended(c.stats, c.source, c.complete, c.fatal_errors, c.type);
    }
    ASSERT_TRUE(pump_until([&] { return recorder_idle(); }));
    const auto hits = m_collector.hits();
    ASSERT_EQ(hits.size(), cases.size() + 1);  // the session start first
    const std::string cid = INS_analytics_recorder()->client_id();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Offset by one because the session start takes index 0.
        EXPECT_EQ(hits[i + 1].request.body, common_part(cid) +
                                                "&t=event&ea=app_action&ec=Ended%20Download&el=Ended%20Download" +
                                                cases[i].dimensions + k_machine_dimensions)
            << cases[i].what;
    }
}

TEST_F(analytics_recorder_api, a_stalled_collector_holds_up_neither_the_frames_nor_the_shutdown)
{
    m_collector.push_reply(http_fault::held());
    g_send_analytics = 1;
    INS_analytics_start_up(m_store.get());
    INS_analytics_download_ended(UTL_download_stats(), 1, true, 0, 1);
    ASSERT_TRUE(m_collector.wait_for_hits(1, 10000));
    pump_for(100);
    // The frames pumped meanwhile returned although the session start has no reply, and both hits
    // are still waiting.
    EXPECT_EQ(INS_analytics_recorder()->queued_hits(), 2u);
    // Called with the reply still held, so a shutdown that waited for it would hang the test here.
    INS_analytics_shut_down();
    EXPECT_EQ(INS_analytics_recorder(), nullptr);
    EXPECT_EQ(m_collector.hit_count(), 1u);
}

}  // namespace
