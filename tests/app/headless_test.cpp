// The installer program without a display: the same frames run without a window.
#include "tests/app/program_runner.h"

#include "core/files/FILE_compress.h"
#include "core/files/FILE_temp.h"
#include "core/sockets/UTL_http.h"
#include "tests/core/zip/zip_fixture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/small_disk.h"
#include "tools/http_server/test_collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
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

// Every release folder serves this directory text; the number of archives replaced.
int serve_directory(const served_release& release, const std::string& text)
{
    int replaced = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(release.folder.str())) {
        if (e.path().filename() != "directory.txt.zip") continue;
        if (!talvor_sample::sample_release_write_zip(e.path().string(), {{"directory.txt", text}})) return 0;
        ++replaced;
    }
    return replaced;
}

// The folder holds exactly the release's files; those that differ are named, not printed: the
// release holds a large binary file.
void expect_release_installed(const served_release& release, const std::string& folder)
{
    std::vector<std::string> wrong;
    const auto installed = files_under(folder), wanted = release.expected_installation();
    for (const auto& [path, bytes] : wanted)
        if (!installed.count(path) || installed.at(path) != bytes) wrong.push_back(path);
    EXPECT_EQ(installed.size(), wanted.size());
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

}  // namespace

TEST(installer_program_headless, installs_the_files_of_the_chosen_platform_without_a_window)
{
    served_release release;
    // Without a window the program ends when the update ends, asked to or not.
    const struct {
        const char* option;
        int platform;
        bool exit_when_done;
    } cases[] = {{nullptr, 3, true}, {"--os=IBM", 2, true}, {"--os=lin", 3, true}, {nullptr, 3, false}};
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
        // Nothing failed, so the log holds no error line.
        EXPECT_EQ(r.log.find("\nE/"), std::string::npos) << r.log;
        EXPECT_EQ(files_under(folder), release.expected_installation(c.platform));
        EXPECT_NE(r.log.find("Beginning installation to " + folder + "\n"), std::string::npos) << r.log;
        // Nobody watches the frames: none of them, the first included, waits out the frame rate.
        EXPECT_NE(r.log.find("; 0 held to the frame rate.\n"), std::string::npos) << r.log;
        for (const auto& e : std::filesystem::directory_iterator(box.root.path()))
            EXPECT_NE(e.path().filename().string().rfind("talvor-", 0), 0u) << "a run folder is left: " << e.path();
    }
}

// A path is the installation folder itself unless it names an existing file, the simulator's
// executable: a folder not made yet is never taken for an executable in the folder above it.
TEST(installer_program_headless, the_installation_argument_names_the_folder_installed_into)
{
    served_release release;
    program_sandbox box;
    const std::string games = box.root.str() + "Games/";
    std::filesystem::create_directories(games);
    const std::string folder = games + "Talvor";
    const std::string by_executable = folder + "/Talvor-x86_64";
    for (const std::string& argument : {folder, by_executable}) {
        SCOPED_TRACE(argument);
        const run_result r = run_program(
            box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", argument},
            headless_environment(box));
        ASSERT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_NE(r.log.find("Network update of " + folder + "/\n"), std::string::npos) << r.log;
        EXPECT_EQ(files_under(folder + "/"), release.expected_installation());
        // Nothing beside the installation in the folder above it.
        std::vector<std::string> in_games;
        for (const auto& e : std::filesystem::directory_iterator(games)) in_games.push_back(e.path().filename());
        EXPECT_EQ(in_games, std::vector<std::string>{"Talvor"});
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
    // With nothing to do the run ends with status 1 after its start-up, which logs the order.
    const run_result r = run_program(box, {"--log_path=" + box.log_path()}, headless_environment(box), 60);
    ASSERT_EQ(r.status, 1) << r.output << r.log;
    const struct {
        const char* section;
        const char* logged;
    } tables[] = {{"Start-up steps", "Start-up:"}, {"Frame participants", "Frame:"}};
    for (const auto& t : tables) {
        ASSERT_TRUE(documented.count(t.section)) << "no table under \"## " << t.section << "\"";
        EXPECT_NE(r.log.find(std::string(t.logged) + documented[t.section] + "\n"), std::string::npos)
            << t.logged << documented[t.section] << "\nis not in the log:\n"
            << r.log;
    }
}

TEST(installer_program_headless, ends_in_order_when_idle_or_signalled)
{
    {
        SCOPED_TRACE("nothing to do");
        program_sandbox box;
        const run_result r = run_program(box, {"--log_path=" + box.log_path()}, headless_environment(box), 60);
        // It says what it needs, and ends as a run that did nothing it was asked to.
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.log.find("Nothing to do without a window."), std::string::npos) << r.log;
        EXPECT_NE(r.output.find("Error: Nothing to do:"), std::string::npos) << r.output;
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
        server.set_fault("/_lookup_11_/server_list_11.txt", talvor_test::http_fault::held());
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
        // Stopped before the install began: nothing in the installation was touched, and it says so.
        EXPECT_NE(r.log.find("The update was stopped before it changed anything."), std::string::npos) << r.log;
        EXPECT_NE(r.output.find("Error: The update was stopped before it changed anything.\n"), std::string::npos)
            << r.output;
        EXPECT_NE(r.log.find(std::string("Stopped by SIG") + sigabbrev_np(stop.signal) + ".\n"), std::string::npos)
            << r.log;
        EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
        server.stop();
    }
}

// On a terminal the progress line rewrites itself in place, and the run's statistics that follow
// it begin on lines of their own.
TEST(installer_program_headless, on_a_terminal_the_statistics_begin_on_a_line_of_their_own)
{
    served_release release;
    program_sandbox box;
    // The program's standard output is a terminal of its own (util-linux's script).
    const std::string command = std::string(TALVOR_INSTALLER_PATH) + " --log_path=" + box.log_path() + " " +
                                release.lookup_option() + " " + box.root.str() + "inst/";
    const run_result r = wait_program(
        box, start_program_at("/usr/bin/script", box, {"-qfec", command, "/dev/null"}, headless_environment(box)), 180);
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_NE(r.output.find("\x1b[K"), std::string::npos) << "a progress line: " << r.output;
    const std::size_t files = r.output.find("Files: ");
    ASSERT_NE(files, std::string::npos) << r.output;
    ASSERT_GT(files, 0u);
    EXPECT_EQ(r.output[files - 1], '\n') << r.output;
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

// A server that does not answer: the error names it, says what happened in the run's language (the
// transfer library's English only as the detail in brackets) and what to do, naming the option
// that sets a proxy, since a run without a window has no settings to open. With a proxy set that
// does not answer, the error names the proxy, not the server behind it, and the option that
// changes it; one that asks for a sign-in is to be changed. Either may be left out, as where it
// came from says: the option given empty, or the environment variable that named it unset. A
// server that "no_proxy" names is asked directly: its failure is no proxy's.
TEST(installer_program_headless, a_server_that_does_not_answer_is_named_with_what_to_do)
{
    talvor_test::test_http_server signing_in;
    const std::string list_url = "http://127.0.0.1:9/_lookup_11_/server_list_11.txt";
    signing_in.set_fault(list_url, talvor_test::http_fault::answer_status(407));
    const std::string not_reached =
        "Error: 127.0.0.1:1 could not be reached: No connection could be made to the server (Couldn't connect to "
        "server). Please check your internet connection and try again. If you connect through a proxy, name it with "
        "--pref:_proxy_host=HOST:PORT.";
    const struct {
        const char* lang;
        std::string line;
        std::string proxy = "";               // --pref:_proxy_host
        std::string env_proxy = "";           // in the environment
        std::string no_proxy = "";            // no_proxy
        const char* variable = "http_proxy";  // that names env_proxy
    } cases[] = {
        {"en", not_reached},
        {"de",
         "Fehler: 127.0.0.1:1 ist nicht erreichbar: Es konnte keine Verbindung zum Server hergestellt werden "
         "(Couldn't connect to server). Bitte prüfen Sie Ihre Internetverbindung und versuchen Sie es erneut. Wenn "
         "Sie sich über einen Proxy verbinden, geben Sie ihn mit --pref:_proxy_host=HOST:PORT an."},
        // Japanese and Chinese end the problem with their own full stop, and no blank follows it.
        {"ja",
         "エラー: 127.0.0.1:1 に接続できませんでした: サーバーに接続できませんでした (Couldn't connect to "
         "server)。インターネット接続を確認して、もう一度お試しください。プロキシ経由で接続している場合は、"
         "--pref:_proxy_host=ホスト:ポート で指定してください。"},
        {"zh",
         "错误：无法连接到 127.0.0.1:1：无法与服务器建立连接 (Couldn't connect to server)。请检查您的互联网连接，然后"
         "重试。如果您通过代理连接，请使用 --pref:_proxy_host=主机:端口 指定代理。"},
        {"en",
         "Error: The proxy 127.0.0.1:1 could not be reached: No connection could be made to the server (Couldn't "
         "connect to server). Please check that the proxy is running, or name another with "
         "--pref:_proxy_host=HOST:PORT, or use none: give --pref:_proxy_host= with nothing after it.",
         "127.0.0.1:1"},
        {"de",
         "Fehler: Der Proxy 127.0.0.1:1 ist nicht erreichbar: Es konnte keine Verbindung zum Server hergestellt "
         "werden (Couldn't connect to server). Bitte prüfen Sie, ob der Proxy läuft, oder geben Sie mit "
         "--pref:_proxy_host=HOST:PORT einen anderen an, oder verwenden Sie keinen: Geben Sie --pref:_proxy_host= "
         "ohne etwas dahinter an.",
         "http://127.0.0.1:1"},
        // One the environment names is used too, and said to come from there, and how to go without it.
        {"en",
         "Error: The proxy 127.0.0.1:1 (from the environment variable http_proxy) could not be reached: No "
         "connection could be made to the server (Couldn't connect to server). Please check that the proxy is "
         "running, or name another with --pref:_proxy_host=HOST:PORT, or use none: unset the environment variable "
         "http_proxy.",
         "", "127.0.0.1:1"},
        {"fr",
         "Erreur : Le proxy 127.0.0.1:1 (de la variable d'environnement http_proxy) est injoignable : Impossible "
         "d’établir une connexion avec le serveur (Couldn't connect to server). Vérifiez que le proxy fonctionne, ou "
         "indiquez-en un autre avec --pref:_proxy_host=HOST:PORT, ou n’en utilisez aucun : supprimez la variable "
         "d’environnement http_proxy.",
         "", "127.0.0.1:1"},
        {"en",
         "Error: The proxy " + signing_in.host() + " asks for a sign-in, which the installer cannot give (" + list_url +
             "). Please name another proxy with --pref:_proxy_host=HOST:PORT, or use none: give --pref:_proxy_host= "
             "with nothing after it.",
         signing_in.host()},
        {"en",
         "Error: The proxy " + signing_in.host() +
             " (from the environment variable all_proxy) asks for a sign-in, "
             "which the installer cannot give (" +
             list_url +
             "). Please name another proxy with "
             "--pref:_proxy_host=HOST:PORT, or use none: unset the environment variable all_proxy.",
         "", signing_in.host(), "", "all_proxy"},
        // A server that "no_proxy" names is asked directly, past any proxy: no proxy to name.
        {"en",
         "Error: 127.0.0.1:1 could not be reached: No connection could be made to the server (Couldn't connect to "
         "server). Please check your internet connection and try again.",
         "", "127.0.0.1:1", "localhost,127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang + (" through " + c.proxy) + (" http_proxy " + c.env_proxy) + (" no_proxy " + c.no_proxy));
        program_sandbox box;
        // Behind a proxy the server is never asked: the error must not name it.
        const bool proxy = (!c.proxy.empty() || !c.env_proxy.empty()) && c.no_proxy.empty();
        std::vector<std::string> args = {"--log_path=" + box.log_path(), std::string("--lang=") + c.lang,
                                         std::string("--pref:_lookup_host=127.0.0.1:") + (proxy ? "9" : "1"),
                                         box.root.str() + "inst/"};
        if (!c.proxy.empty()) args.push_back("--pref:_proxy_host=" + c.proxy);
        std::vector<std::string> environment = headless_environment(box);
        if (!c.env_proxy.empty()) environment.push_back(c.variable + ("=" + c.env_proxy));
        if (!c.no_proxy.empty()) environment.push_back("no_proxy=" + c.no_proxy);
        const run_result r = run_program(box, args, environment);
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::size_t error = r.output.find(c.line.substr(0, c.line.find(':') + 2));
        ASSERT_NE(error, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(error, r.output.find('\n', error) - error), c.line);
    }
}

// The advice on a proxy that asks for a sign-in, followed, mends the run. The environment names it
// twice ("all_proxy", and "ALL_PROXY" that the transfer library takes once the first is gone): the
// error names both, and the run without the variables it names installs.
TEST(installer_program_headless, a_run_without_the_proxy_variables_its_advice_names_installs)
{
    served_release release;
    talvor_test::test_http_server signing_in;
    const std::string list_url = "http://" + release.host() + "/_lookup_11_/server_list_11.txt";
    signing_in.set_fault(list_url, talvor_test::http_fault::answer_status(407));
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(), folder};
    std::vector<std::string> environment = headless_environment(box);
    const std::vector<std::string> plain = environment;
    for (const char* name : {"all_proxy", "ALL_PROXY"}) environment.push_back(name + ("=" + signing_in.host()));
    const run_result refused = run_program(box, args, environment);
    EXPECT_EQ(refused.status, 1) << refused.output << refused.log;
    const std::string advice =
        "Please name another proxy with --pref:_proxy_host=HOST:PORT, or use none: unset the "
        "environment variables all_proxy and ALL_PROXY.";
    EXPECT_NE(refused.output.find("Error: The proxy " + signing_in.host() +
                                  " (from the environment variable all_proxy) asks for a sign-in, which the installer "
                                  "cannot give (" +
                                  list_url + "). " + advice),
              std::string::npos)
        << refused.output;
    // Done as it says: every variable it names unset.
    std::vector<std::string> followed;
    for (const std::string& entry : environment) {
        std::string named = " ";
        named.append(entry, 0, entry.find('='));
        if (advice.find(named + ".") == std::string::npos && advice.find(named + " ") == std::string::npos)
            followed.push_back(entry);
    }
    EXPECT_EQ(followed, plain);
    const std::size_t asked = signing_in.request_count();
    const run_result r = run_program(box, args, followed);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    expect_release_installed(release, folder);
    EXPECT_EQ(signing_in.request_count(), asked);
}

// A disk without room: the error says what the run needs and what is free. A new installation
// has no "newer version" to speak of; an update of an installation does.
TEST(installer_program_headless, a_run_without_room_says_what_it_needs)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(), folder};
    const std::string no_room = "--disk_space=1000,0";
    run_result r = run_program(box, {args[0], args[1], args[2], no_room}, headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.output.find("Error: A new installation of Talvor 11 in " + folder + " needs "), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" of free disk space, but only 0 KB is free there."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("newer version"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing was made";

    // The installation, then one of its files gone: its update has work, and no room for it.
    ASSERT_EQ(run_program(box, args, headless_environment(box)).status, 0);
    const auto installed = std::find_if(release.files.begin(), release.files.end(), [&](const auto& f) {
        return !f.gone && std::filesystem::is_regular_file(folder + f.path);
    });
    ASSERT_NE(installed, release.files.end());
    std::filesystem::remove(folder + installed->path);
    r = run_program(box, {args[0], args[1], args[2], no_room}, headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.output.find("Error: There is a newer version of Talvor 11 available, but you do not have enough free "
                            "disk space to download and install the update. The update of " +
                            folder + " needs "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" of free disk space, but only 0 KB is free there."), std::string::npos) << r.output;
}

// At the edge of the disk check, with a release whose large units are unpacked beside their files:
// a disk with 4 KiB more than the release's files is refused, with what the run takes named; a disk
// a few KiB above what the check asks, and one of the amount the refusal names, each hold the run.
TEST(installer_program_headless, a_run_the_disk_check_accepts_fits_on_that_disk_at_its_edge)
{
    const served_release release(talvor_test::release_with_large_units(256u << 10));
    std::uint64_t files_bytes = 0;
    for (const auto& [path, bytes] : release.expected_installation())
        files_bytes += (bytes.size() + 4095) / 4096 * 4096;
    const auto run_on = [&](std::uint64_t disk_bytes, run_result& r) {
        SCOPED_TRACE("a disk of " + std::to_string(disk_bytes >> 10) + " KiB");
        TALVOR_SMALL_DISK_OR_SKIP(disk, disk_bytes);
        program_sandbox box;
        const std::string folder = disk.str() + "inst/";
        r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                        headless_environment(box));
        if (r.status == 0) expect_release_installed(release, folder);
        else EXPECT_FALSE(std::filesystem::exists(folder)) << "the refused run made its folder";
    };

    run_result r;
    run_on(files_bytes + (4 << 10), r);
    if (::testing::Test::IsSkipped()) return;
    ASSERT_EQ(r.status, 1) << r.output << r.log;
    const std::size_t at = r.output.find(" needs ", r.output.find("Error: A new installation of Talvor 11 in "));
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string amount = r.output.substr(at + 7, r.output.find(" of free", at) - at - 7);
    const std::size_t takes = r.log.find("The run takes ");
    ASSERT_NE(takes, std::string::npos) << r.log;
    const std::uint64_t takes_kib = std::stoull(r.log.substr(takes + 14));

    run_on((takes_kib + 4) << 10, r);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    ASSERT_EQ(amount.substr(amount.size() - 3), " MB") << amount;
    run_on(std::stoull(amount) << 20, r);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
}

// A release that the disk check accepts installs on that disk: its large units are unpacked beside
// their files on an empty 48 MiB disk that has room for the release, 37 MiB, and for less than its
// largest unit besides.
TEST(installer_program_headless, a_release_that_the_disk_check_accepts_installs_on_a_small_disk)
{
    TALVOR_SMALL_DISK_OR_SKIP(disk, 48u << 20);
    served_release release(talvor_test::release_with_large_units());
    program_sandbox box;
    const std::string folder = disk.str() + "inst/";
    const run_result r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                     headless_environment(box));
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    expect_release_installed(release, folder);
}

// An update takes the scenery the installation has. Only a folder without an installation gets the
// default tiles; one whose every region the user removed gets none back.
TEST(installer_program_headless, an_update_brings_no_tiles_back_to_an_installation_whose_regions_were_removed)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(), folder};
    run_result r = run_program(box, args, headless_environment(box));
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    const std::string tiles = folder + "Global Scenery/Talvor 11 Global Scenery/";
    ASSERT_TRUE(std::filesystem::exists(tiles + "Earth nav data")) << "the new folder got no default tiles";
    // What removing every region leaves: the demo areas, and no tile of the global scenery.
    std::filesystem::remove_all(tiles);
    const std::map<std::string, std::string> without_scenery = files_under(folder);

    r = run_program(box, args, headless_environment(box));
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_FALSE(std::filesystem::exists(tiles)) << "the update brought back the default tiles";
    EXPECT_EQ(files_under(folder), without_scenery);
}

// A machine whose network services cannot start: the alert says so, the installer runs on, and
// the update fails on its own requests.
TEST(installer_program_headless, network_services_that_cannot_start_raise_their_alert_and_the_run_goes_on)
{
    served_release release;
    program_sandbox box;
    std::vector<std::string> env = headless_environment(box);
    env.push_back("TALVOR_NETWORK_START_FAILS=1");
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), box.root.str() + "inst/"}, env, 120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    const std::size_t alert = r.log.find(
        "| Talvor could not initialize network services, probably because you are not "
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
    // An installation, which the command line takes.
    for (const char* part : {"Airfoils", "Instructions", "Output", "Resources"})
        if (blocked != part) std::filesystem::create_directories(folder + part);
    std::filesystem::create_symlink(box.root.str() + "nowhere", folder + blocked);
    const run_result r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                     headless_environment(box), 120);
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
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), "--give_up_after=2", box.root.str() + "inst/"},
        headless_environment(box), 120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("No file could be downloaded for 2 seconds; giving up."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
}

// A directory that its server refuses for ever, asking a wait each time (429, Retry-After): a run
// that nobody watches ends by itself within its give-up time and one wait, with status 1 and the
// reason: what the server answered, that it asked to wait and for how long the run tried.
TEST(installer_program_headless, an_unattended_run_whose_directory_is_refused_for_ever_gives_up)
{
    served_release release;
    const std::filesystem::path root = release.folder.path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = std::string("/").append(std::filesystem::relative(entry.path(), root).string());
        if (entry.is_regular_file() && path.find("directory.txt") != std::string::npos)
            release.server->set_fault(path, talvor_test::http_fault::busy(429, 2));
    }
    program_sandbox box;
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), "--give_up_after=3", box.root.str() + "inst/"},
        headless_environment(box), 120);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    for (const char* says : {"The directory could not be downloaded for ", "The server kept asking to wait.",
                             "with HTTP Error 429 (Too Many Requests)"}) {
        EXPECT_NE(r.log.find(says), std::string::npos) << says << "\n" << r.log;
        EXPECT_NE(r.output.find(says), std::string::npos) << says << "\n" << r.output;
    }
    // Each wait is told: whom it waits for, and how long.
    EXPECT_NE(r.log.find("turned the request away (HTTP 429); asking again in "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos);
}

TEST(installer_program_headless, a_tampered_directory_installs_its_safe_files_and_ends_with_status_1)
{
    served_release release;
    // Every mirror serves a directory with two records that point out of the installation.
    std::string text = talvor_sample::sample_release_directory_text(release.files, 1100, 0);
    text += "DIR ../\nFILE 0 0 0 0 0 0 1 1 d41d8cd98f00b204e9800998ecf8427e escaped.txt\n";
    text += "DIR /tmp/\nFILE 0 0 0 0 0 0 1 1 d41d8cd98f00b204e9800998ecf8427e absolute.txt\n";
    ASSERT_GT(serve_directory(release, text), 0);

    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const run_result r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                     headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("held 2 unsafe records"), std::string::npos) << r.log;
    // The refused records are files the installation lacks: it stays marked unfinished.
    auto found = files_under(folder);
    EXPECT_EQ(found.erase("talvor_install_in_progress.txt"), 1u);
    EXPECT_EQ(found, release.expected_installation()) << "the safe files are installed";
    EXPECT_FALSE(std::filesystem::exists(box.root.str() + "escaped.txt"));
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << "no progress line without a terminal";
    // Running again with this server would fail the same way: the user reads that its files are
    // damaged, and to try later or another server.
    EXPECT_NE(r.output.find("Talvor 11 is not completely installed in " + folder +
                            ". The files on the download server are damaged: try again later, or with another "
                            "server.\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("run the installer again with this folder"), std::string::npos) << r.output;
}

// A directory that refused records fails the update however little else there is to do, and so
// does one that lists no file: each run ends with status 1 and names the cause, never "up to
// date". The first run installs the release's safe files; every run after it finds them in place.
TEST(installer_program_headless, a_directory_with_refused_records_fails_the_update_also_with_nothing_else_to_do)
{
    served_release release;
    // The release's directory, its folder prefix reset for the record that follows.
    const std::string directory = talvor_sample::sample_release_directory_text(release.files, 1100, 0) + "DIR \n";
    const auto installed = release.expected_installation();
    // An installed file's checksum with a digit more: cut to size, it would match the file.
    const std::string& some_file = installed.begin()->first;
    const std::string longer_md5 = talvor_sample::sample_release_md5(installed.begin()->second) + "0";
    const std::string file = "FILE 0 0 0 0 0 0 ";
    const std::string sum = " d41d8cd98f00b204e9800998ecf8427e ";
    const char* outside = "has a path outside the installation folder.";
    const char* number = "has a malformed number.";
    const struct {
        const char* what;
        std::string text;
        std::string cause;
    } cases[] = {
        {"absolute path", directory + file + "1 1" + sum + "/tmp/absolute.txt\n",
         std::string("\"/tmp/absolute.txt\", ") + outside},
        {"'..' component", directory + file + "1 1" + sum + "a/../../up.txt\n",
         std::string("\"a/../../up.txt\", ") + outside},
        {"backslash", directory + file + "1 1" + sum + "a\\..\\up.txt\n", std::string("\"a\\..\\up.txt\", ") + outside},
        {"size with an exponent", directory + file + "1e9 1" + sum + "big.txt\n",
         std::string("\"big.txt\", ") + number},
        {"negative size", directory + file + "1 -4" + sum + "minus.txt\n", std::string("\"minus.txt\", ") + number},
        {"flags out of range", directory + "FILE 4096 0 0 0 0 0 1 1" + sum + "flags.txt\n",
         std::string("\"flags.txt\", ") + number},
        {"tile index not a number", directory + "FILE 0 0 12a 0 0 0 1 1" + sum + "tile.txt\n",
         std::string("\"tile.txt\", ") + number},
        {"checksum a digit too long", directory + file + "1 1 " + longer_md5 + " " + some_file + "\n",
         "\"" + some_file + "\", has a malformed checksum."},
        {"checksum not hexadecimal", directory + file + "1 1 not-a-checksum word.txt\n",
         "\"word.txt\", has a malformed checksum."},
        {"no FILE record", "I\n1100 Version\nINSTALLER\nDIR Resources/\n",
         "The directory from the server lists no file."},
    };
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(serve_directory(release, c.text), 0);
        std::filesystem::remove(box.log_path());
        const run_result r = run_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                         headless_environment(box));
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.log.find("could not be updated: "), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(c.cause), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("is up to date"), std::string::npos) << r.log;
        // The refused records are files the installation lacks: it stays marked unfinished.
        auto found = files_under(folder);
        EXPECT_EQ(found.erase("talvor_install_in_progress.txt"), 1u);
        if (first) {
            EXPECT_EQ(found, installed) << "the first run installs the safe files";
        }
        first = false;
    }
    auto found = files_under(folder);
    found.erase("talvor_install_in_progress.txt");
    EXPECT_EQ(found, installed);
    EXPECT_FALSE(std::filesystem::exists(box.root.str() + "up.txt"));
}

// Usage data goes out only with the opt-in: a session starts at start-up when it is on. Consent
// is "1", the value the licence page's box sets; any other value, from the command line or the
// file, sends nothing and is named in a warning.
TEST(installer_program_headless, usage_data_only_after_the_opt_in)
{
    served_release release;
    const struct {
        const char* option;      // the command line's value, or null
        const char* file_value;  // the preference file's value, or null
        bool sends;
        const char* warning;
    } runs[] = {
        {"0", nullptr, false, nullptr},
        {"1", nullptr, true, nullptr},
        {"2", nullptr, false,
         "The option --pref:_send_analytics=2 is ignored: its value must have the form --pref:_send_analytics=<0|1>."},
        {nullptr, "-2147483649", false,
         "The preference _send_analytics -2147483649 is ignored: its value must have the form <0|1>."},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.option ? run.option : run.file_value);
        talvor_test::temp_dir empty;
        talvor_test::test_http_server collector(empty.str());
        program_sandbox box;
        std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(),
                                         "--pref:_analytics_url=" + collector.url("/collect"),
                                         box.root.str() + "inst/"};
        if (run.option) args.push_back(std::string("--pref:_send_analytics=") + run.option);
        if (run.file_value)
            talvor_test::write_file(box.installer_prefs_path(),
                                    std::string("I\n10 Version\n_send_analytics ") + run.file_value + "\n");
        const run_result r = run_program(box, args, headless_environment(box));
        ASSERT_EQ(r.status, 0) << r.output << r.log;
        if (run.sends) {
            ASSERT_TRUE(collector.wait_for_requests(1, 10000));
            const auto hits = collector.requests();
            EXPECT_EQ(hits.front().path, "/collect");
            EXPECT_NE(hits.front().body.find("sc=start"), std::string::npos) << hits.front().body;
        } else {
            EXPECT_EQ(collector.request_count(), 0u);
        }
        if (run.warning) {
            EXPECT_NE(r.output.find(std::string(run.warning) + "\n"), std::string::npos) << r.output;
        }
        EXPECT_EQ(r.output.find("runloop not empty"), std::string::npos) << r.output;
        collector.stop();
    }
}

// A collector that takes the hit of the download's end and never answers: the run waits for it a
// short while at its end, then goes, with nothing of the hit left in its run loop. Without that
// bound the exit would wait until the request gives up on the silence (30 seconds and more).
TEST(installer_program_headless, a_collector_that_never_answers_holds_the_exit_only_a_short_while)
{
    served_release release;
    talvor_test::test_collector collector;
    // The session's start is answered; the next hit is held for as long as the test runs.
    collector.server().set_fault(talvor_test::test_collector::k_path, talvor_test::http_fault::held());
    collector.release_held(1);
    program_sandbox box;
    const pid_t pid = start_program(
        box,
        {"--exit_when_done", "--log_path=" + box.log_path(), release.lookup_option(), "--pref:_send_analytics=1",
         "--pref:_analytics_url=" + collector.url(), box.root.str() + "inst/"},
        headless_environment(box));
    ASSERT_GT(pid, 0);
    const bool held = collector.wait_for_hits(2, 120000);
    const auto held_at = std::chrono::steady_clock::now();
    const run_result r = wait_program(box, pid, 120);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - held_at).count();
    ASSERT_TRUE(held) << r.output << r.log;
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    const std::vector<talvor_test::collected_hit> hits = collector.hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].value("ec"), "Ended Download");
    EXPECT_LT(seconds, 20.0) << r.log;
    EXPECT_EQ(r.output.find("runloop not empty"), std::string::npos) << r.output;
    EXPECT_NE(r.log.find("Clean exit from threads.\n"), std::string::npos) << r.log;
    collector.server().stop();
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

// A unit that every download server fails ends the run with an error that names the unit (and
// the member a refused archive failed on, not only the zip reader's "Bad zip file"), then the one
// advice that helps, outside that detail: later, or another server, not a run again at once. A
// member that says it unpacks to far more than the directory allows is refused before anything is
// reserved: the archive is damaged; a unit no server has is missing there (404).
TEST(installer_program_headless, a_unit_every_server_fails_names_itself_and_gives_one_advice)
{
    const std::string unit = "/talvor11_final/Resources/big.bin.zip";
    const struct {
        const char* name;
        std::function<void(talvor_test::test_http_server&, const std::string& path)> serve;
        UTL_err_code error;
        std::string detail_end, advice;
    } cases[] = {
        {"a refused archive",
         [](talvor_test::test_http_server& server, const std::string& path) {
             server.set_response(path, talvor_test::zip_bytes({{"big.bin", std::string(64u << 20, '\0')}}));
         },
         FILE_ZIP_BAD_ARCHIVE, unit + ": big.bin)",
         "The files on the download server are damaged: try again later, or with another server."},
        {"a unit no server has",
         [](talvor_test::test_http_server& server, const std::string& path) {
             server.set_fault(path, talvor_test::http_fault::answer_status(404));
         },
         0x20000000u | 404u, unit + ")",
         "A file of this release is missing on the download server: try again later, or with another server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        served_release release;
        for (const char* mirror : {"/mirror1", "/mirror2"}) c.serve(*release.server, mirror + unit);
        program_sandbox box;
        const run_result r = run_program(
            box,
            {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", box.root.str() + "inst/"},
            headless_environment(box));
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::size_t error = r.output.find("Error: " + FILE_get_error_text(c.error) + " (");
        ASSERT_NE(error, std::string::npos) << r.output;
        const std::string line = r.output.substr(error, r.output.find('\n', error) - error);
        EXPECT_TRUE(line.ends_with(c.detail_end + ". " + c.advice)) << line;
        const std::size_t again = r.output.find("again", error);
        EXPECT_EQ(r.output.find("again", again + 1), std::string::npos) << "one advice: " << r.output;
    }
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
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), folder, "--exit_when_done"}, env);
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

namespace {

// The project's link proxy between the program and the test server, capping the whole link, and
// writing to carried_path the bytes it carried toward the program in each second.
class capped_link {
public:
    capped_link(int target_port, double bytes_per_second, const std::string& carried_path)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const std::string target = std::to_string(target_port), rate = std::to_string(bytes_per_second);
        const char* argv[] = {"python3",   TALVOR_LINK_PROXY,    "--listen", "0",
                              "--target",  target.c_str(),       "--rate",   rate.c_str(),
                              "--carried", carried_path.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // "ready PORT" once it listens.
        std::string line;
        char c = 0;
        while (m_pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.rfind("ready ", 0) == 0) m_port = std::atoi(line.c_str() + 6);
    }
    ~capped_link() { stop(); }
    // Ends the proxy; its last second is written once this returns.
    void stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    capped_link(const capped_link&) = delete;
    capped_link& operator=(const capped_link&) = delete;
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace

// Through a capped link the page shows what the link carries (at 4 MB/s it once showed 5,000 to
// 6,900 kilobytes/second, a mean of each reader's past transfers). It is compared with what the
// proxy counted, not with the cap: a loaded machine (the sanitizer's build beside fifteen other
// tests) did not keep a link of 4 MB/s full, its median second carrying 2,900 to 3,400
// kilobytes/second, which the page showed as it was.
TEST(installer_program_headless, shows_the_rate_that_a_capped_link_carries)
{
    constexpr double k_cap = 2000000;  // bytes per second: 2000 kilobytes/second
    talvor_test::temp_dir web;
    talvor_test::test_http_server server(web.str());
    talvor_test::temp_dir counts;
    const std::string carried_path = counts.str() + "carried.txt";
    capped_link link(server.port(), k_cap, carried_path);
    ASSERT_GT(link.port(), 0) << "the link proxy did not start";
    // 18 MiB in 72 stored units: about nine seconds at the cap, with enough units that the readers
    // keep the link full from the first second to the last.
    // Nothing on the way compresses, so the bytes may be plain.
    std::vector<talvor_sample::sample_file> files;
    for (int i = 0; i < 72; ++i) {
        talvor_sample::sample_file f;
        f.path = "Data/part" + std::to_string(i) + ".bin";
        f.bytes.assign(256 << 10, static_cast<char>('A' + i % 26));
        f.flags = 0;
        files.push_back(std::move(f));
    }
    talvor_sample::release_options options;
    options.output_folder = web.str();
    options.host = "127.0.0.1:" + std::to_string(link.port());
    options.make_discs = false;
    std::string error;
    ASSERT_TRUE(talvor_sample::sample_release_build(options, files, {}, nullptr, &error)) << error;

    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), "--pref:_lookup_host=" + server.host(), folder, "--exit_when_done"},
        headless_environment(box), 120);
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    const auto installed = std::filesystem::recursive_directory_iterator(folder + "Data");
    EXPECT_EQ(std::distance(begin(installed), end(installed)), static_cast<long>(files.size()));

    // What the page said each second while the files came.
    std::vector<double> shown;
    const std::string mark = "downloading at ";
    std::istringstream log(r.log);
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find(mark);
        if (line.find("Update progress: ") != std::string::npos && at != std::string::npos)
            shown.push_back(std::atof(line.c_str() + at + mark.size()));
    }
    // The first seconds fill the rate's window (connections open, the first units start); the
    // last one may see the final units end.
    ASSERT_GE(shown.size(), 7u) << r.log;
    const auto median_of = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double median = median_of(std::vector<double>(shown.begin() + 3, shown.end() - 1));

    // What the link carried each second, in kilobytes, from its first busy second to its last (a
    // second with nothing carried in between counts as 0); the first and last are partial.
    link.stop();
    std::map<long, double> by_second;
    std::ifstream carried_file(carried_path);
    for (long second = 0, bytes = 0; carried_file >> second >> bytes;) by_second[second] = bytes / 1000.0;
    ASSERT_FALSE(by_second.empty()) << "the link proxy counted nothing";
    std::vector<double> carried;
    for (long second = by_second.begin()->first + 1; second < by_second.rbegin()->first; ++second)
        carried.push_back(by_second.count(second) ? by_second[second] : 0.0);
    ASSERT_GE(carried.size(), 5u) << ::testing::PrintToString(by_second);
    const double carried_median = median_of(carried);
    EXPECT_NEAR(median, carried_median, carried_median * 0.1)
        << "every second's rate shown: " << ::testing::PrintToString(shown)
        << "; carried: " << ::testing::PrintToString(carried);
}

// The folder on the command line passes the checks of a picked one before anything is written,
// and a run that nobody can give work says what it needs: each refusal is one message on the
// standard error naming what is wrong, with status 1.
TEST(installer_program_headless, refuses_what_no_installation_may_use_and_says_what_it_needs)
{
    served_release release;
    const struct {
        const char* what;
        std::string folder;  // "" for none; "~" the sandbox's home; "/" the root
        bool exit_when_done;
        const char* said;  // the one error
    } cases[] = {
        {"the home folder", "~", true, "it is the root folder or your home folder"},
        {"the root folder", "/", true, "it is the root folder or your home folder"},
        {"a folder of the user's files", "letters/", true, "holds files but no installation of Talvor 11"},
        {"no folder and no display", "", false, "Nothing to do: a run without a window"},
        {"no folder, told to end when done", "", true, "Nothing to do: a run without a window"},
        {"scenery, told to end when done", "SCN", true, "Nothing to do: scenery is added or removed only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_sandbox box;
        const std::string home = box.root.str() + "home/";
        const std::string letters = box.root.str() + "letters/";
        talvor_test::write_file(letters + "letter.txt", "Dear Ann");
        std::string folder = c.folder == "~" ? home : c.folder == "letters/" ? letters : c.folder;
        // The root is never written to, even by a program that took it: no server answers.
        std::vector<std::string> args = {"--log_path=" + box.log_path(),
                                         c.folder == "/" ? "--pref:_lookup_host=127.0.0.1:1" : release.lookup_option()};
        if (c.exit_when_done) args.push_back("--exit_when_done");
        if (folder == "SCN") folder = "SCN" + box.root.str() + "inst/";
        if (!folder.empty()) args.push_back(folder);
        const run_result r = run_program(box, args, headless_environment(box), 120);
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::size_t error = r.output.find("Error: ");
        EXPECT_NE(error, std::string::npos) << r.output;
        if (error != std::string::npos) {
            EXPECT_EQ(r.output.find("Error: ", error + 1), std::string::npos) << "one message\n" << r.output;
            const std::string line = r.output.substr(error, r.output.find('\n', error) - error);
            EXPECT_NE(line.find(c.said), std::string::npos) << line;
            if (c.folder == "letters/" || c.folder == "~") {
                EXPECT_NE(line.find(folder), std::string::npos) << line;
            }
        }
        EXPECT_EQ(files_under(letters), (std::map<std::string, std::string>{{"letter.txt", "Dear Ann"}}));
        EXPECT_FALSE(std::filesystem::exists(home + "Airfoils")) << "installed into the home folder";
        EXPECT_FALSE(std::filesystem::exists(box.root.str() + "inst")) << "scenery run made its folder";
        EXPECT_FALSE(std::filesystem::exists(box.data_folder() + "talvor_install_11.txt"))
            << talvor_test::read_file(box.data_folder() + "talvor_install_11.txt");
    }
}

// Folders the command line takes: an empty one of the user's, and one that a run of ours began
// and did not complete (a crash left its mark and some files). Both end as the release, with
// the mark gone and the folder among the known installations.
TEST(installer_program_headless, installs_into_an_empty_folder_and_finishes_an_interrupted_installation)
{
    served_release release;
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "an interrupted installation" : "an empty folder");
        program_sandbox box;
        const std::string folder = box.root.str() + "Talvor 11/";
        std::filesystem::create_directories(folder);
        if (interrupted) {
            // The run was installing the release's three tiles, none of which it wrote yet.
            talvor_test::write_file(folder + "talvor_install_in_progress.txt", "TILES 9,12 10,13 18,14\n");
            const auto release_files = release.expected_installation();
            const auto& [path, bytes] = *release_files.begin();
            std::filesystem::create_directories(std::filesystem::path(folder + path).parent_path());
            talvor_test::write_file(folder + path, bytes);
        }
        const run_result r = run_program(
            box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", folder},
            headless_environment(box));
        ASSERT_EQ(r.status, 0) << r.output << r.log;
        // Named, not printed: the release holds a large binary file.
        std::vector<std::string> wrong;
        const auto installed = files_under(folder), wanted = release.expected_installation();
        for (const auto& [path, bytes] : installed)
            if (!wanted.count(path) || wanted.at(path) != bytes) wrong.push_back(path);
        for (const auto& [path, bytes] : wanted)
            if (!installed.count(path)) wrong.push_back(path + " (missing)");
        EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
        EXPECT_EQ(talvor_test::read_file(box.data_folder() + "talvor_install_11.txt"), folder + "\n");
    }
}

// A file of the user's stands where the release has a folder (an installation whose "Aircraft"
// folder was replaced by a file): the update fails on it and says what to do, in the run's
// language, the advice joined to the problem as the language joins sentences.
TEST(installer_program_headless, a_file_where_the_release_has_a_folder_is_named_with_what_to_do)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "Talvor 11/";
    const std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(), folder};
    ASSERT_EQ(run_program(box, args, headless_environment(box)).status, 0);
    std::filesystem::remove_all(folder + "Aircraft");
    talvor_test::write_file(folder + "Aircraft", "the user's\n");
    const struct {
        const char* lang;
        std::string line;
    } cases[] = {
        {"en", "Error: Not a directory (" + folder +
                   "Aircraft/). A file stands where the release needs a folder of the same name: move that file "
                   "elsewhere or remove it, then try again."},
        {"ja", "エラー: フォルダーではありません (" + folder +
                   "Aircraft/)。リリースが同じ名前のフォルダーを必要とする場所にファイルがあります。そのファイルを別の"
                   "場所に移動するか削除してから、もう一度試してください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        std::vector<std::string> with_language = args;
        with_language.push_back(std::string("--lang=") + c.lang);
        const run_result r = run_program(box, with_language, headless_environment(box));
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::size_t error = r.output.find(c.line.substr(0, 8));
        ASSERT_NE(error, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(error, r.output.find('\n', error) - error), c.line);
        EXPECT_EQ(talvor_test::read_file(folder + "Aircraft"), "the user's\n");
    }
}

// A killed new installation finished without a window whose last preference file cannot be
// written (a folder stands in its place): the run ends with status 1, the standard error names the
// file and says how to finish the installation, and the folder stays marked unfinished.
TEST(installer_program_headless, a_last_write_that_fails_ends_with_status_1_and_says_how_to_finish)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "Talvor 11/";
    talvor_test::write_file(folder + "talvor_install_in_progress.txt", "_send_analytics 1\nTILES 9,12 10,13 18,14\n");
    const std::string prefs = folder + "Output/preferences/";
    std::filesystem::create_directories(prefs + "Talvor.prf");
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", folder},
        headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.output.find("Error: The preferences of the new installation could not be written to " + prefs +
                            "Talvor.prf: Is a directory\nTalvor 11 is not completely installed in " + folder +
                            ". To finish the installation, run the installer again with this folder."),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
    EXPECT_EQ(talvor_test::read_file(prefs + "Talvor Analytics.prf"), "I\n10 Version\n_send_analytics 2\n");
}

// A list of known installations that cannot be written: the files still install, the standard
// error says why the copy is not registered, and the run ends non-zero.
TEST(installer_program_headless, an_installation_that_cannot_be_registered_ends_with_status_1)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "Talvor 11/";
    const std::string list = box.data_folder() + "talvor_install_11.txt";
    std::filesystem::create_directories(list);  // a folder where the list belongs
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", folder},
        headless_environment(box));
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    // A folder cannot be read as the list: the warning says so, not that it could not be written.
    EXPECT_NE(r.output.find("WARNING: The installer could not read the file " + list), std::string::npos) << r.output;
    EXPECT_EQ(files_under(folder).size(), release.expected_installation().size());
    EXPECT_TRUE(std::filesystem::is_directory(list));
}

// Two installers on one folder at the same moment: the one that holds it works on; the other says
// that another installer is working on it, in that one line, changes nothing there (no mark, no
// registration, no download, no deletion) and ends with status 1. The first run waits for its
// large file until the second has ended; either of the two may be the one whose server fails (a
// damaged large file), and the other's work is never lost to it. The folder may be one that the
// first run made together with the folders above it, which the second is given by the same name.
TEST(installer_program_headless, a_second_installer_on_a_folder_in_use_changes_nothing_and_ends_with_status_1)
{
    const std::string unit = "/talvor11_final/Resources/big.bin.zip";
    const std::string damaged = talvor_test::zip_bytes({{"big.bin", std::string(64u << 20, '\0')}});
    const struct {
        const char* what;
        bool first_fails;
        const char* below = "inst/";  // the folder, below the first run's sandbox
    } cases[] = {{"the run at work fails once the other has ended", true},
                 {"the run turned away would fail", false},
                 {"a folder the first run made with the folders above it", false, "x/a/b/inst/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        served_release first_release, second_release;
        for (const char* mirror : {"/mirror1", "/mirror2"}) {
            (c.first_fails ? first_release : second_release).server->set_response(mirror + unit, damaged);
            first_release.server->set_fault(mirror + unit, talvor_test::http_fault::held());
        }
        program_sandbox first_box, second_box;
        const std::string folder = first_box.root.str() + c.below;
        std::filesystem::create_directories(first_box.root.str() + "x");
        // One user's two runs: one data folder.
        std::vector<std::string> second_env = headless_environment(second_box);
        for (std::string& e : second_env)
            if (e.rfind("XDG_DATA_HOME=", 0) == 0) e = "XDG_DATA_HOME=" + first_box.data_folder();
        const pid_t first = start_program(first_box,
                                          {"--log_path=" + first_box.log_path(), first_release.lookup_option(), folder},
                                          headless_environment(first_box));
        ASSERT_GT(first, 0);
        const bool began = wait_for_log(first_box, "Beginning installation to " + folder, 120);
        const run_result second = run_program(
            second_box, {"--log_path=" + second_box.log_path(), second_release.lookup_option(), folder}, second_env,
            120);
        first_release.server->release_held(100);
        const run_result r = wait_program(first_box, first, 120);
        ASSERT_TRUE(began) << r.output << r.log;

        EXPECT_EQ(second.status, 1) << second.output << second.log;
        EXPECT_NE(second.output.find("Another installer is working on " + folder + ". Nothing was changed there"),
                  std::string::npos)
            << second.output;
        // Nothing began: the refusal is all the run has to say.
        EXPECT_EQ(second.output.find("Error: ", second.output.find("Error: Another installer") + 1), std::string::npos)
            << second.output;
        EXPECT_EQ(second.log.find("Beginning installation to"), std::string::npos) << second.log;
        for (const auto& q : second_release.server->requests())
            EXPECT_FALSE(q.path.ends_with(".zip") && !q.path.ends_with("/directory.txt.zip")) << q.path;
        const std::string list_path = first_box.data_folder() + "talvor_install_11.txt";
        const std::string list = std::filesystem::exists(list_path) ? talvor_test::read_file(list_path) : "";
        // A run that said it installed left an installation behind.
        EXPECT_TRUE(second.status != 0 || std::filesystem::exists(folder + "Talvor-x86_64"));
        if (c.first_fails) {
            EXPECT_EQ(r.status, 1) << r.output << r.log;
            EXPECT_FALSE(std::filesystem::exists(folder)) << "the run that made the folder removes it";
            EXPECT_EQ(list, "");
        } else {
            EXPECT_EQ(r.status, 0) << r.output << r.log;
            expect_release_installed(first_release, folder);
            EXPECT_EQ(list, folder + "\n");
        }
    }
}

namespace {

// The unit of the program (the last the run writes) is held, and damaged once let go.
void hold_program_damaged(const served_release& release)
{
    const std::string unit = "/talvor11_final/Talvor-x86_64.zip";
    for (const char* mirror : {"/mirror1", "/mirror2"}) {
        release.server->set_response(mirror + unit, talvor_test::zip_bytes({{"Talvor-x86_64", "damaged"}}));
        release.server->set_fault(mirror + unit, talvor_test::http_fault::held());
    }
}

// The files a run has written into the folder so far under their own names, its mark not counted:
// a file still under its temporary name is on its way, and a test that acts once the count is
// reached must find nothing of the run's but the held unit still on its way.
int files_written_into(const std::string& folder)
{
    std::error_code ec;
    int files = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        files += it->is_regular_file() && name != "talvor_install_in_progress.txt" && !FILE_is_temp_file_name(name);
    }
    return files;
}

// Waits, within the prompt limit, until the run has written that many files; how many it has.
int wait_for_files_written(const std::string& folder, int files)
{
    const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
    while (files_written_into(folder) < files && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return files_written_into(folder);
}

}  // namespace

// A new installation through a link ("L/inst/") that another process points at another folder
// once the run has written six files: the run writes no more there, deletes nothing (neither the
// folder the link names now, with the user's files, nor the one it made, which keeps its mark),
// says why and ends with status 1; its server failing afterwards changes none of that.
TEST(installer_program_headless, a_run_whose_path_leads_elsewhere_stops_and_deletes_nothing)
{
    served_release release;
    hold_program_damaged(release);
    program_sandbox box;
    const std::string root = box.root.str();
    std::filesystem::create_directories(root + "A");
    std::filesystem::create_directories(root + "B/inst");
    const std::map<std::string, std::string> users = {{"letter.txt", "Dear Sir"}, {"notes.txt", "to do"}};
    for (const auto& [name, text] : users) talvor_test::write_file(root + "B/inst/" + name, text);
    std::filesystem::create_directory_symlink("A", root + "L");
    const std::string folder = root + "L/inst/";
    const pid_t run = start_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                    headless_environment(box));
    ASSERT_GT(run, 0);
    const bool began = wait_for_log(box, "Beginning installation to " + folder, 120);
    const auto written = [&] { return files_written_into(root + "A/inst"); };
    const int before = began ? wait_for_files_written(root + "A/inst", 6) : 0;
    std::filesystem::remove(root + "L");
    std::filesystem::create_directory_symlink("B", root + "L");
    const bool seen = wait_for_log(box, "no longer leads to the folder", 60);
    release.server->release_held(100);
    const run_result r = wait_program(box, run, 180);
    ASSERT_TRUE(began) << r.output << r.log;
    ASSERT_GE(before, 6) << r.status << r.output << r.log;

    EXPECT_TRUE(seen) << r.log;
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.output.find(folder + " no longer leads to the folder that the installation was writing into"),
              std::string::npos)
        << r.output;
    // The user's folder keeps their files and gets no mark of ours.
    for (const auto& [name, text] : users) {
        ASSERT_TRUE(std::filesystem::exists(root + "B/inst/" + name)) << name << " was deleted\n" << r.log;
        EXPECT_EQ(talvor_test::read_file(root + "B/inst/" + name), text);
    }
    EXPECT_FALSE(std::filesystem::exists(root + "B/inst/talvor_install_in_progress.txt"));
    // Nor anything else of the run's: no file that was in flight as the link moved, no temporary
    // copy, no folder.
    std::vector<std::string> in_users;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + "B/inst"))
        in_users.push_back(std::filesystem::relative(e.path(), root + "B/inst").string());
    std::sort(in_users.begin(), in_users.end());
    EXPECT_EQ(in_users, (std::vector<std::string>{"letter.txt", "notes.txt"})) << r.log;
    // The folder the run made stays as it was left, marked unfinished for the run that finishes it.
    EXPECT_GE(written(), before);
    EXPECT_TRUE(std::filesystem::exists(root + "A/inst/talvor_install_in_progress.txt"));
}

// A new installation that fails while another process acts in its new folder (the download of one
// unit held until it has acted) removes only what the run wrote: what the other process put there
// stays, and the folder with it, and the standard error says which folder stayed and why. A folder
// that is the run's alone goes whole; one deleted under the run is said to be deleted.
TEST(installer_program_headless, a_failed_new_installation_removes_only_what_it_wrote)
{
    const struct {
        const char* what;
        std::function<void(const std::string&)> act;
        std::vector<std::string> left;  // what stays in the folder; none: the folder is gone
        const char* said;
    } cases[] = {
        {"a letter saved into the folder while the run downloads",
         [](const std::string& folder) {
             std::filesystem::create_directories(folder + "Letters");
             talvor_test::write_file(folder + "Letters/letter.txt", "Dear Sir");
         },
         {"Letters", "Letters/letter.txt"},
         "Letters/"},
        {"a folder that is the run's alone", [](const std::string&) {}, {}, nullptr},
        {"a folder deleted under the run",
         [](const std::string& folder) {
             // The run writes on meanwhile: what it adds as the folder empties goes at the next try.
             std::error_code ec;
             const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
             while (std::filesystem::exists(folder) && std::chrono::steady_clock::now() < until)
                 std::filesystem::remove_all(folder, ec);
         },
         {},
         "was deleted while the installation was writing into it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        served_release release;
        hold_program_damaged(release);
        program_sandbox box;
        const std::string folder = box.root.str() + "inst/";
        const pid_t run = start_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                        headless_environment(box));
        ASSERT_GT(run, 0);
        const bool began = wait_for_log(box, "Beginning installation to " + folder, 120);
        // Every other file is in place: the other process acts while nothing but the held unit is on
        // its way.
        const int others = static_cast<int>(release.expected_installation().size()) - 1;
        const int before = began ? wait_for_files_written(folder, others) : 0;
        c.act(folder);
        release.server->release_held(100);
        const run_result r = wait_program(box, run, 180);
        ASSERT_TRUE(began) << r.output << r.log;
        ASSERT_EQ(before, others) << r.status << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        std::vector<std::string> left;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            left.push_back(std::filesystem::relative(it->path(), folder).string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << r.output << r.log;
        EXPECT_EQ(std::filesystem::exists(folder), !c.left.empty()) << r.output << r.log;
        if (!c.left.empty()) {
            EXPECT_EQ(talvor_test::read_file(folder + c.left.back()), "Dear Sir");
            EXPECT_NE(r.output.find("Everything the installer wrote was removed, but " + folder + " stays"),
                      std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find(folder + c.said), std::string::npos) << r.output;
        } else if (c.said) {
            EXPECT_NE(r.output.find(folder + " " + c.said), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.output.find(" stays"), std::string::npos) << r.output;
        }
    }
}

// A folder the run cannot work in says why in the run's language, the system's reason included: one
// whose path runs through a file cannot be made, and says which part is the file; one behind a
// link that leads to itself cannot be read. Nothing is made, and the run ends with status 1.
TEST(installer_program_headless, a_folder_it_cannot_make_or_read_is_refused_in_the_runs_language)
{
    program_sandbox box;
    const std::string letter = box.root.str() + "letter.txt", loop = box.root.str() + "loop";
    talvor_test::write_file(letter, "Dear Ann\n");
    std::filesystem::create_symlink(loop, loop);
    const struct {
        const char* lang;
        std::string folder;
        std::string line;
    } cases[] = {
        {"de", letter + "/inst/",
         "Fehler: Der Ordner " + letter + "/inst/ kann nicht angelegt werden, da " + letter +
             " eine Datei und kein Ordner ist (Kein Ordner): Es wurde nichts darin installiert."},
        {"fr", letter + "/inst/",
         "Erreur : Le dossier " + letter + "/inst/ ne peut pas être créé, car " + letter +
             " est un fichier et non un dossier (N'est pas un dossier) : rien n’y a été installé."},
        {"ja", letter + "/a/b/",
         "エラー: " + letter + " はフォルダーではなくファイルのため、フォルダー " + letter +
             "/a/b/ を作成できません (フォルダーではありません)。何もインストールされませんでした。"},
        {"de", loop + "/inst/",
         "Fehler: Der Ordner " + loop +
             "/inst/ kann nicht gelesen werden (Zu viele Ebenen symbolischer Links): Es "
             "wurde nichts darin installiert."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.folder);
        const run_result r = run_program(box,
                                         {"--log_path=" + box.log_path(), std::string("--lang=") + c.lang,
                                          "--pref:_lookup_host=127.0.0.1:1", c.folder},
                                         headless_environment(box));
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::size_t error = r.output.find(c.line.substr(0, c.line.find(' ')));
        ASSERT_NE(error, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(error, r.output.find('\n', error) - error), c.line);
    }
    EXPECT_EQ(talvor_test::read_file(letter), "Dear Ann\n");
}

// The data folder cannot hold the folder locks: a plain file, or a link that leads to itself, is
// where they go. The run does not work in a folder that it could not lock against other
// installers: it says so with the file and the system's reason, changes nothing (no folder, no
// registration, no download) and ends with status 1.
TEST(installer_program_headless, a_folder_that_cannot_be_locked_is_left_alone_and_the_run_ends_with_status_1)
{
    const struct {
        const char* what;
        bool loop;
        const char* reason;
    } cases[] = {{"a plain file", false, "Not a directory"},
                 {"a link to itself", true, "Too many levels of symbolic links"}};
    served_release release;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_sandbox box;
        const std::string folder = box.root.str() + "Talvor 11/";
        const std::string locks = box.data_folder() + "talvor_folder_locks";
        std::filesystem::create_directories(box.data_folder());
        if (c.loop) std::filesystem::create_symlink(locks, locks);
        else talvor_test::write_file(locks, "not a folder\n");
        const run_result r = run_program(
            box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", folder},
            headless_environment(box));
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.output.find("Error: " + folder +
                                " could not be locked against other installers, so nothing was "
                                "changed there: " +
                                locks + ": " + c.reason),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(std::filesystem::exists(folder));
        EXPECT_FALSE(std::filesystem::exists(box.data_folder() + "talvor_install_11.txt"));
        for (const auto& q : release.server->requests())
            EXPECT_FALSE(q.path.ends_with(".zip") && !q.path.ends_with("/directory.txt.zip")) << q.path;
    }
}

namespace {

// The first of the texts that the log holds within the limit; "" when none came.
std::string wait_for_either_log(const program_sandbox& box, const std::vector<std::string>& texts)
{
    const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit * 2;
    while (std::chrono::steady_clock::now() < until) {
        const std::string log = std::filesystem::exists(box.log_path()) ? talvor_test::read_file(box.log_path()) : "";
        for (const std::string& t : texts)
            if (log.find(t) != std::string::npos) return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

}  // namespace

// A run decides from what the folder holds once it holds it, in one look. The second run is held
// between its scan and its install step ("--wait_before_folder_lock", as a busy machine may hold
// it) until the other run has ended:
// - the other run is a run into the same new folder, which had written some of its files when the
//   second began: the second never plans from what it saw then (another installer's files taken
//   for the user's, the rest written over a complete installation); it is turned away at once;
// - the other run installed into a folder inside the second's, which was new when the second
//   looked at it: the second neither installs there as a new installation (it did not make the
//   folder, nor find it empty) nor without its scenery; it is refused and changes nothing.
TEST(installer_program_headless, a_run_decides_from_one_look_at_the_folder_it_holds)
{
    const struct {
        const char* what;
        const char* other_below;  // the other run's folder below the second's
        const char* refusal;      // what the second says
    } cases[] = {{"another run into the same folder", "", "Another installer is working on "},
                 {"another run into a folder inside it", "inner/", "holds files but no installation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        served_release other_release, release;
        const bool same = std::string(c.other_below).empty();
        // The run into the same folder holds its last file back until the second has looked.
        if (same)
            for (const char* mirror : {"/mirror1", "/mirror2"})
                other_release.server->set_fault(std::string(mirror) + "/talvor11_final/Talvor-x86_64.zip",
                                                talvor_test::http_fault::held());
        program_sandbox other_box, box;
        const std::string folder = box.root.str() + "X/", other_folder = folder + c.other_below;
        const std::string go = box.root.file("go");
        std::vector<std::string> other_env = headless_environment(other_box);
        for (std::string& e : other_env)
            if (e.rfind("XDG_DATA_HOME=", 0) == 0) e = "XDG_DATA_HOME=" + box.data_folder();
        const std::vector<std::string> other_args = {"--log_path=" + other_box.log_path(),
                                                     other_release.lookup_option(), other_folder};
        pid_t other = -1;
        bool other_began = true;
        if (same) {
            other = start_program(other_box, other_args, other_env);
            other_began = wait_for_log(other_box, "Beginning installation to " + other_folder, 120);
            const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
            while (other_began && !std::filesystem::exists(other_folder + "Resources/settings.txt") &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const pid_t second = start_program(
            box, {"--log_path=" + box.log_path(), release.lookup_option(), "--wait_before_folder_lock=" + go, folder},
            headless_environment(box));
        ASSERT_GT(second, 0);
        // Held before its install step, or turned away before it scanned.
        const std::string seen = wait_for_either_log(box, {"Waiting for " + go, c.refusal});
        run_result other_result;
        if (same) {
            other_release.server->release_held(100);
            other_result = wait_program(other_box, other, 120);
        } else {
            other_result = run_program(other_box, other_args, other_env, 120);
        }
        talvor_test::write_file(go, "");
        const run_result r = wait_program(box, second, 180);
        ASSERT_TRUE(other_began) << other_result.output << other_result.log;
        ASSERT_FALSE(seen.empty()) << r.output << r.log;
        ASSERT_EQ(other_result.status, 0) << other_result.output << other_result.log;

        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.output.find(c.refusal), std::string::npos) << r.output;
        EXPECT_EQ(r.log.find("Keeping the locally modified file"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Beginning installation to"), std::string::npos) << r.log;
        for (const auto& q : release.server->requests())
            EXPECT_FALSE(q.path.ends_with(".zip") && !q.path.ends_with("/directory.txt.zip")) << q.path;
        // The other run's installation is whole, and nothing else is there.
        expect_release_installed(other_release, other_folder);
        if (!same) {
            std::vector<std::string> in_folder;
            for (const auto& e : std::filesystem::directory_iterator(folder)) in_folder.push_back(e.path().filename());
            EXPECT_EQ(in_folder, std::vector<std::string>{"inner"});
        }
    }
}

namespace {

// True once the process has the file open (its descriptors, as /proc lists them), within the limit.
bool wait_until_open(pid_t pid, const std::string& path)
{
    const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code link_ec;
            if (std::filesystem::read_symlink(e.path(), link_ec).string() == path) return true;
        }
        if (ec) return false;  // the process has ended
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The files of the release that the folder does not hold as the release has them.
std::vector<std::string> wrong_files(const served_release& release, const std::string& folder)
{
    std::vector<std::string> wrong;
    const auto installed = files_under(folder), wanted = release.expected_installation();
    for (const auto& [path, bytes] : wanted)
        if (!installed.count(path) || installed.at(path) != bytes) wrong.push_back(path);
    return wrong;
}

// Installs the served release headless and checks that every file arrived, no server benched.
void expect_unattended_install(const served_release& release, const std::vector<std::string>& options)
{
    program_sandbox box;
    const std::string folder = box.root.str() + "inst/";
    std::vector<std::string> args = {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder);
    const run_result r = run_program(box, args, headless_environment(box));
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    expect_release_installed(release, folder);
    EXPECT_EQ(r.log.find("will time out for"), std::string::npos) << "a server that paces us is not benched\n" << r.log;
}

}  // namespace

// Another run began a new installation in the folder (its mark, the release's first files) and
// gives up while this run scans it: it removes its folder after the scan has read those files,
// before this run holds the folder. A large file of the other run's, which this run's scan reads
// for a while, is where the test lets the other run give up. This run installs every file all the
// same, since what it fetches is decided once it holds the folder, and ends with status 0.
TEST(installer_program_headless, files_that_another_run_removed_after_the_scan_saw_them_are_installed)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "Talvor 11/";
    const std::string large = "Resources/big.bin";
    // The other run wrote the files of this platform that come before the large one.
    talvor_test::write_file(folder + "talvor_install_in_progress.txt", "TILES 9,12 10,13 18,14\n");
    const auto wanted = release.expected_installation();
    int written = 0;
    for (const talvor_sample::sample_file& f : release.files) {
        if (f.path == large) break;
        if (!wanted.count(f.path)) continue;
        std::filesystem::create_directories(std::filesystem::path(folder + f.path).parent_path());
        talvor_test::write_file(folder + f.path, f.bytes);
        ++written;
    }
    ASSERT_GT(written, 2);
    // 256 MiB that take no room (a hole), which the scan reads to its end.
    std::filesystem::create_directories(folder + "Resources");
    talvor_test::write_file(folder + large, "");
    std::filesystem::resize_file(folder + large, 256ull << 20);

    const pid_t pid = start_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                    headless_environment(box));
    ASSERT_GT(pid, 0);
    const bool scanning = wait_until_open(pid, folder + large);
    // The other run gives up: its folder goes, mark and all.
    std::filesystem::remove_all(folder);
    const run_result r = wait_program(box, pid, 180);
    ASSERT_TRUE(scanning) << r.output << r.log;
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_TRUE(wrong_files(release, folder).empty()) << ::testing::PrintToString(wrong_files(release, folder));
    EXPECT_FALSE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
}

// A file that the run installed goes, or changes its size, while the run waits for its last file
// (something other than an installer of ours, which would wait for the folder): the run does not
// say that the installation is complete. It ends with status 1, the standard error names the file
// and says how to finish the installation, and the folder keeps its mark of an unfinished one.
TEST(installer_program_headless, a_file_that_goes_before_the_end_leaves_the_installation_unfinished)
{
    const struct {
        const char* what;
        bool removed;
    } cases[] = {{"removed", true}, {"shortened", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        served_release release;
        for (const char* mirror : {"/mirror1", "/mirror2"})
            release.server->set_fault(std::string(mirror) + "/talvor11_final/Talvor-x86_64.zip",
                                      talvor_test::http_fault::held());
        program_sandbox box;
        const std::string folder = box.root.str() + "Talvor 11/";
        const std::string victim = folder + "Resources/settings.txt";
        const pid_t pid = start_program(box, {"--log_path=" + box.log_path(), release.lookup_option(), folder},
                                        headless_environment(box));
        ASSERT_GT(pid, 0);
        bool written = wait_for_log(box, "Beginning installation to " + folder, 120);
        const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
        while (written && !std::filesystem::exists(victim) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        written = written && std::filesystem::exists(victim);
        if (c.removed) std::filesystem::remove(victim);
        else talvor_test::write_file(victim, "short\n");
        release.server->release_held(100);
        const run_result r = wait_program(box, pid, 180);
        ASSERT_TRUE(written) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(r.output.find("1 file of the installation is missing, or is not as it was installed: " + victim),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("Talvor 11 is not completely installed in " + folder), std::string::npos) << r.output;
        EXPECT_TRUE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
        // Everything else is in place.
        EXPECT_EQ(wrong_files(release, folder), std::vector<std::string>{"Resources/settings.txt"});
    }
}

namespace {

// A complete installation of the release, made by a run of the program.
void install_release(const served_release& release, const program_sandbox& box, const std::string& folder)
{
    const run_result r = run_program(
        box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", folder},
        headless_environment(box));
    ASSERT_EQ(r.status, 0) << r.output << r.log;
}

// Holds the file's unit on both mirrors until the test releases it.
void hold_unit(const served_release& release, const std::string& file)
{
    for (const char* mirror : {"/mirror1", "/mirror2"})
        release.server->set_fault(std::string(mirror) + "/talvor11_final/" + file + ".zip",
                                  talvor_test::http_fault::held());
}

// A copy of the installation in a folder of the test's round, without the file, which an update
// then writes.
std::string copy_without(const std::string& installed, const std::string& root, int round, const std::string& file)
{
    const std::string folder = root + "Talvor 11 " + std::to_string(round) + "/";
    std::filesystem::copy(installed, folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove(folder + file);
    return folder;
}

}  // namespace

// An update that writes one file (the executable, whose download the test holds) while something
// else than an installer of ours changes a file that it found as the release has it and leaves
// alone: replaced by a link to a copy outside (the same bytes), cut short, or grown. The run's end
// looks at every file of the installation, not only those it wrote: it ends with status 1, names
// the file, and leaves the installation marked unfinished. The run that this advice names then
// finishes it: the file is fetched again, never kept as a change of the user's, the link gives way
// to the file (the copy it led to stays as it was), and the run ends with status 0, unmarked.
TEST(installer_program_headless, a_file_that_changes_before_the_end_fails_the_run_and_the_next_run_fetches_it)
{
    const std::string written = "Talvor-x86_64", victim = "Resources/settings.txt";
    const struct {
        const char* what;
        void (*change)(const std::string& path, const std::string& outside);
    } cases[] = {
        {"replaced by a link",
         [](const std::string& path, const std::string& outside) {
             std::filesystem::copy_file(path, outside);
             std::filesystem::remove(path);
             std::filesystem::create_symlink(outside, path);
         }},
        {"cut to 5 bytes", [](const std::string& path, const std::string&) { std::filesystem::resize_file(path, 5); }},
        {"grown", [](const std::string& path,
                     const std::string&) { std::ofstream(path, std::ios::app | std::ios::binary) << "more"; }},
    };
    served_release installing;
    program_sandbox box;
    const std::string installed = box.root.str() + "installed/";
    ASSERT_NO_FATAL_FAILURE(install_release(installing, box, installed));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server of its own, whose held requests are all this round's.
        served_release release;
        hold_unit(release, written);
        program_sandbox run_box;
        const std::string folder = copy_without(installed, box.root.str(), ++round, written);
        const std::string outside = run_box.root.file("outside.txt");
        const std::vector<std::string> args = {"--log_path=" + run_box.log_path(), release.lookup_option(), folder};
        const pid_t pid = start_program(run_box, args, headless_environment(run_box));
        ASSERT_GT(pid, 0);
        // The scan has read every file once the run begins to install.
        const bool began = wait_for_log(run_box, "Beginning installation to " + folder, 120);
        if (began) c.change(folder + victim, outside);
        release.server->release_held(100);
        const run_result r = wait_program(run_box, pid, 180);
        ASSERT_TRUE(began) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        EXPECT_NE(
            r.output.find("1 file of the installation is missing, or is not as it was installed: " + folder + victim),
            std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("Complete: no"), std::string::npos) << r.output;
        EXPECT_TRUE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
        EXPECT_EQ(wrong_files(release, folder), std::vector<std::string>{victim});
        const std::string outside_before = std::filesystem::exists(outside) ? talvor_test::read_file(outside) : "";

        release.server->clear_faults();
        program_sandbox next_box;
        const run_result next = run_program(next_box,
                                            {"--log_path=" + next_box.log_path(), release.lookup_option(), folder},
                                            headless_environment(next_box));
        EXPECT_EQ(next.status, 0) << next.output << next.log;
        EXPECT_TRUE(wrong_files(release, folder).empty()) << ::testing::PrintToString(wrong_files(release, folder));
        EXPECT_FALSE(std::filesystem::is_symlink(folder + victim));
        EXPECT_FALSE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
        EXPECT_EQ(next.log.find("Keeping the locally modified file"), std::string::npos) << next.log;
        if (!outside_before.empty()) {
            EXPECT_EQ(talvor_test::read_file(outside), outside_before) << "the copy the link led to stays";
        }
    }
}

// A link in a file's place in a complete installation, made by something other than a run of
// ours: one to a copy as the release has it gives way to the file itself (the copy stays as it
// was), and the update ends with status 0; one to a copy that the user changed is the user's,
// kept as it is.
TEST(installer_program_headless, an_update_replaces_a_link_to_a_copy_of_a_file_by_the_file)
{
    const std::string victim = "Resources/settings.txt";
    const struct {
        const char* what;
        std::string copy;  // what the copy outside holds
        bool link_stays;
    } cases[] = {{"a copy as the release has it", "settings 2\n", false},
                 {"a copy the user changed", "my own settings\n", true}};
    served_release release;
    program_sandbox box;
    const std::string installed = box.root.str() + "installed/";
    ASSERT_NO_FATAL_FAILURE(install_release(release, box, installed));
    ASSERT_EQ(talvor_test::read_file(installed + victim), "settings 2\n");
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = box.root.str() + "Talvor 11 " + std::to_string(++round) + "/";
        std::filesystem::copy(installed, folder, std::filesystem::copy_options::recursive);
        const std::string outside = box.root.file("outside " + std::to_string(round) + ".txt");
        talvor_test::write_file(outside, c.copy);
        std::filesystem::remove(folder + victim);
        std::filesystem::create_symlink(outside, folder + victim);
        program_sandbox run_box;
        const run_result r = run_program(
            run_box, {"--log_path=" + run_box.log_path(), release.lookup_option(), "--exit_when_done", folder},
            headless_environment(run_box));
        EXPECT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_EQ(std::filesystem::is_symlink(folder + victim), c.link_stays);
        EXPECT_EQ(talvor_test::read_file(folder + victim), c.link_stays ? c.copy : "settings 2\n");
        EXPECT_EQ(talvor_test::read_file(outside), c.copy) << "the copy the link led to stays";
        EXPECT_FALSE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
    }
}

// An update of an installation whose Resources folder the user moved to another disk and linked
// back: a file there that the release no longer has is left, since the installer deletes nothing
// through a link. The update checked every file and ends with status 0, and its standard error
// names the file it left and why; the same run without the link deletes it and says nothing.
TEST(installer_program_headless, an_update_says_which_file_it_left_behind_a_link_of_the_users)
{
    // The release removes a file that an earlier version had.
    std::vector<talvor_sample::sample_file> files = talvor_sample::sample_release_demo_files(false);
    for (talvor_sample::sample_file& f : files)
        if (f.path == "Resources/obsolete.txt") f.older_contents = {"obsolete\n"};
    served_release release(files);
    program_sandbox box;
    const std::string installed = box.root.str() + "installed/";
    ASSERT_NO_FATAL_FAILURE(install_release(release, box, installed));
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "Resources linked" : "Resources in place");
        const std::string folder = box.root.str() + (linked ? "linked/" : "plain/");
        std::filesystem::copy(installed, folder, std::filesystem::copy_options::recursive);
        std::string resources = folder + "Resources/";
        if (linked) {
            resources = box.root.str() + "other disk/Resources/";
            std::filesystem::create_directories(box.root.str() + "other disk");
            std::filesystem::rename(folder + "Resources", box.root.str() + "other disk/Resources");
            std::filesystem::create_directory_symlink(box.root.str() + "other disk/Resources", folder + "Resources");
        }
        talvor_test::write_file(resources + "obsolete.txt", "obsolete\n");
        program_sandbox run_box;
        const run_result r = run_program(
            run_box, {"--log_path=" + run_box.log_path(), release.lookup_option(), "--exit_when_done", folder},
            headless_environment(run_box));
        EXPECT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_EQ(std::filesystem::exists(resources + "obsolete.txt"), linked) << r.output << r.log;
        const std::string said = folder +
                                 "Resources/obsolete.txt was left in place although the new version no "
                                 "longer has it: it lies behind a link that you made to a folder elsewhere";
        EXPECT_EQ(r.output.find("Warning: " + said) != std::string::npos, linked) << r.output;
        EXPECT_FALSE(std::filesystem::exists(folder + "talvor_install_in_progress.txt"));
    }
}

// An update that stops at a file of the release whose place the user has taken meanwhile with a
// folder of their own, after it wrote another file: the installation is half old, half new. It
// ends with status 1, leaves the installation marked unfinished and says how to finish it; the
// user's folder and file stay. One that stops before it changed anything (a damaged download)
// leaves the installation as complete as it found it, unmarked.
TEST(installer_program_headless, an_update_stopped_after_it_changed_files_leaves_the_installation_unfinished)
{
    const std::string stopped_at = "Talvor-x86_64", written = "Resources/settings.txt";
    const struct {
        const char* what;
        bool changes_first;
    } cases[] = {{"stopped after it wrote a file", true}, {"stopped before it changed anything", false}};
    served_release release;
    program_sandbox box;
    const std::string installed = box.root.str() + "installed/";
    ASSERT_NO_FATAL_FAILURE(install_release(release, box, installed));
    hold_unit(release, stopped_at);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_sandbox run_box;
        const std::string folder = copy_without(installed, box.root.str(), ++round, stopped_at);
        if (c.changes_first) std::filesystem::remove(folder + written);
        else
            for (const char* mirror : {"/mirror1", "/mirror2"})
                release.server->set_response(std::string(mirror) + "/talvor11_final/" + stopped_at + ".zip",
                                             talvor_test::zip_bytes({{stopped_at, "damaged"}}));
        const pid_t pid = start_program(run_box, {"--log_path=" + run_box.log_path(), release.lookup_option(), folder},
                                        headless_environment(run_box));
        ASSERT_GT(pid, 0);
        bool ready = wait_for_log(run_box, "Beginning installation to " + folder, 120);
        if (c.changes_first) {
            const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
            while (ready && !std::filesystem::exists(folder + written) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ready = ready && std::filesystem::exists(folder + written);
            talvor_test::write_file(folder + stopped_at + "/my notes.txt", "mine\n");
        }
        release.server->release_held(100);
        const run_result r = wait_program(run_box, pid, 180);
        ASSERT_TRUE(ready) << r.output << r.log;
        EXPECT_EQ(r.status, 1) << r.output << r.log;
        const std::string unfinished = "Talvor 11 is not completely installed in " + folder +
                                       ". To finish the installation, run the installer again with this folder.";
        EXPECT_EQ(std::filesystem::exists(folder + "talvor_install_in_progress.txt"), c.changes_first);
        EXPECT_EQ(r.output.find(unfinished) != std::string::npos, c.changes_first) << r.output;
        if (c.changes_first) {
            EXPECT_NE(r.output.find("Is a directory"), std::string::npos) << r.output;
            EXPECT_EQ(talvor_test::read_file(folder + stopped_at + "/my notes.txt"), "mine\n");
            EXPECT_EQ(wrong_files(release, folder), std::vector<std::string>{stopped_at});
        }
    }
}

// A run into a folder whose parents did not exist yet holds a lock named after the folder's place,
// which changes once the parents exist, beside the locks of its path and of the folder itself. Stopped by a signal while it installs, the run deletes its
// lock files on its way out; killed, it cannot, and the next run (here the one that finishes the
// installation) deletes those that nobody holds. Either way none is left.
TEST(installer_program_headless, no_lock_file_outlives_the_runs_when_one_is_stopped_or_killed)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        served_release held_release, release;
        hold_unit(held_release, "Talvor-x86_64");
        program_sandbox box;
        const std::string folder = box.root.str() + "x/a/b/Talvor 11/";
        const std::string locks = box.data_folder() + "talvor_folder_locks";
        const pid_t pid = start_program(box, {"--log_path=" + box.log_path(), held_release.lookup_option(), folder},
                                        headless_environment(box));
        ASSERT_GT(pid, 0);
        const bool began = wait_for_log(box, "Beginning installation to " + folder, 120);
        std::error_code ec;
        const auto held = std::distance(std::filesystem::directory_iterator(locks, ec), {});
        kill(pid, signal);
        const run_result stopped = wait_program(box, pid, 60);
        held_release.server->release_held(100);
        ASSERT_TRUE(began) << stopped.output << stopped.log;
        EXPECT_EQ(held, 3) << "the path's lock, the place's lock and the folder's own";
        if (signal != SIGKILL) {
            EXPECT_TRUE(std::filesystem::is_empty(locks)) << "the run's own lock files go with it";
        }
        const run_result r = run_program(
            box, {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done", folder},
            headless_environment(box));
        EXPECT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_TRUE(std::filesystem::is_empty(locks));
    }
}

// Another process holds the lock of the list of installations (a stopped installer). A run that
// nobody watches says on the standard error, within a few seconds, that it waits for another
// installer to finish changing the list, and registers the folder once the other lets go; one that
// holds it past the bound fails the registration as a full disk does: the files still install, the
// standard error says why and that running the installer again lists the copy, and the run ends
// with status 1. The summary and the usage data say what the transfer did: complete, without a
// fatal error.
TEST(installer_program_headless, a_run_waits_for_another_installer_changing_the_list_within_a_bound_and_says_so)
{
    const std::string waiting = "Waiting for another installer to finish changing the list of installations.";
    const struct {
        const char* what;
        bool lets_go;
        const char* bound;
    } cases[] = {{"the other lets go", true, "600"}, {"the other holds the list past the bound", false, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        served_release release;
        program_sandbox box;
        const std::string folder = box.root.str() + "Talvor 11/";
        const std::string list = box.data_folder() + "talvor_install_11.txt";
        std::filesystem::create_directories(box.data_folder());
        talvor_test::lock_holder holder(list + ".lock");
        ASSERT_TRUE(holder.holds());
        talvor_test::test_collector collector;
        const pid_t pid = start_program(
            box,
            {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done",
             "--pref:install/list_wait_word_seconds=0.5", std::string("--pref:install/list_wait_seconds=") + c.bound,
             "--pref:_send_analytics=1", "--pref:_analytics_url=" + collector.url(), folder},
            headless_environment(box));
        ASSERT_GT(pid, 0);
        // As the standard error says it, with the list (the page's line, which the log shows as
        // well, comes at once and names no file).
        const bool said = wait_for_log(box, waiting + " (" + list + ")", 60);
        if (c.lets_go) holder.let_go();
        const run_result r = wait_program(box, pid, 120);
        holder.let_go();
        ASSERT_TRUE(said) << r.output << r.log;
        EXPECT_NE(r.output.find(waiting + " (" + list + ")"), std::string::npos) << r.output;
        EXPECT_EQ(files_under(folder).size(), release.expected_installation().size());
        const std::string listed = std::filesystem::exists(list) ? talvor_test::read_file(list) : "";
        if (c.lets_go) {
            EXPECT_EQ(r.status, 0) << r.output << r.log;
            EXPECT_EQ(listed, folder + "\n");
        } else {
            EXPECT_EQ(r.status, 1) << r.output << r.log;
            EXPECT_NE(r.output.find("Another installer did not finish changing the list of installations " + list +
                                    " within 3 seconds."),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(listed, "");
            // What it means, where the user reads and in the log, and a summary that agrees with
            // the status.
            const std::string unlisted = "Talvor 11 is installed in " + folder +
                                         ", but it is not on the list of installations, so the updater may not find "
                                         "it. Running the installer again with this folder adds it to the list.";
            EXPECT_NE(r.output.find("Error: " + unlisted), std::string::npos) << r.output;
            EXPECT_NE(r.log.find("E/INS: " + unlisted), std::string::npos) << r.log;
        }
        EXPECT_NE(r.output.find("Complete: yes\nFatal Errors: 0\n"), std::string::npos) << r.output;
        int ended = 0;
        for (const talvor_test::collected_hit& hit : collector.hits()) {
            if (hit.value("ec") != "Ended Download") continue;
            ++ended;
            EXPECT_EQ(hit.value("cd11"), "Complete");
            EXPECT_EQ(hit.value("cd12"), "0") << "fatal errors";
        }
        EXPECT_EQ(ended, 1);
    }
}

// A run that ends 0 with a whole installation has it on the list: one with nothing to change lists
// a copy that an earlier run could not list, and tells, ending 1, when another installer holds the
// list past the wait. A copy on the list already is known to be there without the list's lock (the
// list is replaced whole), so an update of it waits for no installer that holds the list.
TEST(installer_program_headless, a_run_that_ends_with_a_whole_installation_has_it_on_the_list)
{
    const std::string waiting = "Waiting for another installer to finish changing the list of installations.";
    const struct {
        const char* what;
        bool listed_before, list_held;
        const char* removed;  // a file of the installation removed before the run, which it fetches
        int status;
    } cases[] = {
        {"nothing to change, not on the list", false, false, nullptr, 0},
        {"nothing to change, not on the list, the list held past the wait", false, true, nullptr, 1},
        {"nothing to change, on the list, the list held", true, true, nullptr, 0},
        {"a file to fetch, on the list, the list held", true, true, "Resources/settings.txt", 0},
    };
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "Talvor 11/";
    const std::string list = box.data_folder() + "talvor_install_11.txt";
    install_release(release, box, folder);
    ASSERT_EQ(talvor_test::read_file(list), folder + "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        talvor_test::write_file(list, c.listed_before ? folder + "\n" : "");
        if (c.removed) std::filesystem::remove(folder + c.removed);
        std::optional<talvor_test::lock_holder> holder;
        if (c.list_held) {
            holder.emplace(list + ".lock");
            ASSERT_TRUE(holder->holds());
        }
        const run_result r = run_program(
            box,
            {"--log_path=" + box.log_path(), release.lookup_option(), "--exit_when_done",
             "--pref:install/list_wait_word_seconds=0.5", "--pref:install/list_wait_seconds=3", folder},
            headless_environment(box));
        holder.reset();
        EXPECT_EQ(r.status, c.status) << r.output << r.log;
        expect_release_installed(release, folder);
        EXPECT_EQ(r.output.find(waiting) != std::string::npos, c.list_held && !c.listed_before) << r.output;
        const std::string unlisted = "Error: Talvor 11 is installed in " + folder +
                                     ", but it is not on the list of installations, so the updater may not find "
                                     "it. Running the installer again with this folder adds it to the list.";
        EXPECT_EQ(r.output.find(unlisted) != std::string::npos, c.status != 0) << r.output;
        EXPECT_EQ(talvor_test::read_file(list), c.status == 0 ? folder + "\n" : "");
    }
}

// A run whose desktop log another run holds says in its own language which log it writes instead:
// the language is chosen after the log, and the line waits for it.
TEST(installer_program_headless, the_line_naming_the_log_in_use_speaks_the_runs_language)
{
    const std::string english =
        "The log %1:path% is in use by another run of the installer; this run writes its log to %2:path%.";
    for (const char* lang : {"de", "fr", "ja"}) {
        SCOPED_TRACE(lang);
        program_sandbox box;
        const std::string first_log = box.root.str() + "home/Talvor Installer Log.txt";
        const std::string second_log = box.root.str() + "home/Talvor Installer Log 2.txt";
        std::filesystem::create_directories(box.root.str() + "home");
        talvor_test::lock_holder holder(first_log);
        ASSERT_TRUE(holder.holds());
        std::string line = translated_text(lang, english, first_log);
        ASSERT_FALSE(line.empty());
        line.replace(line.find("%2:path%"), 8, second_log);
        const run_result r = run_program(box, {std::string("--lang=") + lang}, headless_environment(box), 60);
        EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
    }
}

// Two runs of one user at once, neither given a log path: the first holds the desktop's log, so
// the second (turned away from the folder the first works on) writes a log of its own, says its
// name, and points there for the details. Each log is one run's whole story.
TEST(installer_program_headless, two_runs_at_once_write_a_log_each_and_each_names_its_own)
{
    served_release release;
    program_sandbox box;
    const std::string folder = box.root.str() + "Talvor 11/";
    const std::string first_log = box.root.str() + "home/Talvor Installer Log.txt";
    const std::string second_log = box.root.str() + "home/Talvor Installer Log 2.txt";
    std::filesystem::create_directories(box.data_folder());
    // The first run stays at work until the test lets go of the list of installations.
    talvor_test::lock_holder holder(box.data_folder() + "talvor_install_11.txt.lock");
    ASSERT_TRUE(holder.holds());
    const std::vector<std::string> args = {release.lookup_option(), "--exit_when_done", folder};
    const pid_t first = start_program(box, args, headless_environment(box));
    ASSERT_GT(first, 0);
    const bool waiting = wait_for_file_text(
        first_log, "Waiting for another installer to finish changing the list of installations.", 120);
    // Its own output file, the same home.
    program_sandbox second_box;
    const run_result second = run_program(second_box, args, headless_environment(box), 120);
    holder.let_go();
    const run_result r = wait_program(box, first, 120);
    ASSERT_TRUE(waiting) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("The log " + first_log +
                                 " is in use by another run of the installer; this run "
                                 "writes its log to " +
                                 second_log + "."),
              std::string::npos)
        << second.output;
    EXPECT_NE(second.output.find("The details are in the log: " + second_log + "\n"), std::string::npos)
        << second.output;
    const std::string header = "Talvor Installer Log.txt for ";
    const std::string busy = "Another installer is working on " + folder;
    const struct {
        std::string path;
        const char* holds;
        std::string lacks;
    } logs[] = {{first_log, "Beginning installation to ", busy},
                {second_log, busy.c_str(), "Beginning installation to "}};
    for (const auto& l : logs) {
        SCOPED_TRACE(l.path);
        const std::string text = std::filesystem::exists(l.path) ? talvor_test::read_file(l.path) : "";
        EXPECT_EQ(text.rfind(header, 0), 0u) << "begins with its run's header";
        EXPECT_EQ(text.find(header, 1), std::string::npos) << "and holds no other";
        EXPECT_NE(text.find(l.holds), std::string::npos) << text;
        EXPECT_EQ(text.find(l.lacks), std::string::npos) << text;
    }
}

// The one download server limits requests a second per client without a burst, the limit's
// default, or with one that waits its turn; it served the server list and the directory moments
// before the units, so their first requests come too soon. Its refusals (503 or 429, a lone reader's
// included) are its pace, never its failure: a run nobody watches installs every file and ends with
// 0, whatever the readers.
TEST(installer_program_headless, a_server_that_limits_requests_a_second_serves_every_file)
{
    using site = talvor_test::nginx_server::site;
    const auto limit = [](int per_second, int burst, bool burst_waits, int status) {
        site s;
        s.requests_per_second = per_second;
        s.burst = burst;
        s.burst_waits = burst_waits;
        s.refusal_status = status;
        return s;
    };
    const struct {
        const char* name;
        site limits;
        std::vector<std::string> options;
    } cases[] = {
        {"10 a second, 503 past them", limit(10, 0, false, 503), {}},
        {"10 a second, 429 past them", limit(10, 0, false, 429), {}},
        {"2 a second, 503 past them", limit(2, 0, false, 503), {}},
        {"10 a second, one reader", limit(10, 0, false, 503), {"--readers_per_server=1"}},
        {"10 a second, four readers, 429", limit(10, 0, false, 429), {"--readers_per_server=4"}},
        {"10 a second past a burst of 1 that waits its turn", limit(10, 1, true, 503), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        served_release release(c.limits);
        expect_unattended_install(release, c.options);
    }
}

// A server that turns away the first request for each unit (503 without a Retry-After) and serves
// the next: up, since it served the server list and the directory, so each refusal is a retry.
TEST(installer_program_headless, a_server_that_refuses_each_unit_once_serves_every_file)
{
    served_release release;
    int units = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(release.folder.str())) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.starts_with("server_list") || name.starts_with("directory")) continue;
        std::string path;
        for (const auto& part : std::filesystem::relative(e.path(), release.folder.path()))
            path += "/" + UTL_url_encode(part.string());
        release.server->push_fault(path, talvor_test::http_fault::busy(503, 0));
        ++units;
    }
    ASSERT_GT(units, 10);
    expect_unattended_install(release, {});
}
