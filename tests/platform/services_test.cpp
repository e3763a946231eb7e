#include "platform/QORVIS_box_text.h"
#include "platform/QORVIS_density.h"
#include "platform/QORVIS_identity.h"
#include "platform/QORVIS_main_loop.h"
#include "platform/QORVIS_monitors.h"
#include "platform/QORVIS_sdl.h"
#include "platform/QORVIS_shell.h"
#include "platform/QORVIS_window.h"
#include "core/types/UTL_string.h"
#include "tests/platform/stub_path.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using talvor_test::read_file;
using talvor_test::stub_path;
using talvor_test::temp_dir;
using talvor_test::write_file;

// Started programs run when the machine lets them: these wait for what they write, never for a
// fixed time, up to a limit that only a program that never writes reaches.
bool wait_until(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + talvor_test::k_prompt_limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool wait_for_file(const std::string& path)
{
    return wait_until([&] { return access(path.c_str(), F_OK) == 0; });
}

// The file holds exactly the text (a program may still be appending to it).
bool wait_for_text(const std::string& path, const std::string& text)
{
    return wait_until([&] { return access(path.c_str(), F_OK) == 0 && read_file(path) == text; });
}

// ---- Folder picker and opening documents ---------------------------------------------------

TEST(folder_picker, returns_the_chosen_folder_and_passes_texts_as_single_arguments)
{
    stub_path stubs;
    std::string log = stubs.add("zenity", "printf '/tmp/x\\n'");
    std::optional<std::string> folder = QORVIS_pick_folder("Pick; $(touch y)", "unused", "unused", "/tmp/a b");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, "/tmp/x/");
    EXPECT_EQ(read_file(log), "--file-selection\n--directory\n--title=Pick; $(touch y)\n--filename=/tmp/a b/\n");
}

// The answer names a folder here byte for byte: ':' and '\' are ordinary in a name, and a name
// need not be UTF-8.
TEST(folder_picker, the_answer_is_taken_byte_for_byte)
{
    for (const std::string folder : {"/tmp/Games: 2024/back\\slash", "/tmp/caf\xE9"}) {
        stub_path stubs;
        stubs.add("zenity", "printf '%s\\n' '" + folder + "'");
        const QORVIS_folder_pick pick = QORVIS_ask_for_folder("Pick", "");
        EXPECT_EQ(pick.outcome, QORVIS_folder_pick_outcome::picked) << folder;
        EXPECT_EQ(pick.folder, folder + "/");
    }
}

TEST(folder_picker, cancel_gives_nothing_and_does_not_try_another_picker)
{
    stub_path stubs;
    stubs.add("zenity", "exit 1");
    std::string kdialog_log = stubs.add("kdialog", "printf '/tmp/k\\n'");
    EXPECT_FALSE(QORVIS_pick_folder("Pick", "", "", nullptr));
    EXPECT_NE(access(kdialog_log.c_str(), F_OK), 0);
}

// The window keeps drawing while the user chooses: the caller's wait hook runs between polls of
// the open picker, which answers only after several of them.
TEST(folder_picker, an_open_picker_is_polled_between_the_callers_frames)
{
    temp_dir dir;
    const std::string release = dir.file("release");
    stub_path stubs;
    // Gives up after 10 s, so a caller that never polls fails instead of hanging.
    stubs.add("zenity", "n=0; while [ ! -e '" + release +
                            "' ] && [ $n -lt 500 ]; do sleep 0.02; n=$((n + 1)); done; "
                            "[ -e '" +
                            release + "' ] || exit 1; printf '/tmp/held\\n'");
    struct frames {
        std::string release;
        int count = 0;
    } state{release};
    QORVIS_set_picker_wait_hook(
        [](void* user) {
            auto* f = static_cast<frames*>(user);
            if (++f->count == 5) talvor_test::write_file(f->release, "");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        },
        &state);
    const QORVIS_folder_pick pick = QORVIS_ask_for_folder("Pick", "/tmp");
    QORVIS_set_picker_wait_hook(nullptr, nullptr);
    EXPECT_EQ(pick.outcome, QORVIS_folder_pick_outcome::picked);
    EXPECT_EQ(pick.folder, "/tmp/held/");
    EXPECT_GE(state.count, 5);
}

// Whether a process is gone: no longer there, or a zombie that its new parent has still to collect.
bool process_gone(pid_t pid)
{
    if (kill(pid, 0) != 0) return true;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A picker whose window the user lost: the caller gives up waiting, and the picker goes, with what
// it started, instead of staying open with nobody to answer it.
TEST(folder_picker, a_wait_that_gives_up_ends_the_picker_and_what_it_started)
{
    temp_dir dir;
    const std::string pids = dir.file("pids");
    stub_path stubs;
    // Holds on for up to 30 s with a child of its own, after noting both process ids.
    stubs.add("zenity", "sleep 30 & echo \"$$ $!\" > '" + pids + ".tmp'; mv '" + pids + ".tmp' '" + pids +
                            "'; wait; printf '/tmp/late\\n'");
    struct waits {
        std::string pids;
        int count = 0;
    } state{pids};
    QORVIS_set_picker_wait_hook(
        [](void* user) {
            auto* w = static_cast<waits*>(user);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Gives up a few polls after the picker is up.
            if (access(w->pids.c_str(), F_OK) != 0) return true;
            return ++w->count < 3;
        },
        &state);
    const auto asked = std::chrono::steady_clock::now();
    const QORVIS_folder_pick pick = QORVIS_ask_for_folder("Pick", "/tmp");
    QORVIS_set_picker_wait_hook(nullptr, nullptr);
    EXPECT_EQ(pick.outcome, QORVIS_folder_pick_outcome::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(25));
    int picker = 0, child = 0;
    ASSERT_EQ(std::sscanf(read_file(pids).c_str(), "%d %d", &picker, &child), 2) << read_file(pids);
    EXPECT_TRUE(process_gone(picker));
    EXPECT_TRUE(wait_until([&] { return process_gone(child); })) << child;
}

// A cancel ends the question; only when no picker could start does the caller offer its own.
TEST(folder_picker, tells_a_cancel_from_no_picker_at_all)
{
    stub_path stubs;
    stubs.add("zenity", "exit 1");
    EXPECT_EQ(QORVIS_ask_for_folder("Pick", "").outcome, QORVIS_folder_pick_outcome::cancelled);

    temp_dir empty;
    const std::string path = std::getenv("PATH");
    setenv("PATH", empty.path().c_str(), 1);
    const QORVIS_folder_pick none = QORVIS_ask_for_folder("Pick", "");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(none.outcome, QORVIS_folder_pick_outcome::unavailable);
}

// A picker that cannot show itself is no answer: the next one asks, and after the last the caller
// offers its own. Only a silent status other than 0 is the user's cancel; GTK's notes at message
// level come with a cancel too.
TEST(folder_picker, a_picker_that_cannot_run_hands_over_to_the_next)
{
    const std::string no_display =
        "echo '(zenity:4242): Gtk-WARNING **: 06:00:00.000: cannot open display: :9' >&2; exit 1";
    const std::string gtk_note =
        "echo 'Gtk-Message: 06:00:00.000: GtkDialog mapped without a transient parent. This is discouraged.' >&2";
    const std::string qt_abort = "echo 'qt.qpa.xcb: could not connect to display :9' >&2; kill -ABRT $$";
    const struct {
        const char* name;
        std::string zenity, kdialog;
        QORVIS_folder_pick_outcome outcome;
        const char* folder;
        bool kdialog_asked;
    } cases[] = {
        {"zenity without a display", no_display, "printf '/tmp/k\\n'", QORVIS_folder_pick_outcome::picked, "/tmp/k/",
         true},
        {"zenity cancelled", "exit 1", "printf '/tmp/k\\n'", QORVIS_folder_pick_outcome::cancelled, "", false},
        {"zenity cancelled with a note", gtk_note + "; exit 1", "printf '/tmp/k\\n'",
         QORVIS_folder_pick_outcome::cancelled, "", false},
        {"zenity picked with a note", gtk_note + "; printf '/tmp/z\\n'", "printf '/tmp/k\\n'",
         QORVIS_folder_pick_outcome::picked, "/tmp/z/", false},
        {"neither can run", no_display, qt_abort, QORVIS_folder_pick_outcome::unavailable, "", true},
        {"kdialog cancelled", no_display, "exit 1", QORVIS_folder_pick_outcome::cancelled, "", true},
    };
    for (const auto& c : cases) {
        stub_path stubs;
        stubs.add("zenity", c.zenity);
        const std::string kdialog_log = stubs.add("kdialog", c.kdialog);
        const QORVIS_folder_pick pick = QORVIS_ask_for_folder("Pick", "/tmp");
        EXPECT_EQ(pick.outcome, c.outcome) << c.name;
        EXPECT_EQ(pick.folder, c.folder) << c.name;
        EXPECT_EQ(access(kdialog_log.c_str(), F_OK) == 0, c.kdialog_asked) << c.name;
    }
}

TEST(shell_open, hands_targets_to_xdg_open_as_one_argument)
{
    stub_path stubs;
    std::string log = stubs.add("xdg-open", "");
    ASSERT_TRUE(QORVIS_shell_open("/tmp/a b;rm -rf x"));
    EXPECT_TRUE(wait_for_text(log, "/tmp/a b;rm -rf x\n")) << read_file(log);
    QORVIS_reap_children();
}

TEST(shell_open, runs_an_executable_with_its_parameters)
{
    temp_dir dir;
    std::string out = dir.file("ran");
    std::string program = dir.file("prog");
    write_file(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out + "'; done\n");
    chmod(program.c_str(), 0755);
    ASSERT_TRUE(QORVIS_shell_open(program.c_str(), "--lang=fr \"two words\""));
    EXPECT_TRUE(wait_for_text(out, "--lang=fr\ntwo words\n")) << read_file(out);
    QORVIS_reap_children();
}

// Started programs see neither this program's open descriptors (the log, files being written)
// nor its ignored SIGPIPE, whichever way they are started.
TEST(shell_open, started_programs_inherit_no_descriptors_and_default_sigpipe)
{
    temp_dir dir;
    int raw = open("/dev/null", O_RDONLY);
    int leaked = fcntl(raw, F_DUPFD, 100);  // no close-on-exec, like a log stream
    close(raw);
    ASSERT_GE(leaked, 100);
    void (*old_pipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    // Writes the inherited state to a file whose name appears only once it is complete.
    auto reporter = [&](const std::string& name) {
        std::string out = dir.file(name);
        return "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo leaked > '" + out +
               ".tmp'; grep SigIgn /proc/$$/status >> '" + out + ".tmp'; mv '" + out + ".tmp' '" + out + "'";
    };
    std::string program = dir.file("prog");
    write_file(program, "#!/bin/sh\n" + reporter("prog.out") + "\n");
    chmod(program.c_str(), 0755);
    stub_path stubs;
    stubs.add("xdg-open", reporter("opener.out"));
    stubs.add("zenity", reporter("picker.out") + "; exit 1");

    EXPECT_TRUE(QORVIS_shell_open(program.c_str()));
    EXPECT_TRUE(QORVIS_shell_open("https://example.invalid/page"));
    EXPECT_FALSE(QORVIS_pick_folder("Pick", "", "", nullptr));
    for (const char* name : {"prog.out", "opener.out", "picker.out"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(wait_for_file(dir.file(name)));
        std::string report = read_file(dir.file(name));
        EXPECT_EQ(report.find("leaked"), std::string::npos);
        std::size_t colon = report.find(':');
        ASSERT_NE(colon, std::string::npos) << report;
        unsigned long long ignored = std::strtoull(report.c_str() + colon + 1, nullptr, 16);
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << report;
    }
    std::signal(SIGPIPE, old_pipe);
    close(leaked);
    QORVIS_reap_children();
}

TEST(message_box, suppressed_box_writes_the_text_and_returns)
{
    QORVIS_set_identity("Talvor Test", "");
    QORVIS_suppress_message_boxes(true);
    testing::internal::CaptureStderr();
    QORVIS_message_box("Disk full\nTry again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Talvor Test: Disk full\nTry again\n");
}

namespace {

// Boxes are shown (by the stub helpers a test puts in PATH) on a display that is named but not
// there, for the scope's lifetime; then they are suppressed again.
class shown_boxes {
public:
    shown_boxes()
    {
        QORVIS_set_identity("Talvor Test", "");
        setenv("DISPLAY", ":77", 1);
        unsetenv("TALVOR_MESSAGE_BOX_FILE");
        QORVIS_suppress_message_boxes(false);
    }
    ~shown_boxes()
    {
        QORVIS_suppress_message_boxes(true);
        if (m_had_display) setenv("DISPLAY", m_display.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    shown_boxes(const shown_boxes&) = delete;
    shown_boxes& operator=(const shown_boxes&) = delete;

private:
    bool m_had_display = std::getenv("DISPLAY") != nullptr;
    std::string m_display = m_had_display ? std::getenv("DISPLAY") : "";
};

}  // namespace

// The box goes to the first helper program that runs (zenity, else kdialog, else xmessage, which
// reads the text on its standard input), the text whole as one argument or as the input, so a text
// that looks like an option is never taken for one; a helper that cannot run is passed over, and
// with none the text goes to standard error.
TEST(message_box, the_first_helper_that_runs_shows_the_whole_text)
{
    const std::string text = "-display :1\n--title=x";
    const struct {
        std::vector<std::string> present;  // stubs in PATH; "broken:" ones exit 127
        const char* shown_by;              // null: standard error
    } rows[] = {
        {{"zenity", "kdialog", "xmessage"}, "zenity"},
        {{"kdialog", "xmessage"}, "kdialog"},
        {{"xmessage"}, "xmessage"},
        {{"broken:zenity", "kdialog"}, "kdialog"},
        {{}, nullptr},
    };
    const shown_boxes shown;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown_by ? r.shown_by : "none");
        stub_path stubs;
        const std::string dir = stubs.log_of("x").substr(0, stubs.log_of("x").size() - 6);
        for (std::string name : r.present) {
            const bool broken = name.rfind("broken:", 0) == 0;
            if (broken) name = name.substr(7);
            stubs.add(name, broken ? "exit 127" : "/bin/cat > '" + dir + name + ".input'");
        }
        setenv("PATH", dir.c_str(), 1);  // nothing of the system's
        testing::internal::CaptureStderr();
        QORVIS_message_box(text.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        if (!r.shown_by) {
            EXPECT_EQ(err, "\aTalvor Test: " + text + "\n");
            continue;
        }
        const std::string shown = r.shown_by;
        const std::string args = read_file(stubs.log_of(shown));
        if (shown == "zenity") {
            EXPECT_NE(args.find("\n--text=" + text + "\n"), std::string::npos) << args;
            EXPECT_NE(args.find("\n--title=Talvor Test\n"), std::string::npos) << args;
        }
        if (shown == "kdialog") {
            EXPECT_NE(args.find("\n--msgbox\n" + text + "\n"), std::string::npos) << args;
            EXPECT_EQ(args.rfind("--title\nTalvor Test\n", 0), 0u) << args;
        }
        if (shown == "xmessage") {
            EXPECT_EQ(read_file(dir + "xmessage.input"), text);
            EXPECT_EQ(args.rfind("-title\nTalvor Test\n", 0), 0u) << args;
            EXPECT_EQ(args.find(text), std::string::npos) << args;
        }
        // The helpers after the one that showed it never start.
        bool after = false;
        for (const std::string& name : r.present) {
            if (after) {
                EXPECT_FALSE(std::filesystem::exists(stubs.log_of(name))) << name;
            }
            after = after || name == shown;
        }
        EXPECT_EQ(err, "\a") << "shown, so not on standard error";
    }
}

// xmessage shows each line as wide as it is, so a long line ran off the box: it gets the text
// wrapped to lines that fit, at blanks, between the characters of a language written without them,
// and inside a word (a path) longer than a line; no character is lost and the text's own line
// breaks stay.
TEST(message_box, xmessage_gets_its_text_wrapped_to_lines_that_fit_the_box)
{
    const std::string path = "/home/someone/Documents/" + std::string(60, 'x') + "/Talvor Installer Log.txt";
    std::string japanese;
    for (int i = 0; i < 12; ++i) japanese += "ディレクトリを読み込めません。";
    const std::string texts[] = {
        "The installer cannot start.\nWhile reading the directory text file, Talvor found a path that has no file. "
        "This cannot be used in the installer. Please report this to support and include the path below. " +
            path,
        "インストーラーを開始できません。\n" + japanese,
    };
    // Columns of a fixed-width font: a character of three UTF-8 bytes (these texts' Japanese) takes two.
    const auto columns = [](const std::string& line) {
        int n = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if ((c & 0xC0) == 0x80) continue;
            n += c >= 0xE0 ? 2 : 1;
        }
        return n;
    };
    const auto without_blanks = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
    };
    const shown_boxes shown;
    for (const std::string& text : texts) {
        stub_path stubs;
        const std::string dir = stubs.log_of("x").substr(0, stubs.log_of("x").size() - 6);
        stubs.add("xmessage", "/bin/cat > '" + dir + "xmessage.input'");
        setenv("PATH", dir.c_str(), 1);  // xmessage alone
        testing::internal::CaptureStderr();
        QORVIS_message_box(text.c_str());
        testing::internal::GetCapturedStderr();
        const std::string shown = read_file(dir + "xmessage.input");
        const std::vector<std::string> lines = STR_split_lines(shown);
        EXPECT_GT(lines.size(), 3u) << shown;
        for (const std::string& line : lines) EXPECT_LE(columns(line), QORVIS_box_columns) << line;
        EXPECT_EQ(lines.front(), text.substr(0, text.find('\n'))) << "its own first line, whole";
        EXPECT_EQ(without_blanks(shown), without_blanks(text));
    }
}

// xmessage's font draws ISO 8859-1 alone: a text in a language written in it reaches the box in
// that encoding, whole (typographic quotes and dashes in their plain forms), and a text in another
// script gives way to its English, when the caller knows it.
TEST(message_box, xmessage_gets_a_text_its_font_draws_or_the_english)
{
    const struct {
        const char* what;
        std::string text;
        const char* english;
        std::string shown;
    } cases[] = {
        {"German", "Die Datei „Größe.txt“ fehlt – bitte prüfen…", nullptr,
         "Die Datei \"Gr\xF6\xDF"
         "e.txt\" fehlt - bitte pr\xFC"
         "fen..."},
        {"French", "Impossible d’écrire « données ».", "Cannot write data.",
         "Impossible d'\xE9"
         "crire \xAB donn\xE9"
         "es \xBB."},
        {"Japanese", "インストーラーを開始できません。", "The installer cannot start.", "The installer cannot start."},
        {"Russian", "Не удалось запустить установщик.", "The installer could not start.",
         "The installer could not start."},
    };
    const shown_boxes shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stub_path stubs;
        const std::string dir = stubs.log_of("x").substr(0, stubs.log_of("x").size() - 6);
        stubs.add("xmessage", "/bin/cat > '" + dir + "xmessage.input'");
        setenv("PATH", dir.c_str(), 1);  // xmessage alone
        testing::internal::CaptureStderr();
        QORVIS_message_box(c.text.c_str(), c.english);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(dir + "xmessage.input"), c.shown);
    }
}

// Blanks are the text's own inside a line (a path with two blanks is shown as it is); only those
// where a line breaks, begins or ends go.
TEST(message_box, the_box_text_keeps_blanks_inside_a_line)
{
    const struct {
        std::string text;
        int columns;
        std::string wrapped;
    } cases[] = {
        {"Cannot read /data/My  Games/x.txt", 72, "Cannot read /data/My  Games/x.txt"},
        {"a   b", 72, "a   b"},
        {"aaaa   bbbb", 6, "aaaa\nbbbb"},
        {"  aaaa  \n  bb", 72, "aaaa\nbb"},
        {"aaaa \tbb", 8, "aaaa \tbb"},
    };
    for (const auto& c : cases) EXPECT_EQ(QORVIS_wrap_box_text(c.text, c.columns), c.wrapped) << c.text;
}

// ---- Scale and pop-up list -----------------------------------------------------------------

TEST(dpi_scale, follows_the_thresholds)
{
    const std::pair<float, float> rows[] = {{96, 1.0f},  {108, 1.0f}, {109, 1.25f}, {120, 1.25f}, {132, 1.25f},
                                            {144, 1.5f}, {168, 1.5f}, {169, 2.0f},  {192, 2.0f}};
    for (auto [dpi, scale] : rows) EXPECT_EQ(QORVIS_dpi_to_scale(dpi), scale) << dpi;
}

// The density comes from where Linux desktops publish it, in this order: the X resource Xft.dpi
// (what a desktop's settings write), the toolkits' scale variables, the screen's own size.
TEST(dpi_scale, reads_the_density_the_desktop_publishes)
{
    const struct {
        const char* resources;
        const char* gdk;
        const char* qt;
        float screen;
        float dpi;
    } rows[] = {
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", "", "", 96, 192},
        {"Xft.dpi: 144.0\n", "2", "", 0, 144},               // Xft.dpi before GDK_SCALE
        {"Xft.dpi:\t120\nXft.dpi:\t192\n", "", "", 0, 192},  // the last line wins
        {"*dpi:\t192\nXft.dpiX:\t192\n", "", "", 0, 96},     // other keys say nothing
        {"Xft.dpi:\n", "2", "", 0, 192},                     // an empty value: the next source
        {"", "2", "", 96, 192},
        {"", "", "1.5", 96, 144},
        {"", "two", "2", 0, 192},   // a value that is no number: the next source
        {"", "0", "-1", 120, 120},  // nor are zero and below
        {"", "", "", 0, 96},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.resources) + "|" + r.gdk + "|" + r.qt);
        EXPECT_EQ(QORVIS_desktop_dpi({r.resources, r.gdk, r.qt, r.screen}), r.dpi);
    }
    EXPECT_EQ(QORVIS_dpi_to_scale(QORVIS_desktop_dpi({"Xft.dpi:\t192\n", "", "", 96})), 2.0f);
}

TEST(popup_list, tracks_borderless_windows_once)
{
    QORVIS_window a, b;
    QORVIS_update_popup_list(&a, 2);
    QORVIS_update_popup_list(&a, 2);
    QORVIS_update_popup_list(&b, 1);
    EXPECT_EQ(QORVIS_popup_window_count(), 1);
    QORVIS_update_popup_list(&a, 1);
    EXPECT_EQ(QORVIS_popup_window_count(), 0);
    QORVIS_update_popup_list(&b, 2);
    QORVIS_forget_popup_window(&b);
    QORVIS_forget_popup_window(&b);
    EXPECT_EQ(QORVIS_popup_window_count(), 0);
}

// ---- Headless loop ---------------------------------------------------------------------------

// A stop signal ends a loop without a window after the pass it came in, and says which it was; the
// reset that tests run between loops forgets all of it.
TEST(headless_loop, a_stop_signal_ends_it_and_the_reset_forgets_it)
{
    QORVIS_reset_quit_flag();
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    int passes = 0;
    QORVIS_run_headless_loop(
        nullptr,
        [](void* context) {
            if (++*static_cast<int*>(context) == 3) std::raise(SIGTERM);
            return 0;
        },
        &passes);
    EXPECT_EQ(passes, 3);
    EXPECT_TRUE(QORVIS_stopped_by_signal());
    EXPECT_EQ(QORVIS_stop_signal(), SIGTERM);
    EXPECT_TRUE(QORVIS_quit_requested());

    QORVIS_reset_quit_flag();
    EXPECT_FALSE(QORVIS_stopped_by_signal());
    EXPECT_EQ(QORVIS_stop_signal(), 0);
    EXPECT_FALSE(QORVIS_quit_requested());
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler) << "the loop's handler went with it";
}

// ---- Monitor override ----------------------------------------------------------------------

TEST(monitor_override, stands_in_for_the_real_monitors)
{
    const int bounds[] = {0, 0, 1920, 1080, 1920, -200, 1280, 1024};
    QORVIS_set_monitor_bounds_override(2, bounds);
    EXPECT_EQ(QORVIS_count_monitors(), 2);
    int x = -1, y = -1, w = -1, h = -1, bits = -1, rate = -1;
    ASSERT_TRUE(QORVIS_get_monitor_mode(1, &x, &y, &w, &h, &bits, &rate));
    EXPECT_EQ((std::vector<int>{x, y, w, h, bits, rate}), (std::vector<int>{1920, -200, 1280, 1024, 32, 60}));
    EXPECT_TRUE(QORVIS_get_monitor_mode(0, nullptr, nullptr, &w, nullptr, nullptr, nullptr)) << "outputs may be absent";
    EXPECT_EQ(w, 1920);
    EXPECT_FALSE(QORVIS_get_monitor_mode(2, &x, nullptr, nullptr, nullptr, nullptr, nullptr)) << "index out of range";

    std::vector<std::vector<int>> modes;
    QORVIS_enum_display_modes(
        1,
        [](int w, int h, int b, int r, void* u) {
            static_cast<std::vector<std::vector<int>>*>(u)->push_back({w, h, b, r});
        },
        &modes);
    EXPECT_EQ(modes, (std::vector<std::vector<int>>{{1280, 1024, 32, 60}}));
    EXPECT_FALSE(QORVIS_set_display_mode(1, 1280, 1024, 32, 60)) << "no mode changes under the override";
    QORVIS_set_monitor_bounds_override(0, nullptr);
}

// ---- Media arrivals ------------------------------------------------------------------------

struct device_log {
    std::vector<std::string> media;
    int changes = 0;
};

class media_watch_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_callbacks = {&m_log,
                       [](void* c, const QORVIS_volume_record* v) {
                           static_cast<device_log*>(c)->media.push_back(v->mount_point);
                       },
                       [](void* c) { ++static_cast<device_log*>(c)->changes; }};
        write_table({"/"});
        QORVIS_set_mounts_file(m_mounts);
        QORVIS_set_device_callbacks(&m_callbacks);
    }
    void TearDown() override
    {
        QORVIS_set_device_callbacks(nullptr);
        QORVIS_set_mounts_file("");
    }
    // Replaces the table the way the kernel does: a new text at once.
    void write_table(const std::vector<std::string>& escaped_points)
    {
        std::string text;
        int id = 20;
        for (const std::string& p : escaped_points)
            text += std::to_string(id++) + " 1 8:1 / " + p + " rw,relatime shared:1 - iso9660 /dev/sr0 ro\n";
        write_file(m_mounts + ".new", text);
        rename((m_mounts + ".new").c_str(), m_mounts.c_str());
    }

    temp_dir m_dir;
    std::string m_mounts = m_dir.file("mountinfo");
    device_log m_log;
    QORVIS_device_callbacks m_callbacks{};
};

TEST_F(media_watch_test, disc_mount_reports_media_and_other_changes_report_devices)
{
    write_file(m_dir.file("disc one/dvd_version.txt"), "10001\n");
    std::filesystem::create_directories(m_dir.path() / "stick");
    std::string disc = m_dir.str() + "disc\\040one";
    std::string stick = m_dir.str() + "stick";

    EXPECT_FALSE(QORVIS_handle_device_change()) << "nothing changed since the baseline";
    write_table({"/", disc});
    EXPECT_TRUE(QORVIS_handle_device_change());
    EXPECT_EQ(m_log.media, std::vector<std::string>{m_dir.str() + "disc one/"});
    EXPECT_EQ(m_log.changes, 0);

    write_table({"/", disc, stick});
    EXPECT_TRUE(QORVIS_handle_device_change());
    EXPECT_EQ(m_log.media.size(), 1u) << "a mount without the marker is no disc";
    EXPECT_EQ(m_log.changes, 1);

    write_table({"/"});
    EXPECT_TRUE(QORVIS_handle_device_change());
    EXPECT_EQ(m_log.changes, 2) << "removals report devices changed";
    EXPECT_EQ(m_log.media.size(), 1u);

    QORVIS_set_device_callbacks(nullptr);
    write_table({"/", disc});
    EXPECT_TRUE(QORVIS_handle_device_change()) << "still taken without a table";
    EXPECT_EQ(m_log.media.size(), 1u);
}

// The table belongs to the caller, who may take it away from inside a callback (a shutdown): what
// the same pass has still to report goes nowhere, never to the table that was removed.
TEST_F(media_watch_test, a_table_removed_by_its_own_callback_hears_nothing_more)
{
    write_file(m_dir.file("disc/dvd_version.txt"), "10001\n");
    std::filesystem::create_directories(m_dir.path() / "stick");
    m_callbacks.media_inserted = [](void* c, const QORVIS_volume_record* v) {
        static_cast<device_log*>(c)->media.push_back(v->mount_point);
        QORVIS_set_device_callbacks(nullptr);
    };
    write_table({"/", m_dir.str() + "disc", m_dir.str() + "stick"});
    EXPECT_TRUE(QORVIS_handle_device_change());
    EXPECT_EQ(m_log.media, std::vector<std::string>{m_dir.str() + "disc/"});
    EXPECT_EQ(m_log.changes, 0) << "the new stick is a change, but nobody is listening any more";
}

TEST(media_watch, real_mount_table_is_readable_and_quiet)
{
    QORVIS_set_mounts_file("");
    EXPECT_FALSE(QORVIS_handle_device_change());
}

}  // namespace

// The window layer's library is loaded only where it could find a device to show a window on: a
// display server named or listening, a graphics card, or a driver asked for by name.
TEST(window_library, is_needed_only_where_a_video_device_may_exist)
{
    const char* names[] = {"SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::map<std::string, std::string> saved;
    for (const char* name : names)
        if (const char* value = std::getenv(name)) saved[name] = value;
    temp_dir runtime;
    // A graphics card of this machine is a device whatever the environment says.
    bool card = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("card", 0) == 0) card = true;
    const struct {
        const char* name;  // set to value, every other variable unset
        const char* value;
        bool wayland_socket;  // a compositor's socket in the runtime folder
        bool expected;
    } cases[] = {
        {nullptr, nullptr, false, card},
        {"DISPLAY", ":0", false, true},
        {"DISPLAY", "", false, card},  // set but empty names no display
        {"WAYLAND_DISPLAY", "wayland-1", false, true},
        {"SDL_VIDEODRIVER", "dummy", false, true},
        {"SDL_VIDEO_DRIVER", "offscreen", false, true},
        {"XDG_RUNTIME_DIR", nullptr, false, card},  // the runtime folder without a socket
        {"XDG_RUNTIME_DIR", nullptr, true, true},
    };
    for (const auto& c : cases) {
        for (const char* name : names) unsetenv(name);
        std::filesystem::remove(runtime.file("wayland-0"));
        if (c.wayland_socket) write_file(runtime.file("wayland-0"), "");
        if (c.name) setenv(c.name, c.value ? c.value : runtime.str().c_str(), 1);
        EXPECT_EQ(QORVIS_video_device_may_exist(), c.expected)
            << (c.name ? c.name : "nothing set") << (c.wayland_socket ? " with a socket" : "");
    }
    for (const char* name : names) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}
