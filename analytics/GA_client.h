#pragma once
// The client of the analytics service's measurement protocol. It turns events into hits (one
// line of "key=value" pairs joined by "&", every value percent-encoded), keeps them in a
// first-in first-out queue and POSTs them one at a time, as a form body, to the collection
// endpoint. Each request runs on its own thread; its completion comes back to the main thread
// through the run loop, where the next hit starts. A hit that fails is dropped: no retry, nothing
// shown to the user. Which hits may be made at all is decided by the layers above (may_send).
#include "analytics/GA_dimensions.h"
#include "core/sockets/UTL_http.h"
#include "core/thread/UTL_runloop.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class sim_prefs;
struct GA_alive;

// The collection endpoint: the preference "_analytics_url", by default the service over HTTPS.
std::string GA_collect_url();

class google_analytics_desktop : public UTL_runloop_task {
public:
    // store holds the client id (null: the global preference store). Nothing is read, made or
    // stored until the first hit.
    google_analytics_desktop(std::string tracking_id, bool verbose, std::string collect_url = GA_collect_url(),
                             sim_prefs* store = nullptr);
    // Cancels the request in flight and waits for its thread; queued hits are discarded unsent.
    ~google_analytics_desktop() override;
    google_analytics_desktop(const google_analytics_desktop&) = delete;
    google_analytics_desktop& operator=(const google_analytics_desktop&) = delete;

    // The main thread's side of a finished request: drop the front hit, start the next.
    void run() override;
    const char* name() const override { return "google_analytics_desktop"; }

    // Keeps the application's name and version for every later hit, then sends a session start.
    virtual void start_session(const std::string& app_name, const std::string& app_version,
                               const analytics_dimension_set& set);
    // Appends the set's custom dimensions to a payload.
    virtual void encode_custom_dimensions(const analytics_dimension_set& set, std::string& payload) const = 0;

    // Type "screenview" when the set names a "Screen", else "event", with the screen as category.
    void send_screen_view(const std::string& screen_name, const analytics_dimension_set& set);
    // Category "<kind>: <function> (<file>:<line>)[ --- <detail>]", label "true" or "false".
    void send_exception(const std::string& kind, const std::string& detail, const std::string& function,
                        const std::string& file, int line, bool fatal);
    void send_hit(const std::string& type, const std::string& category, const analytics_dimension_set& set,
                  const std::string& label, const std::string& action, std::int32_t timing_value);
    void send_session_start(const analytics_dimension_set& set);

    // On the request's thread: hand the completion to the main thread, at most once per request.
    void request_done();

    // Drops every queued hit that is not in flight.
    void discard_queued_hits();
    // For the end of the run, when no frame turns the run loop any more: sends the queued hits one
    // after the other, turning the run loop for their completions, for at most the given seconds.
    // True when nothing is left to send; a hit still in flight is cancelled by the destructor.
    bool send_queued_hits(double seconds);

    std::size_t queued_hits() const { return m_queue.size(); }
    bool is_sending() const { return m_request != nullptr; }
    // True while a finished request's completion waits in the run loop.
    bool completion_pending() const { return m_posted.load() != 0; }
    // "" until the first hit made it.
    const std::string& client_id() const { return m_client_id; }
    const std::string& tracking_id() const { return m_tracking_id; }
    const std::string& collect_url() const { return m_collect_url; }

protected:
    // Whether hits may be made; the recorder asks the user's opt-in.
    virtual bool may_send() const { return true; }

private:
    class completion_forwarder final : public UTL_http_subscriber {
    public:
        explicit completion_forwarder(google_analytics_desktop& client) : m_client(client) {}
        void request_done() override { m_client.request_done(); }
    private:
        google_analytics_desktop& m_client;
    };

    std::string build_common_payload();
    void queue_hit(std::string payload);
    void send_next_request();
    void complete_request();

    std::string m_tracking_id;
    std::string m_app_name;
    std::string m_app_version;
    std::string m_client_id;
    std::string m_collect_url;
    sim_prefs* m_store;
    bool m_verbose;
    std::atomic<int> m_posted{0};
    std::deque<std::string> m_queue;
    std::shared_ptr<GA_alive> m_alive;
    completion_forwarder m_forwarder{*this};
    std::unique_ptr<UTL_http_request> m_request;
};
