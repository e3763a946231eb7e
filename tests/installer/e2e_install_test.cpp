// The install engine end to end, without a window, against a sample release on the local test
// server (and its two fake discs): directory fetch, checksum pass, comparison, folders and
// deletions, then the download runner polled once per "frame" until it ends.
// Sections: the fixture (release, server, the update as the program runs it); network install and
// update; discs; faults and retries; the folder held (a path swapped, a folder linked or in a
// file's place); abort; queue limits.
#include "core/files/FILE_compress.h"
#include "core/files/FILE_ops.h"
#include "core/files/FILE_temp.h"
#include "core/installer/INS_engine_state.h"
#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_compare.h"
#include "app/Installer-f/utils/INS_download_runner.h"
#include "core/installer/INS_hooks.h"
#include "core/installer/INS_installation_folder.h"
#include "app/Installer-f/ins_tasks/INS_file_syncer.h"
#include "app/Installer-f/ins_tasks/INS_readers.h"
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"
#include "app/Installer-f/ins_tasks/INS_writer.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer.h"
#include "tests/installer/data_test_util.h"
#include "tests/installer/path_adversary.h"
#include "tests/installer/transfer_clock.h"
#include "app/Installer-f/utils/INS_network_update.h"
#include "app/Installer-f/utils/INS_run_room.h"
#include "core/installer/INS_folder_lock.h"
#include "app/Installer-f/utils/download_directory.h"
#include "tests/support/nginx_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tools/sample_release/sample_release.h"
#include "tools/http_server/test_http_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

using namespace talvor_test;
using talvor_sample::sample_file;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr const char* k_final = "talvor11_final";

std::map<std::string, int> s_answers;  // full path's file name -> answer of the changed-file question
std::vector<std::string> s_asked;
int answer_question(const std::string& full_path, int deleting)
{
    s_asked.push_back(fs::path(full_path).filename().string() + (deleting ? " (delete)" : ""));
    const auto found = s_answers.find(fs::path(full_path).filename().string());
    return found == s_answers.end() ? 1 : found->second;
}

sample_file* find(std::vector<sample_file>& files, const std::string& path)
{
    for (sample_file& f : files)
        if (f.path == path) return &f;
    return nullptr;
}

// n small files in one folder, one in three stored, the others zipped one by one.
std::vector<sample_file> many_small_files(int n)
{
    std::vector<sample_file> many;
    for (int i = 0; i < n; ++i) {
        sample_file f;
        f.path = "Many/file" + std::to_string(i) + ".txt";
        f.bytes = "contents " + std::to_string(i) + "\n";
        f.flags = i % 3 == 0 ? 0 : 64;
        many.push_back(f);
    }
    return many;
}

class e2e_install : public ::testing::Test {
protected:
    e2e_install()
    {
        m_server = std::make_unique<test_http_server>(root());
        m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host());
        m_engine.m_install_folder = m_install_parent.str() + "Talvor 11/";
        m_engine.m_target_platform = 3;
        INS_set_file_filter(m_engine, 1, 1, 1);
        for (auto& column : m_engine.m_selected_tiles)
            for (int& tile : column) tile = 1;
        m_old_hook = INS_set_file_modified_hook(&answer_question);
        s_answers.clear();
        s_asked.clear();
        m_old_connect = ins_url_reader::set_connect_timeout_seconds(5);
        m_old_stall = ins_url_reader::set_stall_limit_usec(5000000);
        m_files = talvor_sample::sample_release_demo_files(false);
        publish(m_files);
    }
    ~e2e_install() override
    {
        INS_abort_install_pipeline();
        INS_cancel_checksum_pass();
        INS_set_install_memory_budget_kib(65536);
        INS_set_spool_trimming(true);
        ins_url_reader::set_connect_timeout_seconds(m_old_connect);
        ins_url_reader::set_stall_limit_usec(m_old_stall);
        INS_set_file_modified_hook(m_old_hook);
        INS_clear_selected_tiles(m_engine);
        m_engine.m_server_list = UTL_server_list{};
        m_server->stop();
    }

    std::string root() const { return m_release.str() + "root"; }
    std::string unit_path(int mirror, const std::string& unit) const
    {
        return "/mirror" + std::to_string(mirror) + "/" + k_final + "/" + ins_url_reader::url_for("", unit);
    }
    // Writes that the log says failed so far (a full disk's, among others).
    std::size_t failed_writes()
    {
        const std::string log = m_log.text();
        std::size_t n = 0;
        for (std::size_t at = log.find("Error writing to disk"); at != std::string::npos;
             at = log.find("Error writing to disk", at + 1))
            ++n;
        return n;
    }
    std::string unit_bytes(const std::string& unit) const
    {
        return read_file(root() + "/mirror1/" + k_final + "/" + unit);
    }

    void publish(const std::vector<sample_file>& files, int servers = 2)
    {
        talvor_sample::release_options options;
        options.server_count = servers;
        options.output_folder = root();
        options.host = m_server->host();
        std::string error;
        ASSERT_TRUE(talvor_sample::sample_release_build(options, files, files, &m_published, &error)) << error;
    }

    void fetch_directory()
    {
        m_engine.m_server_list = UTL_server_list{};
        download_directory fetch(m_engine, false);
        const auto limit = clock_type::now() + std::chrono::seconds(60);
        while (!fetch.is_final() && clock_type::now() < limit) {
            fetch.do_work();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(fetch.state(), download_directory::k_done) << std::hex << fetch.error();
    }

    // The checksum pass, the comparison with questions, the folders and the deletions, in the
    // order of the installer's "Run Install" step.
    void scan_and_compare()
    {
        int cursor = 0, result = 0;
        const auto limit = clock_type::now() + std::chrono::seconds(60);
        while (result == 0 && clock_type::now() < limit) {
            float progress = 0;
            result = INS_poll_checksum_pass(m_engine, cursor, 0, progress);
            if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(result, 1);
        ASSERT_EQ(INS_diff_file_lists(m_engine, 1), 1);
        ASSERT_EQ(INS_create_install_folders(m_engine), 0u);
        ASSERT_EQ(INS_delete_obsolete_files(m_engine), 0u);
        ASSERT_EQ(INS_create_install_folders(m_engine), 0u);
    }

    // The directory of the first disc, as the disc install reads it.
    void read_first_disc_directory()
    {
        temp_dir unpacked;
        const std::string version = m_published.disc_roots[0] + "Talvor_11_DVD/";
        ASSERT_EQ(FILE_unzip_file(version + "directory.txt.zip", unpacked.str()), 0u);
        ASSERT_EQ(UTL_read_installer_directory(unpacked.file("directory.txt"), m_engine.m_directory, INS_MODE_DISC), 0);
        m_engine.m_directory.m_disc_root = m_published.disc_roots[0];
        m_engine.m_directory.m_remote_folder = "Talvor_11_DVD";
    }

    int transfer_count() const
    {
        int n = 0;
        for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i)
            n += m_engine.m_directory.current(i).m_transfer;
        return n;
    }

    // Where a run polled in parts goes on: a poll from the first entry again would hand out every
    // ticket a second time while the first ones are still in flight.
    struct pipeline_cursors {
        std::int32_t next = 0, mark = 0;
    };
    // Polls until done (1) or failed (3). frame() runs before every poll and may stop the loop
    // (-2); next_disc answers a 2. A run polled again after frame() stopped it passes the same
    // cursors; without them the poll starts a run of its own.
    int run_pipeline(int disc = -1, const std::function<bool()>& frame = {}, const std::function<int()>& next_disc = {},
                     pipeline_cursors* cursors = nullptr)
    {
        pipeline_cursors own;
        pipeline_cursors& at = cursors ? *cursors : own;
        std::int32_t& next = at.next;
        std::int32_t& mark = at.mark;
        const auto limit = clock_type::now() + std::chrono::seconds(120);
        while (clock_type::now() < limit) {
            if (frame && frame()) return -2;
            const int r = INS_poll_install_pipeline(m_engine, next, disc, mark);
            if (r == INS_POLL_DONE || r == INS_POLL_FAILED) return r;
            if (r == INS_POLL_NEXT_DISC) {
                EXPECT_TRUE(next_disc) << "asked for another disc";
                if (!next_disc) return r;
                disc = next_disc();
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the install did not end";
        return -1;
    }

    // One unit at path on one listed server with one reader, its directory fetched and compared.
    std::vector<sample_file> one_unit_from_one_server(const std::string& path)
    {
        std::vector<sample_file> files(1);
        files[0].path = path;
        files[0].bytes = "the one unit";
        publish(files, 1);
        m_options.reset();
        m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() +
                                                    " --readers_per_server=1");
        fetch_directory();
        scan_and_compare();
        return files;
    }

    // A network run polled until it ends, keeping the most errors any server counted meanwhile.
    int run_pipeline_counting_errors(std::int32_t& errors)
    {
        return run_pipeline(-1, [&] {
            std::vector<INS_server_figures> servers;
            INS_get_server_figures(servers);
            for (const INS_server_figures& f : servers) errors = std::max(errors, f.error_count);
            return false;
        });
    }

    // The program's network update, with the tiles and the filter this test set, polled until it
    // ends.
    // take_installed_scenery: the update selects the tiles the installation has, as the program's does.
    std::unique_ptr<INS_network_update> run_update(bool take_installed_scenery = false)
    {
        m_engine.m_server_list = UTL_server_list{};
        INS_network_update::options how;
        how.take_installed_scenery = take_installed_scenery;
        how.register_installation = false;
        auto update = std::make_unique<INS_network_update>(m_engine, m_engine.m_install_folder, how);
        const auto limit = clock_type::now() + std::chrono::seconds(120);
        while (update->poll() == INS_network_update::k_busy) {
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "the update did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return update;
    }
    void install()
    {
        const auto update = run_update();
        ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
    }

    // Relative path -> bytes of every file under the folder, hidden and temporary ones included.
    static std::map<std::string, std::string> files_of(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) files[fs::relative(e.path(), folder).generic_string()] = read_file(e.path());
        return files;
    }

    // Exactly the files of the release that this platform installs, with their contents.
    void expect_installed(const std::vector<sample_file>& files, const std::map<std::string, std::string>& extra = {})
    {
        std::map<std::string, std::string> expected = extra;
        for (const sample_file& f : files) {
            const int platform = f.flags & 3;
            if (!f.gone && (platform == 0 || platform == m_engine.m_target_platform)) expected[f.path] = f.bytes;
        }
        std::map<std::string, std::string> actual;
        for (const auto& e : fs::recursive_directory_iterator(m_engine.m_install_folder))
            if (e.is_regular_file())
                actual[fs::relative(e.path(), m_engine.m_install_folder).generic_string()] = read_file(e.path());
        EXPECT_EQ(actual, expected);
    }

    // The same answer for every unit of the current directory on one mirror of a server.
    // The release's first mirror as another server of the test's serves it, listed as name.
    static UTL_server_info first_mirror_on(const test_http_server& server, const std::string& name)
    {
        UTL_server_info mirror;
        mirror.m_host = server.host();
        mirror.m_path_prefix = "/mirror1/";
        mirror.m_display_name = name;
        return mirror;
    }
    void fault_every_unit(test_http_server& server, int mirror, const http_fault& fault)
    {
        for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i) {
            const std::int32_t index = static_cast<std::int32_t>(i);
            server.set_fault(
                unit_path(mirror, INS_archive_name_for_file(m_engine.m_directory,
                                                            m_engine.m_directory.current(i).m_path, index)),
                fault);
        }
    }

    // Unit requests since the last call, by unit (the mirror prefix and release folder cut off).
    std::multiset<std::string> take_unit_requests()
    {
        std::multiset<std::string> units;
        const auto requests = m_server->requests();
        for (std::size_t i = m_seen_requests; i < requests.size(); ++i) {
            const std::string& p = requests[i].path;
            const std::size_t at = p.find(std::string("/") + k_final + "/");
            if (at == std::string::npos || p.find("directory.txt.zip") != std::string::npos) continue;
            units.insert(p.substr(at + std::string(k_final).size() + 2));
        }
        m_seen_requests = requests.size();
        return units;
    }
    // The next n units asked for, waiting for them.
    std::multiset<std::string> take_unit_requests(std::size_t n)
    {
        std::multiset<std::string> units = take_unit_requests();
        const auto limit = clock_type::now() + k_prompt_limit;
        while (units.size() < n && clock_type::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            units.merge(take_unit_requests());
        }
        return units;
    }

    log_capture m_log;
    test_engine_state m_state;
    // The state the flows work on, handed to each of them.
    INS_engine_state& m_engine = m_state.engine();
    temp_dir m_release;
    temp_dir m_install_parent;
    std::unique_ptr<test_http_server> m_server;
    std::unique_ptr<options_guard> m_options;
    std::vector<sample_file> m_files;
    talvor_sample::release_result m_published;
    std::size_t m_seen_requests = 0;
    INS_file_modified_fn m_old_hook = nullptr;
    long m_old_connect = 0;
    std::uint64_t m_old_stall = 0;
};

}  // namespace

TEST_F(e2e_install, network_install_then_nothing_to_do)
{
    install();
    expect_installed(m_files);
    EXPECT_TRUE(INS_folder_holds_installation(m_engine.m_install_folder)) << "what Find It and the known list accept";
    EXPECT_NE(fs::status(m_engine.m_install_folder + "Talvor-x86_64").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    INS_download_stats stats;
    INS_get_download_stats(stats);
    EXPECT_EQ(stats.files, static_cast<int>(transfer_count()));
    EXPECT_EQ(stats.retries, 0);
    EXPECT_GT(stats.mean_rate, 0.0f);
    EXPECT_TRUE(s_asked.empty());

    take_unit_requests();
    fetch_directory();
    scan_and_compare();
    EXPECT_EQ(transfer_count(), 0);
    EXPECT_EQ(run_pipeline(), INS_POLL_DONE);
    EXPECT_TRUE(take_unit_requests().empty());
    INS_get_download_stats(stats);
    EXPECT_EQ(stats.files, 0);
    expect_installed(m_files);
}

TEST_F(e2e_install, two_flows_in_a_row_share_nothing_after_a_reset)
{
    install();
    const std::string folder = m_engine.m_install_folder;
    ASSERT_GT(m_engine.m_directory.entry_count(), 0u);
    ASSERT_FALSE(m_engine.m_server_list.m_servers.empty());

    const std::string temp = m_engine.m_temp_folder;
    const int platform = m_engine.m_target_platform;
    m_engine.reset();
    EXPECT_EQ(m_engine.m_directory.entry_count(), 0u);
    EXPECT_TRUE(m_engine.m_server_list.m_servers.empty());
    EXPECT_TRUE(m_engine.m_install_folder.empty());
    EXPECT_EQ(m_engine.m_current_disc, -2);
    EXPECT_EQ(m_engine.m_totals.m_transfer_count, 0);
    EXPECT_EQ(m_engine.m_file_filter.m_base, 0);
    for (const auto& column : m_engine.m_selected_tiles)
        for (int tile : column) EXPECT_EQ(tile, 0);
    EXPECT_EQ(m_engine.m_temp_folder, temp) << "the process-wide settings stay";
    EXPECT_EQ(m_engine.m_target_platform, platform);

    // The second flow, an update of the same folder as the program runs it, finds nothing to do.
    take_unit_requests();
    INS_network_update::options how;
    how.register_installation = false;
    INS_network_update update(m_engine, folder, how);
    while (update.poll() == INS_network_update::k_busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(update.result_value(), INS_network_update::k_succeeded) << update.error_text();
    EXPECT_TRUE(take_unit_requests().empty());
    expect_installed(m_files);
}

TEST_F(e2e_install, update_transfers_and_deletes_only_what_changed)
{
    install();
    // The user's own files, in and beside the installation, and two edited release files.
    write_file(m_engine.m_install_folder + "Resources/my notes.txt", "mine");
    write_file(m_install_parent.file("outside.txt"), "outside");
    write_file(m_engine.m_install_folder + "Resources/read me.txt", "edited by the user");
    write_file(m_engine.m_install_folder + "Talvor Read Me.txt", "edited too");
    s_answers["Talvor Read Me.txt"] = 0;  // overwrite; "read me.txt" is kept

    std::vector<sample_file> next = m_files;
    find(next, "Resources/settings.txt")->bytes = "settings 3\n";
    find(next, "Resources/settings.txt")->older_contents = {"settings 1\n", "settings 2\n"};
    find(next, "Resources/read me.txt")->bytes = "A new text.\n";
    find(next, "Talvor Read Me.txt")->bytes = "Talvor 11 release, update 1.\n";
    for (const char* gone :
         {"Aircraft/Trainer/trainer.acf", "Aircraft/Trainer/liveries/blue.png", "Aircraft/Trainer/liveries/red.png"}) {
        sample_file* f = find(next, gone);
        f->older_contents = {f->bytes};
        f->gone = true;
    }
    sample_file added;
    added.path = "New Folder/deep/added.txt";
    added.bytes = "added\n";
    next.push_back(added);
    publish(next);
    take_unit_requests();

    fetch_directory();
    scan_and_compare();
    EXPECT_EQ(std::set<std::string>(s_asked.begin(), s_asked.end()),
              (std::set<std::string>{"read me.txt", "Talvor Read Me.txt"}));
    ASSERT_EQ(run_pipeline(), INS_POLL_DONE);

    EXPECT_EQ(take_unit_requests(), (std::multiset<std::string>{"Resources/settings.txt.zip", "Talvor%20Read%20Me.txt",
                                                                "New%20Folder/deep/added.txt.zip"}));
    find(next, "Resources/read me.txt")->bytes = "edited by the user";
    expect_installed(next, {{"Resources/my notes.txt", "mine"}});
    EXPECT_FALSE(fs::exists(m_engine.m_install_folder + "Aircraft")) << "folders left empty are removed";
    EXPECT_EQ(read_file(m_install_parent.file("outside.txt")), "outside");
}

TEST_F(e2e_install, disc_install_from_two_discs)
{
    ASSERT_EQ(m_published.disc_roots.size(), 2u);
    read_first_disc_directory();
    scan_and_compare();

    int disc_changes = 0;
    const int result = run_pipeline(0, {}, [&] {
        ++disc_changes;
        m_engine.m_directory.m_disc_root = m_published.disc_roots[1];
        return 1;
    });
    ASSERT_EQ(result, INS_POLL_DONE);
    EXPECT_EQ(disc_changes, 1);
    expect_installed(m_files);
    EXPECT_EQ(m_server->request_count(), 0u);
}

// With every ticket counted as large, downloads go through files beside their targets and discs
// are unpacked from the disc itself: the same files arrive, corrupt downloads are still retried,
// and nothing temporary stays behind.
TEST_F(e2e_install, large_tickets_go_through_files_and_leave_nothing_behind)
{
    const std::uint64_t old_threshold = INS_set_stream_threshold_bytes(0);
    auto temporary_files = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(m_engine.m_install_folder))
            if (FILE_is_temp_file_name(e.path().filename().string())) found.push_back(e.path().string());
        return found;
    };
    const std::string fonts = unit_bytes("Resources/fonts.zip");
    for (int mirror : {1, 2}) m_server->set_response(unit_path(mirror, "Resources/fonts.zip"), "not a zip archive");
    bool restored = false;
    fetch_directory();
    scan_and_compare();
    const int result = run_pipeline(-1, [&] {
        if (!restored && take_unit_requests().count("Resources/fonts.zip")) {
            for (int mirror : {1, 2}) m_server->set_response(unit_path(mirror, "Resources/fonts.zip"), fonts);
            restored = true;
        }
        return false;
    });
    EXPECT_EQ(result, INS_POLL_DONE);
    EXPECT_TRUE(restored);
    expect_installed(m_files);
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});

    // The discs, into a second folder.
    m_engine.m_install_folder = m_install_parent.str() + "From discs/";
    read_first_disc_directory();
    scan_and_compare();
    EXPECT_EQ(run_pipeline(0, {},
                           [&] {
                               m_engine.m_directory.m_disc_root = m_published.disc_roots[1];
                               return 1;
                           }),
              INS_POLL_DONE);
    expect_installed(m_files);
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    INS_set_stream_threshold_bytes(old_threshold);
}

TEST_F(e2e_install, faults_survived_with_nothing_lost)
{
    // A first server that refuses connections, a connection dropped in the middle of a file and
    // an archive that arrives corrupt once.
    closed_port refused;
    fetch_directory();
    UTL_server_info dead;
    dead.m_host = "127.0.0.1:" + std::to_string(refused.port());
    dead.m_path_prefix = "/mirror1/";
    dead.m_display_name = "refusing";
    m_engine.m_server_list.m_servers.insert(m_engine.m_server_list.m_servers.begin(), dead);
    scan_and_compare();

    const std::string fonts = unit_bytes("Resources/fonts.zip");
    for (int mirror : {1, 2}) {
        m_server->set_fault(unit_path(mirror, "Resources/big.bin.zip"), http_fault::dropped_after(1000));
        m_server->set_response(unit_path(mirror, "Resources/fonts.zip"), "not a zip archive");
    }
    bool dropped = false, corrupted = false, penalty_shown = false;
    std::multiset<std::string> seen;
    const int result = run_pipeline(-1, [&] {
        std::vector<std::pair<std::string, float>> rates;
        double done = 0, total = 0;
        INS_get_transfer_rates(rates, done, total);
        if (!rates.empty()) {
            EXPECT_EQ(rates.size(), 3u);
            EXPECT_EQ(rates[0].first, "refusing");
            EXPECT_LE(done, total);
            penalty_shown = penalty_shown || rates[0].second == -1.0f;
        }
        // A fault goes once the unit is asked for again: the first answer is then surely the faulty
        // one, and a retry that raced the change is followed by a clean one (never over 5 bad).
        const std::multiset<std::string> units = take_unit_requests();
        seen.insert(units.begin(), units.end());
        if (!dropped && seen.count("Resources/big.bin.zip") >= 2) {
            m_server->clear_faults();
            dropped = true;
        }
        if (!corrupted && seen.count("Resources/fonts.zip") >= 2) {
            for (int mirror : {1, 2}) m_server->set_response(unit_path(mirror, "Resources/fonts.zip"), fonts);
            corrupted = true;
        }
        return false;
    });
    ASSERT_EQ(result, INS_POLL_DONE);
    EXPECT_TRUE(dropped && corrupted);
    EXPECT_TRUE(penalty_shown) << "a penalised server shows the rate -1";
    expect_installed(m_files);
    INS_download_stats stats;
    INS_get_download_stats(stats);
    EXPECT_GE(stats.retries, 3);
    const std::string log = m_log.text();
    EXPECT_NE(log.find("Server http://" + dead.m_host + "/mirror1/ hit error"), std::string::npos);
    EXPECT_NE(log.find("We will retry the file to see if we can get a clean download."), std::string::npos);
}

TEST_F(e2e_install, files_that_keep_failing_end_the_run_with_their_error)
{
    struct {
        const char* name;
        std::string answer;
        UTL_err_code error;
        std::string subject_end;  // how the user's text ends: what failed
    } cases[] = {
        {"corrupt archive", "not a zip archive", INS_ERR_ARCHIVE_OPEN, "/Resources/fonts.zip)"},
        // Said as missing (not as a short read), naming the unit and the member it lacks.
        {"member missing from its archive", "", INS_ERR_MEMBER_MISSING, "/Resources/fonts.zip: mono.fnt)"},
    };
    temp_dir scratch;
    ASSERT_TRUE(talvor_sample::sample_release_write_zip(scratch.file("partial.zip"),
                                                        {{"sans.fnt", "sans font\n"}, {"serif.fnt", "serif font\n"}}));
    cases[1].answer = read_file(scratch.file("partial.zip"));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mirror : {1, 2}) m_server->set_response(unit_path(mirror, "Resources/fonts.zip"), c.answer);
        fetch_directory();
        scan_and_compare();
        ASSERT_EQ(run_pipeline(), INS_POLL_FAILED);
        std::string text;
        EXPECT_EQ(INS_get_install_error(text, false), c.error);
        EXPECT_EQ(text, FILE_get_error_text(c.error));
        const std::string shown = INS_install_error_text(c.error, text);
        EXPECT_TRUE(shown.ends_with(c.subject_end)) << shown;
        EXPECT_EQ(INS_get_install_error(text, true), c.error);
        EXPECT_EQ(INS_get_install_error(text, true), 0u);
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(INS_abort_install_pipeline());
        EXPECT_FALSE(fs::exists(m_engine.m_install_folder + "Resources/fonts/mono.fnt"));
        EXPECT_NE(m_log.text().find("Halting on our 5 bad DL of"), std::string::npos);
        fs::remove_all(m_engine.m_install_folder);
    }
}

// A full disk fails every file that follows: the transfer holds the units that found no room and
// answers 3 once, however many failed, instead of once per file; what was written before is whole.
// Going on writes the held files again and then the rest. Going on while the disk is still full
// asks nothing more (the held units are tried again now and then, and those tried just before the
// room was made may fail after others went through); a full disk after the held files and more
// went through is a new episode, asked about again.
TEST_F(e2e_install, a_full_disk_is_asked_about_once_and_going_on_after_room_writes_every_file)
{
    const std::vector<sample_file> many = many_small_files(90);
    publish(many);
    ins_url_reader::set_stall_limit_usec(600000000);  // the test's clock jumps; no download stalls
    const struct {
        const char* name;
        bool go_on_while_full;  // polls on through several retries before making room
        int fill_again_after;   // once the held files and this many more are written, the disk fills again (0: never)
        int in_flight;          // units in flight at most, as on a slow link (0: as many as the queues take)
        std::size_t questions;
    } cases[] = {
        {"room made, then go on", false, 0, 0, 1},
        {"go on while still full, then room", true, 0, 0, 1},
        {"full again after writes went through", false, 20, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_engine.m_install_folder);
        fetch_directory();
        scan_and_compare();
        const UTL_installer_file& unit = m_engine.m_directory.current(m_engine.m_directory.entry_count() - 1);
        INS_set_install_memory_budget_kib(c.in_flight ? c.in_flight * std::max(unit.m_download_size, unit.m_disk_size)
                                                      : 65536);
        test_transfer_clock clock;
        full_disk_after full(10);
        std::vector<UTL_err_code> errors;
        std::int32_t next = 0, mark = 0;
        int r = INS_POLL_BUSY, polls_while_full = 0, files_at_room = -1;
        bool full_now = true;
        const auto limit = clock_type::now() + std::chrono::seconds(60);
        do {
            r = INS_poll_install_pipeline(m_engine, next, -1, mark);
            INS_transfer_progress progress;
            INS_get_transfer_progress(progress);
            if (r == INS_POLL_FAILED) {
                std::string text;
                errors.push_back(INS_get_install_error(text, true));
                EXPECT_EQ(text, FILE_get_error_text(UTL_err_from_errno(ENOSPC)));
                if (errors.size() == 1) {
                    EXPECT_LE(progress.files_done, 10) << "asked at the first write that found no room";
                }
                if (!c.go_on_while_full) {
                    full.room_for(std::numeric_limits<int>::max());
                    full_now = false;
                    files_at_room = progress.files_done;
                }
            } else if (c.go_on_while_full && full_now && !errors.empty() && ++polls_while_full >= 200) {
                full.room_for(std::numeric_limits<int>::max());
                full_now = false;
            } else if (const INS_room_status room = INS_get_room_status();
                       c.fill_again_after && files_at_room >= 0 && errors.size() == 1 && !room.still_full &&
                       room.refetching == 0 && progress.files_done >= files_at_room + c.fill_again_after) {
                full.room_for(0);
                full_now = true;
            }
            clock.advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (r != INS_POLL_DONE && INS_install_pipeline_exists() && clock_type::now() < limit);

        ASSERT_EQ(r, INS_POLL_DONE);
        EXPECT_EQ(errors, std::vector<UTL_err_code>(c.questions, UTL_err_from_errno(ENOSPC)));
        expect_installed(many);
    }
}

// The first write that finds no room asks at once, while units are still on their way (one that
// the servers hold back), not once they have drained. Going on after room was made fetches again
// what found no room, and the transfer says so while it does (not as downloaded: that would show no
// time left); then every file is written, with no second question.
TEST_F(e2e_install, a_full_disk_is_asked_about_at_once_while_units_are_still_in_flight)
{
    const std::vector<sample_file> many = many_small_files(30);
    publish(many);
    ins_url_reader::set_stall_limit_usec(600000000);  // held answers are not stalls
    fetch_directory();
    scan_and_compare();
    const auto hold = [&](const std::string& unit) {
        for (int mirror : {1, 2}) m_server->push_fault(unit_path(mirror, unit), http_fault::held());
    };
    hold("Many/file1.txt.zip");
    test_transfer_clock clock;
    full_disk_after full(0);
    std::int32_t next = 0, mark = 0;
    int r = INS_POLL_BUSY;
    INS_download_stats stats;
    const auto limit = clock_type::now() + std::chrono::seconds(60);
    // Every unit but the held one back, without a question, is the fault.
    do {
        r = INS_poll_install_pipeline(m_engine, next, -1, mark);
        INS_get_download_stats(stats);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (r == INS_POLL_BUSY && stats.chunks < 29 && clock_type::now() < limit);
    ASSERT_EQ(r, INS_POLL_FAILED) << stats.chunks << " units back, one still in flight, and nothing asked";
    std::string text;
    EXPECT_EQ(INS_get_install_error(text, true), UTL_err_from_errno(ENOSPC));
    // Every unit has been asked for once: the hold below meets only one asked for again.
    ASSERT_EQ(take_unit_requests(many.size()).size(), many.size());

    // Room is made and the user goes on; one unit that found no room is held back on its way again.
    full.room_for(std::numeric_limits<int>::max());
    hold("Many/file2.txt.zip");
    r = INS_poll_install_pipeline(m_engine, next, -1, mark);
    EXPECT_EQ(r, INS_POLL_BUSY);
    m_server->release_held(1);  // file1, in flight all along: written now
    std::vector<std::pair<std::string, float>> rates;
    double done = 0, total = 0;
    // What is written of the release: the files in place, by their download sizes.
    const auto written_kib = [&] {
        double kib = 0;
        for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i) {
            const UTL_installer_file& f = m_engine.m_directory.current(i);
            if (fs::exists(m_engine.m_install_folder + f.m_path)) kib += f.m_download_size;
        }
        return kib;
    };
    bool said_refetching = false;
    int questions = 1;
    do {
        const INS_room_status room = INS_get_room_status();
        INS_get_transfer_rates(rates, done, total);
        if (room.refetching > 0 && !said_refetching) {
            said_refetching = true;
            EXPECT_FALSE(room.still_full);
            EXPECT_LE(done, written_kib() + 1e-3) << "what found no room is not done before it is written";
            m_server->release_held(1);
        }
        r = INS_poll_install_pipeline(m_engine, next, -1, mark);
        if (r == INS_POLL_FAILED) ++questions;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (r != INS_POLL_DONE && INS_install_pipeline_exists() && clock_type::now() < limit);
    ASSERT_EQ(r, INS_POLL_DONE);
    EXPECT_TRUE(said_refetching);
    EXPECT_EQ(questions, 1);
    expect_installed(many);
}

// Going on while the disk stays full: the units that found no room are tried one at a time, the
// first at once and each later one after a pause that grows, so a full disk costs one unit's
// download now and then instead of every held unit every few seconds. A disk that takes a few
// units and is full again gets them one at a time, the next once the last is written, never a
// batch that finds no room. No second question comes while any of them waits, whatever the tries
// meet. Once there is room, every file is written. The transfer clock stands still while a try is
// on its way, so the pauses are the runner's alone.
TEST_F(e2e_install, a_disk_that_stays_full_after_going_on_costs_one_unit_at_a_time_and_asks_nothing_more)
{
    const std::vector<sample_file> many = many_small_files(30);
    publish(many);
    ins_url_reader::set_stall_limit_usec(600000000);  // the test's clock jumps; no download stalls
    const struct {
        const char* name;
        int writes_when_going_on;  // the disk takes this many writes after "Continue", then is full again
    } cases[] = {{"stays full", 0}, {"takes the lone try, then full again", 1}, {"takes three, then full again", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_engine.m_install_folder);
        take_unit_requests();
        fetch_directory();
        scan_and_compare();
        test_transfer_clock clock;
        full_disk_after full(0);
        const std::size_t failed_before = failed_writes();
        std::int32_t next = 0, mark = 0;
        int r = INS_POLL_BUSY, questions = 0;
        const auto limit = clock_type::now() + std::chrono::seconds(120);
        do {
            r = INS_poll_install_pipeline(m_engine, next, -1, mark);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (r == INS_POLL_BUSY && clock_type::now() < limit);
        ASSERT_EQ(r, INS_POLL_FAILED);
        ++questions;
        std::string text;
        EXPECT_EQ(INS_get_install_error(text, true), UTL_err_from_errno(ENOSPC));

        // Every unit went out before the first came back: once each has found no room, whatever is
        // asked for after "Continue" is a try again, and a write the disk takes is a try's.
        while (failed_writes() - failed_before < many.size() && clock_type::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(take_unit_requests().size(), many.size());

        // "Continue" on a disk that is still full (or that takes one write), then 150 s on the clock.
        full.room_for(c.writes_when_going_on);
        const std::uint64_t went_on = test_transfer_clock::now();
        std::map<std::uint64_t, std::size_t> tries;  // second of the clock -> units requested then
        bool said_still_full = false;
        std::size_t most_out = 0;  // files sent again and not back, at once
        while (test_transfer_clock::now() - went_on < 150000000 && clock_type::now() < limit) {
            r = INS_poll_install_pipeline(m_engine, next, -1, mark);
            if (r == INS_POLL_FAILED) ++questions;
            ASSERT_NE(r, INS_POLL_DONE);
            if (const std::size_t n = take_unit_requests().size())
                tries[(test_transfer_clock::now() - went_on) / 1000000] += n;
            const INS_room_status room = INS_get_room_status();
            EXPECT_TRUE(room.open);
            most_out = std::max(most_out, static_cast<std::size_t>(room.refetching));
            said_still_full = said_still_full || (room.still_full && room.retry_seconds > 0);
            if (room.refetching == 0) clock.advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(said_still_full);
        std::vector<std::uint64_t> gaps;
        for (auto at = tries.begin(); at != tries.end(); ++at)
            if (at != tries.begin()) gaps.push_back(at->first - std::prev(at)->first);
        EXPECT_EQ(tries.begin()->first, 0u) << "one unit is tried at once";
        EXPECT_EQ(most_out, 1u) << "one unit at a time";
        // What the disk took, and the one it found no room for.
        EXPECT_EQ(tries.begin()->second, static_cast<std::size_t>(c.writes_when_going_on + 1))
            << ::testing::PrintToString(tries);
        ASSERT_GE(gaps.size(), 4u);
        EXPECT_GE(gaps.front(), 5u);
        EXPECT_TRUE(std::is_sorted(gaps.begin(), gaps.end())) << ::testing::PrintToString(gaps);
        EXPECT_GE(gaps.back(), 4 * gaps.front()) << "the pause grows";
        EXPECT_LE(gaps.back(), 30u) << "and never outgrows half a minute";

        // Room at last: the next try is written, then everything else.
        full.room_for(std::numeric_limits<int>::max());
        do {
            r = INS_poll_install_pipeline(m_engine, next, -1, mark);
            if (r == INS_POLL_FAILED) ++questions;
            clock.advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (r != INS_POLL_DONE && INS_install_pipeline_exists() && clock_type::now() < limit);
        ASSERT_EQ(r, INS_POLL_DONE);
        EXPECT_EQ(questions, 1);
        expect_installed(many);
    }
}

namespace {

// A disk with a little room left: large writes find none (once the test lets them fail), small
// ones go through.
struct little_room_disk {
    static inline std::atomic<bool> large_may_fail{false};
    static inline std::atomic<int> large_failures{0};
    static long write(int fd, const void* bytes, std::size_t size)
    {
        if (size <= 16384) return static_cast<long>(::write(fd, bytes, size));
        const auto until = clock_type::now() + k_prompt_limit;
        while (!large_may_fail && clock_type::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++large_failures;
        errno = ENOSPC;
        return -1;
    }
    little_room_disk() : saved(FILE_set_write_hook(&write))
    {
        large_may_fail = false;
        large_failures = 0;
    }
    ~little_room_disk() { FILE_set_write_hook(saved); }
    little_room_disk(const little_room_disk&) = delete;
    little_room_disk& operator=(const little_room_disk&) = delete;
    FILE_write_fn saved;
};

// Stored files of the given sizes, in a folder of their own.
std::vector<sample_file> sized_files(const std::string& folder, const std::vector<std::size_t>& sizes)
{
    std::vector<sample_file> files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sample_file f;
        f.path = folder + "/file" + std::to_string(10 + i) + ".bin";
        f.bytes = std::string(sizes[i], static_cast<char>('a' + i % 26));
        f.flags = 0;
        files.push_back(f);
    }
    return files;
}

}  // namespace

// The first try after going on is the smallest of every unit that found no room, also of those
// that came back after the first of them (while the user was asked), not of those taken in by then.
TEST_F(e2e_install, the_first_try_after_going_on_is_the_smallest_of_every_unit_that_found_no_room)
{
    // The smallest is the last: it is most likely the last to find no room.
    const std::vector<sample_file> files = sized_files("Sized", {9000, 7000, 5000, 3000, 20});
    publish(files);
    ins_url_reader::set_stall_limit_usec(600000000);
    fetch_directory();
    scan_and_compare();
    take_unit_requests();
    test_transfer_clock clock;
    const std::size_t failed_before = failed_writes();
    full_disk_after full(0);
    std::int32_t next = 0, mark = 0;
    // The first poll sends every unit; the next ones come once each of them has found no room.
    int r = INS_poll_install_pipeline(m_engine, next, -1, mark);
    const auto limit = clock_type::now() + k_prompt_limit;
    while (failed_writes() - failed_before < files.size() && clock_type::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (r == INS_POLL_BUSY && clock_type::now() < limit) {
        r = INS_poll_install_pipeline(m_engine, next, -1, mark);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(r, INS_POLL_FAILED);
    std::string text;
    EXPECT_EQ(INS_get_install_error(text, true), UTL_err_from_errno(ENOSPC));
    ASSERT_EQ(take_unit_requests(files.size()).size(), files.size());

    // The user goes on with the disk still full.
    ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
    EXPECT_EQ(take_unit_requests(1), std::multiset<std::string>{files.back().path});
}

// What the question and the bar say of a full disk is what is written: the question counts every
// file written before it was asked, also files written after the first that found no room (a disk
// with a little room left takes small files after large ones failed), and from then on the bar
// shows only what is written, so it never goes back after going on.
TEST_F(e2e_install, the_full_disk_question_and_the_bar_count_what_is_written)
{
    std::vector<sample_file> files = sized_files("Large", {65536, 65536});
    const std::vector<sample_file> small = sized_files("Small", std::vector<std::size_t>(20, 2000));
    files.insert(files.end(), small.begin(), small.end());
    publish(files);
    ins_url_reader::set_stall_limit_usec(600000000);
    fetch_directory();
    scan_and_compare();
    double large_disk = 0, small_disk = 0, large_download = 0, total_disk = 0;
    for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i) {
        const UTL_installer_file& f = m_engine.m_directory.current(i);
        if (!f.m_transfer) continue;
        total_disk += f.m_disk_size;
        const bool large = f.m_path.rfind("Large/", 0) == 0;
        (large ? large_disk : small_disk) += f.m_disk_size;
        if (large) large_download += f.m_download_size;
    }
    ASSERT_GT(small_disk, 0);

    // The small ones are held back until both large ones have found no room.
    for (const sample_file& f : small)
        for (int mirror : {1, 2}) m_server->set_fault(unit_path(mirror, f.path), http_fault::held());
    test_transfer_clock clock;
    std::int32_t next = 0, mark = 0;
    auto disk = std::make_unique<little_room_disk>();
    // One poll sends every unit; the next is taken once every small file is written.
    ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
    little_room_disk::large_may_fail = true;
    const auto limit = clock_type::now() + k_prompt_limit;
    while (little_room_disk::large_failures < 2 && clock_type::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(little_room_disk::large_failures, 2);
    m_server->clear_faults();
    m_server->release_held(static_cast<int>(small.size()));
    const auto small_written = [&] {
        for (const sample_file& f : small)
            if (!fs::exists(m_engine.m_install_folder + f.path)) return false;
        return true;
    };
    while (!small_written() && clock_type::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(small_written());
    ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_FAILED);
    std::string text;
    EXPECT_EQ(INS_get_install_error(text, true), UTL_err_from_errno(ENOSPC));
    const INS_room_status asked = INS_get_room_status();
    std::vector<std::pair<std::string, float>> rates;
    double done = 0, total = 0;
    INS_get_transfer_rates(rates, done, total);
    // A writer thread may have put a file in place and not handed it over yet: at most one each.
    const double small_file_disk = small_disk / static_cast<double>(small.size());
    EXPECT_LE(asked.needed_kib, large_disk + INS_writer_threads * small_file_disk) << "of " << total_disk;
    EXPECT_LE(done, total - large_download) << "the bar counts what found no room";
    const double done_when_asked = done;

    // Going on with the disk still full: the bar stays, until the first try has found no room.
    bool tried_again = false;
    while (!tried_again && clock_type::now() < limit) {
        ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
        INS_get_transfer_rates(rates, done, total);
        EXPECT_GE(done, done_when_asked) << "the bar went back";
        tried_again = INS_get_room_status().still_full;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(tried_again);
    EXPECT_DOUBLE_EQ(INS_get_room_status().needed_kib, large_disk);

    // Room at last: everything is written.
    disk.reset();
    int r = INS_POLL_BUSY;
    do {
        r = INS_poll_install_pipeline(m_engine, next, -1, mark);
        clock.advance(std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (r == INS_POLL_BUSY && clock_type::now() < limit);
    ASSERT_EQ(r, INS_POLL_DONE);
    expect_installed(files);
}

// A release that the disk check accepts installs on that disk: three units of 2.25 to 3 MiB that
// hardly compress, with nine small files, 9.3 MiB in all (the program's own run has four times
// each). Units that large arrive beside their targets and are unpacked there, several at once. On
// an empty 12 MiB disk, with room for less than the largest unit besides the release, unpacking
// gives back what it has read; on a file system that cannot give it back, a 14 MiB disk has room
// for one large download at a time beside the release, not for all three.
TEST_F(e2e_install, a_release_the_disk_check_accepts_installs_on_that_disk)
{
    const std::vector<sample_file> files = release_with_large_units(256u << 10);
    publish(files);
    const struct {
        const char* name;
        std::uint64_t disk_bytes;
        bool trimming;
    } cases[] = {{"12 MiB", 12u << 20, true}, {"14 MiB, nothing given back", 14u << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TALVOR_SMALL_DISK_OR_SKIP(disk, c.disk_bytes);
        INS_set_spool_trimming(c.trimming);
        m_engine.m_install_folder = disk.str() + "Talvor 11/";
        fetch_directory();
        scan_and_compare();
        INS_compute_update_totals(m_engine);
        ASSERT_EQ(m_engine.m_totals.m_transfer_count, 12);
        // What the disk check asks: the disk has room for what the run puts on it.
        ASSERT_GE(static_cast<double>(disk.free_bytes() / 1024), INS_run_room_kib(m_engine, 4096, disk.str()));

        const int result = run_pipeline();
        EXPECT_EQ(result, INS_POLL_DONE) << [] {
            std::string text;
            return FILE_get_error_text(INS_get_install_error(text, true)) + ": " + text;
        }();
        INS_teardown_install_pipeline();
        INS_set_spool_trimming(true);
        if (result == INS_POLL_DONE) expect_installed(files);
    }
}

// Every fsync of the process by path, while it is installed; fail_with makes each one fail.
struct fsync_recorder {
    static inline std::mutex lock;
    static inline std::set<std::string> paths;
    static inline std::atomic<int> fail_with{0};
    static int record(int fd)
    {
        std::error_code ec;
        const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        {
            std::lock_guard<std::mutex> hold(lock);
            paths.insert(fs::is_directory(path, ec) ? path.string() + "/" : path.string());
        }
        if (fail_with.load()) {
            errno = fail_with.load();
            return -1;
        }
        return ::fsync(fd);
    }
    fsync_recorder(int fail = 0) : m_saved(FILE_set_fsync_hook(&record))
    {
        paths.clear();
        fail_with = fail;
    }
    ~fsync_recorder()
    {
        FILE_set_fsync_hook(m_saved);
        fail_with = 0;
    }
    FILE_fsync_fn m_saved;
};

TEST_F(e2e_install, success_comes_once_every_new_file_and_its_folders_are_synced)
{
    // Each file and folder on its own, not the whole file system: that would also wait for every
    // other program's writes.
    const fsync_recorder fsyncs;
    install();
    std::set<std::string> missing;
    for (const auto& e : fs::recursive_directory_iterator(m_engine.m_install_folder)) {
        const std::string path = e.is_directory() ? e.path().string() + "/" : e.path().string();
        if (!fsyncs.paths.count(path)) missing.insert(path);
    }
    const std::string parent = fs::path(m_engine.m_install_folder).parent_path().parent_path().string() + "/";
    for (const std::string& folder : {m_engine.m_install_folder, parent})
        if (!fsyncs.paths.count(folder)) missing.insert(folder);
    EXPECT_TRUE(missing.empty()) << missing.size() << " not synced, the first " << *missing.begin();
}

TEST_F(e2e_install, a_file_that_cannot_be_synced_fails_the_update)
{
    const fsync_recorder fsyncs(EIO);
    const auto update = run_update();
    EXPECT_EQ(update->result_value(), INS_network_update::k_failed);
    EXPECT_EQ(update->error(), UTL_err_from_errno(EIO));
    EXPECT_NE(update->error_text().find(m_engine.m_install_folder), std::string::npos) << update->error_text();
}

// One file operation of a run: its kind, its path (a temporary file's random name made one
// placeholder, so that the same operation of another run has the same path) and how many
// operations of that kind on that path came before it in the run.
using file_operation = std::tuple<int, std::string, int>;

// Counts and lists the file operations of the process while it lives; the one numbered fail_at,
// or else the one equal to `fail`, fails with EIO (neither: none fails, and it only counts).
struct failing_operation {
    static inline std::mutex mutex;
    static inline std::vector<file_operation> seen;
    static inline std::map<std::pair<int, std::string>, int> times;
    static inline int fail_at = 0;
    static inline file_operation fail{-1, "", 0};
    static inline std::atomic<int> failed_op{-1};
    static int fault(FILE_operation op, const char* path)
    {
        std::string where = path;
        const fs::path as_path(where);
        if (FILE_is_temp_file_name(as_path.filename().string()))
            where = (as_path.parent_path() / "(temporary file)").string();
        const std::lock_guard lock(mutex);
        const int earlier = times[{op, where}]++;
        seen.emplace_back(op, where, earlier);
        if (static_cast<int>(seen.size()) != fail_at && seen.back() != fail) return 0;
        failed_op = op;
        return EIO;
    }
    explicit failing_operation(int n, file_operation failing = {-1, "", 0})
    {
        seen.clear();
        times.clear();
        fail_at = n;
        fail = std::move(failing);
        failed_op = -1;
        FILE_set_fault_hook(&fault);
    }
    ~failing_operation() { FILE_set_fault_hook(nullptr); }
    failing_operation(const failing_operation&) = delete;
    failing_operation& operator=(const failing_operation&) = delete;
};

// How many files the install syncs on their own before it syncs the whole file system instead.
struct single_syncs_guard {
    explicit single_syncs_guard(std::size_t count) : m_saved(ins_file_syncer::set_max_single_syncs(count)) {}
    ~single_syncs_guard() { ins_file_syncer::set_max_single_syncs(m_saved); }
    single_syncs_guard(const single_syncs_guard&) = delete;
    single_syncs_guard& operator=(const single_syncs_guard&) = delete;
    std::size_t m_saved;
};

// What cannot be listed is not empty: an update that cannot read the installed scenery stops with
// the error, names the folder and deletes nothing (it would otherwise remove every tile).
TEST_F(e2e_install, an_update_that_cannot_list_the_scenery_stops_and_deletes_nothing)
{
    install();
    const std::map<std::string, std::string> before = files_of(m_engine.m_install_folder);
    static std::string s_refused;
    for (const char* below : {"Global Scenery/", "Global Scenery/Talvor 11 Global Scenery/Earth nav data/+40-080/"}) {
        const std::string refused = m_engine.m_install_folder + below;
        SCOPED_TRACE(refused);
        // The folder held is listed by its own name, whatever its path leads to now.
        s_refused = std::string("/") + below;
        FILE_set_fault_hook([](FILE_operation op, const char* path) {
            return op == FILE_OP_LIST && std::string_view(path).ends_with(s_refused) ? EACCES : 0;
        });
        const auto update = run_update(true);
        FILE_set_fault_hook(nullptr);
        EXPECT_EQ(update->result_value(), INS_network_update::k_failed);
        EXPECT_EQ(update->error(), UTL_err_from_errno_system(EACCES));
        EXPECT_NE(update->error_text().find(refused), std::string::npos) << update->error_text();
        EXPECT_EQ(files_of(m_engine.m_install_folder), before);
    }
}

// An update of a folder that another installer holds fails at once with what the user is told,
// and changes nothing there; once the other has let it go, the update runs.
TEST_F(e2e_install, an_update_of_a_folder_another_installer_holds_changes_nothing)
{
    install();
    fs::remove(m_engine.m_install_folder + "Talvor-x86_64");
    const std::map<std::string, std::string> before = files_of(m_engine.m_install_folder);
    INS_folder_lock other;
    ASSERT_EQ(other.take(m_engine.m_install_folder), FILE_lock_result::taken);
    const auto refused = run_update();
    EXPECT_EQ(refused->result_value(), INS_network_update::k_failed);
    EXPECT_EQ(refused->error_text(), INS_folder_busy_text(m_engine.m_install_folder));
    EXPECT_EQ(files_of(m_engine.m_install_folder), before);
    other.release();
    install();
    expect_installed(m_files);
}

namespace {
// Holds every write of the transfer's threads into a file under a folder until let go, so that a
// test can change the disk while a file is being written there; counts the writes that begin
// afterwards.
struct writes_held {
    static inline std::thread::id main_thread;
    static inline std::string folder;  // set before any write, read only then
    static inline std::atomic<bool> let_go{false};
    static inline std::atomic<int> holding{0};
    static inline std::atomic<int> after{0};
    static long write(int fd, const void* bytes, std::size_t size)
    {
        std::error_code ec;
        const std::string file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
        if (std::this_thread::get_id() != main_thread && file.rfind(folder, 0) == 0) {
            if (let_go) ++after;
            ++holding;
            const auto until = clock_type::now() + k_prompt_limit;
            while (!let_go && clock_type::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return static_cast<long>(::write(fd, bytes, size));
    }
    explicit writes_held(const std::string& under) : saved(FILE_set_write_hook(&write))
    {
        main_thread = std::this_thread::get_id();
        folder = under;
        let_go = false;
        holding = 0;
        after = 0;
    }
    ~writes_held()
    {
        let_go = true;
        FILE_set_write_hook(saved);
    }
    writes_held(const writes_held&) = delete;
    writes_held& operator=(const writes_held&) = delete;
    FILE_write_fn saved;
};
}  // namespace

// The update driver writes into the folder it made and holds: a link on the way that another
// process points at the user's folder while a file is being written leads no file of the run
// there, neither the one in flight nor those after it; the update stops, saying why.
TEST_F(e2e_install, an_update_whose_link_is_pointed_elsewhere_mid_file_writes_nothing_there)
{
    const std::string parent = m_install_parent.str();
    fs::create_directories(parent + "A");
    fs::create_directories(parent + "B/inst");
    write_file(parent + "B/inst/letter.txt", "Dear Sir");
    fs::create_directory_symlink("A", parent + "L");
    m_engine.m_install_folder = parent + "L/inst/";
    m_engine.m_server_list = UTL_server_list{};
    INS_network_update::options how;
    how.register_installation = false;
    writes_held held(parent + "A/inst/");
    INS_network_update update(m_engine, m_engine.m_install_folder, how);
    bool pointed = false;
    const auto limit = clock_type::now() + std::chrono::seconds(120);
    while (update.poll() == INS_network_update::k_busy && clock_type::now() < limit) {
        if (!pointed && writes_held::holding > 0) {
            fs::remove(parent + "L");
            fs::create_directory_symlink("B", parent + "L");
            pointed = true;
            writes_held::let_go = true;
            // The run looks at its path again only at its next poll: the files written meanwhile
            // are the ones a path would lead astray.
            const auto until = clock_type::now() + k_prompt_limit;
            while (writes_held::after == 0 && clock_type::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(pointed);
    EXPECT_GT(writes_held::after.load(), 0);
    EXPECT_EQ(update.result_value(), INS_network_update::k_failed);
    EXPECT_EQ(update.error(), FILE_ERR_MOVED_AWAY);
    EXPECT_EQ(files_of(parent + "B/inst/"), (std::map<std::string, std::string>{{"letter.txt", "Dear Sir"}}));
    // What the run wrote is in the folder it made.
    EXPECT_FALSE(files_of(parent + "A/inst/").empty());
}

// A run whose path another process swaps at any of its file operations (the folder renamed away
// and a folder of the user's put there, or a link on the way pointed at the user's other folder),
// in a new installation and in an update that deletes an obsolete file: nothing of the user's is
// written or deleted, and the run says true. It ends 0 with the release in the folder it held, or
// 1 saying that the path leads elsewhere now (a new installation: that the folder holds files of
// someone else's).
TEST_F(e2e_install, a_run_whose_path_is_swapped_at_any_file_operation_touches_nothing_of_the_users)
{
    const std::string parent = m_install_parent.str();
    m_engine.m_install_folder = parent + "L/inst/";
    // A small release: the four folders of an installation, a file the update changes, one it
    // deletes and one it adds.
    const auto file = [](std::string path, std::string bytes) {
        sample_file f;
        f.path = std::move(path);
        f.bytes = std::move(bytes);
        return f;
    };
    const std::vector<sample_file> first = {
        file("Airfoils/a.afl", "airfoil\n"), file("Instructions/manual.txt", "manual\n"),
        file("Output/about.txt", "about\n"), file("Resources/settings.txt", "settings 1\n"),
        file("Resources/obsolete.txt", "obsolete\n")};
    std::vector<sample_file> next = first;
    next[3].older_contents = {next[3].bytes};
    next[3].bytes = "settings 2\n";
    next[4].older_contents = {next[4].bytes};
    next[4].gone = true;
    next.push_back(file("New Folder/added.txt", "added\n"));
    const auto put_users_folder = [](const std::string& at) {
        fs::create_directories(at + "Resources");
        write_file(at + "letter.txt", "Dear Sir");
        write_file(at + "Resources/obsolete.txt", "the user's obsolete");
        write_file(at + "Resources/settings.txt", "the user's settings");
    };
    const std::map<std::string, std::string> users = {{"letter.txt", "Dear Sir"},
                                                      {"Resources/obsolete.txt", "the user's obsolete"},
                                                      {"Resources/settings.txt", "the user's settings"}};
    std::map<std::string, std::string> installed, updated;
    for (const sample_file& f : first) installed[f.path] = f.bytes;
    for (const sample_file& f : next)
        if (f.gone) updated.erase(f.path);
        else updated[f.path] = f.bytes;

    for (const bool update : {false, true}) {
        int total = 0;
        for (int n = 0; n == 0 || n <= total + 1; ++n) {
            const bool swap = n % 2 == 1;
            SCOPED_TRACE(std::string(update ? "update" : "new installation") +
                         (swap ? ", folder swapped" : ", link re-pointed") + " at operation " + std::to_string(n));
            fs::remove_all(parent + "A");
            fs::remove_all(parent + "B");
            fs::remove(parent + "L");
            fs::create_directories(parent + "A");
            put_users_folder(parent + "B/inst/");
            fs::create_directory_symlink("A", parent + "L");
            if (update) {
                publish(first);
                install();
                ASSERT_EQ(files_of(parent + "A/inst/"), installed);
            }
            publish(update ? next : first);
            const std::map<std::string, std::string>& release = update ? updated : installed;
            std::unique_ptr<INS_network_update> run;
            {
                // Counted: the operations in the installation's folder (its look included), not the
                // fetch's before it.
                const path_adversary other(parent, swap, n, put_users_folder, [&](const std::string& path) {
                    return path.starts_with(parent) || path.starts_with("/proc/self/fd/");
                });
                run = run_update(true);
                if (n == 0) total = path_adversary::seen;
            }
            EXPECT_EQ(files_of(parent + "B/inst/"), users) << "the user's folder B/inst";
            const bool swapped = path_adversary::acted && swap;
            if (swapped) {
                EXPECT_EQ(files_of(parent + "A/inst/"), users) << "the user's folder put at A/inst";
            }
            const std::string held = parent + (swapped ? "A/away/" : "A/inst/");
            if (run->result_value() == INS_network_update::k_succeeded) {
                EXPECT_EQ(files_of(held), release) << "said complete";
            } else {
                ASSERT_TRUE(path_adversary::acted) << run->error_text();
                // The path leads elsewhere; or, before a new installation made its folder, the
                // user's folder came to its name.
                const bool refused_new = !update && run->error() == UTL_err_from_errno_system(EEXIST);
                EXPECT_TRUE(run->error() == FILE_ERR_MOVED_AWAY || refused_new) << run->error_text();
                if (!refused_new) {
                    EXPECT_EQ(run->error_text(), INS_folder_moved_text(m_engine.m_install_folder));
                }
            }
            if (HasFailure()) return;
        }
        EXPECT_GT(total, 10);
    }
}

// A folder of the installation that the user moved to another disk and linked in its place is
// followed, as the user meant it: the update writes the new release of its files where the link
// leads, syncs them there, ends complete and leaves no mark.
TEST_F(e2e_install, an_update_follows_a_folder_the_user_moved_elsewhere_and_linked)
{
    install();
    const std::string folder = m_engine.m_install_folder, moved = m_install_parent.str() + "other disk/fonts";
    fs::create_directories(m_install_parent.str() + "other disk");
    fs::rename(folder + "Resources/fonts", moved);
    fs::create_directory_symlink(moved, folder + "Resources/fonts");
    std::vector<sample_file> next = m_files;
    sample_file* serif = find(next, "Resources/fonts/serif.fnt");
    serif->older_contents = {serif->bytes};
    serif->bytes = "serif font 2\n";
    publish(next);
    const single_syncs_guard syncs(ins_file_syncer::k_max_single_syncs);
    const auto update = run_update(true);
    EXPECT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
    EXPECT_EQ(read_file(moved + "/serif.fnt"), "serif font 2\n");
    EXPECT_TRUE(fs::is_symlink(folder + "Resources/fonts"));
    EXPECT_FALSE(INS_folder_is_interrupted_install(folder));
}

// A folder of the user's where the release has a file: the update names the folder and says to
// move it away, ends failed, and leaves the folder and what it holds as they are; once the folder
// is moved away, the update completes.
TEST_F(e2e_install, a_folder_of_the_users_in_a_files_place_is_named_and_left_alone)
{
    install();
    const std::string folder = m_engine.m_install_folder, place = folder + "Resources/settings.txt";
    fs::remove(place);
    fs::create_directories(place);
    write_file(place + "/mine.txt", "mine");
    const auto update = run_update(true);
    EXPECT_EQ(update->result_value(), INS_network_update::k_failed);
    EXPECT_EQ(update->error(), UTL_err_from_errno_system(EISDIR));
    EXPECT_EQ(update->error_text(), INS_folder_in_file_place_text(place));
    EXPECT_EQ(read_file(place + "/mine.txt"), "mine");
    fs::rename(place, m_install_parent.str() + "settings moved");
    const auto again = run_update(true);
    EXPECT_EQ(again->result_value(), INS_network_update::k_succeeded) << again->error_text();
    expect_installed(m_files);
}

// An update whose folder cannot be made once it holds it fails in the system's words, naming the
// folder: a link on the way that leads to itself, a name longer than the file system takes.
TEST_F(e2e_install, an_update_whose_folder_cannot_be_made_says_why_in_the_systems_words)
{
    fs::create_directory_symlink("loop", m_install_parent.file("loop"));
    const struct {
        const char* what;
        std::string folder;
        int error;
    } cases[] = {{"a link to itself", m_install_parent.file("loop") + "/inst/", ELOOP},
                 {"a name too long", m_install_parent.str() + std::string(300, 'n') + "/", ENAMETOOLONG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.m_install_folder = c.folder;
        const auto update = run_update();
        EXPECT_EQ(update->result_value(), INS_network_update::k_failed);
        EXPECT_EQ(update->error(), UTL_err_from_errno_readable(c.error));
        EXPECT_NE(update->error_text().find(std::strerror(c.error)), std::string::npos) << update->error_text();
        EXPECT_NE(update->error_text().find(c.folder), std::string::npos) << update->error_text();
    }
}

// An update of the sample release failing at each of its file operations in turn (listing, open,
// read, write, rename, sync, delete, folder creation, the file system's sync): each run succeeds
// with the release's tree or fails, and no file the user had is lost or half-written. The next
// run, without faults, finishes the update and leaves no temporary file behind. The update runs
// once syncing each file and folder, and once past the count of files that are synced on their
// own, where the end syncs the whole file system; that second pass fails only the operations that
// the first did not fail.
TEST_F(e2e_install, an_update_that_fails_at_any_file_operation_loses_nothing)
{
    install();
    // The user's own file, and a release file the user changed (kept: the question's default).
    write_file(m_engine.m_install_folder + "Resources/my notes.txt", "mine");
    write_file(m_engine.m_install_folder + "Resources/read me.txt", "edited by the user");
    const std::map<std::string, std::string> before = files_of(m_engine.m_install_folder);

    std::vector<sample_file> next = m_files;
    find(next, "Resources/settings.txt")->bytes = "settings 3\n";
    find(next, "Resources/settings.txt")->older_contents = {"settings 1\n", "settings 2\n"};
    // Each changed file lists its earlier bytes, which the update replaces without asking.
    const auto change = [&](const char* path, const char* bytes) {
        sample_file* f = find(next, path);
        f->older_contents = {f->bytes};
        f->bytes = bytes;
    };
    change("Talvor Read Me.txt", "Talvor 11 release, update 1.\n");
    change("Resources/fonts/serif.fnt", "serif font 2\n");
    change("Global Scenery/Talvor 11 Global Scenery/Earth nav data/+30-090/+30-090.dsf", "scenery, update 1\n");
    sample_file* gone = find(next, "Aircraft/Trainer/liveries/red.png");
    gone->older_contents = {gone->bytes};
    gone->gone = true;
    sample_file added;
    added.path = "New Folder/added.txt";
    added.bytes = "added\n";
    next.push_back(added);
    publish(next);
    std::map<std::string, std::string> after = before;
    for (const sample_file& f : next) {
        const int platform = f.flags & 3;
        if (f.gone) after.erase(f.path);
        else if ((platform == 0 || platform == m_engine.m_target_platform) && f.path != "Resources/read me.txt")
            after[f.path] = f.bytes;
    }

    const auto restore = [&] {
        fs::remove_all(m_engine.m_install_folder);
        for (const auto& [path, bytes] : before) write_file(m_engine.m_install_folder + path, bytes);
    };
    std::set<int> failed_kinds;
    std::set<file_operation> failed_before;
    for (const std::size_t single_syncs : {ins_file_syncer::k_max_single_syncs, std::size_t{1}}) {
        SCOPED_TRACE("files synced on their own: " + std::to_string(single_syncs));
        const single_syncs_guard syncs(single_syncs);
        std::vector<file_operation> operations;
        {
            restore();
            const failing_operation listing(0);
            const auto update = run_update(true);
            ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
            ASSERT_EQ(files_of(m_engine.m_install_folder), after);
            operations = failing_operation::seen;
        }
        ASSERT_GT(operations.size(), 50u) << "every kind of operation is counted";
        const bool later_pass = !failed_before.empty();
        for (std::size_t n = 1; n <= operations.size(); ++n) {
            const auto& [op, path, earlier] = operations[n - 1];
            // An operation that an earlier pass failed (the same kind on the same path, as often
            // before it) takes the same way out: only the others are failed again. The first pass
            // fails each by its number; a later one by what it is, since the threads' operations
            // may come in another order in another run.
            if (!failed_before.insert(operations[n - 1]).second) continue;
            SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operations.size()) +
                         " failed: kind " + std::to_string(op) + " on \"" + path + "\", after " +
                         std::to_string(earlier) + " of its kind there");
            restore();
            int result = 0;
            {
                const failing_operation failing = later_pass ? failing_operation(0, operations[n - 1])
                                                             : failing_operation(static_cast<int>(n));
                result = run_update(true)->result_value();
                // None fails where another run does not reach what this pass's first run did.
                if (failing_operation::failed_op >= 0) failed_kinds.insert(failing_operation::failed_op);
            }
            const std::map<std::string, std::string> now = files_of(m_engine.m_install_folder);
            if (result == INS_network_update::k_succeeded) {
                EXPECT_EQ(now, after);
            } else {
                ASSERT_EQ(result, INS_network_update::k_failed);
                for (const auto& [path, bytes] : before) {
                    const auto found = now.find(path);
                    const auto updated = after.find(path);
                    if (found == now.end()) {
                        EXPECT_TRUE(updated == after.end()) << path << " is lost";
                    } else {
                        EXPECT_TRUE(found->second == bytes ||
                                    (updated != after.end() && found->second == updated->second))
                            << path << " is half-written: " << found->second.size() << " bytes";
                    }
                }
                for (const auto& [path, bytes] : now) {
                    if (!before.count(path) && !FILE_is_temp_file_name(fs::path(path).filename().string())) {
                        EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << path << " is half-written";
                    }
                }
            }
            const auto again = run_update(true);
            ASSERT_EQ(again->result_value(), INS_network_update::k_succeeded) << again->error_text();
            EXPECT_EQ(files_of(m_engine.m_install_folder), after) << "temporary files are left, or files are missing";
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(failed_kinds, (std::set<int>{FILE_OP_LIST, FILE_OP_OPEN, FILE_OP_READ, FILE_OP_WRITE, FILE_OP_RENAME,
                                           FILE_OP_SYNC, FILE_OP_DELETE, FILE_OP_MAKE_DIR, FILE_OP_SYNC_FILE_SYSTEM}));
}

// An update whose end finds a file that it found as the release has it changed by another process
// (cut short, grown) fails, and keeps that file with the folder's mark: the next update fetches it
// again, never keeping it as a change of the user's, ends complete and removes the mark.
TEST_F(e2e_install, an_update_whose_end_finds_a_file_changed_leaves_it_to_the_next_update_to_fetch)
{
    const std::string written = "Talvor Read Me.txt", victim = "Resources/settings.txt";
    const struct {
        const char* what;
        std::string bytes;  // what another process leaves in the file
    } cases[] = {{"cut short", "se"}, {"grown", "settings 2\nand more\n"}};
    install();
    const std::string folder = m_engine.m_install_folder;
    const std::string release_bytes = read_file(folder + victim);
    std::vector<sample_file> next = m_files;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round's update writes one file, whose unit the server holds until the other
        // process has changed the victim.
        sample_file* changed = find(next, written);
        changed->older_contents.push_back(changed->bytes);
        changed->bytes = "update " + std::to_string(++round) + "\n";
        publish(next);
        for (int mirror : {1, 2}) m_server->set_fault(unit_path(mirror, written), http_fault::held());
        m_engine.m_server_list = UTL_server_list{};
        INS_network_update::options how;
        how.register_installation = false;
        {
            INS_network_update update(m_engine, folder, how);
            bool changed_it = false;
            const auto limit = clock_type::now() + std::chrono::seconds(120);
            while (update.poll() == INS_network_update::k_busy && clock_type::now() < limit) {
                if (!changed_it && update.current_phase() == INS_network_update::k_transferring) {
                    write_file(folder + victim, c.bytes);
                    changed_it = true;
                    m_server->release_held(100);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(changed_it);
            ASSERT_EQ(update.result_value(), INS_network_update::k_failed);
            EXPECT_NE(update.error_text().find("not as it was installed: " + folder + victim), std::string::npos)
                << update.error_text();
        }
        INS_install_marker marker;
        EXPECT_TRUE(INS_read_install_marker(folder, marker)) << "the folder is marked unfinished";
        EXPECT_EQ(marker.fetch_again, std::vector<std::string>{victim});
        EXPECT_EQ(read_file(folder + written), changed->bytes);

        m_server->clear_faults();
        s_asked.clear();
        const auto again = run_update();
        ASSERT_EQ(again->result_value(), INS_network_update::k_succeeded) << again->error_text();
        EXPECT_EQ(read_file(folder + victim), release_bytes);
        EXPECT_TRUE(s_asked.empty()) << "asked about " << s_asked.front();
        EXPECT_FALSE(fs::exists(folder + INS_install_marker_file));
        expect_installed(next);
    }
}

TEST_F(e2e_install, abort_mid_install_returns_promptly_and_the_next_run_completes)
{
    // Memory is bounded by what is in flight: with a budget below one ticket and the first one
    // stalled, no second ticket is cut however long the transfer takes. Nothing here ends by a
    // time-out: each abort must be prompt on a loaded machine too.
    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    fetch_directory();
    scan_and_compare();
    std::int32_t first = 0;
    while (!m_engine.m_directory.current(static_cast<std::size_t>(first)).m_transfer) ++first;
    ins_req_file ticket;
    const std::int32_t after = INS_collect_ticket_files(m_engine.m_directory, first, ticket);
    const std::string unit = INS_archive_name_for_file(m_engine.m_directory, m_engine.m_directory.current(first).m_path,
                                                       first);
    for (int mirror : {1, 2}) m_server->set_fault(unit_path(mirror, unit), http_fault::stalled());
    INS_set_install_memory_budget_kib(0.001);

    std::int32_t next = 0, mark = 0;
    ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
    ASSERT_TRUE(m_server->wait_for_requests(m_seen_requests + 1, 10000));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(next, after);
    EXPECT_EQ(take_unit_requests().size(), 1u);

    const auto start = clock_type::now();
    EXPECT_TRUE(INS_abort_install_pipeline());
    EXPECT_LT(clock_type::now() - start, talvor_test::k_prompt_limit);
    EXPECT_FALSE(INS_install_pipeline_exists());
    for (const sample_file& f : m_files) {
        const std::string path = m_engine.m_install_folder + f.path;
        if (fs::exists(path)) {
            EXPECT_EQ(read_file(path), f.bytes) << f.path;
        }
    }

    // An abort in the middle of a busy install, then a fresh run.
    m_server->clear_faults();
    INS_set_install_memory_budget_kib(65536);
    for (int mirror : {1, 2})
        m_server->set_fault(unit_path(mirror, "Resources/big.bin.zip"), http_fault::throttled(1000));
    scan_and_compare();
    bool aborted = false;
    std::chrono::steady_clock::duration took{};
    const int result = run_pipeline(-1, [&] {
        if (!take_unit_requests().count("Resources/big.bin.zip")) return false;
        const auto t = clock_type::now();
        INS_abort_install_pipeline();
        took = clock_type::now() - t;
        aborted = true;
        return true;
    });
    ASSERT_EQ(result, -2);
    ASSERT_TRUE(aborted);
    EXPECT_LT(took, talvor_test::k_prompt_limit);
    EXPECT_FALSE(fs::exists(m_engine.m_install_folder + "Resources/big.bin"));
    for (const auto& e : fs::recursive_directory_iterator(m_engine.m_install_folder))
        EXPECT_FALSE(FILE_is_temp_file_name(e.path().filename().string())) << e.path();

    m_server->clear_faults();
    fetch_directory();
    scan_and_compare();
    ASSERT_EQ(run_pipeline(), INS_POLL_DONE);
    expect_installed(m_files);
}

// The time left counts what has arrived of the units in flight: while one large unit downloads,
// the amount done grows with its bytes, not only when it is written.
TEST_F(e2e_install, the_amount_done_grows_while_a_unit_downloads)
{
    sample_file big;
    big.path = "Resources/slow.bin";
    big.flags = 0;  // stored: the unit is the file
    for (int i = 0; big.bytes.size() < 12 * 1024; ++i) big.bytes += std::to_string(i * 7919 % 104729) + ",";
    const std::vector<sample_file> files{big};
    publish(files);
    for (int mirror : {1, 2})
        m_server->set_fault(unit_path(mirror, "Resources/slow.bin"), http_fault::throttled(12000));
    fetch_directory();
    scan_and_compare();
    double done_in_flight = 0, console_in_flight = 0;  // KiB counted before the unit was written
    ASSERT_EQ(run_pipeline(-1,
                           [&] {
                               std::vector<std::pair<std::string, float>> rates;
                               double done = 0, total = 0;
                               INS_get_transfer_rates(rates, done, total);
                               INS_transfer_progress progress;
                               INS_get_transfer_progress(progress);
                               EXPECT_LE(done, total);
                               if (progress.files_done > 0) return false;
                               done_in_flight = std::max(done_in_flight, done);
                               console_in_flight = std::max(console_in_flight, progress.bytes_received / 1024);
                               return false;
                           }),
              INS_POLL_DONE);
    EXPECT_GT(done_in_flight, 4.0) << "the page's time left";
    EXPECT_GT(console_in_flight, 4.0) << "the console's line";
    expect_installed(files);
}

TEST_F(e2e_install, more_tickets_than_the_request_queue_holds)
{
    // Each unit asked once: a loaded machine may leave a unit without a byte for the fixture's
    // stall limit, and the unit asked again would count twice.
    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    const std::vector<sample_file> many = many_small_files(450);
    publish(many);
    install();
    expect_installed(many);
    INS_download_stats stats;
    INS_get_download_stats(stats);
    EXPECT_EQ(stats.files, 450);
    EXPECT_EQ(stats.chunks, 450);
}

// Faults a user meets on the internet, each of which once ended or stalled an install: a server
// answering 500 for everything, bodies cut short by restarting server workers, every server down
// and then one back, and a run nobody watches while no server answers.
TEST_F(e2e_install, hostile_servers_end_no_install)
{
    // Benches (10 s, then 70 s), the early tries every 3 s while every server is benched and the
    // give-up time pass on the test's clock, half a second a poll: nothing here waits them out.
    // Only cut connections and refusals fail here, never a stall, which the moving clock could
    // fake on a loaded machine.
    talvor_test::test_transfer_clock clock;
    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    auto ticking = [&clock](std::function<bool()> then = {}) {
        return [&clock, then] {
            clock.advance(std::chrono::milliseconds(500));
            return then ? then() : false;
        };
    };
    {
        SCOPED_TRACE("one server answers 500 for every unit");
        fetch_directory();
        scan_and_compare();
        fault_every_unit(*m_server, 1, http_fault::answer_status(500));
        ASSERT_EQ(run_pipeline(-1, ticking()), INS_POLL_DONE);
        expect_installed(m_files);
        m_server->clear_faults();
    }
    {
        SCOPED_TRACE("six bodies cut short");
        fs::remove_all(m_engine.m_install_folder);
        fetch_directory();
        scan_and_compare();
        for (int i = 0; i < 3; ++i)
            for (int mirror : {1, 2})
                m_server->push_fault(unit_path(mirror, "Resources/big.bin.zip"), http_fault::dropped_after(1000));
        ASSERT_EQ(run_pipeline(-1, ticking()), INS_POLL_DONE);
        expect_installed(m_files);
        const std::string log = m_log.text();
        EXPECT_EQ(log.find("bad DL"), std::string::npos) << "a cut body is not a damaged download";
        EXPECT_NE(log.find("Error processing " + m_server->url(unit_path(1, "Resources/big.bin.zip")) + ": "),
                  std::string::npos)
            << "a failure names its URL and its cause";
        m_server->clear_faults();
    }
    {
        SCOPED_TRACE("every server down, then one back");
        fs::remove_all(m_engine.m_install_folder);
        fetch_directory();
        scan_and_compare();
        for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, http_fault::refused());
        // Down until the penalties have grown past the first one; then the second server returns.
        clock_type::time_point back{};
        const int result = run_pipeline(-1, ticking([&] {
            if (back != clock_type::time_point{}) return clock_type::now() - back > std::chrono::seconds(20);
            std::vector<INS_server_figures> servers;
            INS_get_server_figures(servers);
            for (const INS_server_figures& f : servers) {
                if (f.error_count < 2) continue;
                m_server->clear_faults();
                fault_every_unit(*m_server, 1, http_fault::refused());
                back = clock_type::now();
                break;
            }
            return false;
        }));
        ASSERT_NE(back, clock_type::time_point{});
        ASSERT_EQ(result, INS_POLL_DONE) << "the install resumes within seconds of a server coming back";
        expect_installed(m_files);
        m_server->clear_faults();
    }
    {
        SCOPED_TRACE("nobody watches while no server answers");
        fs::remove_all(m_engine.m_install_folder);
        fetch_directory();
        for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, http_fault::refused());
        INS_network_update::options how;
        how.take_installed_scenery = false;
        how.register_installation = false;
        how.give_up_after_seconds = 2;
        INS_network_update update(m_engine, m_engine.m_install_folder, how);
        const auto limit = clock_type::now() + std::chrono::seconds(60);
        // The test's clock moves only once a server has turned a unit away, so the give-up comes
        // after the servers have answered, however slowly the machine runs the readers. Whether
        // those refusals bench a server or pace its host (both mirrors are one host) depends on how
        // many readers were connected at the time, and a paced host's next start waits on this
        // clock: the run ends either way.
        const std::size_t asked_before = m_server->request_count();
        while (update.poll() == INS_network_update::k_busy && clock_type::now() < limit) {
            if (m_server->request_count() > asked_before) clock.advance(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(update.result_value(), INS_network_update::k_failed);
        EXPECT_EQ(update.error(), INS_ERR_NO_PROGRESS);
        EXPECT_NE(update.error_text().find("http://"), std::string::npos) << update.error_text();
        EXPECT_EQ(m_log.text().find("right now ()"), std::string::npos);
    }
}

// Two listed servers on one host, one of which served a unit, and a minute later turn every
// request away (a maintenance window, a quota): the refusals bring on no flood. The transfer clock
// stands still but for that minute, so once a server has refused, it hears nothing more until the
// clock moves again. A server whose last answer was a refusal hears one request after the minute;
// one whose last answer was the unit it served (its first bytes came after the refusals of
// requests started beside it) has been free since two seconds after those refusals, and each of
// its readers may ask once, all before the first refusal spaces them. When they serve again the
// install goes on at once.
TEST_F(e2e_install, servers_that_turn_every_request_away_long_after_serving_are_not_flooded)
{
    talvor_test::test_transfer_clock clock;
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=4");
    const std::vector<sample_file> many = many_small_files(12);
    publish(many);
    fetch_directory();
    scan_and_compare();
    for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, http_fault::busy(503, 0));
    for (int mirror : {1, 2}) m_server->set_fault(unit_path(mirror, "Many/file0.txt"), http_fault{});
    // Until one unit is written and the server has heard nothing for a hundred polls.
    std::size_t heard = 0;
    int quiet = 0;
    pipeline_cursors cursors;
    const auto until_quiet = [&] {
        INS_download_stats stats;
        INS_get_download_stats(stats);
        const std::size_t now = m_server->request_count();
        quiet = now == heard ? quiet + 1 : 0;
        heard = now;
        return stats.files >= 1 && quiet >= 100;
    };
    ASSERT_EQ(run_pipeline(-1, until_quiet, {}, &cursors), -2);
    clock.advance(std::chrono::seconds(60));
    int polls = 0;
    ASSERT_EQ(run_pipeline(
                  -1, [&] { return ++polls > 300; }, {}, &cursors),
              -2);
    const auto requests = m_server->requests();
    for (int mirror : {1, 2}) {
        const std::string prefix = "/mirror" + std::to_string(mirror) + "/" + k_final + "/Many/";
        std::size_t after = 0;
        bool served = false;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].path.rfind(prefix, 0) != 0) continue;
            if (i >= heard) ++after;
            else if (requests[i].path.rfind(prefix + "file0.txt", 0) == 0) served = true;
        }
        EXPECT_LE(after, served ? 4u : 1u) << "mirror " << mirror << (served ? ", which served a unit" : "");
    }

    m_server->clear_faults();
    const auto clock_moves = [&] {
        clock.advance(std::chrono::milliseconds(100));
        return false;
    };
    ASSERT_EQ(run_pipeline(-1, clock_moves, {}, &cursors), INS_POLL_DONE);
    expect_installed(many);
}

// Both listed servers turn every unit away (503) for longer than the page waits before it says that
// they keep turning the installer away, and then refuse every connection: from then on each is out
// of reach, and the page says so instead. On the test's transfer clock, moved by a step a poll.
TEST_F(e2e_install, servers_that_turned_the_installer_away_and_then_went_out_of_reach_are_out_of_reach)
{
    talvor_test::test_transfer_clock clock;
    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    fetch_directory();
    scan_and_compare();
    const auto figures = [] {
        std::vector<INS_server_figures> servers;
        INS_get_server_figures(servers);
        return servers;
    };
    const auto every = [&](bool INS_server_figures::*flag) {
        const std::vector<INS_server_figures> servers = figures();
        return !servers.empty() &&
               std::all_of(servers.begin(), servers.end(), [&](const INS_server_figures& f) { return f.*flag; });
    };
    const auto step = [&] { clock.advance(std::chrono::milliseconds(100)); };
    pipeline_cursors cursors;
    for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, http_fault::busy(503, 0));
    ASSERT_EQ(run_pipeline(
                  -1,
                  [&] {
                      step();
                      return every(&INS_server_figures::turned_away);
                  },
                  {}, &cursors),
              -2);
    for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, http_fault::refused());
    ASSERT_EQ(run_pipeline(
                  -1,
                  [&] {
                      step();
                      // Not "every server benched": one still benched by its refusals may not
                      // have been asked since, and is rightly still turning the installer away.
                      return every(&INS_server_figures::out_of_reach);
                  },
                  {}, &cursors),
              -2);
    for (const INS_server_figures& f : figures()) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(f.out_of_reach);
        EXPECT_FALSE(f.turned_away) << "a server gone is not turning anyone away";
    }
}

// Several readers per server, one server failing in each way: the other servers finish the
// install, the failing one is benched with all its readers at once, and what the user sees stays
// per listed server.
TEST_F(e2e_install, one_failing_server_of_several_readers_each)
{
    std::vector<sample_file> many;
    for (int i = 0; i < 120; ++i) {
        sample_file f;
        f.path = "Many/file" + std::to_string(i) + ".txt";
        f.bytes = "contents of file " + std::to_string(i) + "\n";
        f.flags = i % 2 == 0 ? 0 : 64;
        many.push_back(f);
    }
    publish(many);
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=4");
    const struct {
        const char* name;
        http_fault fault;
    } cases[] = {
        {"refused", http_fault::refused()},
        {"500", http_fault::answer_status(500)},
        {"dropped body", http_fault::dropped_after(3)},
        // Bytes past an earlier answer's end, read where the next answer should begin.
        {"bytes past an answer's end", http_fault::malformed("past the last answer's length\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_engine.m_install_folder);
        test_http_server flaky(root());
        fetch_directory();
        m_engine.m_server_list.m_servers.insert(m_engine.m_server_list.m_servers.begin(),
                                                first_mirror_on(flaky, "flaky"));
        scan_and_compare();
        fault_every_unit(flaky, 1, c.fault);

        bool benched_seen = false;
        std::int32_t flaky_errors = 0;
        std::size_t requests_then = 0;
        const auto began = std::chrono::steady_clock::now();
        const int result = run_pipeline(-1, [&] {
            std::vector<std::pair<std::string, float>> rates;
            double done = 0, total = 0;
            INS_get_transfer_rates(rates, done, total);
            std::vector<INS_server_figures> servers;
            INS_get_server_figures(servers);
            if (rates.empty()) return false;
            EXPECT_EQ(INS_download_server_count(), 3) << "listed servers, not readers";
            EXPECT_EQ(rates.size(), 3u);
            EXPECT_EQ(rates[0].first, "flaky");
            EXPECT_EQ(servers.size(), 3u);
            EXPECT_EQ(servers[0].readers, 4);
            // Its count when it is first seen benched, and the requests it had heard by then (read
            // after the count): a loaded machine may look first after a probe, half a second after
            // the wave, which may count once more.
            if (servers[0].benched && flaky_errors == 0) {
                flaky_errors = servers[0].error_count;
                requests_then = flaky.request_count();
            }
            benched_seen = benched_seen || (servers[0].benched && rates[0].second == -1.0f);
            return false;
        });
        ASSERT_EQ(result, INS_POLL_DONE);
        expect_installed(many);
        EXPECT_TRUE(benched_seen);
        // The four readers' first wave failing counts once; each request after it is a probe.
        EXPECT_GE(flaky_errors, 1);
        EXPECT_LE(static_cast<std::size_t>(flaky_errors), 1 + (std::max<std::size_t>(requests_then, 4) - 4))
            << "one bench for all the server's readers (" << requests_then << " requests heard)";
        // Its four readers' first wave, then one probe at a time, the first 500 ms after the wave and
        // each later one no sooner than a sixteenth of the time it has been away (250 ms at least):
        // a busy machine that makes the run long sees more probes, never more than one at a time.
        // A probe whose unit begins to arrive brings the server back at its first bytes, and its
        // readers with it: where the body is then cut short, each probe may let a wave go.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::size_t probes = 0;
        for (double t = 0.5; t <= seconds; t += std::max(0.25, t / 16)) ++probes;
        const std::size_t per_probe = c.fault.drop_after_bytes > 0 ? 4u : 1u;
        EXPECT_LE(flaky.request_count(), 4u + probes * per_probe)
            << "no reader of a benched server takes another ticket (" << seconds << " s)";
        flaky.stop();
    }
}

namespace {

// How many times the log says a server was benched (each bench that counted an error).
std::size_t benches_logged(const std::string& log, const std::string& server)
{
    std::size_t n = 0;
    const std::string line = "Server " + server + " hit error";
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

}  // namespace

// Bytes a server sends past a body's end in a later write, read where the next answer on that
// connection should begin: the answer there is malformed, by no fault of its unit. The connection
// is dropped and the unit asked again on a connection of its own, so the one listed server ends the
// run, benched once for the episode however many readers read a spoiled connection.
TEST_F(e2e_install, one_server_whose_bodies_leave_stray_bytes_on_its_connections_serves_every_unit)
{
    const std::vector<sample_file> many = many_small_files(60);
    for (const std::string stray : {"\r\n", "x"}) {
        SCOPED_TRACE(stray == "x" ? "one byte past" : "a bare CRLF");
        fs::remove_all(m_engine.m_install_folder);
        publish(many, 1);
        m_options.reset();
        m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() +
                                                    " --readers_per_server=4");
        fetch_directory();
        scan_and_compare();
        fault_every_unit(*m_server, 1, http_fault::stray_after(stray));
        const std::size_t logged = benches_logged(m_log.text(), m_server->url("/mirror1/"));
        std::int32_t errors = 0;
        ASSERT_EQ(run_pipeline_counting_errors(errors), INS_POLL_DONE);
        expect_installed(many);
        EXPECT_LE(errors, 1);
        EXPECT_LE(benches_logged(m_log.text(), m_server->url("/mirror1/")) - logged, 1u);
        m_server->clear_faults();
    }
}

// A server that answers every connection with bytes that are no HTTP keeps failing its units on
// connections made for them: each is asked again a few times, then the run ends with the
// transfer's own reason.
TEST_F(e2e_install, a_server_that_answers_no_http_on_every_connection_fails_the_run_with_its_reason)
{
    talvor_test::test_transfer_clock clock;
    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    one_unit_from_one_server("Garbled/file.txt");
    fault_every_unit(*m_server, 1, http_fault::malformed("no answer of HTTP\r\n"));
    // The bench's seconds pass at each poll.
    ASSERT_EQ(run_pipeline(-1,
                           [&] {
                               clock.advance(std::chrono::milliseconds(200));
                               return false;
                           }),
              INS_POLL_FAILED);
    std::string text;
    EXPECT_EQ(INS_get_install_error(text, false), UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(text, FILE_get_error_text(UTL_make_err(UTL_ERR_CURL, UTL_TRANSFER_UNSUPPORTED_PROTOCOL)));
    std::size_t asked = 0;
    for (const http_request_record& r : m_server->requests()) asked += r.path.find("/Garbled/") != std::string::npos;
    EXPECT_GE(asked, 3u) << "asked again on connections of its own before the run failed";
    EXPECT_LE(asked, 4u);
}

// A server whose bodies ran one byte past their end for a while, beside one that serves: every
// transfer of its readers in flight then reads a spoiled answer, yet the episode counts once and
// benches it once; once it serves well it serves again.
TEST_F(e2e_install, a_server_whose_bodies_ran_past_their_end_for_a_while_is_benched_once)
{
    const std::vector<sample_file> many = many_small_files(120);
    publish(many);
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=4");
    test_http_server spoiling(root());
    fetch_directory();
    m_engine.m_server_list.m_servers.insert(m_engine.m_server_list.m_servers.begin(),
                                            first_mirror_on(spoiling, "spoiling"));
    scan_and_compare();
    fault_every_unit(spoiling, 1, http_fault::stray_after("x"));
    // The other server's answers wait a little, so the spoiling one has units to read.
    fault_every_unit(*m_server, 1, http_fault::delayed(20));
    fault_every_unit(*m_server, 2, http_fault::delayed(20));
    bool healed = false;
    std::int32_t errors = 0;
    ASSERT_EQ(run_pipeline(-1,
                           [&] {
                               std::vector<INS_server_figures> servers;
                               INS_get_server_figures(servers);
                               if (servers.empty()) return false;
                               errors = std::max(errors, servers[0].error_count);
                               // Benched: it serves well from now on (a loaded machine may look only
                               // after a probe ended the bench).
                               if (servers[0].error_count > 0 && !healed) {
                                   healed = true;
                                   spoiling.clear_faults();
                               }
                               return false;
                           }),
              INS_POLL_DONE);
    expect_installed(many);
    EXPECT_TRUE(healed) << "never benched";
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(benches_logged(m_log.text(), spoiling.url("/mirror1/")), 1u);
    spoiling.stop();
}

// A server back from out of reach that answers its probe asking a wait (503 with Retry-After)
// while another server serves: it is not asked again inside that wait.
TEST_F(e2e_install, a_probe_answered_with_a_wait_is_waited_out_while_another_server_serves)
{
    std::vector<sample_file> files = many_small_files(40);
    publish(files, 1);
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=1");
    test_http_server back(root());
    fetch_directory();
    m_engine.m_server_list.m_servers.push_back(first_mirror_on(back, "back"));
    scan_and_compare();
    // The serving server takes a while over each unit, so the run outlasts a few probes.
    fault_every_unit(*m_server, 1, http_fault::delayed(100));
    fault_every_unit(back, 1, http_fault::refused());
    std::size_t asked_at = 0;  // requests the server had heard when it began to ask its wait
    ASSERT_EQ(run_pipeline(-1,
                           [&] {
                               std::vector<INS_server_figures> servers;
                               INS_get_server_figures(servers);
                               if (asked_at == 0 && servers.size() == 2 && servers[1].out_of_reach) {
                                   fault_every_unit(back, 1, http_fault::busy(503, 28));
                                   asked_at = back.request_count();
                               }
                               return false;
                           }),
              INS_POLL_DONE);
    expect_installed(files);
    ASSERT_GT(asked_at, 0u) << "never out of reach";
    // Its probe, and at most one more already under way when the wait came.
    EXPECT_LE(back.request_count() - asked_at, 2u);
    EXPECT_NE(m_log.text().find("asks to wait 28 seconds"), std::string::npos);
    back.stop();
}

// The server that served the directory has answered: the first unit it turns away (a lone reader,
// nothing of the transfer served yet) is its pace, not its failure, so it is asked again and is
// never benched.
TEST_F(e2e_install, a_refusal_from_the_server_that_served_the_directory_is_its_pace)
{
    const std::vector<sample_file> files = one_unit_from_one_server("Paced/file.txt");
    for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i)
        m_server->push_fault(
            unit_path(1, INS_archive_name_for_file(m_engine.m_directory, m_engine.m_directory.current(i).m_path,
                                                   static_cast<std::int32_t>(i))),
            http_fault::answer_status(503));
    std::int32_t errors = 0;
    ASSERT_EQ(run_pipeline_counting_errors(errors), INS_POLL_DONE);
    EXPECT_EQ(errors, 0) << "the server was benched as failing";
    expect_installed(files);
}

// A probe of a server out of reach keeps no unit from a server that serves: the probe goes out
// while units still wait (the serving server holds its answers), and the probed server, back from
// refusing connections, accepts the probe and never answers. Once every other unit is served none
// waits to be taken, so the probe gives its unit back and the serving server ends the run. From the
// probe on the transfer clock stands still: no time-out or stall can end the probe instead.
// A listed server that takes the connections and sends nothing is silent in the figures (the page
// counts no such server) while the others serve; a server that has sent bytes never is.
TEST_F(e2e_install, a_server_that_has_sent_nothing_is_silent_while_the_others_serve)
{
    test_http_server quiet(root());
    fetch_directory();
    m_engine.m_server_list.m_servers.push_back(first_mirror_on(quiet, "quiet"));
    scan_and_compare();
    fault_every_unit(quiet, 1, http_fault::held());
    // The last unit waits at the serving mirrors too, so that the run cannot end before a look has
    // found the quiet server silent beside them, however slowly the machine polls.
    const std::size_t last = m_engine.m_directory.entry_count() - 1;
    const std::string last_unit = INS_archive_name_for_file(
        m_engine.m_directory, m_engine.m_directory.current(last).m_path, static_cast<std::int32_t>(last));
    for (const int mirror : {1, 2}) m_server->set_fault(unit_path(mirror, last_unit), http_fault::held());
    bool released = false;
    std::string last_seen;
    const int result = run_pipeline(-1, [&] {
        std::vector<INS_server_figures> servers;
        INS_get_server_figures(servers);
        if (servers.size() != 3) return false;
        last_seen.clear();
        for (const INS_server_figures& f : servers) {
            last_seen += f.name + (f.silent ? " silent" : "") + (f.benched ? " benched" : "") +
                         (f.out_of_reach ? " out of reach" : "") + (f.turned_away ? " turned away" : "") + " " +
                         std::to_string(f.bytes_received) + " bytes; ";
            if (f.bytes_received > 0) {
                EXPECT_FALSE(f.silent) << f.name << " has sent bytes";
            }
        }
        const INS_server_figures& q = servers[2];
        // A machine loaded enough to keep the quiet server's connections waiting past their time-out
        // makes it out of reach instead: then nothing is said of its silence, and it is let go too.
        const bool judged = q.silent || q.benched || q.out_of_reach || q.turned_away;
        if (!released && judged && servers[0].bytes_received + servers[1].bytes_received > 0) {
            if (q.benched || q.out_of_reach || q.turned_away)
                std::printf("The quiet server was out of reach on this machine; its silence was not seen.\n");
            // Silent while another served: now it answers too, and the run ends.
            quiet.clear_faults();
            quiet.release_held(1000);
            m_server->clear_faults();
            m_server->release_held(1000);
            released = true;
        }
        return false;
    });
    EXPECT_EQ(result, INS_POLL_DONE);
    EXPECT_TRUE(released) << "the quiet server was silent while another served; last seen: " << last_seen;
    expect_installed(m_files);
}

TEST_F(e2e_install, a_probe_of_a_server_out_of_reach_gives_the_last_units_back_to_a_server_that_serves)
{
    talvor_test::test_transfer_clock clock;
    ins_url_reader::set_stall_limit_usec(std::chrono::microseconds(talvor_test::k_never).count());
    std::vector<sample_file> files;
    for (int i = 0; i < 4; ++i) {
        sample_file f;
        f.path = "Probe/file" + std::to_string(i) + ".txt";
        f.bytes = "unit " + std::to_string(i);
        files.push_back(f);
    }
    publish(files, 1);
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=1");
    test_http_server silent(root());
    fetch_directory();
    m_engine.m_server_list.m_servers.push_back(first_mirror_on(silent, "gone"));
    scan_and_compare();
    fault_every_unit(*m_server, 1, http_fault::held());
    fault_every_unit(silent, 1, http_fault::refused());

    bool probed = false;
    const int result = run_pipeline(-1, [&] {
        if (probed) return false;
        clock.advance(std::chrono::milliseconds(100));
        std::vector<INS_server_figures> servers;
        INS_get_server_figures(servers);
        if (servers.size() == 2 && servers[1].out_of_reach) fault_every_unit(silent, 1, http_fault::held());
        if (silent.request_count() >= 2) {
            // The probe holds a unit: the serving server answers from now on.
            probed = true;
            m_server->clear_faults();
            m_server->release_held(1000);
        }
        return false;
    });
    silent.release_held(1000);
    EXPECT_TRUE(probed);
    ASSERT_EQ(result, INS_POLL_DONE) << "the probe held its unit";
    expect_installed(files);
    silent.stop();
}

// The three servers a release lists each get the setting's full count of readers, and no
// setting takes the readers past the cap in all.
TEST_F(e2e_install, three_servers_each_get_their_full_readers)
{
    const struct {
        const char* options;
        int per_server;
    } cases[] = {
        {"", 32},
        {" --readers_per_server=1000", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        m_options.reset();
        m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + c.options);
        fs::remove_all(m_engine.m_install_folder);
        fetch_directory();
        UTL_server_info third = m_engine.m_server_list.m_servers.front();
        third.m_display_name = "third";
        m_engine.m_server_list.m_servers.push_back(third);
        ASSERT_EQ(m_engine.m_server_list.m_servers.size(), 3u);
        scan_and_compare();
        std::vector<int> readers;
        const int result = run_pipeline(-1, [&] {
            std::vector<INS_server_figures> servers;
            INS_get_server_figures(servers);
            if (readers.empty())
                for (const INS_server_figures& s : servers) readers.push_back(s.readers);
            return false;
        });
        ASSERT_EQ(result, INS_POLL_DONE);
        expect_installed(m_files);
        EXPECT_EQ(readers, std::vector<int>(3, c.per_server));
    }
}

namespace {

// Stored units of that many bytes each, which do not compress, so a unit is as large as its file.
std::vector<sample_file> incompressible_units(int count, int bytes)
{
    std::vector<sample_file> units;
    for (int i = 0; i < count; ++i) {
        sample_file f;
        f.path = "Limited/file" + std::to_string(i) + ".bin";
        std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(i + 1);
        for (int k = 0; k < bytes; ++k) {
            x = x * 1664525u + 1013904223u;
            f.bytes += static_cast<char>(x >> 24);
        }
        units.push_back(f);
    }
    return units;
}

// What an install from servers that limit their clients showed.
struct limited_install {
    int result = -1;
    double seconds = 0;
    bool benched = false;  // a server sat out a penalty at some poll
    std::int32_t errors = 0;
};

// The log's lines about servers that turned us away, benched or came back: what a failure of a
// paced run is read from.
std::string pace_lines(const std::string& log)
{
    std::istringstream in(log);
    std::string lines, line;
    while (std::getline(in, line))
        for (const char* word :
             {"turned", "serves again", "read from it", "answers again", "time out for", "error counter"})
            if (line.find(word) != std::string::npos) {
                lines += line + "\n";
                break;
            }
    return lines;
}

class e2e_install_limited : public e2e_install {
protected:
    // Installs the published release afresh from the listed hosts ("ADDRESS:PORT", one server each,
    // each under a mirror of its own) with the extra options, timing the transfer alone.
    // during runs before every poll of the pipeline.
    limited_install install_from(const std::vector<std::string>& hosts, const std::string& options,
                                 const std::function<void()>& during = {})
    {
        m_options.reset();
        m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + options);
        fs::remove_all(m_engine.m_install_folder);
        fetch_directory();
        auto& servers = m_engine.m_server_list.m_servers;
        servers.clear();
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            UTL_server_info server;
            server.m_host = hosts[i];
            server.m_path_prefix = "/mirror" + std::to_string(i + 1) + "/";
            server.m_display_name = "limited " + std::to_string(i + 1);
            servers.push_back(server);
        }
        scan_and_compare();
        limited_install run;
        const auto start = clock_type::now();
        run.result = run_pipeline(-1, [&] {
            if (during) during();
            std::vector<INS_server_figures> figures;
            INS_get_server_figures(figures);
            for (const INS_server_figures& f : figures) {
                run.errors = std::max(run.errors, f.error_count);
                run.benched = run.benched || f.benched;
            }
            return false;
        });
        run.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        std::string text;
        EXPECT_EQ(run.result, INS_POLL_DONE) << INS_get_install_error(text, true) << " " << text;
        // A failed run leaves its pipeline for the caller to stop; the next run starts afresh.
        if (run.result != INS_POLL_DONE) INS_abort_install_pipeline();
        return run;
    }
};

}  // namespace

// Every unit refused from the start (the server list and the directory were served), 96 readers of
// one listed server, each refusal 20 ms in coming, so that some come to a reader alone and most
// while many others are in flight, in whatever order the machine runs them: once the first second
// and the first wave are over, the server receives no more than 20 requests in any second. Once
// it serves, the install goes on.
TEST_F(e2e_install, a_server_that_refuses_every_unit_to_many_readers_is_not_flooded)
{
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=96");
    const std::vector<sample_file> many = many_small_files(200);
    publish(many);
    fetch_directory();
    m_engine.m_server_list.m_servers.resize(1);
    scan_and_compare();
    http_fault refusal = http_fault::busy(503, 0);
    refusal.first_byte_delay_ms = 20;
    fault_every_unit(*m_server, 1, refusal);
    // Counted by the second from the first unit request the server received.
    std::vector<std::size_t> per_second;
    std::size_t heard = m_server->request_count();
    std::optional<clock_type::time_point> first;
    pipeline_cursors cursors;
    const auto count = [&] {
        const std::size_t now = m_server->request_count();
        if (!first && now == heard) return false;
        if (!first) first = clock_type::now();
        const auto second = static_cast<std::size_t>((clock_type::now() - *first) / std::chrono::seconds(1));
        if (second >= 8) return true;
        if (per_second.size() <= second) per_second.resize(second + 1);
        per_second[second] += now - heard;
        heard = now;
        return false;
    };
    ASSERT_EQ(run_pipeline(-1, count, {}, &cursors), -2);
    ASSERT_GE(per_second.size(), 7u);
    std::string seconds;
    for (const std::size_t n : per_second) seconds += std::to_string(n) + " ";
    // The first wave (each reader's first request) may take more than a second on a busy machine:
    // the seconds until it is over are not counted.
    std::size_t after = 1, asked = per_second[0];
    while (after < per_second.size() - 1 && asked < 96) asked += per_second[after++];
    EXPECT_LE(*std::max_element(per_second.begin() + static_cast<std::ptrdiff_t>(after), per_second.end()), 20u)
        << "requests a second: " << seconds << "\n"
        << pace_lines(m_log.text());

    m_server->clear_faults();
    ASSERT_EQ(run_pipeline(-1, {}, {}, &cursors), INS_POLL_DONE);
    expect_installed(many);
}


namespace {

bool serves(const nginx_server::answered& a) { return a.status / 100 == 2; }

std::size_t served_count(const std::vector<nginx_server::answered>& answers)
{
    return static_cast<std::size_t>(std::count_if(answers.begin(), answers.end(), serves));
}

// "N served, M refused", for a failure's message.
std::string answer_counts(const std::vector<nginx_server::answered>& answers)
{
    const std::size_t served = served_count(answers);
    return std::to_string(served) + " served, " + std::to_string(answers.size() - served) + " refused";
}

// What nginx answered, once it served `served` requests or after ten seconds: it logs an answer
// once it is sent whole, which may be a moment after the run took it.
std::vector<nginx_server::answered> answers_once_served(const nginx_server& nginx, std::size_t served)
{
    const auto limit = clock_type::now() + std::chrono::seconds(10);
    for (;;) {
        std::vector<nginx_server::answered> answers = nginx.requests();
        if (served_count(answers) >= served || clock_type::now() > limit) return answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The most answers that nginx was serving at once from the sites given, each answer's time cut by
// a few milliseconds at both ends (nginx logs it to the millisecond, and reads a request's first
// bytes a moment before it counts it against a limit).
int most_served_at_once(const std::vector<nginx_server::answered>& answers, const std::vector<std::size_t>& sites)
{
    std::vector<std::pair<double, int>> edges;  // (time, +1 at a start, -1 at an end)
    for (const nginx_server::answered& a : answers)
        if (serves(a) && std::find(sites.begin(), sites.end(), a.site) != sites.end() && a.ended - a.started > 0.02) {
            edges.emplace_back(a.started + 0.005, 1);
            edges.emplace_back(a.ended - 0.005, -1);
        }
    std::sort(edges.begin(), edges.end());  // an end before a start at the same time
    int now = 0, most = 0;
    for (const auto& [time, step] : edges) most = std::max(most, now += step);
    return most;
}

}  // namespace

// Download servers commonly serve a few connections per client at once and answer 503 past them.
// Against nginx with such a limit, each response throttled so that the connections overlap, the
// default readers install every file without benching a server, each unit served once, and they
// use what the limit allows: at some moment nginx serves as many of our requests at once as each
// limit lets through. (How long such an install takes against the limit's own time is the paced
// bench's "limit-conn".) 127.0.0.2 is another host to the installer, while nginx sees the same
// client.
TEST_F(e2e_install_limited, servers_that_limit_connections_per_client_still_serve)
{
    const int unit_bytes = 12 * 1024;
    const std::vector<sample_file> units = incompressible_units(16, unit_bytes);
    publish(units);
    using site = nginx_server::site;
    const site four{4, 8 * 1024};
    site four_elsewhere = four;
    four_elsewhere.address = "127.0.0.2";
    site four_shared = four;
    four_shared.shares_first_limit = true;
    const struct {
        const char* name;
        std::vector<site> sites;
        std::vector<std::size_t> site_of_server;  // per listed server: the site that serves it
        // Servers on two ports keep counts of their own though their machine counts both: a lone
        // reader of one may be turned away while the other's readers fill the limit, which
        // benches it for a while.
        bool may_bench;
    } cases[] = {
        {"two hosts, four connections each", {four, four_elsewhere}, {0, 1}, false},
        {"one host, four connections for both servers", {four}, {0, 0}, false},
        {"one machine on two ports, four connections for both", {four, four_shared}, {0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nginx_server nginx(root(), c.sites);
        std::vector<std::string> hosts;
        for (std::size_t site_index : c.site_of_server) hosts.push_back(nginx.host(site_index));
        const limited_install run = install_from(hosts, "");
        if (run.result == INS_POLL_DONE) expect_installed(units);
        if (!c.may_bench) {
            EXPECT_FALSE(run.benched) << "a server turned away for our number of connections is not benched";
            EXPECT_EQ(run.errors, 0);
        }
        const std::vector<nginx_server::answered> answers = answers_once_served(nginx, units.size());
        const std::string counts = answer_counts(answers) + "\n" + pace_lines(m_log.text());
        EXPECT_EQ(served_count(answers), units.size()) << counts;
        // Each limit (a site's own, or the first site's that another shares) reached.
        for (std::size_t zone = 0; zone < c.sites.size(); ++zone) {
            if (c.sites[zone].shares_first_limit) continue;
            std::vector<std::size_t> sites;
            for (std::size_t i = 0; i < c.sites.size(); ++i)
                if (i == zone || (zone == 0 && c.sites[i].shares_first_limit)) sites.push_back(i);
            EXPECT_EQ(most_served_at_once(answers, sites), c.sites[zone].connections_per_client)
                << "site " << zone << ": " << counts;
        }
    }
}

// The most common shape of all: the one download server paces its clients, by requests a second
// (past a burst, answered 503 or 429 at once) or by one connection at a time (answers throttled so
// that our connections overlap). Its answers are pacing, not failure: every file installs, no
// server is benched, and each unit is served once. (How long the default readers take against the
// limit's own time is the paced bench's steady shapes.)
TEST_F(e2e_install_limited, one_server_that_paces_its_clients_still_serves)
{
    using site = nginx_server::site;
    site per_second;
    per_second.requests_per_second = 5;
    per_second.burst = 5;
    site per_second_429 = per_second;
    per_second_429.refusal_status = 429;
    const site one_connection{1, 8 * 1024};
    const struct {
        const char* name;
        site limit;
        int units;
        int unit_bytes;
    } cases[] = {
        {"5 requests a second past a burst of 5, 503 past them", per_second, 20, 1024},
        {"5 requests a second past a burst of 5, 429 past them", per_second_429, 20, 1024},
        {"one connection at a time", one_connection, 3, 12 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<sample_file> units = incompressible_units(c.units, c.unit_bytes);
        publish(units);
        nginx_server nginx(root(), {c.limit});
        const limited_install run = install_from({nginx.host(0)}, "");
        if (run.result == INS_POLL_DONE) expect_installed(units);
        EXPECT_FALSE(run.benched) << "a server that paces us is waited for, not benched";
        EXPECT_EQ(run.errors, 0);
        const std::vector<nginx_server::answered> answers = answers_once_served(nginx, units.size());
        EXPECT_EQ(served_count(answers), units.size()) << answer_counts(answers) << "\n" << pace_lines(m_log.text());
    }
}

// Every listed server (three on one nginx, each connection throttled) goes away a few units into
// the run, as a crashed or restarted server does, and comes back 20 seconds later. Refused
// connections while nothing of ours is served are an outage, not a pace: once the servers are
// back, every one of them serves again within seconds (not when its bench of a minute ends), with
// the connections and the spacing it had before, and the run ends within a minute of its start
// with every file (taken for a pace, it crawled on for minutes, one unit every 20 s).
TEST_F(e2e_install_limited, servers_gone_for_twenty_seconds_serve_at_full_speed_once_back)
{
    // Two readers a server: six units in flight at once, so that most of them are still to come
    // when the servers go, however late the test sees the first ones in, and for seconds after
    // they are back.
    const int unit_bytes = 64 * 1024;
    const std::vector<sample_file> units = incompressible_units(120, unit_bytes);
    publish(units, 3);
    using site = nginx_server::site;
    const site throttled{0, 200 * 1000};
    nginx_server nginx(root(), {throttled, throttled, throttled});
    const auto away_for = std::chrono::seconds(20);
    std::optional<clock_type::time_point> went, back, all_serve;
    std::int32_t done_before = 0;
    const auto during = [&] {
        INS_transfer_progress progress;
        INS_get_transfer_progress(progress);
        if (!went && progress.files_done >= 3) {
            nginx.go_away();
            went = clock_type::now();
            done_before = progress.files_done;
        } else if (went && !back && clock_type::now() - *went >= away_for) {
            nginx.come_back();
            back = clock_type::now();
        } else if (back && !all_serve) {
            std::vector<INS_server_figures> figures;
            INS_get_server_figures(figures);
            if (std::none_of(figures.begin(), figures.end(), [](const INS_server_figures& f) { return f.benched; }))
                all_serve = clock_type::now();
        }
    };
    const limited_install run = install_from({nginx.host(0), nginx.host(1), nginx.host(2)}, " --readers_per_server=2",
                                             during);
    ASSERT_TRUE(back) << "the run ended while its servers were away";
    EXPECT_LT(done_before, static_cast<std::int32_t>(units.size()) / 4) << "the servers went away too late";
    if (run.result == INS_POLL_DONE) expect_installed(units);
    EXPECT_TRUE(all_serve) << "a server was still benched when the run ended\n" << pace_lines(m_log.text());
    EXPECT_LE(run.seconds, 60.0) << pace_lines(m_log.text());
}

namespace {

// An unattended update with a give-up after so many seconds without data, polled until it ends or
// until stop() says so (false then, with the update still busy).
class e2e_install_unattended : public e2e_install {
protected:
    std::unique_ptr<INS_network_update> start_update(double give_up_after_seconds)
    {
        m_engine.m_server_list = UTL_server_list{};
        INS_network_update::options how;
        how.take_installed_scenery = false;
        how.register_installation = false;
        how.give_up_after_seconds = give_up_after_seconds;
        return std::make_unique<INS_network_update>(m_engine, m_engine.m_install_folder, how);
    }
    // Two readers a server and four small units, its directory fetched: as many units as readers,
    // so that every reader is turned away.
    std::vector<sample_file> publish_a_unit_per_reader()
    {
        m_options.reset();
        m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() +
                                                    " --readers_per_server=2");
        std::vector<sample_file> units = incompressible_units(4, 1024);
        publish(units);
        fetch_directory();
        return units;
    }
    static bool poll_until(INS_network_update& update, const std::function<bool()>& stop = {})
    {
        const auto limit = clock_type::now() + std::chrono::seconds(120);
        while (update.poll() == INS_network_update::k_busy) {
            if (stop && stop()) return false;
            if (clock_type::now() > limit) {
                ADD_FAILURE() << "the update did not end";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

}  // namespace

// A server that answers each unit's first request with 503 and "Retry-After: 305" and serves it at
// the next ask: every reader waits as it asked, longer than the run gives up after without data,
// and then installs every file, its requests resuming one at a time. The wait never counts
// towards the give-up, and the run says until when it waits. The transfer clock is the test's:
// the 305 seconds pass when it moves it.
TEST_F(e2e_install_unattended, a_wait_that_the_server_asks_for_is_honoured_and_never_gives_up)
{
    test_transfer_clock clock;
    const std::vector<sample_file> units = publish_a_unit_per_reader();
    http_fault asks_to_wait = http_fault::busy(503, 305);
    // Answered together once every unit was asked for, so that the readers overlap as they would.
    asks_to_wait.hold = true;
    for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, asks_to_wait);
    take_unit_requests();
    const auto update = start_update(300);
    std::size_t asked = 0;
    ASSERT_FALSE(poll_until(*update, [&] { return (asked += take_unit_requests().size()) >= units.size(); }));
    m_server->clear_faults();
    m_server->release_held(static_cast<int>(units.size()));
    ASSERT_FALSE(poll_until(*update, [] { return INS_get_asked_wait().every_reader; }));
    const INS_asked_wait wait = INS_get_asked_wait();
    const std::time_t now = std::time(nullptr);
    EXPECT_GE(wait.until, now + 300);
    EXPECT_LE(wait.until, now + 306);
    EXPECT_EQ(wait.servers, 2);

    // Past the give-up's 300 seconds, not past the wait: still waiting.
    clock.advance(std::chrono::milliseconds(300200));
    int polls = 0;
    EXPECT_FALSE(poll_until(*update, [&] { return ++polls > 50; })) << update->error_text();
    EXPECT_TRUE(INS_get_asked_wait().every_reader);
    EXPECT_TRUE(take_unit_requests().empty()) << "no reader asks before the wait ends";
    clock.advance(std::chrono::seconds(5));
    // Then one request from each server, and the next only at its spacing once that one is
    // answered: none while the clock stands still.
    EXPECT_EQ(take_unit_requests(2).size(), 2u);
    polls = 0;
    EXPECT_FALSE(poll_until(*update, [&] { return ++polls > 100; })) << update->error_text();
    EXPECT_TRUE(take_unit_requests().empty()) << "the requests resume one at a time";
    ASSERT_TRUE(poll_until(*update, [&] {
        clock.advance(std::chrono::milliseconds(10));
        return false;
    }));
    ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
    expect_installed(units);
}

// One server asks a wait (429, "Retry-After: 30") while the other refuses every unit plainly (503),
// and the run gives up after 20 seconds: the wait one server asked holds the give-up, though the
// other keeps refusing, and once it ends that server serves every unit. On the test's transfer
// clock, moved at each poll.
TEST_F(e2e_install_unattended, a_wait_one_server_asked_holds_the_give_up_while_another_refuses_plainly)
{
    test_transfer_clock clock;
    const std::vector<sample_file> units = publish_a_unit_per_reader();
    const auto refuse = [&](bool first_asks) {
        m_server->clear_faults();
        if (first_asks) fault_every_unit(*m_server, 1, http_fault::busy(429, 30));
        fault_every_unit(*m_server, 2, http_fault::busy(503, 0));
    };
    refuse(true);
    const std::uint64_t began = test_transfer_clock::now();
    const auto update = start_update(20);
    bool asked = false;
    ASSERT_TRUE(poll_until(*update, [&] {
        clock.advance(std::chrono::milliseconds(100));
        const std::uint64_t at = test_transfer_clock::now() - began;
        // Once the wait runs, past the give-up's 20 s, the server that asked will serve after it.
        if (at > 25'000'000 && !asked) {
            asked = true;
            refuse(false);
        }
        return at > 120'000'000;
    })) << "still going after two minutes of the clock";
    EXPECT_TRUE(asked);
    ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
    expect_installed(units);
}

// A run that nobody watches gives up after a time without a byte received, not without a completed
// file: one unit that flows for longer than that installs, and a server that sends nothing still
// ends the run at the limit.
TEST_F(e2e_install_unattended, giving_up_counts_data_not_files)
{
    // Three seconds at that rate, against a limit of two.
    const std::vector<sample_file> large = incompressible_units(1, 96 * 1024);
    publish(large);
    fetch_directory();
    const struct {
        const char* name;
        http_fault answer;
        bool installs;
    } cases[] = {
        {"a unit that flows for longer than the limit", http_fault::throttled(32 * 1024), true},
        {"a unit of which nothing arrives", http_fault::stalled(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_engine.m_install_folder);
        m_server->clear_faults();
        for (int mirror : {1, 2}) fault_every_unit(*m_server, mirror, c.answer);
        const auto update = start_update(2);
        const auto start = clock_type::now();
        ASSERT_TRUE(poll_until(*update));
        if (c.installs) {
            ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
            EXPECT_GT(clock_type::now() - start, std::chrono::seconds(2));
            expect_installed(large);
        } else {
            ASSERT_EQ(update->result_value(), INS_network_update::k_failed);
            EXPECT_EQ(update->error(), INS_ERR_NO_PROGRESS);
            EXPECT_NE(update->error_text().find("No file could be downloaded for 2 seconds; giving up."),
                      std::string::npos)
                << update->error_text();
        }
    }
}

// A unit that the directory gives as 174 bytes, answered past that size at a trickle (a
// Content-Length of ten billion, or a chunked body without end), fails at once at that server, as
// the server's failure, and comes from the other server; with no other server, the run ends at
// once with the unit's error. The transfer clock stands still, so no stall limit, bench or give-up
// ends anything here: a run that waited on those bytes would never end.
TEST_F(e2e_install_unattended, a_unit_served_past_its_size_fails_at_once_and_comes_from_another_server)
{
    test_transfer_clock clock;
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=1");
    const std::vector<sample_file> units = incompressible_units(3, 174);
    const auto asked = [&](int mirror) {
        const std::string prefix = "/mirror" + std::to_string(mirror) + "/" + k_final + "/Limited/";
        std::size_t n = 0;
        for (const auto& request : m_server->requests()) n += request.path.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    };
    const struct {
        const char* name;
        http_fault answer;
        int servers;
    } cases[] = {
        {"a Content-Length far past it", http_fault::body_past_its_size(10000000000, 2048), 2},
        {"a chunked body without end", http_fault::body_past_its_size(0, 2048), 2},
        {"a Content-Length far past it at the only server", http_fault::body_past_its_size(10000000000, 2048), 1},
        {"a chunked body without end at the only server", http_fault::body_past_its_size(0, 2048), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_engine.m_install_folder);
        m_server->clear_faults();
        publish(units, c.servers);
        fetch_directory();
        fault_every_unit(*m_server, 1, c.answer);
        // The other server's one reader holds its first unit, so that the first server's takes one.
        if (c.servers == 2) fault_every_unit(*m_server, 2, http_fault::held());
        const std::size_t before[] = {asked(1), asked(2)};
        const auto update = start_update(20);
        if (c.servers == 2) {
            ASSERT_FALSE(poll_until(*update, [&] { return asked(1) > before[0] && asked(2) > before[1]; }));
            fault_every_unit(*m_server, 2, http_fault{});
            m_server->release_held(1);
        }
        ASSERT_TRUE(poll_until(*update));
        if (c.servers == 2) {
            EXPECT_EQ(asked(1) - before[0], 1u) << "the server that failed the unit is asked for nothing more";
            ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
            expect_installed(units);
        } else {
            ASSERT_EQ(update->result_value(), INS_network_update::k_failed);
            EXPECT_EQ(update->error(), INS_ERR_TOO_LONG);
            EXPECT_NE(update->error_text().find("The download is larger than the directory says (" +
                                                m_server->url("/mirror1/") + k_final + "/Limited/"),
                      std::string::npos)
                << update->error_text();
        }
    }
}

// A run that nobody watches ends within its bound against servers that never let a file come
// whole, and says what they did. On the test's transfer clock, moved by step before
// each poll once the case's servers have been asked, or only while every reader waits as asked (so
// that a reader's next ask, in real time, comes before the clock moves on): the bound is in the
// clock's seconds.
TEST_F(e2e_install_unattended, servers_that_never_let_a_file_come_whole_end_the_run_within_its_bound)
{
    test_transfer_clock clock;
    // The give-up names the last failure. Readers that reconnect after every cut unit can find the
    // server's queue full on a loaded machine, and a connection taking longer than the fixture's
    // 5 s would end the run with a timeout instead of the fault under test (seen at a load of 18 on
    // two cores). No server here is silent, so the usual limit costs nothing; the fixture puts
    // back the limit it found.
    ins_url_reader::set_connect_timeout_seconds(60);
    m_options.reset();
    m_options = std::make_unique<options_guard>("--pref:_lookup_host=" + m_server->host() + " --readers_per_server=2");
    const std::vector<sample_file> units = incompressible_units(4, 32 * 1024);
    publish(units);
    fetch_directory();
    using std::chrono::milliseconds;
    enum class clock_moves { at_once, once_both_mirrors_were_asked, while_every_reader_waits };
    const struct {
        const char* name;
        http_fault answer;
        bool last_unit_only;  // the others are served
        double give_up;       // seconds; 0: a window's run, which never gives up
        milliseconds step;    // of the clock per poll
        clock_moves moves;
        const char* says;             // in the run's error
        double within;                // seconds of the clock
        bool names_the_unit = false;  // its server and URL, in the run's error
    } cases[] = {
        // Half of each unit, then the connection closes; none of it is progress. The clock moves
        // at each poll while the readers reconnect at the machine's own pace: on two cores at a
        // load of 30 that took the run to 27 s of the clock, so the bound has a give-up's length
        // more than the give-up and a wait on top of it.
        {"half of every unit", http_fault::dropped_after(16 * 1024), false, 10, milliseconds(100),
         clock_moves::once_both_mirrors_were_asked, "The server kept cutting the file short.", 3 * 10 + 5},
        // The same, right after the headers: not a byte of the unit.
        {"every unit cut right after its headers", http_fault::dropped_after(0), false, 10, milliseconds(100),
         clock_moves::once_both_mirrors_were_asked, "The server kept cutting the file short.", 3 * 10 + 5},
        // The wait running at the give-up time is waited out; the next one is not.
        {"503 and Retry-After 60 for one unit, again and again", http_fault::busy(503, 60), true, 4, milliseconds(100),
         clock_moves::while_every_reader_waits, "The server kept asking to wait.", 2 * 4 + 60 + 5},
        // A unit that keeps coming, slower than the floor: no reason to wait on.
        {"the last unit a trickle", http_fault::throttled(200), true, 4, milliseconds(10), clock_moves::at_once,
         "The file came slower than 1 KiB a second over that time.", 2 * 4 + 5},
        // A refusal however slowly its page comes: paced, and the give-up names whom, what and why.
        {"a 503 whose page trickles on", http_fault::status_page(503, 1 << 20, 1), true, 4, milliseconds(10),
         clock_moves::at_once, "HTTP Error 503 (Service Unavailable)", 2 * 4 + 5, true},
    };
    const auto both_mirrors_asked = [&] {
        bool asked[2] = {false, false};
        for (const auto& request : m_server->requests())
            for (int mirror : {1, 2})
                if (request.path.rfind("/mirror" + std::to_string(mirror) + "/" + k_final + "/Limited/", 0) == 0)
                    asked[mirror - 1] = true;
        return asked[0] && asked[1];
    };
    const UTL_installer_directory& dir = m_engine.m_directory;
    const std::int32_t last = static_cast<std::int32_t>(dir.entry_count()) - 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_engine.m_install_folder);
        m_server->clear_faults();
        for (int mirror : {1, 2}) {
            if (c.last_unit_only)
                m_server->set_fault(
                    unit_path(mirror,
                              INS_archive_name_for_file(dir, dir.current(static_cast<std::size_t>(last)).m_path, last)),
                    c.answer);
            else fault_every_unit(*m_server, mirror, c.answer);
        }
        const std::size_t requests_before = m_server->request_count();
        const auto update = start_update(c.give_up);
        double moved = 0;
        const bool ended = poll_until(*update, [&] {
            if (c.moves == clock_moves::once_both_mirrors_were_asked && !both_mirrors_asked()) return false;
            if (c.moves == clock_moves::while_every_reader_waits && !INS_get_asked_wait().every_reader) return false;
            clock.advance(c.step);
            moved += std::chrono::duration<double>(c.step).count();
            return moved > 300;
        });
        ASSERT_TRUE(ended) << "still going after " << moved << " s";
        EXPECT_LE(moved, c.within);
        EXPECT_GT(m_server->request_count(), requests_before);
        ASSERT_EQ(update->result_value(), INS_network_update::k_failed);
        EXPECT_NE(update->error_text().find(c.says), std::string::npos) << update->error_text();
        if (c.names_the_unit) {
            const std::string unit = INS_archive_name_for_file(dir, dir.current(static_cast<std::size_t>(last)).m_path,
                                                               last);
            EXPECT_NE(update->error_text().find(m_server->host() + " "), std::string::npos) << update->error_text();
            EXPECT_NE(update->error_text().find(ins_url_reader::url_for("", unit)), std::string::npos)
                << update->error_text();
        }
        if (c.give_up > 0) {
            EXPECT_EQ(update->error(), INS_ERR_NO_PROGRESS);
        }
        m_server->clear_faults();
        take_unit_requests();
    }
}

// A refusal is a refusal however slowly its page comes: one unit answered 503 by both servers,
// with a page sent a byte a second, after the others were served, is asked for again at the host's
// pace and installs, long before a stalled transfer would be given up on. On the test's transfer
// clock, moved by a step before each poll.
TEST_F(e2e_install_unattended, a_refusal_whose_page_trickles_is_paced_like_any_refusal)
{
    test_transfer_clock clock;
    const std::vector<sample_file> units = incompressible_units(6, 1024);
    publish(units);
    fetch_directory();
    const UTL_installer_directory& dir = m_engine.m_directory;
    const std::int32_t last = static_cast<std::int32_t>(dir.entry_count()) - 1;
    const std::string unit = INS_archive_name_for_file(dir, dir.current(static_cast<std::size_t>(last)).m_path, last);
    for (int mirror : {1, 2}) m_server->push_fault(unit_path(mirror, unit), http_fault::status_page(503, 1 << 20, 1));
    // A stall is given up on only after two minutes of the clock (the fixture restores the limit).
    ins_url_reader::set_stall_limit_usec(120000000);
    const auto update = start_update(0);
    double moved = 0;
    const bool ended = poll_until(*update, [&] {
        clock.advance(std::chrono::milliseconds(10));
        moved += 0.01;
        return moved > 300;
    });
    ASSERT_TRUE(ended) << "still going after " << moved << " s";
    ASSERT_EQ(update->result_value(), INS_network_update::k_succeeded) << update->error_text();
    EXPECT_LT(moved, 30) << "a refusal waited on as a stalled transfer";
    expect_installed(units);
}

// ---- What the progress display reads --------------------------------------------------------------

namespace {

// Six stored files; the first one's unit is held by both mirrors until the test lets it go, so the
// parallel readers bring the other five back first.
struct held_first_unit {
    std::vector<sample_file> files;
    std::int32_t first = -1;
    std::string unit;
};

}  // namespace

class e2e_install_progress : public e2e_install {
protected:
    held_first_unit hold_first_unit()
    {
        held_first_unit held;
        for (int i = 0; i < 6; ++i) {
            sample_file f;
            f.path = "Cursor/file" + std::to_string(i) + ".bin";
            f.bytes = std::string(40000 + i, static_cast<char>('a' + i));
            f.flags = 0;
            held.files.push_back(f);
        }
        publish(held.files);
        fetch_directory();
        scan_and_compare();
        for (std::size_t i = 0; i < m_engine.m_directory.entry_count(); ++i)
            if (m_engine.m_directory.current(i).m_path == "Cursor/file0.bin") held.first = static_cast<std::int32_t>(i);
        EXPECT_GE(held.first, 0);
        EXPECT_TRUE(m_engine.m_directory.current(static_cast<std::size_t>(held.first)).m_transfer);
        held.unit = INS_archive_name_for_file(m_engine.m_directory, "Cursor/file0.bin", held.first);
        for (int mirror : {1, 2}) m_server->set_fault(unit_path(mirror, held.unit), http_fault::held());
        // However slow the machine, the held transfer waits rather than times out (the fixture
        // restores the limit).
        ins_url_reader::set_stall_limit_usec(120000000);
        return held;
    }

    // Polls until every unit but the held one is back.
    void poll_until_all_but_one_back(std::int32_t& next, std::int32_t& mark)
    {
        const auto limit = clock_type::now() + std::chrono::seconds(30);
        INS_transfer_progress progress;
        do {
            ASSERT_LT(clock_type::now(), limit) << "the five free units did not come";
            const int r = INS_poll_install_pipeline(m_engine, next, -1, mark);
            ASSERT_TRUE(r == INS_POLL_BUSY || r == INS_POLL_REQUEUED) << r;
            INS_get_transfer_progress(progress);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (progress.files_done < 5);
    }

    void release_and_finish(std::int32_t& next, std::int32_t& mark)
    {
        m_server->clear_faults();
        m_server->release_held(100);
        const auto limit = clock_type::now() + std::chrono::seconds(60);
        int r = INS_POLL_BUSY;
        while ((r = INS_poll_install_pipeline(m_engine, next, -1, mark)) != INS_POLL_DONE && r != INS_POLL_FAILED &&
               clock_type::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(r, INS_POLL_DONE);
    }
};

TEST_F(e2e_install_progress, the_finish_cursor_waits_for_the_first_unit_still_coming)
{
    const held_first_unit held = hold_first_unit();
    std::int32_t next = 0, mark = 0;
    poll_until_all_but_one_back(next, mark);
    EXPECT_EQ(next, static_cast<std::int32_t>(m_engine.m_directory.entry_count()));
    EXPECT_EQ(mark, held.first) << "later files came back first; the held one is still coming";
    for (int i = 0; i < 20; ++i) ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
    EXPECT_EQ(mark, held.first);

    release_and_finish(next, mark);
    EXPECT_EQ(mark, static_cast<std::int32_t>(m_engine.m_directory.entry_count()));
    expect_installed(held.files);
}

TEST_F(e2e_install_progress, rates_fall_to_zero_while_a_transfer_hangs)
{
    // The test's clock stands still until the five units are back, so the rate's samples do not
    // depend on when the polls came: the pipeline's first one (no byte yet) and every later one
    // fall at one time, and the bytes of the five units arrive in the step taken once they are
    // back, however many polls a loaded machine made meanwhile.
    talvor_test::test_transfer_clock clock;
    const held_first_unit held = hold_first_unit();
    std::int32_t next = 0, mark = 0;
    poll_until_all_but_one_back(next, mark);
    clock.advance(std::chrono::milliseconds(20));

    auto total_rate = [] {
        std::vector<std::pair<std::string, float>> rates;
        double done = 0, total = 0;
        INS_get_transfer_rates(rates, done, total);
        EXPECT_EQ(rates.size(), 2u);
        float sum = 0;
        for (const auto& r : rates) sum += r.second;
        return sum;
    };
    float rate = total_rate();
    EXPECT_GT(rate, 0.0f) << "five units came in";
    // Ten seconds without a byte, polled as frames would be.
    for (int i = 0; i < 100; ++i) {
        clock.advance(std::chrono::milliseconds(100));
        ASSERT_EQ(INS_poll_install_pipeline(m_engine, next, -1, mark), INS_POLL_BUSY);
        const float now = total_rate();
        EXPECT_LE(now, rate) << "no byte arrived, at " << i * 0.1 << " s";
        rate = now;
    }
    EXPECT_EQ(rate, 0.0f) << "nothing arrives";
    std::vector<INS_server_figures> servers;
    INS_get_server_figures(servers);
    for (const INS_server_figures& f : servers) EXPECT_EQ(f.rate, 0.0f) << f.name;

    release_and_finish(next, mark);
    expect_installed(held.files);
}
