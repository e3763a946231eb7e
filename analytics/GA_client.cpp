// Sections: the endpoint and the completion relay; construction and destruction; hits (common
// part, generic hit, screen view, exception, session start); sending and completion.
#include "analytics/GA_client.h"

#include "analytics/GA_client_id.h"
#include "analytics/GA_environment.h"
#include "core/files/UTL_prefs.h"
#include "core/sockets/UTL_http_transfer.h"
#include "core/types/UTL_err.h"
#include "core/types/UTL_settings.h"
#include "translation/TRN_languages.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

// The client while it lives; cleared by its destructor, so a completion still queued in the
// run loop finds nothing to call. Touched on the main thread only.
struct GA_alive {
    google_analytics_desktop* client = nullptr;
};

namespace {

constexpr const char* k_form_type = "application/x-www-form-urlencoded";

// Posted by the request's thread in place of the client itself, which may be gone by the time
// the run loop gets to it.
class GA_completion_relay final : public UTL_runloop_task {
public:
    explicit GA_completion_relay(std::shared_ptr<GA_alive> alive) : m_alive(std::move(alive)) {}
    void run() override
    {
        // Copies the pointer before the delete, because m_alive is a member and goes with the
        // relay. The pointer stays good for the call below: the client's destructor clears it on
        // this same thread, so it cannot change in between.
        google_analytics_desktop* client = m_alive->client;
        delete this;
        if (client) client->run();
    }
    const char* name() const override { return "google_analytics_desktop"; }

private:
    // Shared with the client, so the record outlives it for as long as a posted relay still has to
    // look into it.
    std::shared_ptr<GA_alive> m_alive;
};

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// A layout length times the scale, truncated; nonsense gives 0.
int scaled(int length, float scale)
{
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. A length of 801 at scale 1.5 is 1201.5 and gives 1201; a negative length, from
    // swapped edges, gives 0.
    const double value = static_cast<double>(static_cast<float>(length) * scale);
    return std::isfinite(value) && value > 0 && value < 2147483647.0 ? static_cast<int>(value) : 0;
}

// The flush also pushes out whatever an earlier printf left in the stdout buffer, so callers print
// the long text first and end with this.
void print_verbose(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

std::string GA_collect_url() { return UTL_get_setting("_analytics_url"); }

// ---- Construction and destruction -----------------------------------------------------------------

google_analytics_desktop::google_analytics_desktop(std::string tracking_id, bool verbose, std::string collect_url,
                                                   sim_prefs* store)
    : m_tracking_id(std::move(tracking_id)), m_collect_url(std::move(collect_url)), m_store(store), m_verbose(verbose),
      m_alive(std::make_shared<GA_alive>())
{
    // A plain back pointer: the shared record does not keep the client alive.
    m_alive->client = this;
}

google_analytics_desktop::~google_analytics_desktop()
{
    // Joins the request's thread, so no completion can be handed over afterwards.
    m_request.reset();
    // A relay posted before the join may still sit in the run loop; from here on it finds null and
    // does nothing but delete itself.
    m_alive->client = nullptr;
    m_queue.clear();
}

// ---- Hits ------------------------------------------------------------------------------------------

std::string google_analytics_desktop::build_common_payload()
{
    // Made on demand. Both callers ask may_send first, so a refused hit neither creates nor stores
    // an id.
    if (m_client_id.empty()) m_client_id = GA_get_client_id(m_store ? *m_store : sim_prefs::global());
    const analytics_environment& env = GA_get_environment();

    int left = 0, bottom = 0, right = 0, top = 0;
    int view_width = 0, view_height = 0;
    // The vertical axis points up, hence top minus bottom. Bounds of 0, 0, 1024, 768 at scale 1.5
    // are sent as "1536x1152"; without a window both sizes keep their 0.
    if (env.get_main_window_bounds(left, bottom, right, top)) {
        const float scale = env.get_ui_scale();
        view_width = scaled(right - left, scale);
        view_height = scaled(top - bottom, scale);
    }
    int screen_width = 0, screen_height = 0;
    // Clears both numbers, whatever a failed query may have written into one of them.
    if (!env.get_screen_resolution(screen_width, screen_height)) screen_width = screen_height = 0;

    std::string payload = "v=1";
    payload += "&tid=" + UTL_url_encode(m_tracking_id);
    payload += "&aip=1";
    // Name and version are those of the last start_session; a hit made before it carries them
    // empty.
    payload += "&an=" + UTL_url_encode(m_app_name);
    payload += "&av=" + UTL_url_encode(m_app_version);
    payload += "&vp=" + size_text(view_width, view_height);
    payload += "&ul=" + UTL_url_encode(TRN_language_code(env.get_language()));
    payload += "&sr=" + size_text(screen_width, screen_height);
    payload += "&cid=" + UTL_url_encode(m_client_id);
    return payload;
}

// Builds the whole payload at once, so a queued hit keeps the window size, language and names of
// the moment it was made. A hit refused by may_send is dropped, not kept for later.
void google_analytics_desktop::send_hit(const std::string& type, const std::string& category,
                                        const analytics_dimension_set& set, const std::string& label,
                                        const std::string& action, std::int32_t timing_value)
{
    if (!may_send()) return;
    const std::string& shown_label = label.empty() ? category : label;
    const std::string screen = set.get("Screen");

    std::string payload = build_common_payload();
    payload += "&t=" + UTL_url_encode(type);
    payload += "&ea=" + UTL_url_encode(action.empty() ? std::string("app_action") : action);
    payload += "&ec=" + UTL_url_encode(category);
    payload += "&el=" + UTL_url_encode(shown_label);
    if (!screen.empty()) payload += "&cd=" + UTL_url_encode(screen);

    if (type == "exception") {
        // For exceptions the arguments carry other things: the category is the full description
        // and the label is the fatal flag as text, as send_exception passes them.
        payload += "&exd=" + UTL_url_encode(category);
        payload += std::string("&exf=") + (label == "true" ? "1" : "0");
    } else if (type == "transaction") {
        // The client id doubles as "ti" here and in the item branch, so an item names the same
        // transaction as the transaction hit of this client.
        payload += "&ti=" + UTL_url_encode(m_client_id) + "&tr=1&tt=0&ts=0";
    } else if (type == "item") {
        payload += "&ti=" + UTL_url_encode(m_client_id) + "&in=" + UTL_url_encode(category) + "&ip=1&iq=1&ic=Simulator";
    }

    // For a whole number this means 1 or more; the 0 that screen views and exceptions pass leaves
    // the timing fields out.
    if (static_cast<double>(timing_value) > 0.1) {
        payload += "&utc=" + UTL_url_encode(category);
        payload += "&utv=" + UTL_url_encode(screen);
        payload += "&utl=" + UTL_url_encode(shown_label);
        payload += "&utt=" + std::to_string(timing_value);
    }
    encode_custom_dimensions(set, payload);

    if (m_verbose) {
        std::printf("Sending request with payload:\n%s\n\n", payload.c_str());
        print_verbose("\n");
    }
    queue_hit(std::move(payload));
}

void google_analytics_desktop::send_screen_view(const std::string& screen_name, const analytics_dimension_set& set)
{
    const char* type = set.get("Screen").empty() ? "event" : "screenview";
    // With label and action empty, send_hit repeats the screen name as the label and uses
    // "app_action".
    send_hit(type, screen_name, set, "", "", 0);
}

void google_analytics_desktop::send_exception(const std::string& kind, const std::string& detail,
                                              const std::string& function, const std::string& file, int line,
                                              bool fatal)
{
    std::string description = function + " (" + file + ":" + std::to_string(line) + ")";
    if (!detail.empty()) description += " --- " + detail;
    send_hit("exception", kind + ": " + description, analytics_dimension_set(), fatal ? "true" : "false", "", 0);
}

void google_analytics_desktop::start_session(const std::string& app_name, const std::string& app_version,
                                             const analytics_dimension_set& set)
{
    // The names must be stored before the send, since build_common_payload reads them from the
    // members.
    if (&app_name != &m_app_name) m_app_name = app_name;
    if (&app_version != &m_app_version) m_app_version = app_version;
    send_session_start(set);
}

void google_analytics_desktop::send_session_start(const analytics_dimension_set& set)
{
    // Asked again here because this hit does not pass through send_hit.
    if (!may_send()) return;
    std::string payload = build_common_payload();
    payload += "&t=event&sc=start&ni=1&ec=Session_Control&ea=Start_Session";
    encode_custom_dimensions(set, payload);
    queue_hit(std::move(payload));
}

// ---- Sending and completion ------------------------------------------------------------------------

void google_analytics_desktop::queue_hit(std::string payload)
{
    // The hit stays at the front while it is in flight and leaves in complete_request, so
    // queued_hits() counts it too.
    m_queue.push_back(std::move(payload));
    send_next_request();
}

void google_analytics_desktop::discard_queued_hits()
{
    if (m_queue.empty()) return;
    // The front entry must stay, because the coming completion pops one. With A in flight and B, C
    // waiting, A remains; were it removed, a hit D added next would become the front and be popped
    // unsent.
    if (m_request) m_queue.erase(m_queue.begin() + 1, m_queue.end());
    else m_queue.clear();
}

void google_analytics_desktop::send_next_request()
{
    // A non-null m_request is what keeps sending to one at a time. It stays set after the transfer
    // ends, until complete_request resets it.
    if (m_request || m_queue.empty()) return;
    m_request = std::make_unique<UTL_http_request>(m_collect_url, m_queue.front(), &m_forwarder, k_form_type);
    // A request whose thread could not start never reports; hand its failure over here.
    if (m_request->is_done() && m_request->get_result_code() == UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_FAILED_INIT))
        request_done();
}

// Runs on the request's thread, or on the caller's after a failed start, so it touches only the
// atomic flag and the shared record, never the queue. Posting even after a failed start keeps
// send_next_request and complete_request from calling each other recursively.
void google_analytics_desktop::request_done()
{
    int expected = 0;
    // Only the change from 0 to 1 posts. A second report for the same request would otherwise pop
    // a second hit.
    if (m_posted.compare_exchange_strong(expected, 1)) UTL_runloop_post(new GA_completion_relay(m_alive));
}

void google_analytics_desktop::run() { complete_request(); }

bool google_analytics_desktop::send_queued_hits(double seconds)
{
    // With zero or negative seconds the loop is not entered, though the front hit is still
    // started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    send_next_request();
    // The completions come back through the run loop as in any frame, and no frame turns it any
    // more: it turns here, so none of them is left in it.
    while (!m_queue.empty() && std::chrono::steady_clock::now() < deadline)
        if (UTL_runloop_run_frame() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The hit in flight is still in the queue, so empty means that the last completion has been
    // handled as well.
    return m_queue.empty();
}

void google_analytics_desktop::complete_request()
{
    // Nothing to finish; the flag is still cleared, or later completions could not be posted.
    if (!m_request) {
        m_posted.store(0);
        return;
    }
    // Failure only changes what is printed; the hit is popped below just as after a success.
    if (!m_request->succeeded()) {
        const UTL_err_code code = m_request->get_result_code();
        if (m_verbose) {
            if (UTL_is_connection_error(code))
                print_verbose("Bad network connection; try reconnecting your computer to the Internet.");
            else std::printf("Error sending network request: %s", FILE_get_error_text(code).c_str());
            print_verbose("\n");
        }
    }
    if (m_verbose && !m_queue.empty()) {
        std::printf("Completed request with payload: %s\n", m_queue.front().c_str());
        print_verbose("\n");
    }
    if (!m_queue.empty()) m_queue.pop_front();
    // The order matters. The reset joins the request's thread, so no late report can follow once
    // the flag is cleared. Both must precede the next send: it returns at once while m_request is
    // set, and a failed start could not post its completion while m_posted is 1, which would stall
    // the queue.
    m_request.reset();
    m_posted.store(0);
    send_next_request();
}
