// Preference files: the text they write, what the reader makes of a file, the command-line
// override, failed writes, and the installer's own group behind the preference accessor.
#include "core/files/FILE_ops.h"
#include "core/files/FILE_paths.h"
#include "core/files/FILE_temp.h"
#include "core/sockets/UTL_http.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_pref_access.h"
#include "core/types/UTL_runtime.h"
#include "core/types/UTL_settings.h"
#include "core/types/UTL_tunable.h"
#include "core/ui/pref_file.h"
#include "core/ui/pref_groups.h"
#include "tests/support/test_support.h"
#include "translation/TRN_languages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using talvor_test::pref_lines_of;
using talvor_test::read_file;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

const pref_file::enum_item k_modes[] = {
    {"wmgr_mode_window", 0}, {"wmgr_mode_fullscreen", 1}, {"wmgr_mode_arbitrary", 2}};

struct sample {
    int count = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    unsigned mode = 0;
    int bounds[3] = {0, 0, 0};
    float gains[2] = {0, 0};
    std::vector<float> lens = std::vector<float>(3, 0.0f);
    int nested = 0;
};

void exchange_sample(pref_file& f, sample& s)
{
    f.exchange_int(s.count, "count");
    f.exchange_float(s.ratio, "ratio");
    f.exchange_double(s.precise, "precise");
    f.exchange_string(s.text, "text");
    f.exchange_enum(s.mode, k_modes, 3, "mode");
    f.exchange_int_array(s.bounds, 3, "m_window_bounds");
    f.exchange_float_array(s.gains, 2, "gains");
    f.push_key_prefix("proj");
    f.exchange_float_list(s.lens, "lens");
    f.exchange_int(s.nested, "nested");
    f.pop_key_prefix();
}

// While it lives, no temporary file can be made beside a preference file: the new version
// cannot be written.
struct temporary_files_refused {
    static int fault(FILE_operation op, const char* path)
    {
        const std::string name = std::filesystem::path(path).filename().string();
        return op == FILE_OP_OPEN && FILE_is_temp_file_name(name) ? EACCES : 0;
    }
    temporary_files_refused() { FILE_set_fault_hook(&fault); }
    ~temporary_files_refused() { FILE_set_fault_hook(nullptr); }
    temporary_files_refused(const temporary_files_refused&) = delete;
    temporary_files_refused& operator=(const temporary_files_refused&) = delete;
};

class prefs : public ::testing::Test {
protected:
    void SetUp() override { g_command_line.clear(); }
    void TearDown() override { g_command_line.clear(); }
    temp_dir m_dir;
    std::string path() const { return m_dir.file("test.prf"); }
};

TEST_F(prefs, every_type_round_trips_through_the_exact_file_text)
{
    sample out;
    out.count = -42;
    out.ratio = 1.5f;
    out.precise = 0.1234567;
    out.text = "two  words ";
    out.mode = 2;
    out.bounds[0] = 10, out.bounds[1] = 20, out.bounds[2] = 30;
    out.gains[0] = 0.25f, out.gains[1] = -2;
    out.lens = {1, 2, 3.5f};
    out.nested = 7;
    {
        pref_file f(path(), pref_file::k_write);
        exchange_sample(f, out);
        EXPECT_TRUE(f.key_prefix().empty());
        EXPECT_TRUE(f.close());
    }
    EXPECT_EQ(read_file(path()),
              "I\n10 Version\n"
              "count -42\nratio 1.500000\nprecise 0.123457\ntext two  words \nmode wmgr_mode_arbitrary\n"
              "m_window_bounds/0 10\nm_window_bounds/1 20\nm_window_bounds/2 30\n"
              "gains/0 0.250000\ngains/1 -2.000000\n"
              "proj/lens/0 1.000000\nproj/lens/1 2.000000\nproj/lens/2 3.500000\nproj/nested 7\n");

    sample in;
    pref_file f(path(), pref_file::k_read);
    exchange_sample(f, in);
    EXPECT_EQ(in.count, -42);
    EXPECT_FLOAT_EQ(in.ratio, 1.5f);
    EXPECT_DOUBLE_EQ(in.precise, 0.123457);
    EXPECT_EQ(in.text, "two  words ");
    EXPECT_EQ(in.mode, 2u);
    EXPECT_EQ(in.bounds[2], 30);
    EXPECT_FLOAT_EQ(in.gains[1], -2);
    EXPECT_FLOAT_EQ(in.lens[2], 3.5f);
    EXPECT_EQ(in.nested, 7);
}

TEST_F(prefs, reader_takes_keys_and_values_as_the_format_says)
{
    struct row {
        const char* name;
        std::string text;
        std::map<std::string, std::string> expected;
    };
    const row rows[] = {
        {"plain", "I\n10 Version\na 1\nb two words \n", {{"a", "1"}, {"b", "two words "}}},
        {"bom and A",
         "\xEF\xBB\xBF"
         "A\n10 Version\na 1\n",
         {{"a", "1"}}},
        {"other version", "I\n11 Version\na 1\n", {}},
        {"not a prefs file", "hello\n", {}},
        {"hash is a key", "I\n10 Version\n#x 1\n", {{"#x", "1"}}},
        {"key alone", "I\n10 Version\nk\n", {{"k", ""}}},
        {"blanks", "I\n10 Version\n  k  two words \n", {{"k", "two words "}}},
        {"skipped words", "I\n10 Version\nUNSAFE a b\nAUTO_UPDATE 1\nUNSAFEX 1\n", {{"UNSAFEX", "1"}}},
        {"crlf", "I\r\n10 Version\r\na 1\r\n\r\nb 2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"nul bytes", std::string("I\n10 Version\n\0\0a 1\0b 2\n", 24), {{"a", "1"}, {"b", "2"}}},
    };
    for (const row& r : rows) {
        write_file(path(), r.text);
        pref_file f(path(), pref_file::k_read);
        EXPECT_EQ(f.values(), r.expected) << r.name;
    }
}

TEST_F(prefs, a_key_read_twice_is_reported_and_the_later_value_wins)
{
    talvor_test::alert_recorder alerts;
    write_file(path(), "I\n10 Version\nk 1\nk 2\n");
    pref_file f(path(), pref_file::k_read);
    EXPECT_EQ(f.values().at("k"), "2");
    ASSERT_EQ(alerts.alerts().size(), 1u);
    const talvor_test::alert_record a = alerts.alerts()[0];
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.lines[0], "ERROR: A prefs tag is being read twice!");
    EXPECT_EQ(a.lines[1], "k");
    EXPECT_EQ(a.lines[2], "2");
    EXPECT_EQ(a.lines[3], "2");
}

TEST_F(prefs, numbers_read_as_the_c_library_reads_them)
{
    EXPECT_EQ(pref_file::parse_int(""), 0);
    EXPECT_EQ(pref_file::parse_int("abc"), 0);
    EXPECT_EQ(pref_file::parse_int("  -12x"), -12);
    EXPECT_EQ(pref_file::parse_int("+7"), 7);
    EXPECT_EQ(pref_file::parse_int("99999999999"), INT_MAX);
    EXPECT_EQ(pref_file::parse_int("-99999999999"), INT_MIN);
    EXPECT_DOUBLE_EQ(pref_file::parse_double(" 1.5e2xyz"), 150.0);
    EXPECT_DOUBLE_EQ(pref_file::parse_double("-0.25"), -0.25);
    EXPECT_DOUBLE_EQ(pref_file::parse_double("1,5"), 1.0);
    EXPECT_DOUBLE_EQ(pref_file::parse_double("x"), 0.0);
}

TEST_F(prefs, command_line_override_wins_by_the_bare_key_under_any_prefix)
{
    write_file(path(), "I\n10 Version\nmonitor/0/m_bpp 24\nmonitor/1/m_bpp 24\nmode wmgr_mode_window\n");
    g_command_line.parse_text("--pref:m_bpp=16 --pref:mode=wmgr_mode_fullscreen");
    pref_file f(path(), pref_file::k_read);
    for (const char* monitor : {"0", "1"}) {
        int bpp = 0;
        f.push_key_prefix("monitor");
        f.push_key_prefix(monitor);
        EXPECT_TRUE(f.exchange_int(bpp, "m_bpp"));
        EXPECT_EQ(bpp, 16) << monitor;
        f.pop_key_prefix();
        f.pop_key_prefix();
    }
    unsigned mode = 0;
    EXPECT_TRUE(f.exchange_enum(mode, k_modes, 3, "mode"));
    EXPECT_EQ(mode, 1u);

    g_command_line.parse_text("--pref:mode=nonsense");
    mode = 2;
    EXPECT_FALSE(f.exchange_enum(mode, k_modes, 3, "mode"));
    EXPECT_EQ(mode, 2u);
}

TEST_F(prefs, unwritable_values_and_enums_write_no_line)
{
    {
        pref_file f(path(), pref_file::k_write);
        std::string broken = "evil\n_lang 5";
        f.exchange_string(broken, "_proxy_host");
        unsigned unknown = 9;
        f.exchange_enum(unknown, k_modes, 3, "mode");
        std::string fine = "p:8080";
        f.exchange_string(fine, "ok");
        EXPECT_TRUE(f.close());
    }
    EXPECT_EQ(read_file(path()), "I\n10 Version\nok p:8080\n");
}

TEST_F(prefs, a_failed_write_keeps_the_old_file)
{
    talvor_test::alert_recorder alerts;
    write_file(path(), "I\n10 Version\nkeep 1\n");
    const temporary_files_refused refused;
    {
        pref_file f(path(), pref_file::k_write);
        int v = 2;
        f.exchange_int(v, "keep");
        EXPECT_FALSE(f.close());
    }
    EXPECT_EQ(read_file(path()), "I\n10 Version\nkeep 1\n");
    EXPECT_TRUE(alerts.alerts().empty()) << "its caller tells the user, naming the real file";
}

// Installers that quit together save one file at once. Each process writes its version under a
// name of its own and renames it into place: every save succeeds, whoever reads the file in
// between finds one whole version, and no temporary file is left.
TEST_F(prefs, processes_that_save_at_once_each_put_a_whole_version_in_place)
{
    constexpr int k_saves = 150;
    const std::string padding(6000, 'x');  // more than a stream's buffer: written in several calls
    const auto save = [&](int who, int n) {
        pref_file f(path(), pref_file::k_write);
        int writer = who, number = n;
        std::string pad = padding;
        f.exchange_int(writer, "writer");
        f.exchange_int(number, "number");
        f.exchange_string(pad, "pad");
        f.exchange_int(number, "end");
        return f.close();
    };
    const auto whole = [&](const std::string& text) {
        const std::size_t at = text.find("\nnumber ");
        if (at == std::string::npos || !text.starts_with("I\n10 Version\nwriter ")) return false;
        const std::string number = text.substr(at + 8, text.find('\n', at + 1) - at - 8);
        return text.ends_with("\npad " + padding + "\nend " + number + "\n");
    };
    ASSERT_TRUE(save(0, 0));

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int who = 1; who <= 2; ++who) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char byte = 0;
            static_cast<void>(::read(go[0], &byte, 1));  // both start together
            int failed = 0, torn = 0;
            for (int n = 1; n <= k_saves; ++n) {
                failed += !save(who, n);
                torn += !whole(read_file(path()));
            }
            ::_exit((failed ? 1 : 0) | (torn ? 2 : 0));
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // the end of the pipe: both read it at once
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "a save of process " << pid << " failed";
        EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "process " << pid << " read a file that was no whole version";
    }
    EXPECT_TRUE(whole(read_file(path())));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"test.prf"});
}

TEST(pref_predicates, window_layout_forced_and_grid_offsets)
{
    const std::pair<const char*, bool> lines[] = {
        {"", false},
        {"--no_prefs", true},
        {"--pref:_is_full_ALL=1", true},
        {"--full", true},
        {"--window", true},
        {"--pref:_x_res_full_ALL=1", false},
        {"--pref:_x_res_full_ALL=1 --pref:_y_res_full_ALL=1", true},
    };
    for (const auto& [line, forced] : lines) {
        g_command_line.clear();
        g_command_line.parse_text(line);
        EXPECT_EQ(pref_window_layout_forced(), forced) << line;
    }
    g_command_line.clear();
    EXPECT_FALSE(pref_grid_has_offsets({{0, 0.0099f}, {-0.0099f}}));
    EXPECT_TRUE(pref_grid_has_offsets({{0}, {0.01f}}));
    EXPECT_TRUE(pref_grid_has_offsets({{-0.01f}}));
    EXPECT_TRUE(pref_grid_has_offsets({{NAN}}));
}

// ---- The installer's group -------------------------------------------------------------------

class installer_prefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_dir.str().c_str(), 1);
        g_command_line.clear();
        TRN_set_shell_language(1);
        g_get_beta.store(false);
        UTL_http_set_proxy("");
        pref_install_installer_source();
    }
    void TearDown() override
    {
        pref_reset_installer_source();
        g_command_line.clear();
        UTL_http_set_proxy("");
        g_get_beta.store(false);
        TRN_set_shell_language(0);
        TRN_reload();  // a test that read another language leaves English behind
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string file() const { return m_dir.str() + "talvor/Talvor Installer.prf"; }
    temp_dir m_dir;
};

TEST_F(installer_prefs, lives_in_the_config_folder_and_writes_its_keys_in_order)
{
    EXPECT_EQ(pref_installer_prefs_path(), file());
    g_get_beta.store(true);
    // The run's language is stored only once the user has chosen it.
    EXPECT_TRUE(pref_exchange_group(pref_group_installer, 1));
    const std::vector<std::string> keys = {"_lang", "_get_beta", "_proxy_host"};
    using lines = std::vector<std::string>;
    EXPECT_EQ(pref_lines_of(file(), keys), (lines{"I", "10 Version", "_get_beta 1"}));
    pref_set_chosen_language(1);
    EXPECT_TRUE(pref_exchange_group(pref_group_installer, 1));
    EXPECT_EQ(pref_lines_of(file(), keys), (lines{"I", "10 Version", "_lang 1", "_get_beta 1"}));

    UTL_http_set_proxy("proxy.example:8080");
    EXPECT_TRUE(pref_exchange_group(pref_group_installer, 1));
    EXPECT_EQ(pref_lines_of(file(), keys),
              (lines{"I", "10 Version", "_lang 1", "_get_beta 1", "_proxy_host proxy.example:8080"}));
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(installer_prefs, reading_sets_language_beta_and_proxy)
{
    write_file(file(), "I\n10 Version\n_lang 2\n_get_beta 1\n_proxy_host p:3128\n");
    EXPECT_TRUE(pref_exchange_group(pref_group_installer, 0));
    EXPECT_EQ(TRN_shell_language(), 2);
    EXPECT_TRUE(g_get_beta.load());
    std::string proxy;
    UTL_http_get_proxy(proxy);
    EXPECT_EQ(proxy, "p:3128");
}

TEST_F(installer_prefs, a_file_without_proxy_keeps_the_current_one)
{
    UTL_http_set_proxy("before:1");
    write_file(file(), "I\n10 Version\n_lang 1\n");
    pref_exchange_group(pref_group_installer, 0);
    std::string proxy;
    UTL_http_get_proxy(proxy);
    EXPECT_EQ(proxy, "before:1");
}

TEST_F(installer_prefs, foreign_versions_damaged_files_and_bad_languages_keep_the_old_values)
{
    for (const char* text : {"I\n11 Version\n_lang 2\n_get_beta 1\n", "\x01garbage", "I\n10 Version\n_lang 99\n",
                             "I\n10 Version\n_lang -3\n"}) {
        TRN_set_shell_language(1);
        write_file(file(), text);
        pref_exchange_group(pref_group_installer, 0);
        EXPECT_EQ(TRN_shell_language(), 1) << text;
        EXPECT_FALSE(g_get_beta.load()) << text;
    }
}

TEST_F(installer_prefs, the_command_line_overrides_the_file)
{
    write_file(file(), "I\n10 Version\n_lang 1\n_proxy_host file:1\n");
    g_command_line.parse_text("--pref:_lang=3 --pref:_proxy_host=cmd:2");
    pref_exchange_group(pref_group_installer, 0);
    EXPECT_EQ(TRN_shell_language(), 3);
    std::string proxy;
    UTL_http_get_proxy(proxy);
    EXPECT_EQ(proxy, "cmd:2");
}

// The same file serves every reader of the preference accessor: a save writes back, unchanged,
// the lines it does not own, and keeps the stored value of a key that the command line overrides
// for this run.
TEST_F(installer_prefs, a_save_keeps_the_lines_it_does_not_own_and_never_stores_an_override)
{
    const std::string others =
        "_lookup_host 127.0.0.1:8123\n_send_analytics 1\n"
        "_analytics_url http://a.example/collect?v=1 x \nmonitor/0/m_bpp 32\n_cli_port 49001\n";
    write_file(file(), "I\n10 Version\n_lang 2\n" + others + "_get_beta 0\n");
    g_command_line.parse_text("--pref:_get_beta=1 --pref:_proxy_host=cmd:2 --pref:_cli_port=5 --pref:_lang=3");
    ASSERT_TRUE(pref_exchange_group(pref_group_installer, 0));
    EXPECT_TRUE(g_get_beta.load()) << "the override holds for this run";
    EXPECT_EQ(TRN_shell_language(), 3);
    ASSERT_TRUE(pref_exchange_group(pref_group_installer, 1));
    EXPECT_EQ(pref_lines_of(file(), {"_lang", "_get_beta", "_proxy_host", "_cli_port"}),
              (std::vector<std::string>{"I", "10 Version", "_lang 2", "_get_beta 0", "_cli_port 49001"}));
    EXPECT_NE(read_file(file()).find("\n" + others), std::string::npos) << "the other lines, in their order";
}

// A save that fails keeps the old file and names the real one, in a box only when somebody watches.
TEST_F(installer_prefs, a_failed_save_names_the_real_file_and_keeps_the_old_one)
{
    const std::string old_text = "I\n10 Version\n_get_beta 1\n_lookup_host h:1\n";
    write_file(file(), old_text);
    pref_exchange_group(pref_group_installer, 0);
    const temporary_files_refused refused;
    const std::string text = "The preferences could not be saved to " + file() + ". The previous file is kept.";
    for (const bool watched : {true, false}) {
        talvor_test::alert_recorder alerts;
        EXPECT_FALSE(pref_save_installer_prefs(watched));
        EXPECT_EQ(read_file(file()), old_text);
        if (!watched) {
            EXPECT_TRUE(alerts.alerts().empty()) << "nobody to answer a box";
            continue;
        }
        ASSERT_EQ(alerts.alerts().size(), 1u);
        EXPECT_EQ(alerts.alerts()[0].kind, 1);
        EXPECT_EQ(alerts.alerts()[0].lines[0], text);
    }
}

// Keys repeated over thousands of lines: one report for the file, the last value of each key, and
// a save that writes back every line of the user's in its order.
TEST_F(installer_prefs, repeated_keys_are_reported_once_and_a_save_keeps_every_line)
{
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += std::string(i % 3 ? "zz_a " : "zz_b ") + std::to_string(i) + "\n";
    write_file(file(), "I\n10 Version\n_lang 1\n" + lines + "_lang 2\n");
    talvor_test::alert_recorder alerts;
    ASSERT_TRUE(pref_exchange_group(pref_group_installer, 0));
    ASSERT_EQ(alerts.alerts().size(), 1u);
    EXPECT_EQ(alerts.alerts()[0].lines[0], "ERROR: A prefs tag is being read twice!");
    EXPECT_EQ(alerts.alerts()[0].lines[1], "zz_a");
    EXPECT_EQ(TRN_shell_language(), 2) << "the last line of a key counts";
    EXPECT_EQ(UTL_get_pref("zz_a", ""), "2999");

    // Applying what was read reads nothing again: no second report.
    pref_apply_installer_values();
    EXPECT_EQ(alerts.alerts().size(), 1u);
    ASSERT_TRUE(pref_exchange_group(pref_group_installer, 1));
    EXPECT_EQ(pref_lines_of(file(), {"_lang", "_get_beta"}),
              (std::vector<std::string>{"I", "10 Version", "_lang 2", "_get_beta 0"}));
    EXPECT_NE(read_file(file()).find("\n" + lines), std::string::npos) << "every line of the user's, in its order";
}

// A file over 1 MiB is not read: one report names it, the start-up goes on with no values, and a
// save leaves it as it was. A file of exactly 1 MiB is read.
TEST_F(installer_prefs, a_file_over_one_mib_is_refused_and_left_as_it_is)
{
    const std::string head = "I\n10 Version\n_get_beta 1\n_lookup_host h:1\n";
    for (const std::size_t size : {pref_file::k_max_bytes, pref_file::k_max_bytes + 1, std::size_t{50} << 20}) {
        SCOPED_TRACE(size);
        const bool refused = size > pref_file::k_max_bytes;
        std::string text = head + std::string(size - head.size() - 1, 'x');
        text += "\n";
        write_file(file(), text);
        g_get_beta.store(false);
        talvor_test::alert_recorder alerts;
        pref_exchange_group(pref_group_installer, 0);
        EXPECT_EQ(g_get_beta.load(), !refused);
        EXPECT_EQ(UTL_get_pref("_lookup_host", "none"), refused ? "none" : "h:1");
        if (refused) {
            ASSERT_EQ(alerts.alerts().size(), 1u);
            EXPECT_EQ(alerts.alerts()[0].lines[0], "The preferences file " + file() +
                                                       " is larger than 1 MiB. It was not read and is left as it is.");
            EXPECT_TRUE(pref_save_installer_prefs(true));
            EXPECT_EQ(read_file(file()), text) << "saved over";
        } else {
            EXPECT_TRUE(alerts.alerts().empty());
        }
    }
}

// A file without this program's header (a newer installer's "11 Version", a hand-written one
// with none) is someone's: one report names it, nothing is read, and saves leave it byte for byte.
// An empty file holds nothing to keep: the save writes ours.
TEST_F(installer_prefs, a_file_with_another_header_is_refused_and_left_as_it_is)
{
    const std::string report = "The preferences file " + file() +
                               " was not written by this version of the installer. It was not read and is "
                               "left as it is.";
    const struct {
        std::string text;
        bool refused;
    } files[] = {
        {"I\n11 Version\n_lang 2\n_proxy_host p:3128\nmy_own 1\n", true},
        {"_proxy_host p:3128\n_lang 2\n", true},
        {"\x01garbage", true},
        {"", false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.text);
        pref_reset_installer_source();
        pref_install_installer_source();
        write_file(file(), f.text);
        talvor_test::alert_recorder alerts;
        pref_read_installer_values();
        pref_apply_installer_values();
        EXPECT_EQ(UTL_get_pref("_lang", "none"), "none");
        ASSERT_EQ(alerts.alerts().size(), f.refused ? 1u : 0u);
        if (f.refused) {
            EXPECT_EQ(alerts.alerts()[0].lines[0], report);
        }
        ASSERT_TRUE(pref_store_chosen_language(3, false));
        UTL_http_set_proxy("new:1");
        EXPECT_TRUE(pref_save_installer_prefs(true));
        EXPECT_EQ(read_file(file()), f.refused ? f.text : "I\n10 Version\n_lang 3\n_get_beta 0\n_proxy_host new:1\n");
        EXPECT_EQ(alerts.alerts().size(), f.refused ? 1u : 0u) << "said once";
    }
}

// What the user set in this run is what the save stores: a proxy emptied in the settings is saved
// as no line (the next start uses none), and a language or proxy chosen in a run that "--lang" or
// "--pref:" started otherwise is stored as chosen (the option held for that run only).
TEST_F(installer_prefs, a_save_stores_what_the_user_set_a_cleared_value_as_none)
{
    const std::string stored = "I\n10 Version\n_lang 2\n_get_beta 0\n_proxy_host old:3128\nmine 1\n";
    const struct {
        const char* options;
        const char* proxy;  // what the user typed; null: left alone
        int language;       // what the user picked; -1: none
        std::string saved;  // the file after the save
    } runs[] = {
        {"", "", -1, "I\n10 Version\n_lang 2\n_get_beta 0\nmine 1\n"},
        {"", "new:8080", 4, "I\n10 Version\n_lang 4\n_get_beta 0\n_proxy_host new:8080\nmine 1\n"},
        {"--pref:_lang=3", nullptr, 5, "I\n10 Version\n_lang 5\n_get_beta 0\n_proxy_host old:3128\nmine 1\n"},
        {"--lang=fr", nullptr, 1, "I\n10 Version\n_lang 1\n_get_beta 0\n_proxy_host old:3128\nmine 1\n"},
        {"--pref:_proxy_host=cmd:1 --pref:_lang=3", "", -1, "I\n10 Version\n_lang 2\n_get_beta 0\nmine 1\n"},
        // Nothing chosen: the run's overrides never reach the file.
        {"--pref:_proxy_host=cmd:1 --pref:_lang=3 --lang=de", nullptr, -1, stored},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.options);
        pref_reset_installer_source();
        pref_install_installer_source();
        UTL_http_set_proxy("");
        g_command_line.clear();
        g_command_line.parse_text(r.options);
        write_file(file(), stored);
        pref_read_installer_values();
        pref_apply_installer_values();
        if (r.proxy) {
            ASSERT_TRUE(pref_set_installer_value("_proxy_host", r.proxy));
        }
        if (r.language >= 0) {
            ASSERT_TRUE(pref_store_chosen_language(r.language, false));
        }
        EXPECT_TRUE(pref_save_installer_prefs(true));
        EXPECT_EQ(read_file(file()), r.saved);
    }
}

// A language picked in a run that leaves the preferences alone (a script's, one nobody watches)
// is this run's only: the file stays byte for byte. A run that saves stores the pick at once.
TEST_F(installer_prefs, a_pick_is_stored_at_once_only_where_the_run_saves)
{
    const std::string stored = "I\n10 Version\n_lang 2\n_get_beta 0\n";
    const struct {
        const char* options;
        bool unattended;
        bool stores;
    } runs[] = {
        {"", false, true},
        {"--testing", false, true},
        {"--prefs --ui_script=a.txt", false, true},
        {"--ui_script=a.txt", false, false},
        {"--script --answer_dialogs", false, false},
        {"", true, false},
        {"--no_prefs", false, false},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(r.options) + (r.unattended ? " unattended" : ""));
        pref_reset_installer_source();
        pref_install_installer_source();
        g_command_line.clear();
        g_command_line.parse_text(r.options);
        write_file(file(), stored);
        pref_read_installer_values();
        EXPECT_TRUE(pref_store_chosen_language(4, r.unattended));
        EXPECT_EQ(read_file(file()), r.stores ? "I\n10 Version\n_lang 4\n_get_beta 0\n" : stored);
    }
}

// "--no_prefs": the run starts without the file's values, and a save writes nothing.
TEST_F(installer_prefs, no_prefs_reads_and_writes_nothing)
{
    const std::string text = "I\n10 Version\n_lang 2\n_proxy_host p:3128\n_lookup_host h:1\n";
    write_file(file(), text);
    g_command_line.parse_text("--no_prefs");
    pref_read_installer_values();
    EXPECT_EQ(UTL_get_pref("_lookup_host", "none"), "none");
    pref_apply_installer_values();
    std::string proxy;
    UTL_http_get_proxy(proxy);
    EXPECT_EQ(proxy, "");
    EXPECT_EQ(TRN_shell_language(), 1);
    UTL_http_set_proxy("new:1");
    EXPECT_TRUE(pref_save_installer_prefs(true));
    EXPECT_EQ(read_file(file()), text);
    EXPECT_FALSE(pref_run_saves_installer_prefs(false));
}

// Which ends save: a watched run, and "--prefs" whatever the run; never one that nobody watches,
// a scripted run or "--no_prefs".
TEST_F(installer_prefs, only_watched_runs_save_unless_prefs_asks)
{
    const struct {
        const char* line;
        bool unattended;
        bool saves;
    } rows[] = {
        {"", false, true},
        {"", true, false},
        {"--script", false, false},
        {"--ui_script=a.txt", false, false},
        {"--prefs", true, true},
        {"--prefs --script", false, true},
        {"--no_prefs", false, false},
        {"--no_prefs --prefs", false, false},
    };
    for (const auto& r : rows) {
        g_command_line.clear();
        g_command_line.parse_text(r.line);
        EXPECT_EQ(pref_run_saves_installer_prefs(r.unattended), r.saves)
            << r.line << (r.unattended ? " unattended" : "");
    }
}

TEST_F(installer_prefs, is_the_source_behind_the_preference_accessor)
{
    write_file(file(), "I\n10 Version\n_lang 2\n_lookup_host 127.0.0.1:8123\n");
    EXPECT_EQ(UTL_get_pref("_lookup_host", "fallback"), "fallback");
    pref_exchange_group(pref_group_installer, 0);
    EXPECT_EQ(UTL_get_pref("_lookup_host", "fallback"), "127.0.0.1:8123");
    EXPECT_EQ(UTL_get_pref("_missing", "fallback"), "fallback");
    EXPECT_EQ(TRN_choose_language(), 2);

    g_command_line.parse_text("--pref:_lookup_host=10.1.1.1:80");
    EXPECT_EQ(UTL_get_pref("_lookup_host", "fallback"), "10.1.1.1:80");
}

// Every stored row of the settings table, and a stored row of a test's own (a check box of a new
// page is one such row), is written by the save and read back by the next start, from a value
// set the way a screen sets it.
TEST_F(installer_prefs, every_stored_row_round_trips_through_the_save)
{
    std::vector<UTL_setting_row> rows(UTL_setting_rows().begin(), UTL_setting_rows().end());
    const UTL_setting_row box{.key = "_test_box",
                              .type = UTL_setting_type::integer,
                              .default_value = "0",
                              .home = UTL_setting_home::installer_prefs,
                              .stored = true};
    rows.push_back(box);
    std::map<std::string, std::string> chosen;
    for (const UTL_setting_row& row : rows) {
        if (!row.stored) continue;
        chosen[row.key] = row.type == UTL_setting_type::integer ? "1" : "chosen.example:3128";
        ASSERT_TRUE(pref_set_row_value(row, chosen[row.key])) << row.key;
    }
    ASSERT_EQ(chosen.size(), 4u);
    ASSERT_TRUE(pref_exchange_installer_rows(pref_file::k_write, rows));
    EXPECT_NE(read_file(file()).find("\n_test_box 1\n"), std::string::npos) << read_file(file());

    // The next start: nothing of this run's choices is left but the file.
    pref_reset_installer_source();
    g_get_beta.store(false);
    UTL_http_set_proxy("");
    pref_install_installer_source();
    for (const auto& [key, value] : chosen) EXPECT_NE(pref_installer_value(key), value) << key;
    ASSERT_TRUE(pref_exchange_installer_rows(pref_file::k_read, rows));
    for (const auto& [key, value] : chosen) EXPECT_EQ(pref_installer_value(key), value) << key;
}

// A screen sets a stored row only, by key, and only to a value of the row's type.
TEST_F(installer_prefs, a_screen_sets_stored_rows_by_key_with_values_of_their_type)
{
    const struct {
        const char* key;
        const char* value;
        bool taken;
    } cases[] = {
        {"_get_beta", "1", true},       {"_get_beta", "yes", false},  {"_lang", "2", true},
        {"_lookup_host", "h:1", false}, {"_no_such_key", "1", false}, {"--window", "800x600", false},
        {"_proxy_host", "p:1", true},
    };
    for (const auto& c : cases) {
        const std::string before = pref_installer_value(c.key);
        EXPECT_EQ(pref_set_installer_value(c.key, c.value), c.taken) << c.key << "=" << c.value;
        EXPECT_EQ(pref_installer_value(c.key), c.taken ? c.value : before) << c.key << "=" << c.value;
    }
    EXPECT_TRUE(g_get_beta.load());
    EXPECT_EQ(TRN_shell_language(), 2);
    ASSERT_TRUE(pref_exchange_group(pref_group_installer, 1));
    EXPECT_EQ(read_file(file()), "I\n10 Version\n_lang 2\n_get_beta 1\n_proxy_host p:1\n");
}

// Every named setting linked here (the core's, the graphics layer's and the shell's) is a row of
// the table, with its registered value as the row's default; counters (categories 0 and 2) are not.
TEST(settings_rows, every_named_setting_is_a_row_with_its_default)
{
    for (const int category : {1, 3, 4, 5}) {
        for (const UTL_tunable* t = UTL_tunable::head(category); t; t = t->next()) {
            const UTL_setting_row* row = UTL_find_setting(t->name());
            ASSERT_NE(row, nullptr) << t->name();
            EXPECT_EQ(row->home, UTL_setting_home::named_setting) << t->name();
            EXPECT_EQ(std::stof(row->default_value), t->get_float()) << t->name();
        }
    }
}

}  // namespace
