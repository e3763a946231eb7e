/*
 * Tests command-line options at two levels. The options tests hand text to command_line_options in
 * the same process and compare the parsed map, lookups, printed text, exit statuses and the
 * problems found by UTL_check_options. The program tests start the installer at
 * TALVOR_INSTALLER_PATH through run_installer, with a temporary HOME, and look at its exit status,
 * output and log files. Tables of cases drive much of the work, and a failed row prints its input.
 * The informational tests swap in a fake command source and must put the previous one back.
 */
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_option_check.h"
#include "core/types/UTL_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using option_map = std::map<std::string, std::string>;

// A fresh object parses each text and the whole map is compared, so a stray extra entry fails just
// like a wrong value. Blanks, tabs and newlines separate words, a word without '=' gets an empty
// value, the last of two equal names wins, and a word that begins with '=' is dropped.
TEST(options, parse_grammar)
{
    struct case_t {
        const char* text;
        option_map expected;
    };
    // The quote rows fix the hard cases. A quote may open a value or a whole word, and without a
    // closing quote it takes in the rest of the text. A closing quote ends the value at once, so
    // --v="quoted"tail also yields the word tail. A quoted word without '=' loses only its opening
    // quote, hence the name word" with the quote at its end.
    const case_t cases[] = {
        {"", {}},
        {"   ", {}},
        {"--lang=fr", {{"--lang", "fr"}}},
        {"--log_path=\"/a b/c.txt\" --x", {{"--log_path", "/a b/c.txt"}, {"--x", ""}}},
        {"\"--name=a b\" next", {{"--name", "a b"}, {"next", ""}}},
        {"--pref:key=1", {{"--pref:key", "1"}}},
        {"/home/me/Talvor BTA", {{"/home/me/Talvor", ""}, {"BTA", ""}}},
        {"--a=1 --a=2", {{"--a", "2"}}},
        {"--x=", {{"--x", ""}}},
        {"=orphan --y=1", {{"--y", "1"}}},
        {"\t--a=1\n--b", {{"--a", "1"}, {"--b", ""}}},
        {"--p=\"never closed --q=2", {{"--p", "never closed --q=2"}}},
        {"\"--w=unclosed rest", {{"--w", "unclosed rest"}}},
        {"\"word\" after", {{"word\"", ""}, {"after", ""}}},
        {"--v=\"quoted\"tail", {{"--v", "quoted"}, {"tail", ""}}},
    };
    for (const case_t& c : cases) {
        command_line_options o;
        o.parse_text(c.text);
        EXPECT_EQ(o.options(), c.expected) << c.text;
    }
}

// An option given as "--x=" and one never given both read as an empty value, so only has_option
// tells them apart. Names must match in case and with their leading dashes.
TEST(options, lookups_are_exact_and_absent_values_empty)
{
    command_line_options o;
    o.parse_text("--lang=fr --x=");
    EXPECT_TRUE(o.has_option("--x"));
    EXPECT_EQ(o.get_option("--x"), "");
    EXPECT_FALSE(o.has_option("--LANG"));
    EXPECT_FALSE(o.has_option("lang"));
    EXPECT_EQ(o.get_option("--missing"), "");
}

TEST(options, joined_arguments_parse_back_whole)
{
    // The array has no closing null, so the count passed to join_arguments must match its six
    // entries. The program name and the empty argument leave no option behind. The values with
    // spaces must be quoted by the join, or "/tmp/a b/log.txt" would parse back as two words.
    const char* argv[] = {"prog", "--log_path=/tmp/a b/log.txt", "--lang=fr", "--pref:k=v w", "", "plain"};
    const std::string text = command_line_options::join_arguments(6, argv);
    command_line_options o;
    o.parse_text(text);
    EXPECT_EQ(o.options(),
              (option_map{{"--log_path", "/tmp/a b/log.txt"}, {"--lang", "fr"}, {"--pref:k", "v w"}, {"plain", ""}}));
    EXPECT_EQ(o.text(), text);
}

// ---- Informational options ---------------------------------------------------------------------
namespace {
// The paths cover the grouping cases of "--cmnds=ui/": ui/zoom/in and ui/zoom/out fold into one
// line zoom/, uixtra shares the letters but not the slash, and "ui/" has nothing left after the
// prefix and prints no line. fake_path indexes this array unchecked, so fake_count must return its
// exact length.
const char* const k_paths[] = {"ui/open", "ui/zoom/in", "net/ping", "ui/zoom/out", "ui/close", "uixtra", "ui/"};
int fake_count() { return 7; }
std::string fake_path(int i) { return k_paths[i]; }
std::string fake_description(int i) { return std::string("does ") + k_paths[i]; }
const UTL_command_source k_fake_commands{&fake_count, &fake_path, &fake_description};

struct info_result {
    int status;
    std::string out;
    std::string err;
};

// Gives each stream its own buffer, so a test can tell which one a text went to. The status is
// handed on as it is: -1 stands for a run that should go on, and other values are exit statuses.
info_result run_info(const char* text)
{
    command_line_options o;
    o.parse_text(text);
    std::ostringstream out, err;
    const int status = o.print_info_options(out, err);
    return {status, out.str(), err.str()};
}
}  // namespace

TEST(options, informational_options_print_and_choose_the_exit_status)
{
    // The source outlives this test, so the previous one is kept and set again at the end. The
    // checks in between are EXPECT ones, which go on after a failure, so the restoring call is
    // still reached.
    const UTL_command_source* previous = UTL_set_command_source(&k_fake_commands);
    char all_first[128];
    // Builds the expected first line of the command list: the path padded to 50 columns, a blank,
    // then the description. That is 50 + 1 + 12 + 1 = 64 characters, well within the buffer.
    std::snprintf(all_first, sizeof all_first, "%-50s %s\n", "ui/open", "does ui/open");
    struct case_t {
        const char* text;
        int status;
        std::string out;
        bool whole;           // else the output only begins with it
        bool on_err = false;  // a misuse explains itself on standard error; standard output stays empty
    };
    // Rows with two options fix which one wins: --version beats --help, but --cmnds=all beats
    // --version. --fps_test alone is a misuse with status 1; together with --load_smo it prints
    // nothing and gives -1. A bare --cmnds lists the top level, sorted, with one entry for each
    // group.
    const case_t cases[] = {
        {"--version", 0, "Talvor Installer 4.12r1\n", true},
        {"--help --version", 0, "Talvor Installer 4.12r1\n", true},
        {"--version_numeric", 0, "41200\n", true},
        {"--cmnds=ui/", 0, "close\nopen\nzoom/\n", true},
        {"--cmnds", 0, "net/\nui/\nuixtra\n", true},
        {"--cmnds=nothing/", 0, "", true},
        {"--cmnds=all --version", 0, all_first, false},
        {"--fps_test=1", 1,
         "FRAMERATE TEST\nA stationary framerate test is not meaningful. Therefore, an fps test must\nbe done while "
         "using a replay file.\nSpecify a replay with the --load_smo=X option, where X is usually a file in\n"
         "Output/replays/ or Output/movies/.\n",
         true, true},
        {"--fps_test=1 --load_smo=x.smo", -1, "", true},
        {"-h", 0, "Usage: talvor_installer [options...] [FOLDER]\n", false},
        {"--help", 0, "Usage: talvor_installer [options...] [FOLDER]\n", false},
        {"--lang=fr somewhere", -1, "", true},
    };
    for (const case_t& c : cases) {
        const info_result r = run_info(c.text);
        EXPECT_EQ(r.status, c.status) << c.text;
        const std::string& printed = c.on_err ? r.err : r.out;
        // For a row that gives only the beginning, the output is cut to the expected length.
        // Output shorter than that stays as it is and so fails the comparison.
        EXPECT_EQ(c.whole ? printed : printed.substr(0, c.out.size()), c.out) << c.text;
        // The other stream must stay empty, so a text printed on both streams fails too.
        EXPECT_EQ(c.on_err ? r.out : r.err, "") << c.text;
    }
    const info_result all = run_info("--cmnds=all");
    // One line for each of the seven fake paths: the full list does not group them and keeps "ui/"
    // as well.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 7);
    EXPECT_NE(all.out.find("net/ping"), std::string::npos);
    UTL_set_command_source(previous);
}

TEST(options, usage_lists_its_entries_in_order)
{
    const std::string usage = command_line_options::usage_text();
    EXPECT_EQ(usage.find("Usage: talvor_installer [options...] [FOLDER]\n"), 0u);
    // A percent sign left in the text would point to a format placeholder that was never filled
    // in.
    EXPECT_EQ(usage.find('%'), std::string::npos);
    const char* const entries[] = {"--help",
                                   "-h",
                                   "--no_sound",
                                   "--missing_strings",
                                   "--lang=<lang code>",
                                   "--allow_rosetta",
                                   "--pref:<key>=<value>",
                                   "--dref:<ref>=<value>",
                                   "--no_vbos",
                                   "--no_fbos",
                                   "--no_pbos",
                                   "--no_sprites",
                                   "--no_pixel_counters",
                                   "--no_aniso_filtering",
                                   "--no_hw_mipmap",
                                   "--no_fshaders",
                                   "--no_vshaders",
                                   "--no_glsl",
                                   "--limited_glsl",
                                   "--unlimited_glsl",
                                   "--no_threaded_ogl",
                                   "--use_vbos",
                                   "--use_sprites",
                                   "--use_fshaders",
                                   "--use_vshaders",
                                   "--use_glsl",
                                   "--use_fbos",
                                   "--force_run",
                                   "--fake_vr",
                                   "--full=<width>x<height>",
                                   "--window=<width>x<height>",
                                   "--weather_seed=<number>",
                                   "--time_seed=<number>",
                                   "--fps_test=n",
                                   "--verbose",
                                   "--require_fps=n",
                                   "--qa_script=<file>",
                                   "--http_verbose",
                                   "--exit_when_done",
                                   "FOLDER"};
    // Each search starts after the beginning of the previous match, which is what checks the
    // order. An entry must fill a line of its own, so "--no_vbos" inside a sentence of help does
    // not count.
    std::size_t at = 0;
    for (const char* e : entries) {
        const std::size_t found = usage.find(std::string("\n") + e + "\n", at);
        // This has to stop the test: npos + 1 wraps to 0, and the later searches would start again
        // from the top.
        ASSERT_NE(found, std::string::npos) << e << " missing or out of order";
        // Steps over the leading newline only. The newline that ends one entry may also open the
        // next: in "\n--help\n-h\n" the first match is at 0, the search goes on from 1 and finds
        // "\n-h\n" at 7.
        at = found + 1;
    }
}

TEST(options, automated_runs_and_skipped_prompts)
{
    struct case_t {
        const char* text;
        bool skip8, skip9, skip10, automated;
    };
    // Skipping prompts and being automated are separate answers. --script skips all three dialogs
    // without counting as automated, while --ui_script counts as automated but still shows dialog
    // 10. --prefs changes none of them.
    const case_t cases[] = {
        {"", false, false, false, false},
        {"--lang=fr", false, false, false, false},
        {"--fps_test=1", true, true, true, true},
        {"--qa_script=a", true, true, true, true},
        {"--make_previews", true, true, true, true},
        {"--script=x --prefs", true, true, true, false},
        {"--ui_script=x", true, true, false, true},
        {"--prefs", false, false, false, false},
    };
    for (const case_t& c : cases) {
        command_line_options o;
        o.parse_text(c.text);
        EXPECT_EQ(o.should_skip_dialog(8), c.skip8) << c.text;
        EXPECT_EQ(o.should_skip_dialog(9), c.skip9) << c.text;
        EXPECT_EQ(o.should_skip_dialog(10), c.skip10) << c.text;
        EXPECT_EQ(o.is_automated_run(), c.automated) << c.text;
    }
}

// Options that --help does not list, and values that do not have the form it shows, are named;
// the known ones, the "--pref:" family and the installation folder are not.
TEST(options, unknown_options_and_unusable_values_are_named_with_the_form_help_shows)
{
    // An empty form marks an unknown name, and a filled one a known option whose value does not
    // fit. The order of the problems is compared too: in the last row they stand by name, --Help,
    // --pref_x, --window, and not as typed. --pref_x is unknown because the family needs the colon
    // of "--pref:".
    const struct {
        const char* line;
        std::vector<std::pair<std::string, std::string>> problems;  // option as given, form
    } cases[] = {
        {"--window=1280x720 --full=800x600 --readers_per_server=8 --give_up_after=2.5 --os=LIN --pref:_lang=2 "
         "--log_path=/x/y.txt --exit_when_done --no_fence -h /home/me/Talvor",
         {}},
        {"--bogus", {{"--bogus", ""}}},
        {"--window=abc", {{"--window=abc", "--window=<width>x<height>"}}},
        {"--full=0x600", {{"--full=0x600", "--full=<width>x<height>"}}},
        {"--readers_per_server=0", {{"--readers_per_server=0", "--readers_per_server=N"}}},
        {"--readers_per_server", {{"--readers_per_server", "--readers_per_server=N"}}},
        {"--num_workers=4x", {{"--num_workers=4x", "--num_workers=n"}}},
        {"--give_up_after=-3", {{"--give_up_after=-3", "--give_up_after=SECONDS"}}},
        {"--os=MAC", {{"--os=MAC", "--os=<ALL|APL|IBM|LIN>"}}},
        {"--window=1x1x1 --Help --pref_x=1",
         {{"--Help", ""}, {"--pref_x=1", ""}, {"--window=1x1x1", "--window=<width>x<height>"}}},
    };
    for (const auto& c : cases) {
        command_line_options o;
        o.parse_text(c.line);
        std::vector<std::pair<std::string, std::string>> found;
        for (const UTL_option_problem& p : UTL_check_options(o)) found.emplace_back(p.option, p.form);
        EXPECT_EQ(found, c.problems) << c.line;
    }
}

// ---- The program -------------------------------------------------------------------------------
namespace {
// The status stays -1 when the program could not be started or did not exit by itself, which no
// real exit status (0 to 255) can be mistaken for.
struct run_result {
    int status = -1;
    std::string out;
};

// Runs the installer with the arguments and a private HOME, collecting standard output (and the
// standard error with it when asked).
run_result run_installer(const std::vector<std::string>& args, const std::string& home, bool with_stderr = false)
{
    // This is the whole environment of the child; nothing is inherited from the test. DISPLAY is
    // therefore unset, which the tests of runs without a display rely on. Leak detection is off
    // because a leak report at exit could change the exit status and add text to the error output.
    std::vector<std::string> env_text = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "PATH=/usr/bin:/bin",
                                         "ASAN_OPTIONS=detect_leaks=0"};
    // The pointers refer to the strings in env_text, so that vector must not change from here
    // until the spawn. The null at the end is required by posix_spawn.
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = {TALVOR_INSTALLER_PATH};
    // All arguments go in before any pointer is taken, since a growing vector moves its strings.
    // No shell is involved, so an argument with spaces arrives as one.
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child. The copies that dup2 makes on
    // descriptors 1 and 2 do not carry the flag, so they stay open for its output.
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Both streams then share one pipe and arrive mixed in the order written. Otherwise the child
    // writes its errors to the test's own standard error.
    if (with_stderr) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // Must come before the reading: read reports the end only when no write end is open, and with
    // this one left open the loop would never finish.
    close(fds[1]);
    run_result r;
    char buf[4096];
    // Drains the pipe before waiting for the child. Waiting first could hang, with the child
    // blocked on a full pipe and this process blocked on the child.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    // After a failed spawn there is no child, and pid cannot be relied on. Waiting with the
    // initial 0 would mean any child of the process group.
    if (rc != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
}  // namespace

TEST(program, informational_options_exit_before_the_log_is_opened)
{
    talvor_test::temp_dir home;
    struct case_t {
        std::vector<std::string> args;
        int status;
        const char* out_begins;
    };
    const case_t cases[] = {
        {{"--version"}, 0, "Talvor Installer 4.12r1\n"},
        {{"--version_numeric"}, 0, "41200\n"},
        {{"--help"}, 0, "Usage: talvor_installer [options...] [FOLDER]\n"},
        {{"--cmnds=all"}, 0, ""},
    };
    for (const case_t& c : cases) {
        const run_result r = run_installer(c.args, home.path().string());
        EXPECT_EQ(r.status, c.status) << c.args[0];
        // rfind with position 0 tests only the start of the text. The empty text for --cmnds=all
        // matches any output, so that row checks the status alone.
        EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << c.args[0] << ": " << r.out;
    }
    // A misused option explains itself on standard error only.
    const run_result misuse = run_installer({"--fps_test=2"}, home.path().string(), true);
    EXPECT_EQ(misuse.status, 1);
    EXPECT_EQ(misuse.out.rfind("FRAMERATE TEST\n", 0), 0u) << misuse.out;
    // The same misuse without the error stream in the pipe: an empty result shows that the text
    // seen above came from standard error.
    const run_result quiet = run_installer({"--fps_test=2"}, home.path().string());
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "") << "the explanation went to standard output";
    // All six runs share this home, so one look at the end covers them together.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Talvor Installer Log.txt"));
}

TEST(program, writes_its_log_to_the_desktop_or_the_given_path)
{
    talvor_test::temp_dir home;
    std::filesystem::create_directories(home.path() / "Desktop");
    // Without a display and without a folder a run has nothing to do: it says so and ends with
    // status 1, its log written all the same.
    run_result r = run_installer({}, home.path().string());
    EXPECT_EQ(r.status, 1);
    const std::string desktop_log = talvor_test::read_file(home.path() / "Desktop" / "Talvor Installer Log.txt");
    // The comparison stops before the compile date, which differs from build to build.
    EXPECT_EQ(desktop_log.rfind("Talvor Installer Log.txt for Talvor Installer 4.12r1 compiled on ", 0), 0u);
    EXPECT_NE(desktop_log.find("\n0:00:00.000 I/INS: "), std::string::npos) << desktop_log;

    // Blanks in both the folder and the file name make the path go through joining and parsing as
    // a quoted value.
    const std::string moved = (home.path() / "a folder" / "my log.txt").string();
    std::filesystem::create_directories(home.path() / "a folder");
    r = run_installer({"--log_path=" + moved, "--lang=fr"}, home.path().string());
    EXPECT_EQ(r.status, 1);
    // An exact comparison, so this line must be all that the run prints on standard output.
    EXPECT_EQ(r.out, "Log path changed to: " + moved + "\n");
    EXPECT_NE(talvor_test::read_file(moved).find("I/INS: "), std::string::npos);

    // A crash-report run opens no log at all.
    const std::string unused = (home.path() / "crash.txt").string();
    // --send_report wins over an explicit --log_path: the named file must not even be created.
    r = run_installer({"--send_report", "--log_path=" + unused}, home.path().string());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(unused));
}

// A mistyped option is no reason to stop: the run goes on, and says which options it ignored on
// the standard error and in the log.
TEST(program, names_the_options_it_ignores_and_goes_on)
{
    talvor_test::temp_dir home;
    const std::string log = (home.path() / "log.txt").string();
    const run_result r = run_installer(
        {"--bogus", "--window=abc", "--readers_per_server=0", "--lang=xx", "--log_path=" + log}, home.path().string(),
        true);
    // The run goes on past them, to the end of a run without a display and without work.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Error: Nothing to do:"), std::string::npos) << r.out;
    const std::string logged = talvor_test::read_file(log);
    for (const std::string& text :
         {std::string("Unknown option --bogus is ignored; --help lists the options."),
          std::string("The option --window=abc is ignored: its value must have the form --window=<width>x<height>."),
          std::string("The option --readers_per_server=0 is ignored: its value must have the form "
                      "--readers_per_server=N."),
          std::string("The option --lang=xx is ignored: its value must have the form "
                      "--lang=<en|fr|de|ru|it|es|pt|ja|zh>.")}) {
        // On the error stream each message must end its line. In the log only the text is looked
        // for, since log lines carry a stamp in front.
        EXPECT_NE(r.out.find(text + "\n"), std::string::npos) << r.out;
        EXPECT_NE(logged.find(text), std::string::npos) << logged;
    }
}

// A "--pref:" whose key no setting has, or whose value its setting cannot take, is named on the
// standard error and in the log; the run goes on.
TEST(program, names_unknown_preference_keys_and_values_of_the_wrong_type)
{
    talvor_test::temp_dir home;
    const std::string log = (home.path() / "log.txt").string();
    const run_result r = run_installer({"--pref:_lookup_hots=127.0.0.1:1", "--pref:_cli_port=abc", "--log_path=" + log},
                                       home.path().string(), true);
    // The run goes on past them, to the end of a run without a display and without work.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Error: Nothing to do:"), std::string::npos) << r.out;
    const std::string logged = talvor_test::read_file(log);
    // An unknown key is reported with the option as typed, value included. For a known key with an
    // unusable value, the expected form is made from the key and the kind of value its setting
    // takes.
    for (const std::string& text :
         {std::string(
              "No setting has the key _lookup_hots: the option --pref:_lookup_hots=127.0.0.1:1 changes nothing."),
          std::string("The option --pref:_cli_port=abc is ignored: its value must have the form "
                      "--pref:_cli_port=<whole number>.")}) {
        EXPECT_NE(r.out.find(text + "\n"), std::string::npos) << r.out;
        EXPECT_NE(logged.find(text), std::string::npos) << logged;
    }
}
