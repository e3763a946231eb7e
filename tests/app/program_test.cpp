// The installer program end to end in a window: it updates the folder named on its command
// line from the local test server and ends with the result.
#include "tests/app/program_runner.h"

#include "core/types/UTL_err.h"
#include "tests/app/frame_probe.h"
#include "tools/http_server/test_collector.h"
#include "tools/sample_release/sample_release.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvor_app_test;
using talvor_test::read_file;
using talvor_test::write_file;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> update_args(const program_sandbox& box, const served_release& release,
                                     const std::string& folder)
{
    return {"--exit_when_done", "--log_path=" + box.log_path(), release.lookup_option(), folder};
}


// What a command prints on its standard output.
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

// With the opt-in, a run that ends when its update ends still delivers the hit of that end, and
// every hit carries the main window's size (none without a window).
TEST(installer_program, usage_hits_carry_the_window_size_and_the_end_of_the_download_is_delivered)
{
    served_release release;
    const struct {
        bool window;
        const char* viewport;
    } cases[] = {{true, "800x600"}, {false, "0x0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window ? "in a window" : "headless");
        talvor_test::test_collector collector;
        program_sandbox box;
        std::vector<std::string> args = update_args(box, release, box.root.str() + "inst/");
        args.push_back("--pref:_send_analytics=1");
        args.push_back("--pref:_analytics_url=" + collector.url());
        const run_result r = run_program(box, args, box.environment(c.window));
        ASSERT_EQ(r.status, 0) << r.output << r.log;
        const std::vector<talvor_test::collected_hit> hits = collector.hits();
        ASSERT_FALSE(hits.empty()) << r.log;
        bool ended = false;
        for (const talvor_test::collected_hit& hit : hits) {
            EXPECT_EQ(hit.value("vp"), c.viewport);
            for (const auto& [key, value] : hit.pairs)
                ended = ended || talvor_test::percent_decode_value(value) == "Ended Download";
        }
        EXPECT_TRUE(ended) << hits.size() << " hits, none for the end of the download";
        // Every completion of those hits ran before the end: none is left in the run loop.
        EXPECT_EQ(r.output.find("runloop not empty"), std::string::npos) << r.output;
    }
}

TEST(installer_program, installs_the_release_then_updates_it_keeping_the_users_change)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst dir/";

    const run_result first = run_program(box, update_args(box, release, folder), box.environment(true));
    ASSERT_EQ(first.status, 0) << first.output << first.log;
    const auto expected = release.expected_installation();
    const auto installed = files_under(folder);
    ASSERT_EQ(installed.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
        ASSERT_TRUE(installed.count(path)) << path;
        EXPECT_EQ(talvor_sample::sample_release_md5(installed.at(path)), talvor_sample::sample_release_md5(bytes))
            << path;
    }
    EXPECT_NE(first.log.find("is up to date."), std::string::npos);
    EXPECT_NE(first.log.find("Clean exit from threads.\n"), std::string::npos);
    EXPECT_EQ(read_file(box.data_folder() + "talvor_install_11.txt"), folder + "\n");

    // The user edits one file and loses another: the edit stays, the lost file comes back.
    write_file(folder + "Resources/read me.txt", "my own notes");
    fs::remove(folder + "Resources/settings.txt");
    const run_result second = run_program(box, update_args(box, release, folder), box.environment(true));
    ASSERT_EQ(second.status, 0) << second.output << second.log;
    EXPECT_EQ(read_file(folder + "Resources/read me.txt"), "my own notes");
    EXPECT_NE(second.log.find("Keeping the locally modified file " + folder + "Resources/read me.txt"),
              std::string::npos);
    EXPECT_EQ(read_file(folder + "Resources/settings.txt"), expected.at("Resources/settings.txt"));
    EXPECT_EQ(read_file(box.data_folder() + "talvor_install_11.txt"), folder + "\n") << "registered once";
}

TEST(installer_program, a_missing_server_list_ends_with_status_1_and_the_error_in_the_log)
{
    talvor_test::temp_dir empty;
    talvor_test::test_http_server server(empty.str());
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const run_result r = run_program(
        box, {"--exit_when_done", "--log_path=" + box.log_path(), "--pref:_lookup_host=" + server.host(), folder},
        box.environment(true));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    const std::string text = FILE_get_error_text(0x20000000u | 404u);
    ASSERT_FALSE(text.empty());
    // The server and the URL are named with what it answered.
    EXPECT_NE(r.log.find("could not be updated: " + server.host() + " answered http://" + server.host() +
                         "/_lookup_11_/server_list_11.txt with " + text),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(box.data_folder() + "talvor_install_11.txt")) << "nothing registered";
}

// With a window the program stays open after its work; closed or stopped, a failed or unfinished
// run still ends non-zero.
TEST(installer_program, failed_or_stopped_runs_in_a_window_end_with_status_1)
{
    const struct {
        const char* name;
        bool stall;            // the server list never comes: the stop falls mid-update
        const char* wait_for;  // in the log, before the stop
    } cases[] = {{"failed, then closed", false, "could not be updated"}, {"stopped mid-update", true, "Video driver"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talvor_test::temp_dir empty;
        talvor_test::test_http_server server(empty.str());
        if (c.stall) server.set_fault("/_lookup_11_/server_list_11.txt", talvor_test::http_fault::held());
        program_sandbox box;
        const pid_t pid = start_program(
            // A language chosen before: no first-start question holds the run up.
            box,
            {"--log_path=" + box.log_path(), "--pref:_lang=0", "--update_now", "--pref:_lookup_host=" + server.host(),
             box.root.str() + "inst/"},
            box.environment(true));
        ASSERT_GT(pid, 0);
        bool seen = false;
        for (int i = 0; i < 600 && !seen; ++i) {
            seen = read_file(box.log_path()).find(c.wait_for) != std::string::npos &&
                   (!c.stall || server.request_count() > 0);
            if (!seen) usleep(100000);
        }
        kill(pid, SIGTERM);  // the window layer turns it into a quit, as closing the window does
        const run_result r = wait_program(box, pid, 60);
        ASSERT_TRUE(seen) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
        server.stop();
    }
}

// A window told to end by itself answers its own questions as a run without a display does: an
// installation or an update whose unit no server has stops at the error, and the run ends 1 with
// the error on the standard error instead of waiting on a question that nobody answers.
TEST(installer_program, an_unwatched_window_run_that_fails_ends_1_with_its_error_without_asking)
{
    const std::string unit = "/talvor11_final/Resources/big.bin.zip";
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "an update" : "a new installation");
        served_release release;
        program_sandbox box;
        const std::string folder = box.root.str() + "inst/";
        if (update) {
            const run_result first = run_program(box, update_args(box, release, folder), box.environment(true));
            ASSERT_EQ(first.status, 0) << first.output << first.log;
            fs::remove(folder + "Resources/big.bin");
        }
        for (const char* mirror : {"/mirror1", "/mirror2"})
            release.server->set_fault(mirror + unit, talvor_test::http_fault::answer_status(404));
        // The limit is only against a hang: the run ends at the error.
        const run_result r = run_program(box, update_args(box, release, folder), box.environment(true));
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.output.find("Error: " + FILE_get_error_text(0x20000000u | 404u)), std::string::npos) << r.output;
        EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
    }
}

// Closed while it works, a window told to end by itself stops as a run without a display does,
// without asking whether to stop (nobody is there to answer), and ends 1.
TEST(installer_program, an_unwatched_window_run_closed_while_it_works_stops_without_asking)
{
    served_release release;
    // The big file never comes: the transfer is under way when the window is closed.
    for (const char* mirror : {"/mirror1", "/mirror2"})
        release.server->set_fault(std::string(mirror) + "/talvor11_final/Resources/big.bin.zip",
                                  talvor_test::http_fault::held());
    program_sandbox box;
    const pid_t pid = start_program(box, update_args(box, release, box.root.str() + "inst/"), box.environment(true));
    ASSERT_GT(pid, 0);
    bool working = false;
    for (int i = 0; i < 1200 && !working; ++i) {
        const auto requests = release.server->requests();
        working = std::any_of(requests.begin(), requests.end(),
                              [](const auto& q) { return q.path.ends_with("/big.bin.zip"); });
        if (!working) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string window = output_of("xdotool search --onlyvisible --pid " + std::to_string(pid) + " | head -n 1");
    const int closed = working && !window.empty()
                           ? std::system((std::string(TALVOR_X_CLOSE_WINDOW) + " " + window).c_str())
                           : -1;
    // The limit is only against a hang: the close stops the run at once.
    const run_result r = wait_program(box, pid, 120);
    release.server->release_held(2);
    ASSERT_TRUE(working) << r.output << r.log;
    ASSERT_EQ(closed, 0) << "window " << window;
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_EQ(r.log.find("CANCEL INSTALLATION IN PROGRESS?"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos) << r.log;
}

TEST(installer_program, the_main_window_comes_from_the_window_manager_and_monitor_bounds_are_checked)
{
    {
        SCOPED_TRACE("an idle run in a window");
        program_sandbox box;
        const run_result r = run_program(box, {"--exit_when_done", "--log_path=" + box.log_path()},
                                         box.environment(true), 60);
        // Told to end when done, with nothing named to do: it says what it needs.
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.output.find("Error: Nothing to do:"), std::string::npos) << r.output;
        EXPECT_NE(r.log.find("OpenGL window"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("running without a window"), std::string::npos) << r.log;
    }
    for (const char* bad : {"0,0,1920", "0,0,1920,1080,5"}) {
        SCOPED_TRACE(bad);
        program_sandbox box;
        const run_result r = run_program(box, {std::string("--monitor_bounds=") + bad}, box.environment(true), 60);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("Error: --monitor_bounds needs to define 4 arguments per monitor.\n"),
                  std::string::npos)
            << r.output;
    }
}

// What every run's log shows support, the worker pool, the frame rate and an orderly end.
TEST(installer_program, starts_describes_the_machine_holds_30_frames_a_second_and_exits_cleanly)
{
    program_sandbox box;
    const std::string script = box.root.file("idle.txt");
    // A count of frames, not a time: on a loaded machine a fixed wait can hold too few frames to
    // show the limit and the frames left undrawn. At 30 a second these take at least 1.5 s.
    write_file(script, "I\n1000 Version\nCLI_SCRIPT\nwait frames 45\nquit\n");
    // An automated run must leave the installer's preferences as they were.
    const std::string prefs = "I\n10 Version\n_lang 1\n_get_beta 0\n";
    write_file(box.installer_prefs_path(), prefs);
    const pid_t pid = start_program(
        box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0", "--num_workers=3", "--ui_script=" + script},
        box.environment(true));
    ASSERT_GT(pid, 0);
    // The threads the program runs at once: the main thread and the 3 workers at least.
    std::atomic<bool> ended{false};
    std::size_t most_threads = 0;
    std::thread sampler([&] {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        while (!ended.load()) {
            std::error_code ec;
            std::size_t n = 0;
            for (auto it = fs::directory_iterator(tasks, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                ++n;
            most_threads = std::max(most_threads, n);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const run_result r = wait_program(box, pid, 120);
    ended.store(true);
    sampler.join();
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_GE(most_threads, 4u);
    EXPECT_EQ(read_file(box.installer_prefs_path()), prefs);
    EXPECT_EQ(r.log.rfind("Talvor Installer Log.txt for Talvor Installer 4.12r1 compiled on ", 0), 0u) << r.log;
    EXPECT_EQ(r.log.find("Qorvis"), std::string::npos) << r.log;
    for (const char* line :
         {"\nThis is a 64-bit version of Linux.\n", "\nCPU type: ", "\nPhysical Memory (total for computer): ",
          "\nTalvor folder:'', case sensitive=1\n\n", "\n\t'--num_workers'='3'\n",
          "\nCPU count        : ", "Worker pool: 3 threads, 3 with a shared OpenGL context.\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    // One line a processor, each by its index, in order.
    std::size_t blocks = 0;
    const std::string cpuinfo = read_file("/proc/cpuinfo");
    for (std::size_t at = cpuinfo.find("processor"); at != std::string::npos; at = cpuinfo.find("\nprocessor", at + 1))
        ++blocks;
    std::size_t at = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
        at = r.log.find("\nCPU " + std::to_string(i) + ": ", at);
        ASSERT_NE(at, std::string::npos) << "CPU " << i << "\n" << r.log;
    }
    EXPECT_EQ(r.log.find("\nCPU " + std::to_string(blocks) + ": "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("OpenGL window"), std::string::npos) << r.log;
    // The frame limit: never faster than about 30 a second (a slow machine may be slower).
    const std::size_t ran = r.log.find("Ran ");
    ASSERT_NE(ran, std::string::npos) << r.log;
    int frames = 0;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(r.log.c_str() + ran, "Ran %d frames in %lf seconds.", &frames, &seconds), 2);
    EXPECT_GE(seconds, 1.4);
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames / seconds, 34.0) << frames << " frames in " << seconds << " s";
    // The main window holds still, so most of those frames are not drawn again.
    const std::size_t drew = r.log.find("Drew ");
    ASSERT_NE(drew, std::string::npos) << r.log;
    long drawn = 0, left_out = 0;
    ASSERT_EQ(std::sscanf(r.log.c_str() + drew, "Drew %ld frames; %ld showed no change", &drawn, &left_out), 2);
    EXPECT_GT(left_out, drawn) << r.log.substr(drew, 80);
    // The log ends with the threads: nothing is written after it is closed.
    EXPECT_TRUE(r.log.ends_with("Clean exit from threads.\n"))
        << r.log.substr(r.log.size() - std::min<std::size_t>(400, r.log.size()));
}

// A first start that somebody watches asks for the language before the installer starts; closing
// the window then still ends in order. Runs that nobody watches never ask (the test above). The
// window already carries the product's name, and the class that its launcher entry names.
TEST(installer_program, a_first_start_in_a_window_asks_for_the_language)
{
    program_sandbox box;
    frame_probe frames(box.root.file("mounts"));
    const pid_t pid = start_program(box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0", frames.option()},
                                    box.environment(true));
    ASSERT_GT(pid, 0);
    // A loaded machine takes the sanitized program tens of seconds to its question.
    EXPECT_TRUE(wait_for_log(box, "No language chosen; asking.", 120));
    EXPECT_EQ(output_of("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                        " --class '^talvor-installer$' getwindowname %@ 2>/dev/null"),
              "Talvor Installer\n");
    // Still waiting for an answer after half a second's frames, not started past it.
    EXPECT_TRUE(frames.wait_passes(15, talvor_test::k_prompt_limit));
    EXPECT_EQ(read_file(box.log_path()).find("4.12r1 started on "), std::string::npos);
    kill(pid, SIGTERM);
    const run_result r = wait_program(box, pid, 60);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_NE(r.log.find("Quit while asking for the language; using en."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Stopped by SIGTERM.\n"), std::string::npos) << r.log;
    EXPECT_TRUE(r.log.ends_with("Clean exit from threads.\n")) << r.log;
    // Nobody answered: the next start asks again.
    const std::string prefs = fs::exists(box.installer_prefs_path()) ? read_file(box.installer_prefs_path()) : "";
    EXPECT_EQ(prefs.find("_lang"), std::string::npos) << prefs;
}

// The language chosen at an earlier start is taken without asking, whatever the system says, and
// "--lang" wins over it for one run. The save at the end of the run writes back every line of the
// file it does not own, and neither "--lang" nor a "--pref:" override reaches the file.
namespace {

struct terminated_run {
    bool started = false;  // the program came up before the signal
    run_result result;
};

// Starts the program, lets it come up, then ends it with SIGTERM.
terminated_run run_until_started_then_terminate(const program_sandbox& box, const std::vector<std::string>& args,
                                                const std::vector<std::string>& env)
{
    terminated_run run;
    const pid_t pid = start_program(box, args, env);
    if (pid <= 0) return run;
    run.started = wait_for_log(box, "4.12r1 started on ", 120);
    kill(pid, SIGTERM);
    run.result = wait_program(box, pid, 60);
    return run;
}

}  // namespace

TEST(installer_program, a_stored_language_is_taken_and_a_saving_exit_keeps_the_rest_of_the_file)
{
    const std::string prefs =
        "I\n10 Version\n_lang 1\n_get_beta 0\n_lookup_host 127.0.0.1:9\n_send_analytics 0\n"
        "_analytics_url http://127.0.0.1:9/collect?v=1 \n_cli_port 0\n";
    const struct {
        const char* option;
        const char* language;
    } cases[] = {{nullptr, "fr"}, {"--lang=de", "de"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "the stored language");
        program_sandbox box;
        write_file(box.installer_prefs_path(), prefs);
        std::vector<std::string> args = {"--log_path=" + box.log_path(), "--pref:_lookup_host=127.0.0.1:1",
                                         "--pref:_get_beta=1"};
        if (c.option) args.push_back(c.option);
        const terminated_run run = run_until_started_then_terminate(box, args, box.environment(true));
        const run_result& r = run.result;
        ASSERT_TRUE(run.started) << r.output << r.log;
        EXPECT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_EQ(r.log.find("No language chosen; asking."), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("Using the language ") + c.language + ".\n"), std::string::npos) << r.log;
        EXPECT_EQ(read_file(box.installer_prefs_path()), prefs);
    }
}

// A display that goes away (its X server killed, the session over) stops the program in order: an
// update is abandoned as on SIGTERM in the middle of its transfer, no file is left half-written
// under its real name, nothing of this run is left behind, the log says why and is closed, and the
// status is 1.
TEST(installer_program, a_lost_display_stops_the_run_in_order_with_status_1)
{
    for (const bool updating : {false, true}) {
        SCOPED_TRACE(updating ? "under a running update" : "under an idle window");
        served_release release;
        // The big file never comes: the transfer is under way when the display goes.
        for (int mirror = 1; mirror <= 4; ++mirror)
            release.server->set_fault("/mirror" + std::to_string(mirror) + "/talvor11_final/Resources/big.bin.zip",
                                      talvor_test::http_fault::stalled());
        own_x_server x;
        ASSERT_TRUE(x.running());
        program_sandbox box;
        const std::string folder = box.root.str() + "inst/";
        std::vector<std::string> args = {"--log_path=" + box.log_path(), "--pref:_lang=0", "--pref:_cli_port=0",
                                         release.lookup_option()};
        if (updating) {
            // A window waits for Continue on each page; a run told to end by itself answers them.
            args.push_back("--exit_when_done");
            args.push_back(folder);
        }
        const pid_t pid = start_program(box, args, x.environment(box));
        ASSERT_GT(pid, 0);
        bool ready = wait_for_log(box, "4.12r1 started on ", 120);
        for (int i = 0; updating && ready && i < 1200; ++i) {
            const auto requests = release.server->requests();
            if (std::any_of(requests.begin(), requests.end(),
                            [](const auto& q) { return q.path.ends_with("/big.bin.zip"); }))
                break;
            ready = i < 1199;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        x.kill_now();
        const run_result r = wait_program(box, pid, 60);
        ASSERT_TRUE(ready) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.log.find("The connection to the display was lost; stopping.\n"), std::string::npos) << r.log;
        EXPECT_TRUE(r.log.ends_with("Stopped after losing the display.\n")) << r.log;
        for (const auto& e : fs::directory_iterator(box.root.path()))
            EXPECT_NE(e.path().filename().string().rfind("talvor-", 0), 0u) << "a run folder is left: " << e.path();
        if (!updating) continue;
        const auto expected = release.expected_installation();
        for (const auto& [path, bytes] : files_under(folder)) {
            EXPECT_FALSE(path.ends_with(".tmp")) << "left: " << path;
            if (expected.count(path)) {
                EXPECT_EQ(bytes, expected.at(path)) << "half-written: " << path;
            }
        }
        EXPECT_FALSE(fs::exists(folder + "Resources/big.bin"));
    }
}

// A desktop scaled to 2x (a 192-dpi screen whose settings publish Xft.dpi, as its session does,
// and GDK_SCALE) gets the interface at 2x: the main window opens twice as large.
TEST(installer_program, a_desktop_at_192_dpi_gets_a_2x_interface)
{
    // -noreset: the resource written below outlives the writer's connection.
    own_x_server x({"-screen", "0", "3840x2160x24", "-dpi", "192", "-noreset"});
    ASSERT_TRUE(x.running());
    program_sandbox box;
    std::vector<std::string> env = x.environment(box);
    std::string display;
    for (const std::string& e : env)
        if (e.rfind("DISPLAY=", 0) == 0) display = e.substr(8);
    ASSERT_FALSE(display.empty());
    ASSERT_EQ(std::system(("DISPLAY=" + display + " xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER " +
                           "'Xft.dpi:\t192'")
                              .c_str()),
              0);
    env.push_back("GDK_SCALE=2");
    const pid_t pid = start_program(box, {"--log_path=" + box.log_path(), "--pref:_lang=0", "--pref:_cli_port=0"}, env);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_for_log(box, "4.12r1 started on ", 60));
    EXPECT_EQ(output_of("DISPLAY=" + display + " xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                        " --name '^Talvor Installer$' getwindowgeometry %@ 2>/dev/null | grep Geometry"),
              "  Geometry: 1600x1200\n");
    kill(pid, SIGTERM);
    const run_result r = wait_program(box, pid, 60);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_NE(r.log.find("The desktop's density: 192 dpi."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Interface scale: 2\n"), std::string::npos) << r.log;
}

// A graphics set-up failure on a desktop reaches the user in the platform's message box, which
// needs no GL, and the run fails.
TEST(installer_program, an_x_server_without_gl_shows_the_graphics_failure_in_a_message_box)
{
    own_x_server x({"-extension", "GLX"});
    ASSERT_TRUE(x.running());
    program_sandbox box;
    const std::string boxes = box.root.file("boxes.txt");
    std::vector<std::string> env = x.environment(box);
    env.push_back("TALVOR_MESSAGE_BOX_FILE=" + boxes);
    const run_result r = run_program(box, {"--log_path=" + box.log_path(), "--pref:_lang=0", "--pref:_cli_port=0"}, env,
                                     120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    ASSERT_TRUE(fs::exists(boxes)) << r.output << r.log;
    EXPECT_NE(read_file(boxes).find("Talvor could not set up the graphics system."), std::string::npos)
        << read_file(boxes);
}

// The same box speaks the run's language: "--lang", else the stored one, else the system's.
TEST(installer_program, the_graphics_failure_box_speaks_the_runs_language)
{
    own_x_server x({"-extension", "GLX"});
    ASSERT_TRUE(x.running());
    const struct {
        const char* name;
        const char* lang_option;  // none: ""
        const char* stored;       // the stored "_lang" (none: "")
        const char* code;
    } cases[] = {{"--lang=ja", "--lang=ja", "1", "ja"}, {"the stored language", "", "2", "de"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program_sandbox box;
        if (*c.stored) write_file(box.installer_prefs_path(), std::string("I\n10 Version\n_lang ") + c.stored + "\n");
        const std::string boxes = box.root.file("boxes.txt");
        std::vector<std::string> env = x.environment(box);
        env.push_back("TALVOR_MESSAGE_BOX_FILE=" + boxes);
        std::vector<std::string> args = {"--log_path=" + box.log_path(), "--pref:_cli_port=0"};
        if (*c.lang_option) args.push_back(c.lang_option);
        const run_result r = run_program(box, args, env, 120);
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::string shown = fs::exists(boxes) ? read_file(boxes) : "";
        const std::string expected = translated_text(c.code,
                                                     "Talvor could not set up the graphics system. This "
                                                     "could be because your monitor resolution is not at "
                                                     "least 1280x768.");
        ASSERT_FALSE(expected.empty());
        EXPECT_NE(shown.find(expected), std::string::npos) << shown << r.output << r.log;
    }
}

// Preferences that cannot be saved at the end of a run that nobody watches any more (ended by a
// signal) hold nothing up: the real file is named on the output and the old one stays.
TEST(installer_program, preferences_that_cannot_be_saved_never_hold_an_unwatched_exit)
{
    program_sandbox box;
    const std::string prefs = "I\n10 Version\n_lang 0\n_proxy_host old:1\n";
    // A configuration folder so deep that the preferences file's path just fits the system's limit
    // and no longer name beside it does: the new version, written under a temporary name of the
    // process's own first, cannot be made there.
    std::string config = box.root.str() + "config";
    const std::string leaf = "/talvor/Talvor Installer.prf";
    const std::size_t length = PATH_MAX - 8;
    while (config.size() + leaf.size() + 1 < length) {
        const std::size_t name = std::min<std::size_t>(200, length - config.size() - leaf.size() - 1);
        config.append(1, '/').append(name, 'c');
    }
    const std::string prefs_path = config + leaf;
    ASSERT_LT(prefs_path.size(), static_cast<std::size_t>(PATH_MAX));
    fs::create_directories(fs::path(prefs_path).parent_path());
    write_file(prefs_path, prefs);
    const std::string boxes = box.root.file("boxes.txt");
    std::vector<std::string> env = box.environment(true);
    for (std::string& variable : env)
        if (variable.starts_with("XDG_CONFIG_HOME=")) variable = "XDG_CONFIG_HOME=" + config + "/";
    env.push_back("TALVOR_MESSAGE_BOX_FILE=" + boxes);
    const terminated_run run = run_until_started_then_terminate(
        box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0"}, env);
    const run_result& r = run.result;
    ASSERT_TRUE(run.started) << r.output << r.log;
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_FALSE(fs::exists(boxes)) << read_file(boxes);
    EXPECT_NE(r.output.find("The preferences could not be saved to " + prefs_path + ". The previous file is kept.\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(".tmp"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(prefs_path), prefs);
}

namespace {

// Every directory archive of the release lists a folder as if it were a file: the installer cannot
// use such a directory and reports it as fatal from the update's step on the main thread.
void list_a_folder_as_a_file(const served_release& release)
{
    std::vector<talvor_sample::sample_file> files = release.files;
    talvor_sample::sample_file folder;
    folder.path = "Resources/";
    files.push_back(folder);
    const std::string text = talvor_sample::sample_release_directory_text(files, 1100, 0);
    for (const auto& e : fs::recursive_directory_iterator(release.folder.path())) {
        if (e.path().filename() != "directory.txt.zip") continue;
        ASSERT_TRUE(talvor_sample::sample_release_write_zip(e.path().string(), {{"directory.txt", text}}));
    }
}

const char* const k_fatal_line = "| While reading the directory text file, Talvor found a path that has no file.";

}  // namespace

// A fatal report in a window somebody watches holds the run in its dialog until answered; a run
// that ends by itself has no dialog and only logs it. Both end non-zero with the box in the log,
// the error on the standard error, and save no preferences, although a normal end of the same runs
// would.
TEST(installer_program, a_fatal_report_shows_its_box_ends_with_status_1_and_saves_nothing)
{
    for (const bool exit_when_done : {false, true}) {
        SCOPED_TRACE(exit_when_done ? "--exit_when_done" : "watched");
        served_release release;
        list_a_folder_as_a_file(release);
        program_sandbox box;
        frame_probe frames(box.root.file("mounts"));
        std::vector<std::string> args = {"--log_path=" + box.log_path(), "--pref:_lang=0",
                                         "--pref:_cli_port=0",           "--update_now",
                                         release.lookup_option(),        box.root.str() + "inst/"};
        args.insert(args.begin(), frames.option());
        if (exit_when_done) args.insert(args.begin(), "--exit_when_done");
        const pid_t pid = start_program(box, args, box.environment(true));
        ASSERT_GT(pid, 0);
        run_result r;
        if (exit_when_done) {
            // Nobody to answer a dialog: the run ends by itself (a dialog would hold it until killed).
            r = wait_program(box, pid, 120);
        } else {
            EXPECT_TRUE(wait_for_log(box, "Waiting for the alert to be answered: ", 120));
            // The dialog is up: its box is written once it is answered, and the process waits,
            // a second's frames here.
            EXPECT_TRUE(frames.wait_passes(30, talvor_test::k_prompt_limit));
            EXPECT_EQ(read_file(box.log_path()).find(k_fatal_line), std::string::npos);
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "still held by the dialog";
            kill(pid, SIGTERM);  // closing the window answers the dialog
            r = wait_program(box, pid, 60);
        }
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        // Whoever started the run reads why it ended, and where the details are, as for its other
        // errors: the box in the window is gone by then.
        EXPECT_NE(r.output.find("Error: While reading the directory text file, Talvor found a path that has no "
                                "file. This cannot be used in the installer. Please report this to Talvor customer "
                                "support at support@talvor.example and include the path below. Resources/\n"
                                "The details are in the log: " +
                                box.log_path() + "\n"),
                  std::string::npos)
            << r.output;
        const std::size_t line = r.log.find(k_fatal_line);
        ASSERT_NE(line, std::string::npos) << r.log;
        EXPECT_NE(r.log.rfind("+" + std::string(79, '-'), line), std::string::npos) << "inside its box";
        EXPECT_FALSE(fs::exists(box.installer_prefs_path())) << "a fatal end saves nothing";
        EXPECT_FALSE(fs::exists(box.data_folder() + "talvor_install_11.txt")) << "nothing registered";
    }
}

// An update in a window that found the disk full, went on once room was made and wrote every file
// ended complete: its figures say so, with no fatal error (a full disk that a run stops on still
// counts as one).
TEST(installer_program, a_run_that_went_on_after_a_full_disk_and_completed_counts_no_fatal_error)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const std::string script = box.root.file("full_disk.txt");
    write_file(script,
               "I\n1000 Version\nCLI_SCRIPT\n"
               "wait text \"Talvor 11 Web Updater\" 20\n"
               "click \"Continue\"\n"
               "wait text \"You are about to download\" 60\n"
               // The mark and the first files still find room.
               "disk_full 20000\n"
               "click \"Continue\"\n"
               "wait text \"THE DISK IS FULL\" 60\n"
               "disk_room\n"
               "click \"Continue\"\n"
               "wait text \"Finished updating\" 120\n"
               "quit\n");
    const run_result r = run_program(box,
                                     {"--log_path=" + box.log_path(), "--pref:_cli_port=0", release.lookup_option(),
                                      "--ui_script=" + script, folder},
                                     box.environment(true), 150);
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_NE(r.log.find("the install waits for room."), std::string::npos) << "the disk was full";
    EXPECT_NE(r.output.find("\nComplete: yes\nFatal Errors: 0\n"), std::string::npos) << r.output;
    EXPECT_EQ(files_under(folder).size(), release.expected_installation().size());
}
