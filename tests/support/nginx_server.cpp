/*
 * Runs a real nginx as a child process for as long as the object lives, and reads its access log
 * back. The constructor has start() pick ports and write nginx.conf into m_dir, then launch()
 * forks nginx and polls until each site accepts a connection. The ports, addresses and
 * configuration outlive a stop, so come_back() can launch again without rewriting them. m_pid says
 * whether there is a child to signal and reap; it is -1 when there is none.
 */
#include "tests/support/nginx_server.h"

#include "tools/http_server/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvor_test {

namespace {

// A completed TCP connect counts as an answer; no HTTP request is sent. The address must be a
// numeric IPv4 one, since inet_pton resolves no names.
bool answers(const std::string& address, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        close(fd);
        return false;
    }
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Debian's nginx, where the package installs it.
constexpr const char* k_nginx = "/usr/sbin/nginx";

}  // namespace

// Each try picks new ports and rewrites the configuration. Only a false from start() leads to
// another try; an exception, such as a failed fork, leaves the loop at once.
nginx_server::nginx_server(const std::string& root, const std::vector<site>& sites)
{
    // A port is free when it is picked and may be taken before nginx binds it: a few tries.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(root, sites)) return;
    throw std::runtime_error("nginx_server: nginx did not start; see " + m_dir.file("error.log"));
}

nginx_server::~nginx_server() { stop(); }

// An index past the last site throws std::out_of_range through at().
std::string nginx_server::host(std::size_t site) const
{
    return m_addresses.at(site) + ":" + std::to_string(m_ports.at(site));
}

bool nginx_server::start(const std::string& root, const std::vector<site>& sites)
{
    // An earlier failed try leaves its entries here, and host(i) would go on returning those old
    // ports if they were not cleared.
    m_ports.clear();
    m_addresses.clear();
    for (const site& s : sites) m_addresses.push_back(s.address);
    {
        // The closed_port objects are destroyed together at the end of this block, after the last
        // port is picked and before nginx is launched to bind those numbers.
        std::vector<std::unique_ptr<closed_port>> picked;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            picked.push_back(std::make_unique<closed_port>());
            m_ports.push_back(picked.back()->port());
        }
    }
    const std::string dir = m_dir.str();
    std::ofstream conf(m_dir.file("nginx.conf"), std::ios::trunc);
    // With "daemon off" the forked child stays the nginx master, so m_pid is the process to signal
    // and wait for.
    conf << "worker_processes 1;\ndaemon off;\npid " << dir << "nginx.pid;\nerror_log " << dir << "error.log;\n";
    // A master started as root hands its workers to an account that cannot read the test's folders.
    if (geteuid() == 0) conf << "user root;\n";
    conf << "events { worker_connections 1024; }\nhttp {\n"
         << "    log_format answered '$status $server_addr:$server_port $msec $request_time $request_uri';\n"
         << "    access_log " << m_dir.file("access.log") << " answered;\n"
         << "    default_type application/octet-stream;\n";
    // Without these, nginx uses the temporary folders compiled into it, which an ordinary account
    // may be unable to create or write.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf << "    " << temp << "_temp_path " << dir << temp << ";\n";
    // nginx accepts zone declarations only at http level, hence a loop of their own before the
    // server blocks. The client's address is the key, which makes the limits count per client.
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].connections_per_client > 0)
            conf << "    limit_conn_zone $binary_remote_addr zone=site" << i << ":1m;\n";
        if (sites[i].requests_per_second > 0)
            conf << "    limit_req_zone $binary_remote_addr zone=rate" << i
                 << ":1m rate=" << sites[i].requests_per_second << "r/s;\n";
    }
    for (std::size_t i = 0; i < sites.size(); ++i) {
        conf << "    server {\n        listen " << host(i) << ";\n        root " << root << ";\n";
        // A sharing site counts in zone site0 with the first site's limit, and its own
        // connections_per_client is not used for limit_conn. The refusal status remains its own.
        const std::size_t zone = sites[i].shares_first_limit ? 0 : i;
        if (sites[zone].connections_per_client > 0)
            conf << "        limit_conn site" << zone << " " << sites[zone].connections_per_client
                 << ";\n        limit_conn_status " << sites[i].refusal_status << ";\n";
        if (sites[i].requests_per_second > 0) {
            // Without a burst, the limit as nginx has it by default ("burst=0" is refused).
            conf << "        limit_req zone=rate" << i;
            // A rate of 5 with burst 3 on site 0 gives "limit_req zone=rate0 burst=3 nodelay";
            // burst_waits drops the "nodelay".
            if (sites[i].burst > 0) conf << " burst=" << sites[i].burst << (sites[i].burst_waits ? "" : " nodelay");
            conf << ";\n        limit_req_status " << sites[i].refusal_status << ";\n";
        }
        if (sites[i].bytes_per_second > 0) conf << "        limit_rate " << sites[i].bytes_per_second << ";\n";
        conf << "    }\n";
    }
    conf << "}\n";
    // Closing flushes the buffer, so the check that follows also sees a write that fails only
    // then, and nginx finds the file complete.
    conf.close();
    if (!conf) throw std::runtime_error("nginx_server: cannot write " + m_dir.file("nginx.conf"));
    return launch();
}

std::vector<nginx_server::answered> nginx_server::requests() const
{
    std::vector<answered> out;
    std::ifstream log(m_dir.file("access.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream in(line);
        answered a;
        std::string host;
        double seconds = 0;
        // A line that nginx is still writing is left for the next read.
        if (!(in >> a.status >> host >> a.ended >> seconds >> a.uri)) continue;
        // The log has the moment of the end and the duration: 100.250 with 0.200 means a start at
        // 100.050.
        a.started = a.ended - seconds;
        for (std::size_t i = 0; i < m_ports.size(); ++i)
            if (host == this->host(i)) a.site = i;
        out.push_back(std::move(a));
    }
    return out;
}

void nginx_server::come_back()
{
    // A server that is still running is left alone.
    if (m_pid > 0) return;
    // The ports were ours a moment ago; another process may have taken one since, which a test
    // reads as nginx not starting.
    if (!launch()) throw std::runtime_error("nginx_server: nginx did not come back; see " + m_dir.file("error.log"));
}

bool nginx_server::launch()
{
    const std::string dir = m_dir.str();
    const std::string program = k_nginx;
    const std::string prefix = dir, config = m_dir.file("nginx.conf"), error_log = m_dir.file("error.log");
    // "-e" sends messages from before the configuration is read to the same error.log that the
    // exceptions name.
    std::vector<std::string> args = {program, "-p", prefix, "-c", config, "-e", error_log};
    // The pointers refer into args, which must stay unchanged until execv. Both are built before
    // the fork, so the child need not allocate memory.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // nginx ends with the test's process, also when that is killed (a test's time-out).
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The death signal is not sent for a parent that died before prctl ran; the changed parent
        // id reveals that case. _exit keeps the child from running the test process's exit
        // handlers.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (m_pid < 0) {
        m_pid = -1;
        throw std::runtime_error("nginx_server: cannot start " + program);
    }
    const auto limit = std::chrono::steady_clock::now() + k_prompt_limit;
    for (;;) {
        bool all = true;
        for (std::size_t i = 0; i < m_ports.size(); ++i) all = all && answers(m_addresses[i], m_ports[i]);
        if (all) return true;
        int status = 0;
        // waitpid has reaped the child here, so its id is dropped before stop() could signal a
        // process that reuses it.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > limit) {
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns once the child is reaped, retrying when a signal interrupts the wait. Clearing m_pid
// makes a second call harmless, as when the destructor follows go_away().
void nginx_server::stop()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

}  // namespace talvor_test
