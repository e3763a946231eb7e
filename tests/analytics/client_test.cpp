// The measurement-protocol client against the stand-in collector: the bytes of each hit kind,
// one request at a time, dropped failures, the client id, and destruction with work in flight.
// Sections: payloads; sending order; failures; client id; destruction.
#include "analytics/GA_recorder.h"
#include "tests/analytics/analytics_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

using namespace talvor_test;

namespace {

class analytics_client : public analytics_fixture {
protected:
    // An empty url selects the collector's own address; only the closed-port test passes another.
    // The client gets a bare pointer to the store, so ownership stays with m_store.
    std::unique_ptr<google_analytics_desktop_ins> make_client(bool verbose = false, std::string url = "")
    {
        return std::make_unique<google_analytics_desktop_ins>(k_tracking_id, verbose,
                                                              url.empty() ? m_collector.url() : url, m_store.get());
    }
    // Base members are built before this one, so XDG_DATA_HOME already points at the temporary
    // folder when the store is loaded. SetUp() would be the wrong place to rely on for that, as it
    // runs later.
    std::unique_ptr<sim_prefs> m_store = load_store();
};

// regex_match has to cover the whole text, so an empty id, a longer one or one with capitals
// fails.
bool is_client_id(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{32}")); }

// Standard output without the run loop's lines about slow tasks.
std::string captured_output()
{
    // These lines depend on how fast the machine is, and one of them would break the test that
    // expects no output at all. Fetching the text also ends the capture, so this can be called
    // once per CaptureStdout().
    static const std::regex k_timer_line("google_analytics_desktop: [0-9]+ usec\n");
    return std::regex_replace(::testing::internal::GetCapturedStdout(), k_timer_line, "");
}

// ---- Payloads ---------------------------------------------------------------------------------------

struct hit_case {
    const char* what;
    // Takes the base client type, so the generic lambdas in the table can call whichever send
    // method their hit kind needs.
    std::function<void(google_analytics_desktop&)> send;
    std::string tail;  // after the common part; "<cid>" stands for the client id
};

// One "Screen" entry shows up twice in a payload: as the hit's own cd pair and as dimension cd10.
// A timing hit repeats it a third time as utv.
analytics_dimension_set with_screen(const std::string& screen)
{
    analytics_dimension_set set;
    set.set("Screen", screen);
    return set;
}

TEST_F(analytics_client, each_hit_kind_has_its_pairs_in_order)
{
    // Each tail starts right after the common part. The cases share one client and are matched to
    // hits by position, so a case that sent no hit or two would shift all those after it.
    const std::vector<hit_case> cases = {
        {"session start, with its dimensions",
         [](auto& c) {
             analytics_dimension_set set;
             set.set_cpu_class("Test CPU");
             // The application name and version given here are the defaults of common_part(),
             // which is why the expected text needs no arguments beyond the id.
             c.start_session("Talvor", "Talvor Installer 4.12r1", set);
         },
         "&t=event&sc=start&ni=1&ec=Session_Control&ea=Start_Session&cd17=Test%20CPU"},
        {"event: empty label and action",
         [](auto& c) { c.send_screen_view("Ended Download", analytics_dimension_set()); },
         "&t=event&ea=app_action&ec=Ended%20Download&el=Ended%20Download"},
        {"screen view: the screen twice", [](auto& c) { c.send_screen_view("Main Menu", with_screen("Main Menu")); },
         "&t=screenview&ea=app_action&ec=Main%20Menu&el=Main%20Menu&cd=Main%20Menu&cd10=Main%20Menu"},
        {"fatal exception", [](auto& c) { c.send_exception("Assertion", "", "ins_main", "app/ins.cpp", 42, true); },
         "&t=exception&ea=app_action&ec=Assertion%3A%20ins_main%20%28app%2Fins.cpp%3A42%29&el=true"
         "&exd=Assertion%3A%20ins_main%20%28app%2Fins.cpp%3A42%29&exf=1"},
        {"exception with a detail", [](auto& c) { c.send_exception("Error", "disk full", "write", "w.cpp", 7, false); },
         "&t=exception&ea=app_action&ec=Error%3A%20write%20%28w.cpp%3A7%29%20---%20disk%20full&el=false"
         "&exd=Error%3A%20write%20%28w.cpp%3A7%29%20---%20disk%20full&exf=0"},
        {"transaction", [](auto& c) { c.send_hit("transaction", "Purchase", analytics_dimension_set(), "", "", 0); },
         "&t=transaction&ea=app_action&ec=Purchase&el=Purchase&ti=<cid>&tr=1&tt=0&ts=0"},
        {"item", [](auto& c) { c.send_hit("item", "Scenery Pack", analytics_dimension_set(), "", "buy", 0); },
         "&t=item&ea=buy&ec=Scenery%20Pack&el=Scenery%20Pack&ti=<cid>&in=Scenery%20Pack&ip=1&iq=1&ic=Simulator"},
        {"timing 1 adds the timing group",
         [](auto& c) { c.send_hit("timing", "Load", with_screen("Map"), "first", "", 1); },
         "&t=timing&ea=app_action&ec=Load&el=first&cd=Map&utc=Load&utv=Map&utl=first&utt=1&cd10=Map"},
        {"characters that would break the pairs are encoded",
         [](auto& c) { c.send_hit("event", "a&cid=evil+1%41", analytics_dimension_set(), "", "", 0); },
         "&t=event&ea=app_action&ec=a%26cid%3Devil%2B1%2541&el=a%26cid%3Devil%2B1%2541"},
    };

    auto client = make_client();
    for (const hit_case& c : cases) c.send(*client);
    // A time-out has to end the test here, since the checks below index the hits by case.
    ASSERT_TRUE(pump_until([&] { return idle(*client); }));

    const std::vector<collected_hit> hits = m_collector.hits();
    ASSERT_EQ(hits.size(), cases.size());
    // Read only now because the id does not exist until a first hit has been sent.
    const std::string cid = client->client_id();
    ASSERT_TRUE(is_client_id(cid)) << cid;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string tail = cases[i].tail;
        // The transaction and item cases repeat the client id as ti. An id is 32 hex digits and
        // cannot contain the marker, so the loop ends once the markers are gone.
        for (std::size_t at; (at = tail.find("<cid>")) != std::string::npos;) tail.replace(at, 5, cid);
        // Comparing the whole body catches a missing, added or reordered pair. In the common part
        // the 800 x 600 window at scale 1.5 must read vp=1200x900.
        EXPECT_EQ(hits[i].request.body, common_part(cid) + tail) << cases[i].what;
        EXPECT_EQ(hits[i].request.method, "POST");
        EXPECT_EQ(hits[i].request.path, "/collect");
        EXPECT_EQ(hits[i].request.header("Content-Type"), k_form_type);
    }
    // The collector reads the hostile category back whole, and the one client id stays the only one.
    const collected_hit& hostile = hits.back();
    // The percent sign of the input is itself encoded: %41 travels as %2541 and decodes once to
    // %41, not to the letter A. The plus sign travels as %2B, so it does not come back as a space.
    EXPECT_EQ(hostile.value("ec"), "a&cid=evil+1%41");
    const std::vector<std::string> keys = hostile.keys();
    // An ampersand sent bare would have split the category and added a second cid pair.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "cid"), 1);
}

TEST_F(analytics_client, without_a_provider_the_window_and_screen_read_zero)
{
    // Removed before the client is made, so neither its construction nor its hit can see the fake
    // environment.
    GA_set_environment(nullptr);
    auto client = make_client();
    client->send_screen_view("X", analytics_dimension_set());
    ASSERT_TRUE(pump_until([&] { return idle(*client); }));
    ASSERT_EQ(m_collector.hit_count(), 1u);
    const collected_hit hit = m_collector.hits()[0];
    EXPECT_EQ(hit.raw("vp"), "0x0");
    EXPECT_EQ(hit.raw("sr"), "0x0");
    EXPECT_EQ(hit.raw("ul"), "en");
    // The pairs stay in place even with nothing to measure; only dimensions are absent, because
    // the set was empty.
    EXPECT_THAT(hit.keys(),
                ::testing::ElementsAre("v", "tid", "aip", "an", "av", "vp", "ul", "sr", "cid", "t", "ea", "ec", "el"));
}

// ---- Sending order -----------------------------------------------------------------------------------

TEST_F(analytics_client, hits_go_one_at_a_time_in_queue_order)
{
    // Pushed before any hit is queued, so that the first request is the one left waiting.
    m_collector.push_reply(http_fault::held());
    auto client = make_client();
    for (const char* name : {"first", "second", "third"}) client->send_screen_view(name, analytics_dimension_set());

    // The test has pumped no frame yet, so the first request has to leave without the run loop's
    // help.
    ASSERT_TRUE(m_collector.wait_for_hits(1, 10000));
    // Frames go on while the first reply is held: nothing else is sent, nothing blocks.
    pump_for(150);
    EXPECT_EQ(m_collector.hit_count(), 1u);
    // Three and not two: the hit in flight keeps its place in the queue until its completion has
    // run.
    EXPECT_EQ(client->queued_hits(), 3u);

    m_collector.release_held();
    ASSERT_TRUE(pump_until([&] { return idle(*client); }));
    const auto hits = m_collector.hits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].value("ec"), "first");
    EXPECT_EQ(hits[1].value("ec"), "second");
    EXPECT_EQ(hits[2].value("ec"), "third");
    // Also covers the moment of release, when a second request could overlap the first without
    // changing the order seen above.
    EXPECT_EQ(m_collector.max_in_flight(), 1);
}

// ---- Failures -------------------------------------------------------------------------------------------

struct failure_case {
    const char* what;
    http_fault reply;
    // For the status errors this is only the start of the printed line; for the closed connection
    // it is the full line.
    const char* verbose_text;
};

TEST_F(analytics_client, a_failed_hit_is_dropped_once_and_the_next_one_goes)
{
    const std::vector<failure_case> cases = {
        {"server error", http_fault::answer_status(500), "Error sending network request: "},
        {"not found", http_fault::answer_status(404), "Error sending network request: "},
        {"connection closed without a reply", http_fault::refused(),
         "Bad network connection; try reconnecting your computer to the Internet.\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fault left over from the previous case would hit the wrong request here.
        m_collector.server().clear_faults();
        // The collector keeps its hits across the cases, so counts and indexes are taken relative
        // to this number.
        const std::size_t before = m_collector.hit_count();
        // One fault for two hits: the first meets it and the second gets the collector's normal
        // answer.
        m_collector.push_reply(c.reply);
        auto client = make_client(true);
        ::testing::internal::CaptureStdout();
        client->send_screen_view("dropped", analytics_dimension_set());
        client->send_screen_view("kept", analytics_dimension_set());
        const bool done = pump_until([&] { return idle(*client); });
        // The client is already idle; the extra frames give an unwanted retry time to reach the
        // collector and be counted.
        pump_for(50);
        const std::string out = captured_output();
        // Checked only after the capture has ended. An ASSERT returns from the test at once, and
        // doing so earlier would leave standard output captured.
        ASSERT_TRUE(done);
        const auto hits = m_collector.hits();
        ASSERT_EQ(hits.size(), before + 2) << "no retry";
        EXPECT_EQ(hits[before].value("ec"), "dropped");
        EXPECT_EQ(hits[before + 1].value("ec"), "kept");
        EXPECT_NE(out.find(c.verbose_text), std::string::npos) << out;
        // A verbose client prints the exact body it sends, followed by three line ends.
        EXPECT_NE(out.find("Sending request with payload:\n" + hits[before].request.body + "\n\n\n"),
                  std::string::npos);
    }
}

TEST_F(analytics_client, an_unreachable_collector_drops_hits_quietly_unless_verbose)
{
    closed_port port;
    const std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/collect";
    // The same two hits go to the same port both times, so the output can differ only through the
    // verbose switch.
    for (bool verbose : {false, true}) {
        auto client = make_client(verbose, url);
        ::testing::internal::CaptureStdout();
        client->send_screen_view("a", analytics_dimension_set());
        client->send_screen_view("b", analytics_dimension_set());
        const bool done = pump_until([&] { return idle(*client); });
        const std::string out = captured_output();
        // Becoming idle is the proof that both hits were dropped, since the collector sees nothing
        // of them.
        ASSERT_TRUE(done);
        if (verbose)
            EXPECT_NE(out.find("Bad network connection; try reconnecting your computer to the Internet.\n"),
                      std::string::npos)
                << out;
        else EXPECT_EQ(out, "");
    }
}

// ---- Client id ---------------------------------------------------------------------------------------------

TEST_F(analytics_client, the_client_id_is_made_at_the_first_hit_stored_and_reused)
{
    auto client = make_client();
    EXPECT_EQ(client->client_id(), "");
    // Making a client must not touch the disk; the file appears with the first hit.
    EXPECT_FALSE(std::filesystem::exists(prefs_file())) << "nothing stored before a hit";

    client->send_screen_view("first", analytics_dimension_set());
    ASSERT_TRUE(pump_until([&] { return idle(*client); }));
    const std::string cid = client->client_id();
    ASSERT_TRUE(is_client_id(cid)) << cid;
    // The file holds the key and the value on one line with a space between, and the id must be
    // there as soon as the client is idle.
    EXPECT_NE(read_file(prefs_file()).find("uuid " + cid), std::string::npos);

    // The next run loads it back.
    m_store = load_store();
    auto next = make_client();
    next->send_screen_view("second", analytics_dimension_set());
    ASSERT_TRUE(pump_until([&] { return idle(*next); }));
    EXPECT_EQ(next->client_id(), cid);
    // Index 1 is the second client's hit. The raw, undecoded value is enough, as hex digits need
    // no encoding.
    EXPECT_EQ(m_collector.hits().at(1).raw("cid"), cid);
}

TEST_F(analytics_client, a_stored_client_id_is_used_unchanged)
{
    // Set before the client is made, so the first hit finds an id and has no reason to make one.
    m_store->set_value("uuid", "0123456789abcdef0123456789abcdef");
    auto client = make_client();
    client->send_screen_view("x", analytics_dimension_set());
    ASSERT_TRUE(pump_until([&] { return idle(*client); }));
    EXPECT_EQ(m_collector.hits().at(0).raw("cid"), "0123456789abcdef0123456789abcdef");
}

// ---- Destruction ----------------------------------------------------------------------------------------

TEST_F(analytics_client, destroying_the_client_cancels_a_stalled_request_and_discards_the_queue)
{
    m_collector.push_reply(http_fault::held());
    auto client = make_client();
    client->send_screen_view("stalled", analytics_dimension_set());
    client->send_screen_view("never sent", analytics_dimension_set());
    // Without this wait the client could be deleted before its request left, and the test would
    // cover no request in flight.
    ASSERT_TRUE(m_collector.wait_for_hits(1, 10000));
    pump_for(50);
    client.reset();
    // Gives a leftover completion the chance to run and the second hit the chance to be sent
    // wrongly.
    pump_for(50);
    EXPECT_EQ(m_collector.hit_count(), 1u);
}

// At the end of a run no frame turns the run loop: sending what is queued turns it for the hits'
// completions, so none of them is left in it; a hit that is never answered holds that only for
// the seconds given, and its client's end cancels it.
TEST_F(analytics_client, sending_the_queued_hits_at_the_end_leaves_no_completion_in_the_run_loop)
{
    auto client = make_client();
    client->send_screen_view("first", analytics_dimension_set());
    client->send_screen_view("second", analytics_dimension_set());
    // The argument is a limit in seconds, and true means the queue was emptied within it. No frame
    // is pumped by the test itself.
    EXPECT_TRUE(client->send_queued_hits(30));
    EXPECT_EQ(m_collector.hit_count(), 2u);
    EXPECT_FALSE(client->completion_pending());
    // A result of 0 means this pass found nothing to run.
    EXPECT_EQ(UTL_runloop_run(15, 5000), 0);

    m_collector.push_reply(http_fault::held());
    client->send_screen_view("never answered", analytics_dimension_set());
    client->send_screen_view("never sent", analytics_dimension_set());
    // Two hits were counted earlier, so the third is the one now being held.
    ASSERT_TRUE(m_collector.wait_for_hits(3, 10000));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->send_queued_hits(0.2));
    // A loose bound: the limit is 0.2 seconds, and ten leaves room for a busy machine while still
    // catching a call that waits for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    // Giving up drops nothing: the held hit and the one behind it are both still queued.
    EXPECT_EQ(client->queued_hits(), 2u);
    client.reset();
    EXPECT_EQ(m_collector.hit_count(), 3u) << "the hit behind it is never sent";
}

TEST_F(analytics_client, a_completion_left_in_the_run_loop_outlives_its_client)
{
    auto client = make_client();
    client->send_screen_view("x", analytics_dimension_set());
    // Wait for the hand-over without running the loop, then delete the client before the frame.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls instead of pumping, because a single pass of the loop would run the completion that
    // must still be waiting when the client goes.
    while (!client->completion_pending() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // If nothing is pending, deleting the client would exercise a different situation, so the test
    // stops.
    ASSERT_TRUE(client->completion_pending());
    client.reset();
    pump_for(20);  // the queued completion runs and finds no client
    EXPECT_EQ(m_collector.hit_count(), 1u);
}

}  // namespace
