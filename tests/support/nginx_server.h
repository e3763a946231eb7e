#pragma once
// Debian's nginx on loopback addresses, for tests that need what a real download server does: serving one
// folder on several ports ("sites"), each with its own limit of connections or of requests a second
// per client (answered with 503, or another status, past it) and a throttle on each response.
// Started by the constructor, stopped with the object.
#include "tests/support/test_support.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talvor_test {

class nginx_server {
public:
    struct site {
        int connections_per_client = 0;     // served at once per client; 0: no limit
        std::int64_t bytes_per_second = 0;  // each response throttled to this; 0: full speed
        bool shares_first_limit = false;    // its connections count against the first site's limit
        std::string address = "127.0.0.1";  // listened on; 127.0.0.2 is another host to the client
        int requests_per_second = 0;        // served a second per client, past a burst; 0: no limit
        int burst = 0;                      // requests above that rate answered at once, not delayed
        bool burst_waits = false;           // those requests wait for their turn instead (nginx's default)
        int refusal_status = 503;           // the answer past either limit
    };
    // Serves root on one port per site. Throws std::runtime_error when nginx cannot be started.
    nginx_server(const std::string& root, const std::vector<site>& sites);
    ~nginx_server();
    nginx_server(const nginx_server&) = delete;
    nginx_server& operator=(const nginx_server&) = delete;

    // "ADDRESS:PORT" of a site.
    std::string host(std::size_t site) const;

    // A request that nginx answered, as its access log has it (times in seconds of its clock, to
    // the millisecond).
    struct answered {
        int status = 0;
        std::size_t site = 0;
        double started = 0;  // its first bytes read
        double ended = 0;    // its answer sent whole
        std::string uri;
    };
    // Every request answered so far, in the order they ended (one still being answered is not).
    std::vector<answered> requests() const;

    // The server goes away as a stopped or crashed one does (its ports refuse connections), and
    // comes back on the same ports, as it was. come_back() throws std::runtime_error when nginx
    // cannot listen there again.
    void go_away() { stop(); }
    void come_back();

private:
    // True once every site answers; false when nginx ended (a port taken meanwhile).
    bool start(const std::string& root, const std::vector<site>& sites);
    // Starts nginx on the written configuration; true once every site answers.
    bool launch();
    void stop();

    temp_dir m_dir;
    pid_t m_pid = -1;
    std::vector<int> m_ports;
    std::vector<std::string> m_addresses;
};

}  // namespace talvor_test
