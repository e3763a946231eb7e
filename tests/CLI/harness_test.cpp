// The shell's harness as a process of its own, driven over loopback by clients that misbehave:
// it says where it listens, and no client can end it, freeze it or lock the others out.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// Reads what the descriptor has until the marker shows up in text or the time runs out.
// False on time-out; closed turns true at the end of the stream.
bool read_until(int fd, std::string& text, const std::string& marker, int timeout_ms, bool* closed = nullptr)
{
    const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (text.find(marker) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (closed) *closed = true;
            return text.find(marker) != std::string::npos;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// The harness with its standard output in a file (a pipe nobody drains would stop it).
class harness_process {
public:
    harness_process(const std::string& output_path, const std::vector<std::string>& options) : m_path(output_path)
    {
        const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        std::vector<std::string> args = {TALVOR_CLI_HARNESS_PATH};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out);
    }
    ~harness_process()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::string output() const { return talvor_test::read_file(m_path); }
    // The port the harness says it listens on, or 0.
    int port()
    {
        const std::string said = "The test shell listens on 127.0.0.1:";
        const auto end = clock_type::now() + std::chrono::seconds(20);
        while (clock_type::now() < end) {
            const std::string out = output();
            const std::size_t at = out.find(said);
            if (at != std::string::npos && out.find('\n', at) != std::string::npos)
                return std::atoi(out.c_str() + at + said.size());
            ::usleep(20000);
        }
        return 0;
    }
    // The exit status, or -1 when the harness is still running after the time.
    int wait(int timeout_ms)
    {
        const auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        do {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(20000);
        } while (clock_type::now() < end);
        return -1;
    }

private:
    std::string m_path;
    pid_t m_pid = -1;
};

class client {
public:
    explicit client(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~client() { ::close(m_fd); }
    void send(const std::string& bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    bool until(const std::string& marker, int timeout_ms = 10000)
    {
        return read_until(m_fd, m_in, marker, timeout_ms, &m_closed);
    }
    // Waits for the server to close this connection.
    bool closed_within(int timeout_ms)
    {
        read_until(m_fd, m_in, std::string(1, '\0') + "never sent", timeout_ms, &m_closed);
        return m_closed;
    }
    std::string take()
    {
        std::string t;
        t.swap(m_in);
        return t;
    }
    bool m_connected = false;
    bool m_closed = false;

private:
    int m_fd = -1;
    std::string m_in;
};

const std::string k_negotiation = "\xff\xfb\x01\xff\xfb\x03";
const std::string k_header = "I\n1000 Version\nCLI_SCRIPT\n";

}  // namespace

TEST(cli_harness, says_where_it_listens_and_no_client_ends_or_freezes_it)
{
    talvor_test::temp_dir dir;
    talvor_test::write_file(dir.file("self.txt"), k_header + "script \"" + dir.file("self.txt") + "\"\n");
    talvor_test::write_file(dir.file("far.ixn"), "I\n1 Version\n3 2147483647 2 2 (1 1 )\n");
    harness_process harness(dir.file("out.txt"), {"--testing", "--pref:_cli_port=0"});
    const int port = harness.port();
    ASSERT_GT(port, 0) << harness.output();

    client c(port);
    ASSERT_TRUE(c.m_connected);
    ASSERT_TRUE(c.until(k_negotiation));
    c.take();
    // A name the file reader refuses outright, a script that starts itself, a recording that
    // would play for years, a sub-negotiation longer than a read: each answered, and the harness
    // goes on.
    const struct {
        std::string bytes;
        std::string answer;
    } steps[] = {
        {"script a:b\r\n", "ERROR: unable to read command line script.\r\na:b\r\n"},
        {"script \"x\\\\y\"\r\n", "ERROR: unable to read command line script.\r\n"},
        {"script \"" + dir.file("self.txt") + "\"\r\necho alive\r\n", "\r\nalive\r\n"},
        {"replay \"" + dir.file("far.ixn") + "\"\r\necho replayed\r\n", "\r\nreplayed\r\n"},
        {"\xff\xfa\x18" + std::string(5000, 'q') + "\xff\xf0" + "echo long\r\n",
         "echo long\r\nExecuting:     echo long\r\nlong\r\n"},
    };
    for (const auto& s : steps) {
        c.send(s.bytes);
        EXPECT_TRUE(c.until(s.answer)) << s.bytes.substr(0, 40) << "\n" << c.take();
        c.take();
    }
    c.send("quit\r\n");
    // It ends in order; the refused recording failed the run, as a failed expectation does.
    EXPECT_EQ(harness.wait(10000), 1);
}

TEST(cli_harness, a_flood_of_connections_or_idle_clients_locks_no_one_out)
{
    talvor_test::temp_dir dir;
    harness_process harness(dir.file("out.txt"), {"--testing", "--pref:_cli_port=0", "--pref:_cli_idle_timeout=1"});
    const int port = harness.port();
    ASSERT_GT(port, 0) << harness.output();

    for (int i = 0; i < 3000; ++i) client quick(port);
    {
        client c(port);
        ASSERT_TRUE(c.until(k_negotiation, 5000));
    }
    // Idle clients fill every place: the next one hears so at once, and once the idle ones are
    // let go, a newcomer gets in.
    std::vector<std::unique_ptr<client>> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<client>(port));
        ASSERT_TRUE(idle.back()->until(k_negotiation, 5000)) << i;
    }
    {
        client extra(port);
        EXPECT_TRUE(extra.until("too many clients\r\n", 5000));
        EXPECT_TRUE(extra.closed_within(2000));
    }
    for (auto& c : idle) {
        EXPECT_TRUE(c->until("Disconnected after 1 seconds without input.\r\n", 5000));
        EXPECT_TRUE(c->closed_within(2000));
    }
    client newcomer(port);
    ASSERT_TRUE(newcomer.until(k_negotiation, 5000));
    newcomer.send("quit\r\n");
    EXPECT_EQ(harness.wait(10000), 0);
}
