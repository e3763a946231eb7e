/*
 * Checks the preference store against real files: what loading keeps, what saving writes, and when
 * a save must leave the file alone. The fixture points XDG_DATA_HOME at a temporary directory
 * before the test body runs, so the global kind's file falls inside it. A typical test writes that
 * file, builds a store from it, changes a value, saves, and compares the text on disk. The dirty
 * flag ties these steps together: a change sets it and a completed save clears it.
 */
#include "core/files/UTL_prefs.h"

#include "core/files/FILE_paths.h"
#include "core/types/UTL_options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

using talvor_test::read_file;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

// Comparing lines as a multiset ignores their order but still counts duplicates, so a line written
// twice is noticed.
std::multiset<std::string> lines_of(const std::string& text)
{
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

// The global kind's file lives in the local application data folder, pointed at a temp folder.
class prefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_saved = old ? old : "";
        // Kept apart from m_saved, where a variable that was unset and one that was empty would
        // both read as "".
        m_had = old != nullptr;
        setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
        m_file = m_dir.file("Talvor 11 Preferences.prf");
    }
    void TearDown() override
    {
        if (m_had) setenv("XDG_DATA_HOME", m_saved.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }
    temp_dir m_dir;
    std::string m_file, m_saved;
    bool m_had = false;
};

}  // namespace

TEST_F(prefs, loads_values_sections_and_comments_and_saves_them_back)
{
    write_file(m_file,
               "I\n1100 Version\n  # comment\ncolor red light\nP audio volume 0.5\nP audio mute  \n"
               "P video size 3\nmulti a\\nb\\rc\nrepeat 1\nrepeat 2\n");
    sim_prefs store(sim_prefs::k_global_kind);
    EXPECT_EQ(store.path(), m_file);
    EXPECT_EQ(store.lookup("color", "?"), "red light");
    EXPECT_EQ(store.get_value("multi", "?"), "a\nb\rc");
    EXPECT_EQ(store.lookup("repeat", "?"), "2");
    EXPECT_EQ(store.lookup("#", "absent"), "absent");
    // The three are color, multi and repeat: the "P" lines go to m_sections, the comment is
    // dropped, and the second repeat replaces the first.
    EXPECT_EQ(store.m_values.size(), 3u);
    ASSERT_EQ(store.m_sections["audio"].size(), 2u);
    EXPECT_EQ(store.m_sections["audio"][0], (std::pair<std::string, std::string>{"volume", "0.5"}));
    EXPECT_EQ(store.m_sections["audio"][1], (std::pair<std::string, std::string>{"mute", ""}));
    EXPECT_FALSE(store.is_dirty());

    store.set_value("uuid", "1234");
    EXPECT_TRUE(store.is_dirty());
    store.save();
    EXPECT_FALSE(store.is_dirty());
    const std::string saved = read_file(m_file);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // multiset below could not tell that the two header lines come first.
    EXPECT_EQ(saved.rfind("I\n1100 Version\n", 0), 0u);
    EXPECT_EQ(lines_of(saved),
              (std::multiset<std::string>{"I", "1100 Version", "color red light", "multi a\\nb\\rc", "repeat 2",
                                          "uuid 1234", "P audio volume 0.5", "P audio mute ", "P video size 3"}));
    sim_prefs again(sim_prefs::k_global_kind);
    EXPECT_EQ(again.m_values, store.m_values);
    EXPECT_EQ(again.m_sections, store.m_sections);
}

TEST_F(prefs, an_empty_value_is_announced_and_kept)
{
    write_file(m_file, "I\n1100 Version\nlonely\nother  \n");
    ::testing::internal::CaptureStdout();
    // The messages are printed while the constructor loads the file, so the capture has to be
    // running already.
    sim_prefs store(sim_prefs::k_global_kind);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Value for key lonely empty\nValue for key other empty\n");
    // A key without a value is present with an empty string, so the default given to lookup is not
    // used.
    EXPECT_EQ(store.lookup("lonely", "default"), "");
}

TEST_F(prefs, saves_only_what_changed_and_only_when_allowed)
{
    sim_prefs store(sim_prefs::k_global_kind);  // no file yet
    store.set_value("a", "1");
    // An entry with an empty key is left out of the saved file, as the expected lines below show.
    store.m_sections["s"].emplace_back("", "dropped");
    store.m_sections["s"].emplace_back("k", "kept");
    store.save();
    EXPECT_EQ(lines_of(read_file(m_file)), (std::multiset<std::string>{"I", "1100 Version", "a 1", "P s k kept"}));

    // With the file gone, any write would show up as a new file.
    std::filesystem::remove(m_file);
    store.set_value("a", "1");  // unchanged: stays clean, nothing is written
    EXPECT_FALSE(store.is_dirty());
    store.save();
    EXPECT_FALSE(std::filesystem::exists(m_file));

    // Only the global store saves by itself.
    sim_prefs local(3, true);
    EXPECT_EQ(local.path(), "Output/preferences/Screen Resolution.prf");
    local.set_value("x", "y");
    local.save();
    EXPECT_TRUE(local.is_dirty());
}

TEST_F(prefs, never_overwrites_a_file_it_did_not_load)
{
    // The binary row passes a length so that its NUL bytes are kept, and splits its literal
    // because the hex escape would otherwise take the E and F that follow as further digits.
    const struct {
        const char* name;
        std::string contents;
        bool skip_load;
    } cases[] = {
        {"newer version", "I\n1200 Version\nimportant yes\n", false},
        {"not a preference file",
         std::string("\x7F"
                     "ELF\0\0binary",
                     11),
         false},
        {"load skipped", "I\n1100 Version\nimportant yes\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(m_file, c.contents);
        sim_prefs store(sim_prefs::k_global_kind, c.skip_load);
        EXPECT_TRUE(store.m_values.empty());
        store.set_value("uuid", "1234");
        store.save();
        // The forced save is refused as well, and the store stays dirty because its change never
        // reached the disk.
        store.save_forced(true);
        EXPECT_EQ(read_file(m_file), c.contents);
        EXPECT_TRUE(store.is_dirty());
    }
    // An empty file holds nothing to lose.
    write_file(m_file, "");
    sim_prefs store(sim_prefs::k_global_kind);
    store.set_value("uuid", "1234");
    store.save();
    EXPECT_EQ(lines_of(read_file(m_file)), (std::multiset<std::string>{"I", "1100 Version", "uuid 1234"}));
}

TEST_F(prefs, exchange_file_reads_what_it_wrote)
{
    // The list of accepted versions ends with a 0, as it is passed without a length.
    const std::int32_t versions[] = {10, 0};
    {
        // The inner scope ends the writer's life before the reader opens the same file. The
        // reader's first word is "key", so opening has already moved it past the header.
        exchange_file out;
        ASSERT_TRUE(out.open(exchange_file::mode_write, m_dir.file("k.txt"), file_type_text, versions));
        out.m_writer << "key 1\n";
        out.close();
    }
    exchange_file in;
    ASSERT_TRUE(in.open(exchange_file::mode_read, m_dir.file("k.txt"), file_type_text, versions));
    std::string word;
    in.m_reader.scan_word(&word);
    EXPECT_EQ(word, "key");
    const std::int32_t other[] = {1100, 0};
    exchange_file wrong;
    EXPECT_FALSE(wrong.open(exchange_file::mode_read, m_dir.file("k.txt"), file_type_text, other));
    EXPECT_FALSE(wrong.open(exchange_file::mode_read, m_dir.file("missing.txt"), file_type_text, versions));
    // 7 is neither the read nor the write mode, so open fails although the file and version would
    // fit.
    EXPECT_FALSE(wrong.open(7, m_dir.file("k.txt"), file_type_text, versions));
}

TEST_F(prefs, the_global_store_skips_its_file_under_no_prefs)
{
    write_file(m_file, "I\n1100 Version\nuuid abc\n");
    // The option must be set when global() is called. Clearing it afterwards keeps it from later
    // tests, but the store stays as it was built: it still lacks the file's uuid and still refuses
    // to save over it.
    g_command_line.parse_text("--no_prefs");
    sim_prefs& global = sim_prefs::global();
    g_command_line.clear();
    EXPECT_EQ(&global, &sim_prefs::global_values());
    EXPECT_EQ(global.path(), m_file);
    EXPECT_EQ(global.lookup("uuid", "none"), "none");
    global.set_value("uuid", "new");
    global.save();
    EXPECT_EQ(read_file(m_file), "I\n1100 Version\nuuid abc\n");
}
