// HTTP transfers against the local test server.
// Sections: the fixture; requests (memory, POST, downloads, statuses); connection errors and stalls;
// progress, cancelling and deletion; redirects, proxy, trace, size limit and certificates; helpers.
#include "core/files/FILE_compress.h"
#include "core/sockets/UTL_http.h"
#include "core/sockets/UTL_http_transfer.h"
#include "core/types/UTL_runtime.h"
#include "tools/http_server/test_http_server.h"
#include "tests/core/zip/zip_fixture.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

using namespace talvor_test;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

const std::string k_unresolvable_host = unresolvable_host();

bool wait_done(const UTL_http_request& request, int timeout_ms = 20000)
{
    auto until = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (!request.is_done()) {
        if (clock_type::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program run without a shell, its output discarded; ended (if still running) on destruction.
class child_process {
public:
    explicit child_process(const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~child_process()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool started() const { return m_pid > 0; }
    int wait()
    {
        int status = -1;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
private:
    pid_t m_pid = -1;
};

class http_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Requests must reach 127.0.0.1 directly whatever the environment says.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            unsetenv(name);
        UTL_log_init();
        UTL_runtime_build_platform_text();
        UTL_http_init();
    }
    void TearDown() override
    {
        UTL_http_reset_settings();
        g_get_beta.store(false);
    }

    temp_dir m_root;
    temp_dir m_out;
    test_http_server m_server{m_root.path().string()};
};

TEST_F(http_test, memory_request_keeps_the_body_and_reports_progress)
{
    std::string payload(200000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
    write_file(m_root.file("data.bin"), payload);

    UTL_http_request request(m_server.url("/data.bin"), "", nullptr);
    ASSERT_TRUE(wait_done(request));
    EXPECT_TRUE(request.succeeded());
    EXPECT_EQ(request.get_result_code(), 0u);
    EXPECT_EQ(std::string(request.get_body().begin(), request.get_body().end()), payload);
    EXPECT_EQ(request.get_percent_done(), 100.0f);
    EXPECT_GT(request.get_bytes_per_second(), 0.0f);
    EXPECT_EQ(m_server.requests().at(0).method, "GET");
}

TEST_F(http_test, user_agent_names_the_release_channel_and_platform)
{
    const std::regex shape("Talvor Installer 4\\.12r1-(final|beta)-LIN\\d+\\.\\d+_64_64bit");
    for (bool beta : {false, true}) {
        g_get_beta.store(beta);
        UTL_http_request request(m_server.url("/ua"), "", nullptr);
        ASSERT_TRUE(wait_done(request));
    }
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string final_agent = requests[0].header("User-Agent");
    const std::string beta_agent = requests[1].header("User-Agent");
    EXPECT_TRUE(std::regex_match(final_agent, shape)) << final_agent;
    EXPECT_EQ(final_agent, "Talvor Installer 4.12r1-final-" + g_runtime_info.m_platform);
    EXPECT_EQ(beta_agent, "Talvor Installer 4.12r1-beta-" + g_runtime_info.m_platform);
}

TEST_F(http_test, post_sends_the_json_body)
{
    m_server.set_response("/collect", "{\"ok\":true}", "application/json");
    UTL_http_request request(m_server.url("/collect"), "{\"hit\":1}", nullptr);
    ASSERT_TRUE(wait_done(request));
    EXPECT_TRUE(request.succeeded());
    EXPECT_EQ(std::string(request.get_body().begin(), request.get_body().end()), "{\"ok\":true}");
    auto seen = m_server.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.body, "{\"hit\":1}");
}

TEST_F(http_test, blanks_in_the_url_are_sent_escaped)
{
    write_file(m_root.file("a b.txt"), "spaced");
    UTL_http_request request(m_server.url("/a b.txt"), "", nullptr);
    ASSERT_TRUE(wait_done(request));
    EXPECT_TRUE(request.succeeded());
    EXPECT_EQ(request.get_url(), m_server.url("/a%20b.txt"));
    EXPECT_EQ(m_server.requests().at(0).target, "/a%20b.txt");
}

TEST_F(http_test, download_writes_the_file_or_reports_where_the_write_failed)
{
    write_file(m_root.file("list.txt"), "server list\n");
    {
        UTL_http_request request(m_server.url("/list.txt"), m_out.file("list.txt"), false, nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_TRUE(request.succeeded());
        EXPECT_EQ(read_file(m_out.file("list.txt")), "server list\n");
        EXPECT_EQ(request.get_error_line(), -1);
    }
    {
        UTL_http_request request(m_server.url("/list.txt"), m_out.file("no/such/folder/list.txt"), false, nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_FALSE(request.succeeded());
        EXPECT_EQ(request.get_result_code() >> 28, 4u);
        EXPECT_FALSE(request.get_error_file().empty());
        EXPECT_NE(request.get_error_line(), -1);
    }
}

TEST_F(http_test, download_with_decompress_unpacks_into_the_destination_folder)
{
    write_zip(m_root.file("directory.txt.zip"), {{"directory.txt", "the directory"}, {"extra.txt", "extra"}});
    write_file(m_root.file("plain.txt"), "not a zip archive");
    write_zip(m_root.file("evil.zip"), {{"ok.txt", "fine"}, {"../escaped.txt", "payload"}});
    fs::create_directories(m_out.path() / "tmp");
    const std::string destination = m_out.str() + "tmp/directory.txt";

    {
        UTL_http_request request(m_server.url("/directory.txt.zip"), destination, true, nullptr, "directory.txt");
        ASSERT_TRUE(wait_done(request));
        EXPECT_TRUE(request.succeeded());
        EXPECT_EQ(read_file(destination), "the directory");
        EXPECT_FALSE(fs::exists(m_out.path() / "tmp" / "extra.txt"));
    }
    log_capture log;
    {
        UTL_http_request request(m_server.url("/plain.txt"), destination, true, nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_FALSE(request.succeeded());
        EXPECT_EQ(request.get_result_code(), FILE_ZIP_CANNOT_OPEN);
    }
    {
        UTL_http_request request(m_server.url("/evil.zip"), destination, true, nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_EQ(request.get_result_code(), FILE_ZIP_BAD_ARCHIVE);
        EXPECT_FALSE(fs::exists(m_out.path() / "escaped.txt"));
    }
    EXPECT_THAT(log.text(), ::testing::HasSubstr("Decompression error: "));
    EXPECT_THAT(log.text(), ::testing::HasSubstr(" for URL " + m_server.url("/plain.txt")));
}

TEST_F(http_test, http_status_other_than_200_fails_with_family_2)
{
    log_capture log;
    UTL_http_request request(m_server.url("/missing.txt"), "", nullptr);
    ASSERT_TRUE(wait_done(request));
    EXPECT_TRUE(request.is_done());
    EXPECT_FALSE(request.succeeded());
    EXPECT_EQ(request.get_result_code(), 0x20000194u);
    EXPECT_FALSE(UTL_is_connection_error(request.get_result_code()));
    EXPECT_THAT(log.text(), ::testing::HasSubstr("E/NET: Download failed with http error: 404 for URL " +
                                                 m_server.url("/missing.txt")));
}

// Every way of not reaching the server or losing the transfer is a connection error.
TEST_F(http_test, unreachable_servers_and_broken_transfers_are_connection_errors)
{
    write_file(m_root.file("big.bin"), std::string(10000, 'b'));
    m_server.set_fault("/refused", http_fault::refused());
    m_server.set_fault("/big.bin", http_fault::dropped_after(1000));
    closed_port closed;

    struct connection_case {
        std::string url;
        UTL_err_code code;
    };
    const connection_case cases[] = {
        {"http://" + k_unresolvable_host + "/x", 0x10000006},
        {"http://127.0.0.1:" + std::to_string(closed.port()) + "/x", 0x10000007},
        {m_server.url("/refused"), 0x10000034},
        {m_server.url("/big.bin"), 0x10000012},
    };
    log_capture log;
    for (const connection_case& c : cases) {
        SCOPED_TRACE(c.url);
        UTL_http_request request(c.url, "", nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_EQ(request.get_result_code(), c.code);
        EXPECT_TRUE(UTL_is_connection_error(request.get_result_code()));
    }
    EXPECT_THAT(log.text(),
                ::testing::HasSubstr("E/NET: Download failed with error: 6 for URL http://" + k_unresolvable_host));
}

// The stall rule measures silence, not the length of the transfer.
TEST_F(http_test, stalled_transfers_are_aborted_and_slow_ones_are_not)
{
    UTL_http_set_stall_limit_usec(2'000'000);
    write_file(m_root.file("slow.bin"), std::string(6000, 's'));
    m_server.set_fault("/stall.bin", http_fault::stalled());
    m_server.set_response("/stall.bin", std::string(1000, 'x'));
    m_server.set_fault("/late.bin", http_fault::delayed(8000));
    m_server.set_response("/late.bin", "late");
    m_server.set_fault("/slow.bin", http_fault::throttled(4000));

    UTL_http_request stalled(m_server.url("/stall.bin"), "", nullptr);
    UTL_http_request late(m_server.url("/late.bin"), "", nullptr);
    UTL_http_request slow(m_server.url("/slow.bin"), "", nullptr);
    ASSERT_TRUE(wait_done(stalled));
    ASSERT_TRUE(wait_done(late));
    ASSERT_TRUE(wait_done(slow));
    EXPECT_EQ(stalled.get_result_code(), 0x1000001Cu);
    EXPECT_EQ(late.get_result_code(), 0x1000001Cu);
    EXPECT_EQ(slow.get_result_code(), 0u);
    EXPECT_EQ(slow.get_body().size(), 6000u);
}

// An error answer is its status line: its page is kept nowhere and never waited for, however
// slowly it comes, also where the stall limit would never end the request.
TEST_F(http_test, an_error_answer_is_judged_by_its_status_line_whatever_its_page)
{
    UTL_http_set_stall_limit_usec(3600'000'000);
    const struct {
        const char* name;
        http_fault answer;
        UTL_err_code result;
    } cases[] = {
        {"a large page sent at once", http_fault::status_page(503, 8 << 20), 0x200001F7u},
        {"a page that trickles for ever", http_fault::status_page(503, 1 << 20, 1), 0x200001F7u},
        {"a 429 whose page trickles for ever", http_fault::status_page(429, 1 << 20, 1), 0x200001ADu},
        {"a small page", http_fault::status_page(404, 1000), 0x20000194u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.set_fault("/error.bin", c.answer);
        UTL_http_request request(m_server.url("/error.bin"), "", nullptr);
        ASSERT_TRUE(wait_done(request, static_cast<int>(std::chrono::milliseconds(k_prompt_limit).count())));
        EXPECT_EQ(request.get_result_code(), c.result);
        EXPECT_TRUE(request.get_body().empty()) << request.get_body().size();
    }
}

// A body followed by stray bytes on a connection kept alive spoils the next answer on it: the
// transfer says which answers came on a connection made for them, and a transfer told to use
// connections of their own never reads another answer's leftovers.
TEST_F(http_test, stray_bytes_after_a_body_spoil_only_a_connection_kept_alive)
{
    struct body_sink final : UTL_http_transfer::sink {
        std::string body;
        bool on_data(const char* data, std::size_t size) override
        {
            body.append(data, size);
            return true;
        }
    };
    m_server.set_response("/unit.bin", "the unit");
    m_server.set_fault("/unit.bin", http_fault::stray_after("\r\n"));
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "connections of their own" : "connections kept alive");
        UTL_http_transfer transfer;
        transfer.set_fresh_connections(fresh);
        body_sink first, second;
        const UTL_http_transfer::result a = transfer.perform(m_server.url("/unit.bin"), first, 5);
        EXPECT_EQ(a.code, UTL_TRANSFER_OK);
        EXPECT_TRUE(a.new_connection);
        EXPECT_EQ(first.body, "the unit");
        const UTL_http_transfer::result b = transfer.perform(m_server.url("/unit.bin"), second, 5);
        EXPECT_EQ(b.new_connection, fresh);
        if (fresh) {
            EXPECT_EQ(b.code, UTL_TRANSFER_OK);
            EXPECT_EQ(second.body, "the unit");
        } else {
            EXPECT_TRUE(b.code == UTL_TRANSFER_UNSUPPORTED_PROTOCOL || b.code == UTL_TRANSFER_WEIRD_SERVER_REPLY)
                << b.code;
        }
    }
}

TEST_F(http_test, progress_and_rate_are_readable_while_the_request_runs)
{
    write_file(m_root.file("drip.bin"), std::string(60000, 'd'));
    m_server.set_fault("/drip.bin", http_fault::throttled(40000));

    UTL_http_request request(m_server.url("/drip.bin"), "", nullptr);
    bool saw_partial = false;
    while (!request.is_done()) {
        float percent = request.get_percent_done();
        if (percent > 0 && percent < 100 && request.get_bytes_per_second() > 0 && request.get_bytes_received() > 0)
            saw_partial = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(request.succeeded());
    EXPECT_TRUE(saw_partial);
}

struct recording_subscriber : UTL_http_subscriber {
    std::atomic<UTL_http_request*> request{nullptr};
    std::atomic<int> calls{0};
    std::atomic<UTL_err_code> code{1};
    std::atomic<bool> saw_done{false};
    bool delete_request = false;
    void request_done() override
    {
        UTL_http_request* r = request.load();
        while (!r) r = request.load();  // set right after construction
        saw_done.store(r->is_done());
        code.store(r->get_result_code());
        if (delete_request) delete r;
        calls.fetch_add(1);
    }
};

TEST_F(http_test, destroying_a_running_request_cancels_it_promptly)
{
    write_file(m_root.file("huge.bin"), std::string(1 << 20, 'h'));
    m_server.set_fault("/huge.bin", http_fault::throttled(1000));  // 17 minutes for the whole file

    recording_subscriber subscriber;
    auto request = std::make_unique<UTL_http_request>(m_server.url("/huge.bin"), m_out.file("huge.bin"), false,
                                                      &subscriber);
    subscriber.request.store(request.get());
    // Destroyed once bytes have arrived: the transfer is under way, not still connecting.
    const auto until = clock_type::now() + k_prompt_limit;
    while (request->get_bytes_received() == 0 && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(request->get_bytes_received(), 0u) << "no byte arrived";
    auto start = clock_type::now();
    request.reset();
    EXPECT_LT(clock_type::now() - start, talvor_test::k_prompt_limit);
    EXPECT_EQ(subscriber.calls.load(), 1);
    EXPECT_TRUE(subscriber.saw_done.load());
    EXPECT_EQ(subscriber.code.load(), 0x1000001Cu);
    EXPECT_FALSE(fs::exists(m_out.file("huge.bin")));
}

TEST_F(http_test, subscriber_may_delete_its_request_when_told)
{
    m_server.set_response("/done", "done");
    recording_subscriber subscriber;
    subscriber.delete_request = true;
    auto* request = new UTL_http_request(m_server.url("/done"), "", &subscriber);
    subscriber.request.store(request);
    auto until = clock_type::now() + std::chrono::seconds(20);
    while (subscriber.calls.load() == 0 && clock_type::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(subscriber.calls.load(), 1);
    EXPECT_EQ(subscriber.code.load(), 0u);
}

TEST_F(http_test, redirects_are_followed_at_most_ten_times_and_only_to_http)
{
    closed_port ftp;
    m_server.set_response("/target", "arrived");
    m_server.set_fault("/hop", http_fault::answer_status(302, "/target"));
    m_server.set_fault("/loop", http_fault::answer_status(302, "/loop"));
    m_server.set_fault("/to_ftp",
                       http_fault::answer_status(302, "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/x"));
    m_server.set_fault("/to_file", http_fault::answer_status(302, "file:///etc/hostname"));

    struct redirect_case {
        std::string path;
        UTL_err_code code;
        std::size_t requests;
    };
    const redirect_case cases[] = {
        {"/hop", 0, 2},
        {"/loop", 0x1000002F, 11},   // too many redirects after the tenth
        {"/to_ftp", 0x10000001, 1},  // unsupported protocol: never connects
        {"/to_file", 0x10000001, 1},
    };
    for (const redirect_case& c : cases) {
        SCOPED_TRACE(c.path);
        std::size_t before = m_server.request_count();
        UTL_http_request request(m_server.url(c.path), "", nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_EQ(request.get_result_code(), c.code);
        EXPECT_EQ(m_server.request_count() - before, c.requests);
    }
}

TEST_F(http_test, proxy_applies_to_every_request)
{
    test_http_server proxy;
    const std::string url = "http://" + k_unresolvable_host + "/file.txt";
    proxy.set_response(url, "via proxy");
    UTL_http_set_proxy(proxy.host());
    std::string stored;
    UTL_http_get_proxy(stored);
    EXPECT_EQ(stored, proxy.host());

    UTL_http_request in_memory(url, "", nullptr);
    UTL_http_request download(url, m_out.file("file.txt"), false, nullptr);
    ASSERT_TRUE(wait_done(in_memory));
    ASSERT_TRUE(wait_done(download));
    EXPECT_TRUE(in_memory.succeeded());
    EXPECT_TRUE(download.succeeded());
    EXPECT_EQ(read_file(m_out.file("file.txt")), "via proxy");
    ASSERT_EQ(proxy.request_count(), 2u);
    for (const auto& seen : proxy.requests()) EXPECT_EQ(seen.target, url);
    EXPECT_EQ(m_server.request_count(), 0u);
}

// A proxy that refuses a request itself answers with a status, whether it was asked for the page
// (http) or for a tunnel to the server (CONNECT, for https): the request ends with that status,
// never as a connection that was not answered, and the server behind the proxy is never asked.
TEST_F(http_test, a_proxys_own_refusal_ends_the_request_with_its_status)
{
    const struct {
        const char* name;
        std::string url;
        std::string proxied;  // the target the proxy sees
        int status;
    } cases[] = {
        {"a page asked through the proxy", "http://" + k_unresolvable_host + "/file.txt",
         "http://" + k_unresolvable_host + "/file.txt", 429},
        {"a tunnel refused", "https://" + k_unresolvable_host + "/file.txt", k_unresolvable_host + ":443", 429},
        {"a tunnel refused for a while", "https://" + k_unresolvable_host + "/file.txt", k_unresolvable_host + ":443",
         503},
        {"a tunnel that wants a sign-in", "https://" + k_unresolvable_host + "/file.txt", k_unresolvable_host + ":443",
         407},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_http_server proxy;
        proxy.set_fault(c.proxied, http_fault::busy(c.status, 7));
        UTL_http_set_proxy(proxy.host());
        UTL_http_request request(c.url, "", nullptr);
        ASSERT_TRUE(wait_done(request));
        EXPECT_EQ(request.get_result_code(), UTL_make_err(UTL_ERR_HTTP, c.status));
        EXPECT_EQ(UTL_is_proxy_connection_error(request.get_result_code(), c.url), c.status == 407);
        UTL_http_set_proxy("");
        ASSERT_EQ(proxy.request_count(), 1u);
        EXPECT_EQ(proxy.requests()[0].target, c.proxied);
    }
    EXPECT_EQ(m_server.request_count(), 0u);
}

namespace {

const char* const k_proxy_variables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                         "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The proxy variables of the environment, set for the object's life; none of them afterwards.
class proxy_environment {
public:
    explicit proxy_environment(const std::vector<std::pair<std::string, std::string>>& values)
    {
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~proxy_environment()
    {
        for (const char* name : k_proxy_variables) unsetenv(name);
    }
    proxy_environment(const proxy_environment&) = delete;
    proxy_environment& operator=(const proxy_environment&) = delete;
};

}  // namespace

// Where a request's proxy comes from, as the transfer library chooses it: the setting before the
// environment; the scheme's variable before "all_proxy"; the lower-case name before the upper-case
// one, and never "HTTP_PROXY"; an empty variable as none. The variables after the one taken that
// name a proxy too are the ones the library takes in turn once it is gone. "no_proxy" (else
// "NO_PROXY") that names the host sends the request past any of them, the setting's included.
TEST_F(http_test, the_proxy_of_a_request_and_where_it_comes_from)
{
    using vars = std::vector<std::pair<std::string, std::string>>;
    using names = std::vector<std::string>;
    const std::string http = "http://mirror.example/x.zip", https = "https://mirror.example/x.zip";
    const struct {
        const char* what;
        const std::string& url;
        const char* set;
        vars environment;
        const char* host;
        const char* variable;
        names then;
        const char* direct_by = "";
    } rows[] = {
        {"nothing", http, "", {}, "", "", {}},
        {"the setting", http, "user:pw@proxy.example:3128", {}, "proxy.example:3128", "", {}},
        {"the setting before the environment",
         http,
         "proxy.example:3128",
         {{"http_proxy", "h.example:1"}, {"all_proxy", "a.example:2"}},
         "proxy.example:3128",
         "",
         {"http_proxy", "all_proxy"}},
        {"http_proxy before all_proxy",
         http,
         "",
         {{"http_proxy", "http://h.example:1"}, {"all_proxy", "a.example:2"}},
         "h.example:1",
         "http_proxy",
         {"all_proxy"}},
        {"HTTP_PROXY is never read", http, "", {{"HTTP_PROXY", "u.example:1"}}, "", "", {}},
        {"ALL_PROXY after an empty all_proxy",
         http,
         "",
         {{"HTTP_PROXY", "u.example:1"}, {"all_proxy", ""}, {"ALL_PROXY", "a.example:2"}},
         "a.example:2",
         "ALL_PROXY",
         {}},
        {"https_proxy is not for http",
         http,
         "",
         {{"https_proxy", "s.example:1"}, {"all_proxy", "socks5://a.example:1080"}},
         "a.example:1080",
         "all_proxy",
         {}},
        {"every variable of https",
         https,
         "",
         {{"https_proxy", "s.example:1"},
          {"HTTPS_PROXY", "t.example:2"},
          {"all_proxy", "a.example:3"},
          {"ALL_PROXY", "b.example:4"}},
         "s.example:1",
         "https_proxy",
         {"HTTPS_PROXY", "all_proxy", "ALL_PROXY"}},
        {"HTTPS_PROXY after an empty https_proxy",
         https,
         "",
         {{"https_proxy", ""}, {"HTTPS_PROXY", "t.example:2"}},
         "t.example:2",
         "HTTPS_PROXY",
         {}},
        {"http_proxy is not for https",
         "HTTPS://mirror.example/",
         "",
         {{"http_proxy", "h.example:1"}, {"ALL_PROXY", "b.example:4"}},
         "b.example:4",
         "ALL_PROXY",
         {}},
        {"no_proxy past the setting",
         http,
         "proxy.example:3128",
         {{"no_proxy", "mirror.example"}},
         "",
         "",
         {},
         "no_proxy"},
        {"no_proxy past the environment",
         https,
         "",
         {{"https_proxy", "s.example:1"}, {"no_proxy", ".example"}},
         "",
         "",
         {},
         "no_proxy"},
        {"NO_PROXY after an empty no_proxy",
         http,
         "",
         {{"all_proxy", "a.example:2"}, {"no_proxy", ""}, {"NO_PROXY", "*"}},
         "",
         "",
         {},
         "NO_PROXY"},
        {"NO_PROXY unread after no_proxy",
         http,
         "",
         {{"all_proxy", "a.example:2"}, {"no_proxy", "other.example"}, {"NO_PROXY", "*"}},
         "a.example:2",
         "all_proxy",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UTL_http_set_proxy(row.set);
        const proxy_environment environment(row.environment);
        const UTL_http_proxy_use use = UTL_http_proxy_for(row.url);
        EXPECT_EQ(use.host, row.host);
        EXPECT_EQ(use.variable, row.variable);
        EXPECT_EQ(use.then_variables, row.then);
        EXPECT_EQ(use.direct_by, row.direct_by);
        EXPECT_EQ(UTL_is_proxy_connection_error(UTL_make_err(UTL_ERR_HTTP, 407), row.url), *row.host != '\0');
    }
}

// "no_proxy" read as the transfer library reads it. Each row is also asked of the library, with the
// proxy set and with it named by "all_proxy": a request it sends directly never reaches the proxy
// (one to the unresolvable name fails at its lookup), so a rule read otherwise than the library
// reads it fails here.
TEST_F(http_test, no_proxy_names_the_hosts_the_transfer_library_asks_directly)
{
    test_http_server proxy;
    m_server.set_response("/x", "direct");
    const std::string far = k_unresolvable_host;  // "xxx…x.invalid"
    const struct {
        const char* no_proxy;
        std::string host;
        bool direct;
    } rows[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"10.0.0.1, 127.0.0.1", "127.0.0.1", true},
        {"127.0.0.0/8", "127.0.0.1", true},
        {"127.0.0.0/31", "127.0.0.1", true},
        {"127.0.0.2/31", "127.0.0.1", false},
        {"10.0.0.0/8", "127.0.0.1", false},
        {"0.0.1", "127.0.0.1", false},      // an address is no domain
        {"localhost", "127.0.0.1", false},  // nor a name
        {"127.0.0.1:1", "127.0.0.1", false},
        {"*", far, true},
        {"other.example,*", far, false},  // "*" only as the whole list
        {"", far, false},
        {far.c_str(), far, true},
        {"invalid", far, true},
        {".INVALID.", far, true},
        {"x.invalid", far, false},  // a tail of the name that is no domain of it
        {"other.example invalid", far, true},
        {"other.example,\t,, invalid", far, true},
        {"www.invalid", far, false},
        {"invalid", "www." + far, true},
    };
    for (const bool set : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.no_proxy) + " for " + row.host +
                         (set ? " with the proxy set" : " with all_proxy"));
            UTL_http_set_proxy(set ? proxy.host() : "");
            std::vector<std::pair<std::string, std::string>> variables;
            variables.emplace_back("no_proxy", row.no_proxy);
            if (!set) variables.emplace_back("all_proxy", proxy.host());
            const proxy_environment environment(variables);
            const std::string url = "http://" + row.host + ":" + std::to_string(m_server.port()) + "/x";
            EXPECT_EQ(UTL_http_proxy_for(url).host.empty(), row.direct);
            EXPECT_EQ(UTL_http_proxy_for(url).direct_by, row.direct ? "no_proxy" : "");
            const std::size_t before = proxy.request_count();
            UTL_http_request request(url, "", nullptr);
            ASSERT_TRUE(wait_done(request));
            EXPECT_EQ(proxy.request_count() == before, row.direct) << std::hex << request.get_result_code();
        }
    }
}

// The trace shows proxy credentials, so it only appears when asked for.
TEST_F(http_test, libcurl_trace_is_off_unless_asked_for)
{
    m_server.set_response("/x", "x");
    UTL_http_set_proxy("user:secret@" + m_server.host());
    for (bool verbose : {false, true}) {
        UTL_http_set_verbose(verbose);
        ::testing::internal::CaptureStderr();
        {
            UTL_http_request request("http://" + k_unresolvable_host + "/x", "", nullptr);
            wait_done(request);
        }
        std::string trace = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(trace.find("Proxy-Authorization") != std::string::npos, verbose) << trace;
    }
}

TEST_F(http_test, oversized_responses_are_refused)
{
    write_file(m_root.file("big.bin"), std::string(5000, 'b'));
    UTL_http_set_max_body_bytes(4096);
    UTL_http_request request(m_server.url("/big.bin"), "", nullptr);
    ASSERT_TRUE(wait_done(request));
    EXPECT_EQ(request.get_result_code(), 0x1000003Fu);
    EXPECT_LE(request.get_body().size(), 4096u);
}

// A TLS server on 127.0.0.1 with a certificate nobody vouches for must be refused.
TEST_F(http_test, certificates_are_checked)
{
    const std::string key = m_out.file("key.pem");
    const std::string cert = m_out.file("cert.pem");
    child_process make_cert({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!make_cert.started() || make_cert.wait() != 0) GTEST_SKIP() << "no openssl program";
    int port;
    {
        closed_port free_port;  // released again for the TLS server
        port = free_port.port();
    }
    child_process tls_server({"openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(port),
                              "-cert", cert, "-key", key});
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        listening = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(listening);

    UTL_http_request request("https://127.0.0.1:" + std::to_string(port) + "/", "", nullptr);
    ASSERT_TRUE(wait_done(request));
    EXPECT_EQ(request.get_result_code(), 0x1000003Cu);  // peer certificate not verified
}

TEST(http_helpers, url_encoding_and_blank_escaping)
{
    EXPECT_EQ(UTL_url_encode("a b&c"), "a%20b%26c");
    EXPECT_EQ(UTL_url_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(UTL_url_encode("/\xC3\xA9?="), "%2F%C3%A9%3F%3D");
    std::string text = " a b+c ";
    UTL_http_escape_spaces(text);
    EXPECT_EQ(text, "%20a%20b+c%20");
}

// A message names the server, never the credentials its address may carry.
TEST(http_helpers, the_host_of_a_url_for_messages)
{
    const struct {
        const char* url;
        const char* host;
    } cases[] = {{"http://127.0.0.1:4711/_lookup_11_/server_list_11.txt", "127.0.0.1:4711"},
                 {"http://lookup.talvor.example/_lookup_11_/a b.txt", "lookup.talvor.example"},
                 {"https://joe:s3cret@mirror.example:8443/x", "mirror.example:8443"},
                 {"http://[::1]:8080/", "[::1]:8080"},
                 {"mirror.example/x", ""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(UTL_url_host(c.url), c.host) << c.url;
}

TEST(http_helpers, connection_errors_are_exactly_the_unreachable_codes)
{
    for (int code = 0; code < 100; ++code) {
        bool expected = code == 5 || code == 6 || code == 7 || code == 18 || code == 28 || code == 52 || code == 55 ||
                        code == 56;
        EXPECT_EQ(UTL_is_connection_error(UTL_make_err(UTL_ERR_CURL, code)), expected) << code;
    }
    EXPECT_FALSE(UTL_is_connection_error(0x20000194));
    EXPECT_FALSE(UTL_is_connection_error(0x40000006));
}

}  // namespace
