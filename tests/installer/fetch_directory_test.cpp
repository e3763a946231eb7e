// The directory fetch against a sample release on the local test server.
#include "core/files/FILE_compress.h"
#include "core/files/FILE_ops.h"
#include "core/installer/UTL_installer.h"
#include "core/installer/INS_engine_state.h"
#include "tests/installer/data_test_util.h"
#include "tests/installer/transfer_clock.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "app/Installer-f/utils/download_directory.h"
#include "app/Installer-f/utils/INS_directory_hint.h"
#include "tools/sample_release/sample_release.h"
#include "tools/http_server/test_http_server.h"
#include "core/sockets/UTL_http.h"
#include "tests/core/zip/zip_fixture.h"
#include "tests/support/test_support.h"
#include "translation/TRN_languages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace talvor_test;
namespace fs = std::filesystem;

namespace {

class directory_fetch : public ::testing::Test {
protected:
    void SetUp() override { build(m_options); }

    // (Re)builds the release and serves it.
    void build(talvor_sample::release_options options)
    {
        m_server.reset();
        m_server = std::make_unique<test_http_server>(m_release.str() + "root");
        options.output_folder = m_release.str() + "root";
        options.host = m_server->host();
        std::string error;
        ASSERT_TRUE(talvor_sample::sample_release_build(options, talvor_sample::sample_release_demo_files(false),
                                                        talvor_sample::sample_release_demo_files(true), nullptr,
                                                        &error))
            << error;
        set_extra_options(m_extra);
        m_state.engine().m_server_list = UTL_server_list{};
    }
    void set_extra_options(const std::string& extra)
    {
        m_extra = extra;
        m_command_line.reset();  // its destructor clears the options
        m_command_line = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " " + m_extra);
    }
    std::string final_path(const std::string& name) const { return "/mirror1/talvor11_final/" + name; }
    std::string release_file(const std::string& served_path) const { return m_release.str() + "root" + served_path; }

    // Polls once per "frame" until a final state; records every progress value.
    int run(download_directory& fetch)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fetch.is_final() && std::chrono::steady_clock::now() < limit) {
            fetch.do_work();
            m_progress.emplace_back(fetch.state(), fetch.progress());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return fetch.state();
    }
    std::vector<std::string> requested_paths() const
    {
        std::vector<std::string> paths;
        for (const auto& r : m_server->requests()) paths.push_back(r.path);
        return paths;
    }

    // The remembered directory address lives in the data folder: each test has its own.
    temp_dir m_data;
    env_guard m_data_home{"XDG_DATA_HOME", m_data.str()};
    test_engine_state m_state;
    temp_dir m_release;
    talvor_sample::release_options m_options;
    std::unique_ptr<test_http_server> m_server;
    std::unique_ptr<options_guard> m_command_line;
    std::string m_extra;
    std::vector<std::pair<int, float>> m_progress;
};

}  // namespace

TEST_F(directory_fetch, reads_the_final_directory_in_network_mode)
{
    m_state.engine().m_directory_fetch_rate = 0;
    download_directory fetch(m_state.engine(), false);
    EXPECT_EQ(fetch.progress(), 0);
    ASSERT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    EXPECT_EQ(fetch.progress(), 0);
    EXPECT_EQ(requested_paths(),
              (std::vector<std::string>{"/_lookup_11_/server_list_11.txt", final_path("directory.txt.zip")}));
    EXPECT_EQ(m_state.engine().m_server_list.m_servers.size(), 2u);
    EXPECT_EQ(m_state.engine().m_directory.m_status, 1100);
    EXPECT_EQ(m_state.engine().m_directory.m_mode, INS_MODE_NETWORK);
    EXPECT_EQ(m_state.engine().m_directory.m_remote_folder, "talvor11_final");
    ASSERT_EQ(m_state.engine().m_directory.entry_count(), talvor_sample::sample_release_demo_files(false).size());
    for (const auto& entry : m_state.engine().m_directory.m_entries)
        for (const auto& record : entry) EXPECT_EQ(record.m_disc_number, -1);
    EXPECT_EQ(m_state.engine().m_current_disc, -1);
    EXPECT_GT(m_state.engine().m_directory_fetch_rate, 0);
    for (const auto& [state, percent] : m_progress) {
        EXPECT_GE(percent, state == download_directory::k_fetching_directory ? 25.0f : 0.0f);
        EXPECT_LE(percent, state == download_directory::k_fetching_server_list ? 25.0f : 100.0f);
    }
}

TEST_F(directory_fetch, betas_come_from_the_beta_folder)
{
    download_directory fetch(m_state.engine(), true);
    ASSERT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    EXPECT_EQ(requested_paths().back(), "/mirror1/talvor11_beta/directory.txt.zip");
    EXPECT_EQ(m_state.engine().m_directory.m_remote_folder, "talvor11_beta");
    EXPECT_EQ(m_state.engine().m_directory.entry_count(), talvor_sample::sample_release_demo_files(true).size());
}

TEST_F(directory_fetch, server_option_picks_the_server_of_the_directory)
{
    set_extra_options("--server=" + m_server->host() + "/mirror2/");
    download_directory fetch(m_state.engine(), false);
    ASSERT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    EXPECT_EQ(requested_paths().back(), "/mirror2/talvor11_final/directory.txt.zip");
}

TEST_F(directory_fetch, newer_formats_end_in_installer_too_old)
{
    for (const bool server_list_newer : {true, false}) {
        talvor_sample::release_options options;
        (server_list_newer ? options.server_list_version : options.directory_version) = 1200;
        build(options);
        download_directory fetch(m_state.engine(), false);
        EXPECT_EQ(run(fetch), download_directory::k_installer_too_old);
        EXPECT_EQ(fetch.error(), 0u);
        // A newer server list stops before the directory is asked for.
        EXPECT_EQ(m_server->request_count(), server_list_newer ? 1u : 2u);
    }
}

TEST_F(directory_fetch, http_failures_end_in_state_5_with_the_status)
{
    for (const bool missing_list : {true, false}) {
        m_server->clear_faults();
        http_fault not_found;
        not_found.status = 404;
        m_server->set_fault(missing_list ? "/_lookup_11_/server_list_11.txt" : final_path("directory.txt.zip"),
                            not_found);
        m_state.engine().m_directory.clear();
        download_directory fetch(m_state.engine(), false);
        EXPECT_EQ(run(fetch), download_directory::k_failed);
        EXPECT_EQ(fetch.error(), 0x20000194u);
        EXPECT_EQ(m_state.engine().m_directory.m_status, missing_list ? 0 : -1);
    }
}

// A refusal of the directory by the server that gave the server list is asked again after a pause,
// also when its page trickles on: the status line says what the answer is, and the page is never
// waited for, though no stall would end it.
TEST_F(directory_fetch, a_refused_directory_whose_page_trickles_is_asked_again)
{
    const std::uint64_t stall_before = UTL_http_set_stall_limit_usec(3600'000'000);
    m_server->push_fault(final_path("directory.txt.zip"), http_fault::status_page(503, 1 << 20, 1));
    download_directory fetch(m_state.engine(), false);
    EXPECT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    UTL_http_set_stall_limit_usec(stall_before);
    const std::vector<std::string> paths = requested_paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), final_path("directory.txt.zip")), 2);
}

// A directory refused with a wait asked for (429, Retry-After) is asked again once the wait is over,
// once for each refusal: never at once, however often it refuses.
TEST_F(directory_fetch, a_directory_refused_with_a_wait_asked_is_asked_again_after_the_wait)
{
    for (int i = 0; i < 2; ++i) m_server->push_fault(final_path("directory.txt.zip"), http_fault::busy(429, 2));
    download_directory fetch(m_state.engine(), false);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(3900)) << "two waits of 2 s";
    const std::vector<std::string> paths = requested_paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), final_path("directory.txt.zip")), 3);
}

// A fetch whose servers keep turning it away ends within its give-up time plus one wait asked, on
// the transfer clock, whichever file is refused and however: the wait asked is waited out once and
// the refusals count. The end says what the server answered, that it asked to wait and how long the
// fetch tried; while it waits, what for. A server list refused once with a wait asked, before its
// host ever answered, is asked again after the wait.
TEST_F(directory_fetch, refusals_end_the_fetch_within_its_give_up_and_one_asked_wait)
{
    const std::string list = "/_lookup_11_/server_list_11.txt";
    const struct {
        const char* name;
        std::string path;
        http_fault answer;
        bool for_ever;
        double give_up_seconds;
        int done_state;
    } cases[] = {
        {"the directory asks 5 s for ever", final_path("directory.txt.zip"), http_fault::busy(429, 5), true, 10,
         download_directory::k_failed},
        {"the directory asks 40 s for ever", final_path("directory.txt.zip"), http_fault::busy(429, 40), true, 30,
         download_directory::k_failed},
        {"the directory refuses plainly for ever", final_path("directory.txt.zip"), http_fault::busy(503, 0), true, 10,
         download_directory::k_failed},
        {"the server list asks 5 s for ever", list, http_fault::busy(429, 5), true, 10, download_directory::k_failed},
        {"the server list asks 3 s once", list, http_fault::busy(429, 3), false, 10, download_directory::k_done},
        {"a watched fetch: a minute", final_path("directory.txt.zip"), http_fault::busy(429, 7), true, 0,
         download_directory::k_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clear_faults();
        if (c.for_ever) m_server->set_fault(c.path, c.answer);
        else m_server->push_fault(c.path, c.answer);
        const std::size_t asked_before = m_server->request_count();
        test_transfer_clock clock;
        const std::uint64_t began = test_transfer_clock::now();
        download_directory fetch(m_state.engine(), false);
        fetch.set_give_up_seconds(c.give_up_seconds);
        std::string waiting;
        // The transfer clock moves only while the fetch waits to ask again; a request in flight
        // takes what real time it takes.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fetch.is_final() && std::chrono::steady_clock::now() < limit) {
            fetch.do_work();
            if (const std::string text = fetch.waiting_text(); !text.empty()) {
                waiting = text;
                clock.advance(std::chrono::milliseconds(250));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ASSERT_EQ(fetch.state(), c.done_state) << std::hex << fetch.error() << " " << fetch.error_text();
        const double took = static_cast<double>(test_transfer_clock::now() - began) / 1e6;
        const double give_up = c.give_up_seconds > 0 ? c.give_up_seconds : 60;
        const double asked = c.answer.retry_after_seconds;
        EXPECT_NE(waiting.find(m_server->host()), std::string::npos) << waiting;
        EXPECT_NE(waiting.find(asked > 0 ? "asked to wait" : "turned the request away"), std::string::npos) << waiting;
        if (c.done_state == download_directory::k_done) {
            EXPECT_GE(took, asked) << "the wait asked is waited out";
            EXPECT_EQ(m_server->request_count() - asked_before, 3u);
            continue;
        }
        // One asked wait past the give-up time, or the spacing of a host that refuses everything.
        EXPECT_GE(took, give_up);
        EXPECT_LE(took, give_up + (asked > 0 ? asked : 4) + 1);
        EXPECT_EQ(fetch.error(), INS_ERR_NO_PROGRESS);
        const std::string text = fetch.error_text();
        EXPECT_NE(text.find(c.path == list ? "The server list could not be downloaded for "
                                           : "The directory could not be downloaded for "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(m_server->url(c.path)), std::string::npos) << text;
        EXPECT_NE(text.find(asked > 0 ? "429" : "503"), std::string::npos) << text;
        EXPECT_EQ(text.find("The server kept asking to wait.") != std::string::npos, asked > 0) << text;
        EXPECT_EQ(fetch.waiting_text(), "");
    }
}

TEST_F(directory_fetch, only_directory_txt_is_taken_and_stale_files_are_never_read)
{
    const std::string directory =
        "I\n1100 Version\nINSTALLER\nFILE 0 0 0 0 0 0 1 1 0123456789abcdef0123456789abcdef a.txt\n";
    const std::string archive = release_file(final_path("directory.txt.zip"));
    ASSERT_TRUE(talvor_sample::sample_release_write_zip(archive, {{"other.txt", "x"}, {"directory.txt", directory}}));
    {
        download_directory fetch(m_state.engine(), false);
        ASSERT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
        EXPECT_EQ(m_state.engine().m_directory.entry_count(), 1u);
        EXPECT_FALSE(fs::exists(m_state.engine().m_temp_folder + "other.txt"));
    }
    // An archive without the member fails; the directory of the earlier fetch is not read again.
    ASSERT_TRUE(fs::exists(m_state.engine().m_temp_folder + "directory.txt"));
    ASSERT_TRUE(talvor_sample::sample_release_write_zip(archive, {{"other.txt", directory}}));
    download_directory fetch(m_state.engine(), false);
    EXPECT_EQ(run(fetch), download_directory::k_failed);
    // Said as missing (not as a file of the disk that is not there), with the archive and the member.
    EXPECT_EQ(fetch.error(), FILE_ZIP_MEMBER_MISSING);
    EXPECT_EQ(fetch.error_text(), "The archive does not contain this file (" +
                                      m_server->url(final_path("directory.txt.zip")) + ": directory.txt)");
    EXPECT_EQ(m_state.engine().m_directory.m_status, -1);
    EXPECT_EQ(m_state.engine().m_directory.entry_count(), 0u);
    EXPECT_FALSE(fs::exists(m_state.engine().m_temp_folder + "directory.txt"));
}

// A directory archive refused for a member that leads out of the folder, or for one that states a
// size no deflate stream of its packed size can give, names the archive and the member, not only
// "Bad zip file"; nothing is written outside the folder.
TEST_F(directory_fetch, a_refused_directory_archive_names_itself_and_its_member)
{
    const std::string directory =
        "I\n1100 Version\nINSTALLER\nFILE 0 0 0 0 0 0 1 1 0123456789abcdef0123456789abcdef a.txt\n";
    const std::string archive = release_file(final_path("directory.txt.zip"));
    std::string lying = zip_bytes({{"directory.txt", directory}});
    // The stated size of the member, in its local and its central record: far more than its packed bytes.
    put_u32(lying, find_record(lying, "PK\3\4") + 22, 0x01000000);
    put_u32(lying, find_record(lying, "PK\1\2") + 24, 0x01000000);
    const struct {
        const char* what;
        std::string bytes;
        const char* member;
    } cases[] = {
        {"a member that leads out of the folder", zip_bytes({{"../escaped.txt", "x"}, {"directory.txt", directory}}),
         "../escaped.txt"},
        {"a member that lies about its size", lying, "directory.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(archive, c.bytes);
        download_directory fetch(m_state.engine(), false);
        EXPECT_EQ(run(fetch), download_directory::k_failed);
        EXPECT_EQ(fetch.error(), FILE_ZIP_BAD_ARCHIVE);
        EXPECT_EQ(fetch.error_text(), FILE_get_error_text(FILE_ZIP_BAD_ARCHIVE) + " (" +
                                          m_server->url(final_path("directory.txt.zip")) + ": " + c.member + ")");
        EXPECT_FALSE(fs::exists(fs::path(m_state.engine().m_temp_folder).parent_path().parent_path() / "escaped.txt"));
    }
}

// A directory archive that is no archive at all is damaged on its server: the error names the
// server, not only that a zip file cannot be opened, and the address it came from, by which the
// failure page says what to do (beside this detail, not inside it).
TEST_F(directory_fetch, a_damaged_directory_archive_names_its_server)
{
    for (const char* bytes : {"not an archive", "", "PK\3\4"}) {
        SCOPED_TRACE(bytes);
        write_file(release_file(final_path("directory.txt.zip")), bytes);
        download_directory fetch(m_state.engine(), false);
        EXPECT_EQ(run(fetch), download_directory::k_failed);
        EXPECT_EQ(fetch.error_text(), "The directory from " + m_server->host() +
                                          " could not be opened: " + FILE_get_error_text(fetch.error()));
        EXPECT_EQ(fetch.failed_url(), m_server->url(final_path("directory.txt.zip")));
    }
}

namespace {

// A port on 127.0.0.1 that takes connections (the system's backlog does) and never answers.
class silent_listener {
public:
    silent_listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 16) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~silent_listener()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    silent_listener(const silent_listener&) = delete;
    silent_listener& operator=(const silent_listener&) = delete;
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace

// A fetch that fails at a server names the server and the URL with what it answered; one that
// fails at a proxy names the proxy, not the server behind it, with what it did, and where the
// proxy came from when the environment named it.
TEST_F(directory_fetch, a_failed_fetch_names_the_server_or_the_proxy_where_it_failed)
{
    const std::string list_url = m_server->url("/_lookup_11_/server_list_11.txt");
    const std::string directory_url = m_server->url(final_path("directory.txt.zip"));
    test_http_server signing_in;
    signing_in.set_fault(list_url, http_fault::answer_status(407));
    test_http_server busy_proxy;
    busy_proxy.set_fault(list_url, http_fault::answer_status(503));
    test_http_server limiting_proxy;
    limiting_proxy.set_fault(list_url, http_fault::answer_status(429));
    silent_listener silent;
    closed_port closed;
    const std::string closed_proxy = "127.0.0.1:" + std::to_string(closed.port());
    // The proxy that never answers is given up on after a second without data.
    const std::uint64_t stall_before = UTL_http_set_stall_limit_usec(1'000'000);
    const struct {
        const char* name;
        std::string refused;    // a path the server refuses
        http_fault answer;      // with this answer
        std::string proxy;      // set in the installer
        std::string env_proxy;  // named by http_proxy
        std::vector<std::string> says;
    } cases[] = {
        {"the server list refused",
         "/_lookup_11_/server_list_11.txt",
         http_fault::answer_status(503),
         "",
         "",
         {m_server->host() + " answered " + list_url + " with HTTP Error 503 (Service Unavailable)"}},
        // Before any answer of the server's host: a 503 then is no pace of its.
        {"a proxy from the environment that answers 503 itself",
         "",
         http_fault(),
         "",
         busy_proxy.host(),
         {"The proxy " + busy_proxy.host() + " (from the environment variable http_proxy) answered the request for " +
          list_url + " with HTTP Error 503 (Service Unavailable); the server behind it may not have been asked."}},
        {"a proxy that limits its own requests",
         "",
         http_fault(),
         limiting_proxy.host(),
         "",
         {"The proxy " + limiting_proxy.host() + " answered the request for " + list_url +
          " with HTTP Error 429 (Too Many Requests); the server behind it may not have been asked."}},
        {"the directory refused",
         final_path("directory.txt.zip"),
         http_fault::answer_status(403),
         "",
         "",
         {m_server->host() + " answered " + directory_url + " with HTTP Error 403 (Forbidden)"}},
        {"a proxy that takes the connection and never answers",
         "",
         http_fault(),
         silent.host(),
         "",
         {"The proxy " + silent.host() + " did not answer the request for " + list_url + ": "}},
        {"a proxy that asks for a sign-in",
         "",
         http_fault(),
         signing_in.host(),
         "",
         {"The proxy " + signing_in.host() + " asks for a sign-in, which the installer cannot give (" + list_url +
          ")"}},
        {"a proxy from the environment that cannot be reached",
         "",
         http_fault(),
         "",
         closed_proxy,
         {"The proxy " + closed_proxy + " (from the environment variable http_proxy) could not be reached: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->clear_faults();
        if (!c.refused.empty()) m_server->set_fault(c.refused, c.answer);
        UTL_http_set_proxy(c.proxy);
        std::unique_ptr<env_guard> env;
        if (!c.env_proxy.empty()) env = std::make_unique<env_guard>("http_proxy", c.env_proxy);
        download_directory fetch(m_state.engine(), false);
        EXPECT_EQ(run(fetch), download_directory::k_failed);
        for (const std::string& part : c.says)
            EXPECT_NE(fetch.error_text().find(part), std::string::npos) << fetch.error_text();
        UTL_http_set_proxy("");
    }
    UTL_http_set_stall_limit_usec(stall_before);
}

// The run's temporary folder without room, or on a file system that takes no writes: the error names
// the file it could not write there, and so the folder, not only the system's reason, and says both
// in the run's language.
TEST_F(directory_fetch, a_file_the_temporary_folder_cannot_take_names_itself)
{
    static int s_errno = 0;
    const struct {
        int error;
        const char* lang;
        const char* says;  // after the file's name
    } rows[] = {
        {ENOSPC, "en", " could not be written: No space left on device. Perhaps your hard drive is full"},
        {EROFS, "en", " could not be written: The destination file system is read-only"},
        {ENOSPC, "de",
         " konnte nicht geschrieben werden: Kein Speicherplatz mehr auf dem Gerät. Möglicherweise ist Ihre Festplatte "
         "voll"},
        {EROFS, "de", " konnte nicht geschrieben werden: Das Zieldateisystem ist schreibgeschützt"},
        {EROFS, "ja", " に書き込めませんでした: 保存先のファイルシステムは読み取り専用です"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.lang) + " " + std::to_string(row.error));
        for (int i = 0; i < TRN_language_count; ++i)
            if (TRN_language_code(i) == row.lang) i == 0 ? TRN_use_english() : TRN_load_language(i);
        s_errno = row.error;
        const FILE_write_fn before = FILE_set_write_hook([](int, const void*, std::size_t) -> long {
            errno = s_errno;
            return -1;
        });
        download_directory fetch(m_state.engine(), false);
        const int state = run(fetch);
        (void)FILE_set_write_hook(before);
        TRN_use_english();
        EXPECT_EQ(state, download_directory::k_failed);
        EXPECT_EQ(fetch.error_text(), m_state.engine().m_temp_folder + INS_server_list_file_name + row.says);
    }
}

TEST_F(directory_fetch, a_server_list_without_servers_fails_instead_of_indexing_nothing)
{
    talvor_sample::release_options options;
    options.server_count = 0;
    build(options);
    download_directory fetch(m_state.engine(), false);
    EXPECT_EQ(run(fetch), download_directory::k_failed);
    EXPECT_EQ(fetch.error(), 0x80000003u);
    EXPECT_EQ(m_server->request_count(), 1u);
}

// A list whose only server has no host names no server at all: the fetch says so, and never asks
// for a URL without a host.
TEST_F(directory_fetch, a_server_list_whose_servers_have_no_host_fails_naming_the_cause)
{
    write_file(release_file("/_lookup_11_/server_list_11.txt"),
               "I\n1100 Version\nSERVERS\nFINAL talvor11_final\nSERVER\n/mirror1/\nNo host\n");
    download_directory fetch(m_state.engine(), false);
    EXPECT_EQ(run(fetch), download_directory::k_failed);
    EXPECT_EQ(fetch.error(), 0x80000003u);
    EXPECT_EQ(fetch.error_text(), "The server list names no download server.");
    EXPECT_EQ(m_server->request_count(), 1u);
}

TEST_F(directory_fetch, progress_follows_a_slow_directory_download)
{
    http_fault slow;
    slow.bytes_per_second = 2000;
    m_server->set_fault(final_path("directory.txt.zip"), slow);
    download_directory fetch(m_state.engine(), false);
    ASSERT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    float last = 0;
    bool saw_directory = false, saw_partial = false;
    for (const auto& [state, percent] : m_progress) {
        if (state != download_directory::k_fetching_directory) continue;
        saw_directory = true;
        EXPECT_GE(percent, last);
        EXPECT_GE(percent, 25.0f);
        EXPECT_LE(percent, 100.0f);
        last = percent;
        if (percent > 25.0f && percent < 100.0f) saw_partial = true;
    }
    EXPECT_TRUE(saw_directory);
    EXPECT_TRUE(saw_partial);
}

TEST_F(directory_fetch, destroying_a_stalled_fetch_returns_promptly)
{
    http_fault stall;
    stall.stall_after_headers = true;
    m_server->set_fault("/_lookup_11_/server_list_11.txt", stall);
    // Only the destruction may end the request, not the transfer's own time-out.
    const std::uint64_t old_limit = UTL_http_set_stall_limit_usec(
        std::chrono::microseconds(talvor_test::k_never).count());
    auto fetch = std::make_unique<download_directory>(m_state.engine(), false);
    fetch->do_work();
    ASSERT_TRUE(m_server->wait_for_requests(1, 10000));
    fetch->do_work();
    EXPECT_EQ(fetch->state(), download_directory::k_fetching_server_list);
    const auto start = std::chrono::steady_clock::now();
    fetch.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, talvor_test::k_prompt_limit);
    UTL_http_set_stall_limit_usec(old_limit);
}

// ---- The remembered directory address ----------------------------------------------------------

// A fetch that knows where the last one found the directory asks for it beside the server list,
// not one round trip after it.
TEST_F(directory_fetch, a_second_fetch_asks_for_the_directory_beside_the_server_list)
{
    {
        download_directory first(m_state.engine(), false);
        ASSERT_EQ(run(first), download_directory::k_done) << std::hex << first.error();
    }
    EXPECT_EQ(INS_read_directory_hint(m_server->host(), false), m_server->url(final_path("directory.txt.zip")));
    const std::size_t before = m_server->request_count();
    m_server->set_fault("/_lookup_11_/server_list_11.txt", http_fault::held());
    download_directory second(m_state.engine(), false);
    second.do_work();
    // The server list is held: only the early request can come beside it.
    ASSERT_TRUE(m_server->wait_for_requests(before + 2, 10000));
    std::vector<std::string> paths = requested_paths();
    paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(before));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/_lookup_11_/server_list_11.txt", final_path("directory.txt.zip")}));
    m_server->release_held();
    ASSERT_EQ(run(second), download_directory::k_done) << std::hex << second.error();
    EXPECT_EQ(m_server->request_count(), before + 2);
    EXPECT_EQ(m_state.engine().m_directory.entry_count(), talvor_sample::sample_release_demo_files(false).size());
}

// The server list decides: a remembered address it no longer names is never read, even when its
// answer came first, and the address it names is remembered instead.
TEST_F(directory_fetch, a_remembered_address_the_server_list_does_not_name_is_never_read)
{
    const std::string stale = m_server->url("/mirror2/talvor11_final/directory.txt.zip");
    ASSERT_TRUE(INS_write_directory_hint(m_server->host(), false, stale));
    // The mirrors are hard links of one another: the stale one gets a file of its own.
    const std::string stale_file = release_file("/mirror2/talvor11_final/directory.txt.zip");
    fs::remove(stale_file);
    ASSERT_TRUE(talvor_sample::sample_release_write_zip(
        stale_file, {{"directory.txt",
                      "I\n1100 Version\nINSTALLER\nFILE 0 0 0 0 0 0 1 1 0123456789abcdef0123456789abcdef a.txt\n"}}));
    m_server->set_fault("/_lookup_11_/server_list_11.txt", http_fault::delayed(200));
    download_directory fetch(m_state.engine(), false);
    ASSERT_EQ(run(fetch), download_directory::k_done) << std::hex << fetch.error();
    EXPECT_EQ(m_state.engine().m_directory.entry_count(), talvor_sample::sample_release_demo_files(false).size());
    EXPECT_EQ(requested_paths().back(), final_path("directory.txt.zip"));
    EXPECT_EQ(INS_read_directory_hint(m_server->host(), false), m_server->url(final_path("directory.txt.zip")));
    // Betas are remembered apart: the final release's address is no beta hint.
    EXPECT_EQ(INS_read_directory_hint(m_server->host(), true), "");
}

TEST_F(directory_fetch, only_a_well_formed_hint_of_this_lookup_host_and_release_is_read)
{
    const std::string path = m_data.str() + "/" + INS_directory_hint_file;
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"host:1\tfinal\thttp://a/d.zip\n", "http://a/d.zip"},
        {"host:1\tfinal\thttps://a/d.zip", "https://a/d.zip"},
        {"host:12\tfinal\thttp://a/d.zip\n", ""},
        {"host:1\tbeta\thttp://a/d.zip\n", ""},
        {"host:1\tfinal\tfile:///etc/passwd\n", ""},
        {"host:1\tfinal\thttp://a/d.zip\r\n", ""},
        {"host:1\tfinal\thttp://a/d.zip\nhost:1\tfinal\thttp://b/d.zip\n", ""},
        {"host:1\tfinal\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(path, c.text);
        EXPECT_EQ(INS_read_directory_hint("host:1", false), c.expected);
    }
    fs::remove(path);
    EXPECT_EQ(INS_read_directory_hint("host:1", false), "");
    EXPECT_FALSE(INS_write_directory_hint("host:1", false, "ftp://a/d.zip"));
    EXPECT_FALSE(INS_write_directory_hint("host\t1", false, "http://a/d.zip"));
    EXPECT_FALSE(fs::exists(path));
}

TEST(lookup_host, command_line_preference_wins_over_the_setting)
{
    options_guard none;
    EXPECT_EQ(INS_get_lookup_host(), "lookup.talvor.example");
    options_guard set("--pref:_lookup_host=127.0.0.1:9");
    EXPECT_EQ(INS_get_lookup_host(), "127.0.0.1:9");
}
