// The installer program without a display: the same frames run without a window.
#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <map>
#include <sstream>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvor_app_test;

namespace {

std::vector<std::string> headless_environment(const program_sandbox& box) { return box.environment(false); }

// The id of a process that has ended.
long dead_pid()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

constexpr const char* k_no_display = "No display is available; running without a window.";

}  // namespace

TEST(installer_program_headless, installs_the_files_of_the_chosen_platform_without_a_window)
{
    served_release release;
    // Without a window the program ends when the update ends, asked to or not.
    const struct {
        const char* option;
        int platform;
        bool exit_when_done;
    } cases[] = {{nullptr, 2, true}, {"--os=LIN", 3, true}, {nullptr, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "default platform");
        SCOPED_TRACE(c.exit_when_done ? "--exit_when_done" : "no --exit_when_done");
        program_sandbox box;
        // A folder with a blank, with options on both sides of it: the folder survives whole.
        const std::string folder = box.root.str() + "my inst/";
        std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(), folder};
        if (c.exit_when_done) args.push_back("--exit_when_done");
        if (c.option) args.push_back(c.option);
        // What a run killed while writing leaves: its private folder and a partial file.
        const std::string killed = std::to_string(dead_pid());
        talvor_test::write_file(box.root.file("talvor-k1lled/owner.pid"), killed + " 1\n");
        talvor_test::write_file(folder + ".talvor-" + killed + "-0123456789abcdef.tmp", "partial");
        const run_result r = run_program(box, args, headless_environment(box));
        ASSERT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_NE(r.log.find(k_no_display), std::string::npos);
        EXPECT_EQ(files_under(folder), release.expected_installation(c.platform));
        EXPECT_NE(r.log.find("Beginning installation to " + folder + "\n"), std::string::npos) << r.log;
        for (const auto& e : std::filesystem::directory_iterator(box.root.path()))
            EXPECT_NE(e.path().filename().string().rfind("talvor-", 0), 0u) << "a run folder is left: " << e.path();
    }
}

// The order written down beside the program is the order it runs in.
TEST(installer_program_headless, runs_its_steps_and_frame_participants_in_the_documented_order)
{
    // The second cell of each table row that starts with a number, per "## " section.
    std::map<std::string, std::string> documented;
    std::string section;
    std::istringstream doc(talvor_test::read_file(TALVOR_ORDER_DOC));
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("## ", 0) == 0) section = line.substr(3);
        if (line.size() < 3 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
        const std::size_t a = line.find('|', 1) + 1, b = line.find('|', a);
        std::string name = line.substr(a, b - a);
        name = name.substr(1, name.size() - 2);
        std::string& list = documented[section];
        list += (list.empty() ? " " : ", ") + name;
    }
    program_sandbox box;
    const run_result r = run_program(box, {"--log_path=" + box.log_path()}, headless_environment(box), 60);
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    const struct {
        const char* section;
        const char* logged;
    } tables[] = {{"Start-up steps", "Start-up:"}, {"Frame participants", "Frame:"}};
    for (const auto& t : tables) {
        ASSERT_TRUE(documented.count(t.section)) << "no table under \"## " << t.section << "\"";
        EXPECT_NE(r.log.find(std::string(t.logged) + documented[t.section] + "\n"), std::string::npos)
            << t.logged << documented[t.section] << "\nis not in the log:\n" << r.log;
    }
}

TEST(installer_program_headless, ends_in_order_when_idle_or_signalled)
{
    {
        SCOPED_TRACE("nothing to do");
        program_sandbox box;
        const run_result r = run_program(box, {"--log_path=" + box.log_path()}, headless_environment(box), 60);
        EXPECT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_NE(r.log.find("Nothing to do without a window."), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
        // English was taken because nobody could be asked: a later start in a window still asks.
        const std::string path = box.installer_prefs_path();
        const std::string prefs = std::filesystem::exists(path) ? talvor_test::read_file(path) : "";
        EXPECT_EQ(prefs.find("_lang"), std::string::npos) << prefs;
    }
    // A stopped run is a failed one, asked to end when done or not.
    const struct {
        int signal;
        bool exit_when_done;
    } stops[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(std::string("a stop signal while the server list does not come: ") + strsignal(stop.signal) +
                     (stop.exit_when_done ? ", --exit_when_done" : ""));
        talvor_test::temp_dir empty;
        talvor_test::test_http_server server(empty.str());
        server.set_fault("/_lookup_11_/server_list_11.txt", talvor_test::http_fault::stalled());
        program_sandbox box;
        std::vector<std::string> args = {"--log_path=" + box.log_path(), "--pref:_lookup_host=" + server.host(),
                                         box.root.str() + "inst/"};
        if (stop.exit_when_done) args.insert(args.begin(), "--exit_when_done");
        const pid_t pid = start_program(box, args, headless_environment(box));
        ASSERT_GT(pid, 0);
        const bool asked = server.wait_for_requests(1, 60000);
        kill(pid, stop.signal);
        const run_result r = wait_program(box, pid, 60);
        ASSERT_TRUE(asked) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.log.find("The update was stopped before it ended."), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("Stopped by SIG") + sigabbrev_np(stop.signal) + ".\n"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
        server.stop();
    }
}

TEST(installer_program_headless, a_failed_update_ends_with_status_1_unasked)
{
    talvor_test::temp_dir empty;
    talvor_test::test_http_server server(empty.str());
    program_sandbox box;
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), "--pref:_lookup_host=" + server.host(), box.root.str() + "inst/"},
        headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("could not be updated"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
    // Its error reaches whoever started it through a file (cron, CI, a pipe); the progress line,
    // which rewrites itself, is for terminals only.
    const std::size_t error = r.output.find("Error: ");
    ASSERT_NE(error, std::string::npos) << r.output;
    const std::string told = r.output.substr(error + 7, r.output.find('\n', error) - error - 7);
    EXPECT_NE(r.log.find("could not be updated: " + told), std::string::npos) << told << "\n" << r.log;
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << r.output;
    server.stop();
}

// A machine whose network services cannot start: the alert says so, the installer runs on, and
// the update fails on its own requests.
TEST(installer_program_headless, network_services_that_cannot_start_raise_their_alert_and_the_run_goes_on)
{
    served_release release;
    program_sandbox box;
    std::vector<std::string> env = headless_environment(box);
    env.push_back("TALVOR_NETWORK_START_FAILS=1");
    const run_result r =
        run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), box.root.str() + "inst/"}, env, 120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    const std::size_t alert = r.log.find("| Talvor could not initialize network services, probably because you are not "
                                         "connected to any network.");
    ASSERT_NE(alert, std::string::npos) << r.log;
    EXPECT_NE(r.log.find("| You can still fly, but you will not be able to use multiplayer or other network features.",
                         alert),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("could not be updated", alert), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
}

// A folder the update must make is taken by a link to nowhere (the scan finds its files absent,
// the folder cannot be made): nobody can choose another place, so the run ends with status 1 at
// once instead of trying the same install again and again.
TEST(installer_program_headless, an_install_whose_folders_cannot_be_made_ends_with_status_1)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    std::string blocked;
    for (const auto& f : release.files)
        if (!f.gone && f.path.find('/') != std::string::npos) blocked = f.path.substr(0, f.path.find('/'));
    ASSERT_FALSE(blocked.empty());
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(box.root.str() + "nowhere", folder + blocked);
    const run_result r =
        run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder}, headless_environment(box), 120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("An error occurred while creating new folders."), std::string::npos) << r.log;
    EXPECT_NE(r.output.find("\nError: "), std::string::npos) << r.output;
    EXPECT_EQ(r.log.find("Beginning installation to"), std::string::npos) << r.log;
    EXPECT_FALSE(std::filesystem::exists(box.root.str() + "nowhere")) << "nothing is made through the link";
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos) << r.log;
}

// Nobody can stop a run that nobody watches: with every download refused it ends by itself.
TEST(installer_program_headless, an_unattended_update_gives_up_when_no_download_completes)
{
    served_release release;
    // The server list and the directory still come; every unit is refused.
    const std::filesystem::path root = release.folder.path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = "/" + std::filesystem::relative(entry.path(), root).string();
        if (path.rfind("/_lookup_11_/", 0) == 0 || path.find("directory.txt") != std::string::npos) continue;
        std::string escaped;
        for (char c : path) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
        release.server->set_fault(path, talvor_test::http_fault::refused());
        release.server->set_fault(escaped, talvor_test::http_fault::refused());
    }
    program_sandbox box;
    const run_result r = run_program(box,
                                     {"--log_path=" + box.log_path(), release.lookup_option(), "--give_up_after=2",
                                      box.root.str() + "inst/"},
                                     headless_environment(box), 120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("No file could be downloaded for 2 seconds; giving up."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
}

TEST(installer_program_headless, a_tampered_directory_installs_its_safe_files_and_ends_with_status_1)
{
    served_release release;
    // Every mirror serves a directory with two records that point out of the installation.
    std::string text = talvor_sample::sample_release_directory_text(release.files, 1100, 0);
    text += "DIR ../\nFILE 0 0 0 0 0 0 1 1 d41d8cd98f00b204e9800998ecf8427e escaped.txt\n";
    text += "DIR /tmp/\nFILE 0 0 0 0 0 0 1 1 d41d8cd98f00b204e9800998ecf8427e absolute.txt\n";
    int replaced = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(release.folder.str())) {
        if (e.path().filename() != "directory.txt.zip") continue;
        ASSERT_TRUE(talvor_sample::sample_release_write_zip(e.path().string(), {{"directory.txt", text}}));
        ++replaced;
    }
    ASSERT_GT(replaced, 0);

    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const run_result r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                     headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("held 2 unsafe records"), std::string::npos) << r.log;
    EXPECT_EQ(files_under(folder), release.expected_installation()) << "the safe files are installed";
    EXPECT_FALSE(std::filesystem::exists(box.root.str() + "escaped.txt"));
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << "no progress line without a terminal";
}

// Usage data goes out only with the opt-in: a session starts at start-up when it is on.
TEST(installer_program_headless, usage_data_only_after_the_opt_in)
{
    served_release release;
    for (const bool opted_in : {false, true}) {
        SCOPED_TRACE(opted_in ? "opted in" : "not opted in");
        talvor_test::temp_dir empty;
        talvor_test::test_http_server collector(empty.str());
        program_sandbox box;
        const run_result r = run_program(
            box,
            {"--log_path=" + box.log_path(), release.lookup_option(), "--pref:_analytics_url=" + collector.url("/collect"),
             std::string("--pref:_send_analytics=") + (opted_in ? "1" : "0"), box.root.str() + "inst/"},
            headless_environment(box));
        ASSERT_EQ(r.status, 0) << r.output << r.log;
        if (opted_in) {
            ASSERT_TRUE(collector.wait_for_requests(1, 10000));
            const auto hits = collector.requests();
            EXPECT_EQ(hits.front().path, "/collect");
            EXPECT_NE(hits.front().body.find("sc=start"), std::string::npos) << hits.front().body;
        } else {
            EXPECT_EQ(collector.request_count(), 0u);
        }
        collector.stop();
    }
}

// A body cut off part way is fetched again: the run ends well and the file is whole.
TEST(installer_program_headless, a_connection_dropped_mid_file_is_retried_and_the_file_completes)
{
    served_release release;
    // The first transfer of the big file from each server breaks off after 1000 of its bytes.
    const std::string unit = "/talvor11_final/Resources/big.bin.zip";
    for (const char* mirror : {"/mirror1", "/mirror2"})
        release.server->push_fault(mirror + unit, talvor_test::http_fault::dropped_after(1000));
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const run_result r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                     headless_environment(box));
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    const auto requests = release.server->requests();
    EXPECT_GE(std::count_if(requests.begin(), requests.end(), [&](const auto& q) { return q.path.ends_with(unit); }), 2)
        << "the cut transfer was never asked for again";
    EXPECT_NE(r.log.find("Error processing "), std::string::npos) << "the cut is logged" << r.log;
    EXPECT_EQ(files_under(folder), release.expected_installation()) << "the cut file is whole, nothing else is lost";
}

// A run without a display never loads the window layer's library (nor the sound, display-server
// and codec libraries it brings): most of its start-up was the loader mapping them. The loader's
// own trace says which libraries came in.
TEST(installer_program_headless, loads_no_window_library_without_a_display)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    std::vector<std::string> env = headless_environment(box);
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + box.root.str() + "loader");
    const run_result r =
        run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder, "--exit_when_done"}, env);
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    ASSERT_EQ(files_under(folder), release.expected_installation());
    std::string trace;
    for (const auto& e : std::filesystem::directory_iterator(box.root.path()))
        if (e.path().filename().string().rfind("loader.", 0) == 0) trace += talvor_test::read_file(e.path());
    // The trace works: the transfer's library is in it.
    ASSERT_NE(trace.find("libcurl"), std::string::npos) << trace;
    for (const char* library : {"libSDL2", "libGL.so", "libX11", "libpulse", "libwayland"})
        EXPECT_EQ(trace.find(library), std::string::npos) << library << " was loaded:\n" << trace;
}
