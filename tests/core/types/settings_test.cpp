// The table of settings: rows that hold together, values checked by their type, "--pref:" on
// every row, named settings set from the command line, and a settings document that names every row.
#include "core/types/UTL_option_check.h"
#include "core/types/UTL_options.h"
#include "core/types/UTL_settings.h"
#include "core/types/UTL_tunable.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const UTL_setting_row& row_of(const std::string& key_or_option)
{
    const UTL_setting_row* row = UTL_find_setting(key_or_option);
    if (!row) row = UTL_find_option(key_or_option);
    if (!row) throw std::runtime_error("no row " + key_or_option);
    return *row;
}

}  // namespace

// A row the table gets wrong shows up in "--help", the check or the save: a default its own
// type refuses, two rows for one option or key, a stored row that the installer's file does not
// hold, or an option row out of its section (it would print its heading twice).
TEST(settings, rows_hold_together)
{
    std::set<std::string> keys, options;
    int section = 0;
    const UTL_setting_row* last_option = nullptr;
    for (const UTL_setting_row& row : UTL_setting_rows()) {
        const std::string what = *row.key ? row.key : row.option;
        EXPECT_TRUE(*row.key || *row.option) << "a row names nothing";
        if (*row.key) {
            EXPECT_TRUE(keys.insert(row.key).second) << what << " twice";
        }
        if (*row.default_value) {
            EXPECT_TRUE(UTL_setting_value_fits(row, row.default_value)) << what;
        }
        if (row.stored) {
            EXPECT_EQ(row.home, UTL_setting_home::installer_prefs) << what;
        }
        if (!*row.option) continue;
        EXPECT_TRUE(options.insert(UTL_option_name(row)).second) << what << " twice";
        EXPECT_GE(static_cast<int>(row.section), section) << what << " is out of its section";
        section = static_cast<int>(row.section);
        // A row without help shares the next one's, in its own section.
        if (last_option && !*last_option->help) {
            EXPECT_EQ(last_option->section, row.section) << what;
        }
        last_option = &row;
    }
    ASSERT_NE(last_option, nullptr);
    EXPECT_NE(*last_option->help, '\0');
}

TEST(settings, values_are_checked_by_their_rows_type)
{
    const struct {
        const char* row;
        const char* value;
        bool fits;
    } cases[] = {
        {"_cli_port", "49001", true},
        {"_cli_port", "-1", true},
        {"_cli_port", "4x", false},
        {"_cli_port", "", false},
        {"--num_workers", "4", true},
        {"--num_workers", "0", false},
        {"--give_up_after", "2.5", true},
        {"--give_up_after", "0", false},
        {"--give_up_after", "inf", false},
        {"runloop/tasks_per_frame", "-2.5", true},
        {"runloop/tasks_per_frame", "nan", false},
        {"--window", "1280x720", true},
        {"--window", "0x720", false},
        {"--window", "1x1x1", false},
        {"--os", "LIN", true},
        {"--os", "MAC", false},
        {"_lookup_host", "any text", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTL_setting_value_fits(row_of(c.row), c.value), c.fits) << c.row << "=" << c.value;
}

// "--pref:" reaches every row by its key; a value its row cannot take is dropped (and named at
// start-up), so the stored value holds; an empty value and keys of no row pass as given.
TEST(settings, pref_overrides_of_the_wrong_type_are_dropped)
{
    command_line_options o;
    o.parse_text(
        "--pref:_cli_port=abc --pref:_lang=2 --pref:_lookup_host=h:1 --pref:_cli_idle_timeout= "
        "--pref:runloop/tasks_per_frame=x --pref:zz=1");
    EXPECT_EQ(o.pref_override("_cli_port"), std::nullopt);
    EXPECT_EQ(o.pref_override("runloop/tasks_per_frame"), std::nullopt);
    EXPECT_EQ(o.pref_override("_lang"), "2");
    EXPECT_EQ(o.pref_override("_lookup_host"), "h:1");
    EXPECT_EQ(o.pref_override("_cli_idle_timeout"), "");
    EXPECT_EQ(o.pref_override("zz"), "1");
}

TEST(settings, the_check_names_unknown_keys_and_values_of_the_wrong_type)
{
    const struct {
        const char* line;
        std::vector<std::vector<std::string>> problems;  // option as given, form, unknown key
    } cases[] = {
        {"--pref:_cli_port=49001 --pref:install/readers_per_server=8 --pref:_lookup_host= --pref:m_bpp=16", {}},
        {"--pref:_lookup_hots=h:1", {{"--pref:_lookup_hots=h:1", "", "_lookup_hots"}}},
        {"--pref:_cli_port=abc", {{"--pref:_cli_port=abc", "--pref:_cli_port=<whole number>", ""}}},
        {"--pref:install/readers_per_server=0",
         {{"--pref:install/readers_per_server=0", "--pref:install/readers_per_server=N", ""}}},
    };
    for (const auto& c : cases) {
        command_line_options o;
        o.parse_text(c.line);
        std::vector<std::vector<std::string>> found;
        for (const UTL_option_problem& p : UTL_check_options(o)) found.push_back({p.option, p.form, p.pref_key});
        EXPECT_EQ(found, c.problems) << c.line;
    }
}

// "--pref:<name>" sets a named setting once registration has ended; a value that is not a number
// leaves it as it was.
TEST(settings, named_settings_take_pref)
{
    const command_line_options saved = g_command_line;
    g_command_line.parse_text("--pref:runloop/tasks_per_frame=7 --pref:runloop/time_per_frame_usec=abc");
    UTL_apply_named_setting_overrides();
    EXPECT_EQ(g_core_tunables.runloop_tasks_per_frame.get_float(), 7.0f);
    EXPECT_EQ(g_core_tunables.runloop_time_per_frame_usec.get_float(), 5000.0f);
    g_core_tunables.runloop_tasks_per_frame.set(15.0f);
    g_command_line = saved;
}

// A row the user can set is one the settings document names: its key, or its option's name.
TEST(settings, the_settings_document_names_every_row)
{
    const std::string doc = talvor_test::read_file(TALVOR_SOURCE_DIR "/docs/settings.md");
    ASSERT_FALSE(doc.empty());
    std::vector<std::string> missing;
    for (const UTL_setting_row& row : UTL_setting_rows()) {
        const std::string name = *row.key ? row.key : UTL_option_name(row);
        if (doc.find("`" + name) == std::string::npos) missing.push_back(name);
    }
    EXPECT_EQ(missing, std::vector<std::string>{});
}
