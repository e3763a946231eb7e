// The installer's preferences file as the program leaves it: runs that nobody watches and
// "--no_prefs" runs leave it byte for byte, a repeated key is reported once in a box that never
// holds a run nobody watches, and the box's helper program ends with the program; a box shown before
// the window speaks the run's language.
#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvor_app_test;
using talvor_test::read_file;
using talvor_test::write_file;
namespace fs = std::filesystem;

namespace {

// A file of the user's: keys the installer owns, keys of others, and a key on two lines.
const std::string k_users_prefs =
    "I\n10 Version\n_proxy_host proxy.example:3128\n_lang 3\n"
    "zz_other two words \nzz_twice first\n_lookup_host 127.0.0.1:1\nzz_twice second\n";

// A message-box helper that nobody answers: first in PATH, it notes its process id on a line of
// its own and waits until it is ended.
struct unanswered_box {
    explicit unanswered_box(const program_sandbox& box) : m_box(box)
    {
        fs::create_directories(bin());
        write_file(bin() + "zenity", "#!/bin/sh\necho $$ >> '" + pid_file() + "'\nwhile :; do sleep 1; done\n");
        chmod((bin() + "zenity").c_str(), 0755);
    }
    // A helper that a failing run left behind goes with the test (only while the process of that
    // id still runs this helper).
    ~unanswered_box()
    {
        for (const pid_t pid : pids()) {
            const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
            if (fs::exists(cmdline) && read_file(cmdline).find(bin()) != std::string::npos) kill(pid, SIGKILL);
        }
    }
    unanswered_box(const unanswered_box&) = delete;
    unanswered_box& operator=(const unanswered_box&) = delete;
    std::string bin() const { return m_box.root.str() + "bin/"; }
    std::string pid_file() const { return m_box.root.file("box_pids.txt"); }
    std::vector<pid_t> pids() const
    {
        std::vector<pid_t> out;
        if (!fs::exists(pid_file())) return out;
        std::istringstream in(read_file(pid_file()));
        for (pid_t pid = 0; in >> pid;) out.push_back(pid);
        return out;
    }
    // The sandbox's environment with this helper first in PATH.
    std::vector<std::string> environment(bool with_display) const
    {
        std::vector<std::string> env = m_box.environment(with_display);
        for (std::string& e : env)
            if (e.rfind("PATH=", 0) == 0) e = "PATH=" + bin() + ":" + e.substr(5);
        return env;
    }

private:
    const program_sandbox& m_box;
};

bool process_gone(pid_t pid)
{
    for (int i = 0; i < 100; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A run somebody watches, started with the options given (its log in the sandbox), ended by SIGTERM
// once it has come up. A run that did not come up, or did not end in order, fails the test.
run_result run_watched_until_terminated(const program_sandbox& box, std::vector<std::string> args,
                                        const std::vector<std::string>& env)
{
    args.push_back("--log_path=" + box.log_path());
    args.push_back("--pref:_cli_port=0");
    const pid_t pid = start_program(box, args, env);
    const bool started = pid > 0 && wait_for_log(box, "4.12r1 started on ", 120);
    if (pid > 0) kill(pid, SIGTERM);
    const run_result r = wait_program(box, pid, 60);
    EXPECT_TRUE(started) << r.output << r.log;
    EXPECT_EQ(r.status, 0) << "SIGTERM ends the run in order\n" << r.output << r.log;
    return r;
}

}  // namespace

// An update told to end by itself (in a window or without a display) and a scripted run: an
// existing file keeps its bytes, a repeated key in it holds nothing up (no box is shown), and a
// fresh home gets no file.
TEST(installer_prefs_program, runs_that_nobody_watches_leave_the_preferences_as_they_were)
{
    const struct {
        const char* name;
        bool display;
        bool script;
        bool exit_when_done;
    } runs[] = {
        {"--exit_when_done in a window", true, false, true},
        {"an update without a display", false, false, false},
        {"a UI script", true, true, false},
    };
    for (const auto& run : runs) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(run.name) + (existing ? ", the user's file" : ", a fresh home"));
            program_sandbox box;
            const unanswered_box helper(box);
            if (existing) write_file(box.installer_prefs_path(), k_users_prefs);
            std::vector<std::string> args = {"--log_path=" + box.log_path(), "--pref:_lookup_host=127.0.0.1:1",
                                             "--pref:_cli_port=0"};
            if (run.exit_when_done) args.push_back("--exit_when_done");
            if (run.script) {
                write_file(box.root.file("quit.txt"), "I\n1000 Version\nCLI_SCRIPT\nquit\n");
                args.push_back("--ui_script=" + box.root.file("quit.txt"));
            } else {
                args.push_back(box.root.str() + "inst/");
            }
            const run_result r = run_program(box, args, helper.environment(run.display), 120);
            EXPECT_NE(r.status, -1) << "the run did not end by itself\n" << r.output << r.log;
            EXPECT_TRUE(helper.pids().empty()) << "a box waited for an answer";
            if (existing) {
                EXPECT_EQ(read_file(box.installer_prefs_path()), k_users_prefs) << r.log;
                EXPECT_NE(r.log.find("ERROR: A prefs tag is being read twice!"), std::string::npos) << r.log;
            } else {
                EXPECT_FALSE(fs::exists(box.installer_prefs_path())) << read_file(box.installer_prefs_path());
            }
        }
    }
}

// "--no_prefs" in a run somebody watches: the stored proxy is not used, and the end of the run
// writes nothing, into an existing file or a fresh home.
TEST(installer_prefs_program, no_prefs_neither_reads_nor_writes_the_file)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "the user's file" : "a fresh home");
        program_sandbox box;
        if (existing)
            write_file(box.installer_prefs_path(), "I\n10 Version\n_proxy_host proxy.example:3128\n_lang 3\n");
        const run_result r = run_watched_until_terminated(box, {"--no_prefs", "--lang=de"}, box.environment(true));
        EXPECT_EQ(r.log.find("Using the proxy from the preferences."), std::string::npos) << r.log;
        if (existing) {
            EXPECT_EQ(read_file(box.installer_prefs_path()),
                      "I\n10 Version\n_proxy_host proxy.example:3128\n_lang 3\n");
        } else {
            EXPECT_FALSE(fs::exists(box.installer_prefs_path())) << read_file(box.installer_prefs_path());
        }
    }
}

// A file whose keys repeat on thousands of lines, read by a run somebody watches: one box for the
// whole file, whose helper SIGTERM ends along with the program, and the save at the end keeps
// every line of the user's in its order.
TEST(installer_prefs_program, a_repeated_key_is_one_box_that_ends_with_the_program_and_the_save_keeps_the_lines)
{
    program_sandbox box;
    const unanswered_box helper(box);
    std::string text = "I\n10 Version\n_lang 0\n";
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) lines.push_back((i % 2 ? "zz_odd " : "zz_even ") + std::to_string(i));
    for (const std::string& line : lines) text += line + "\n";
    write_file(box.installer_prefs_path(), text);

    const pid_t pid = start_program(box, {"--log_path=" + box.log_path(), "--pref:_cli_port=0"},
                                    helper.environment(true));
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1200 && helper.pids().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<pid_t> shown = helper.pids();
    kill(pid, SIGTERM);
    const run_result r = wait_program(box, pid, 60);
    ASSERT_EQ(shown.size(), 1u) << r.output << r.log;
    EXPECT_EQ(r.status, 0) << "SIGTERM ends the run in order\n" << r.output << r.log;
    EXPECT_TRUE(process_gone(shown[0])) << "the box's helper outlived the program";
    EXPECT_EQ(helper.pids().size(), 1u) << "one box for the file";

    const std::string saved = read_file(box.installer_prefs_path());
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = saved.find("\n" + line + "\n", at);
        ASSERT_NE(at, std::string::npos) << "lost or moved: " << line << "\n" << saved.substr(0, 300);
    }
}

// A preferences file over 1 MiB, in a run somebody watches: one box names it, the run goes on
// without its values, and the end of the run does not save over it.
TEST(installer_prefs_program, a_file_over_one_mib_is_refused_with_one_box_and_left_as_it_is)
{
    program_sandbox box;
    std::string text = "I\n10 Version\n_lang 0\n";
    for (int i = 0; text.size() <= (1u << 20); ++i) text += "zz_key_" + std::to_string(i) + " some value\n";
    write_file(box.installer_prefs_path(), text);
    const std::string boxes = box.root.file("boxes.txt");
    std::vector<std::string> env = box.environment(true);
    env.push_back("TALVOR_MESSAGE_BOX_FILE=" + boxes);
    const run_result r = run_watched_until_terminated(box, {"--lang=en"}, env);
    const std::string shown = fs::exists(boxes) ? read_file(boxes) : "";
    std::size_t reports = 0;
    for (std::size_t at = shown.find("is larger than 1 MiB"); at != std::string::npos;
         at = shown.find("is larger than 1 MiB", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << shown;
    EXPECT_NE(shown.find("The preferences file " + box.installer_prefs_path() + " is larger than 1 MiB."),
              std::string::npos)
        << shown;
    EXPECT_TRUE(read_file(box.installer_prefs_path()) == text) << "saved over";
}

// A box that comes before the window (here: a preferences file of someone else's, refused) speaks
// the run's language: "--lang" where given, else the system's (the stored one is what cannot be
// read here; the graphics failure's box shows it taken).
TEST(installer_prefs_program, a_box_before_the_window_speaks_the_runs_language)
{
    const std::string english =
        "The preferences file %1:path% was not written by this version of the installer. It "
        "was not read and is left as it is.";
    const struct {
        const char* name;
        const char* lang_option;  // none: ""
        const char* system;       // the LANG of the run
        const char* code;         // the language the box must speak
    } cases[] = {
        {"--lang over the system's", "--lang=ja", "fr_FR.UTF-8", "ja"},
        {"the system's language", "", "fr_FR.UTF-8", "fr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program_sandbox box;
        write_file(box.installer_prefs_path(), "#!/bin/sh\necho not preferences\n");
        const std::string boxes = box.root.file("boxes.txt");
        std::vector<std::string> env = box.environment(true);
        for (std::string& e : env)
            if (e.rfind("LANG=", 0) == 0) e = std::string("LANG=") + c.system;
        env.push_back("TALVOR_MESSAGE_BOX_FILE=" + boxes);
        std::vector<std::string> args;
        if (*c.lang_option) args.push_back(c.lang_option);
        const run_result r = run_watched_until_terminated(box, args, env);
        const std::string shown = fs::exists(boxes) ? read_file(boxes) : "";
        const std::string expected = translated_text(c.code, english, box.installer_prefs_path());
        ASSERT_FALSE(expected.empty()) << "no translation to look for";
        EXPECT_NE(shown.find(expected), std::string::npos) << "expected: " << expected << "\nshown: " << shown << "\n"
                                                           << r.output;
    }
}
