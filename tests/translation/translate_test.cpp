/*
 * Tests the translation layer from placeholder filling up to the choice of a language. Most tests
 * create a log_capture, load a small language file written in the test, and compare both the
 * translated texts and the log. Language, command line, environment and hooks belong to the whole
 * process, so tests that change the environment or the shell language set them back at their end.
 * Table 0 holds ordinary translations and table 1 the genitive forms, chosen by the second
 * argument of TRN_translate.
 */
#include "tests/translation/trn_fixture.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <cstdlib>
#include <filesystem>

using trn_test::log_capture;

namespace {

// Positions in the language table, as trn_languages checks it: 1 is "Français" and 3 has the code
// "ru". Index 0 is English.
const int k_french = 1, k_german = 2, k_russian = 3;

// The number picks the argument and the label after the colon is ignored, so a translation may
// reorder its parameters. A number that is 0 or above the argument count leaves the placeholder as
// it stands, and so does a missing closing percent sign.
TEST(trn_fill_params, fills_numbered_placeholders)
{
    struct row {
        const char* templ;
        std::vector<std::string> args;
        const char* expected;
    } rows[] = {
        {"Deleting %1:file% (%2:count% left)", {"log.txt", "3"}, "Deleting log.txt (3 left)"},
        {"%2:b% %1:a%", {"x", "y"}, "y x"},
        {"50% done", {"x"}, "50% done"},
        {"%3:c% of %1:a%", {"x", "y"}, "%3:c% of x"},
        {"%0:zero% %1:a%", {"x"}, "%0:zero% x"},
        {"%1:a% and %1:a%", {"%1:x%"}, "%1:x% and %1:x%"},  // an argument is never rescanned
        {"open %1:a", {"x"}, "open %1:a"},
        {"", {"x"}, ""},
    };
    for (const row& r : rows) {
        std::vector<const std::string*> args;
        for (const std::string& a : r.args) args.push_back(&a);
        EXPECT_EQ(TRN_fill_params(r.templ, static_cast<int>(args.size()), args.data()), r.expected) << r.templ;
    }
    // Placeholders that touch: the percent sign that closes one must not be taken as the opening
    // of the next.
    EXPECT_EQ(TRN_format6("%6:f%%5:e%%4:d%%3:c%%2:b%%1:a%", "1", "2", "3", "4", "5", "6"), "654321");
    // A label may contain spaces, and an empty argument still replaces its placeholder.
    EXPECT_EQ(TRN_format2("HTTP Error %1:cryptic error number% (%2:explanation%)", "418", ""), "HTTP Error 418 ()");
}

TEST(trn_fill_params, placeholder_numbers_are_read_the_same_way)
{
    // The text has 2, 1, 1 and the result is sorted with repeats kept, so two texts with the same
    // parameters in another order give equal lists. The lone "50%" adds nothing.
    EXPECT_EQ(TRN_placeholder_numbers("%2:b% and %1:a% at 50% %1:a%"), (std::vector<int>{1, 1, 2}));
    // A percent sign and a later colon do not make a placeholder without a number between them.
    EXPECT_EQ(TRN_placeholder_numbers("100% sure: yes"), std::vector<int>{});
}

// Letters turn into X while spaces, punctuation, "|", braces and placeholder numbers stay.
// "Français" is 9 bytes but gives 8 X's, so the count goes by character. In the plural call, 2
// first selects "two-files", which is then masked.
TEST(trn_translate, debug_mode_keeps_only_structure)
{
    log_capture log;
    TRN_set_debug_hard_coded_strings(1);
    EXPECT_EQ(TRN_translate("Copy %1:n% files"), "XXXX %1:X% XXXXX");
    EXPECT_EQ(TRN_translate("Français|tip {h}"), "XXXXXXXX|XXX {X}");
    EXPECT_EQ(TRN_translate_plural(2, "one file", "two-files"), "XXX-XXXXX");
}

TEST(trn_translate, translate_test_option_turns_debug_mode_on_at_load)
{
    log_capture log;
    // The option must be parsed before the load, which is where it takes effect; TRN_use_english()
    // counts as one.
    g_command_line.parse_text("--translate_test");
    TRN_use_english();
    EXPECT_EQ(TRN_translate("Hi"), "XX");
}

// Accepts blanks before the keyword, a tab after it, a CRLF ending and a last line without a line
// break. One separator follows the keyword, so the second space in the last entry belongs to the
// text. STRINGX is another word than STRING, and its line is passed over without an error.
TEST(trn_loader, loads_both_tables_and_unescapes_line_breaks)
{
    log_capture log;
    log.load(k_german,
             "STRING Yes====Ja\n"
             "  STRING\tTwo\\nlines====Zwei\\nZeilen\r\n"
             "GENITIVE Yes====Jaa\n"
             "# comment line\n"
             "STRINGX Bad====Schlecht\n"
             "STRING  Indented==== Eingerückt");
    EXPECT_EQ(TRN_is_translating(), k_german);
    EXPECT_EQ(TRN_translate("Yes"), "Ja");
    EXPECT_EQ(TRN_translate("Yes", 1), "Jaa");
    // The file holds a backslash and an n; the lookup uses a real line break, and so does the
    // result.
    EXPECT_EQ(TRN_translate("Two\nlines"), "Zwei\nZeilen");
    EXPECT_EQ(TRN_translate(" Indented"), " Eingerückt");
    EXPECT_EQ(TRN_translate("Bad"), "Bad");
    EXPECT_EQ(TRN_translate("Unknown"), "Unknown");
    const std::string text = log.text();
    EXPECT_NE(text.find(" ==== CHANGING LANGUAGE TO: Deutsch. ====\n"), std::string::npos);
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

// Each line but the first "Dup" carries one flaw. In the UTF-8 case, C3 opens a two-byte sequence
// but 28 is no continuation byte. In the "Name" case, the translation lacks the help tip after the
// bar.
TEST(trn_loader, reports_malformed_entries_and_keeps_what_it_can)
{
    log_capture log;
    log.load(k_german,
             "STRING No splitter\n"
             "STRING Empty right====\n"
             "STRING Copy %1:n% files====%2:n% Dateien kopieren\n"
             "STRING Bad \xC3\x28 byte====Schlecht\n"
             "STRING Name | Your name====Name\n"
             "STRING  Lead====Führend\n"
             "STRING Trail ====Hinten\n"
             "STRING Dup====Erste\n"
             "STRING Dup====Zweite\n");
    const std::string text = log.text();
    const char* expected[] = {
        "ERROR: language file line 'STRING No splitter' missing ==== splitter.\n",
        "ERROR: language file line 'STRING Empty right====' missing right side translation.\n",
        "ERROR: language file line 'STRING Copy %1:n% files====%2:n% Dateien kopieren' has incorrect translated "
        "parameters.\n",
        "ERROR: language file line 'STRING Bad \xC3\x28 byte====Schlecht' contains invalid UTF8 characters.\n",
        "ERROR: language file line 'STRING Name | Your name====Name' does not have its help tips correctly "
        "formatted.\n",
        "ERROR: language file line 'STRING  Lead====Führend' does not have the same leading spaces.\n",
        "ERROR: language file line 'STRING Trail ====Hinten' does not have the same trailing spaces.\n",
        "ERROR: language file line 'STRING Dup====Zweite' is a second translation of Dup====Erste\n",
    };
    // The messages are looked up one by one, so their order in the log is not checked.
    for (const char* line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\nlog:\n" << text;
    // Flawed entries are still stored; the first of two translations wins.
    EXPECT_EQ(TRN_translate("Copy %1:n% files"), "%2:n% Dateien kopieren");
    EXPECT_EQ(TRN_translate("Dup"), "Erste");
    // An entry without a right side falls back to its English text and does not translate to
    // nothing.
    EXPECT_EQ(TRN_translate("Empty right"), "Empty right");
}

// Three ways to fail: version 899 where 900 is required, a file that does not exist, and a header
// without its TRANSLATION line. None of them translates anything, yet the requested language still
// sets the plural rule: for 0, French takes "file" where English would take "files".
TEST(trn_loader, bad_or_missing_file_leaves_english_with_the_rows_plural_rule)
{
    log_capture log;
    talvor_test::write_file(log.dir().file("old.txt"), "I\n899 Version\nTRANSLATION\nSTRING Yes====Oui\n");
    TRN_load_language_file(k_french, log.dir().file("old.txt"));
    EXPECT_EQ(TRN_is_translating(), 0);
    EXPECT_EQ(TRN_translate("Yes"), "Yes");
    EXPECT_EQ(TRN_translate_plural(0, "file", "files"), "file");  // French rule
    TRN_load_language_file(k_french, log.dir().file("missing.txt"));
    talvor_test::write_file(log.dir().file("nokey.txt"), "I\n900 Version\nSTRING Yes====Oui\n");
    TRN_load_language_file(k_french, log.dir().file("nokey.txt"));
    EXPECT_EQ(TRN_translate("Yes"), "Yes");
    const std::string text = log.text();
    EXPECT_NE(text.find("Translation file " + log.dir().file("old.txt") + " is not version 900 or has a bad header.\n"),
              std::string::npos);
    // The absent TRANSLATION line is reported with the same message as a wrong version.
    EXPECT_NE(text.find("Translation file " + log.dir().file("nokey.txt") + " is not version 900"), std::string::npos);
    EXPECT_NE(text.find("Could not find translation file: " + log.dir().file("missing.txt") + "; using English.\n"),
              std::string::npos);
}

// The count selects the singular or plural text, and that text is then translated. English uses
// the singular for 1 alone; French uses it for 0 as well. The first two checks run before a file
// is loaded.
TEST(trn_plural, english_and_french_rules)
{
    log_capture log;
    EXPECT_EQ(TRN_translate_plural(0, "%1:n% file", "%1:n% files"), "%1:n% files");
    EXPECT_EQ(TRN_translate_plural(1, "%1:n% file", "%1:n% files"), "%1:n% file");
    log.load(k_french, "STRING %1:n% file====%1:n% fichier\nSTRING %1:n% files====%1:n% fichiers\n");
    EXPECT_EQ(TRN_translate_plural(0, "%1:n% file", "%1:n% files"), "%1:n% fichier");
    EXPECT_EQ(TRN_translate_plural(1, "%1:n% file", "%1:n% files"), "%1:n% fichier");
    EXPECT_EQ(TRN_translate_plural(2, "%1:n% file", "%1:n% files"), "%1:n% fichiers");
}

// The last digits decide: 21 and 101 take the singular, 22 and 104 the genitive, and the rest the
// plural. 11 to 14 are exceptions by their last two digits, so 111 is plural although it ends in
// 1. The genitive entry is found under the English plural, "files".
TEST(trn_plural, russian_rule_uses_the_genitive_table_for_2_to_4)
{
    log_capture log;
    log.load(k_russian,
             "STRING file====файл\nSTRING files====файлов\nGENITIVE files====файла\n"
             "GENITIVE lonely====одинокий\n");
    struct row {
        int count;
        const char* expected;
    } rows[] = {{1, "файл"},    {3, "файла"},   {22, "файла"},   {104, "файла"}, {5, "файлов"}, {11, "файлов"},
                {12, "файлов"}, {14, "файлов"}, {111, "файлов"}, {0, "файлов"},  {21, "файл"},  {101, "файл"}};
    for (const row& r : rows) EXPECT_EQ(TRN_translate_plural(r.count, "file", "files"), r.expected) << r.count;
    // Without a genitive entry the plural of table 0 stands in.
    log.load(k_russian, "STRING file====файл\nSTRING files====файлов\n");
    EXPECT_EQ(TRN_translate_plural(3, "file", "files"), "файлов");
    // The warning stems from the first load, where "lonely" had a GENITIVE line but no STRING
    // line; the captured log covers both loads.
    EXPECT_EQ(log.text().find("WARNING: language file line lonely====одинокий is provided in genitive but not plural "
                              "case.\n") != std::string::npos,
              true);
}

// "Yes" has a translation and is not written; the repeated text appears once. A miss in the
// genitive table is also written as a STRING line. With the text on both sides and its line break
// escaped, the output has the form of a language file's entries.
TEST(trn_untranslated, each_missing_text_is_written_once_escaped)
{
    log_capture log;
    log.collect_untranslated_here();
    log.load(k_german, "STRING Yes====Ja\n");
    EXPECT_TRUE(TRN_is_collecting_untranslated());
    TRN_translate("Yes");
    TRN_translate("Two\nlines");
    TRN_translate("Two\nlines");
    TRN_translate("Other", 1);
    // Read while collecting is still on, so entries must reach the file without waiting for an end
    // of the collection.
    EXPECT_EQ(talvor_test::read_file(log.dir().file("Untranslated Strings.txt")),
              "STRING Two\\nlines====Two\\nlines\nSTRING Other====Other\n");
}

TEST(trn_untranslated, the_option_or_the_preference_turns_collecting_on)
{
    const struct {
        const char* command_line;
        bool collecting;
    } rows[] = {
        {"", false},
        {"--missing_strings", true},
        {"--pref:_dump_untran_strings=1", true},
        {"--pref:_dump_untran_strings=0", false},
    };
    for (const auto& r : rows) {
        log_capture log;
        // Points the product's root folder at the test's own, where the file is then looked for.
        // This and the command line are set before the load.
        sim_product_info::get().m_root_folder = log.dir().str();
        g_command_line.parse_text(r.command_line);
        log.load(k_german, "STRING Yes====Ja\n");
        EXPECT_EQ(TRN_is_collecting_untranslated(), r.collecting) << r.command_line;
        TRN_translate("Missing");
        // With collecting off, a missing text must not even create an empty file.
        EXPECT_EQ(std::filesystem::exists(log.dir().file("Untranslated Strings.txt")), r.collecting) << r.command_line;
    }
}

// A known --lang code wins over the system. Otherwise LANGUAGE is tried before LC_ALL, and its
// first entry wins: "ru:de" gives Russian although LC_ALL says French. A system language outside
// the table, such as Swedish, or the C locale gives -1.
TEST(trn_choice, default_language_from_option_then_system)
{
    log_capture log;
    struct row {
        const char* command_line;
        const char* language;
        const char* lc_all;
        int expected;
    } rows[] = {
        {"--lang=de", "", "fr_FR.UTF-8", k_german},
        {"", "", "fr_FR.UTF-8", k_french},
        {"--lang=xx", "ru:de", "fr_FR.UTF-8", k_russian},  // unknown code: the system decides
        {"", "", "C.UTF-8", -1},
        {"", "", "sv_SE.UTF-8", -1},
    };
    for (const row& r : rows) {
        g_command_line.clear();
        g_command_line.parse_text(r.command_line);
        setenv("LANGUAGE", r.language, 1);
        setenv("LC_ALL", r.lc_all, 1);
        EXPECT_EQ(TRN_default_language(), r.expected) << r.command_line << " " << r.lc_all;
    }
    // The environment belongs to the process and would steer later tests.
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
}

// The expected language shows which source won: German comes from --lang, Russian from the stored
// preference and French from the system.
TEST(trn_choice, lang_option_then_stored_preference_then_the_system)
{
    log_capture log;
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    g_command_line.parse_text("--lang=de");
    EXPECT_EQ(TRN_choose_language(), k_german);  // no "_lang" stored
    g_command_line.parse_text("--lang=de --pref:_lang=3");
    EXPECT_EQ(TRN_choose_language(), k_german) << "--lang wins over the stored language";
    g_command_line.parse_text("--lang=xx --pref:_lang=3");
    EXPECT_EQ(TRN_choose_language(), k_russian) << "a code that names no language does not";
    g_command_line.parse_text("--pref:_lang=3");
    EXPECT_EQ(TRN_choose_language(), k_russian);
    // The reader stands in for the stored preference, so 42 is seen although --pref:_lang=3 was
    // parsed last. 42 is no index of the table: the choice falls to the system's French and the
    // log says so.
    auto previous = TRN_set_lang_pref_reader([](int) { return 42; });
    EXPECT_EQ(TRN_choose_language(), k_french);
    EXPECT_NE(log.text().find("Resetting language selection to fr"), std::string::npos);
    g_command_line.clear();
    setenv("LC_ALL", "C", 1);
    // With no option, a stored value outside the table and a locale without a language, nothing is
    // left to choose from.
    EXPECT_EQ(TRN_choose_language(), -1);
    // The hook would otherwise go on returning 42 to later tests.
    TRN_set_lang_pref_reader(previous);
    unsetenv("LC_ALL");
}

TEST(trn_choice, disc_language_list_restricts_and_switches)
{
    log_capture log;
    const std::string marker = log.dir().file("disc.txt");
    // Two lines count here, "LANG de" behind blanks and "LANG" with a tab before "fr". LANGUAGE is
    // a different keyword, and zz names no known language.
    talvor_test::write_file(marker, "I\n1000 Version\nDVD\n  LANG de\nLANGUAGE x\nLANG\tfr\nLANG zz\n");
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    TRN_set_shell_language(k_russian);
    TRN_read_language_list(marker);
    // The list keeps the file's order, not the table's. Russian is not on it, so the shell
    // language moves to French, which the system asks for, and not to German, the first entry.
    EXPECT_EQ(TRN_available_languages(), (std::vector<int>{k_german, k_french}));
    EXPECT_EQ(TRN_shell_language(), k_french);
    EXPECT_EQ(TRN_is_translating(), k_french);  // the real French resource was loaded
    // Put every language back for the other tests.
    talvor_test::write_file(marker,
                            "LANG en\nLANG fr\nLANG de\nLANG ru\nLANG it\nLANG es\nLANG pt\nLANG ja\nLANG zh\n");
    // This second list has no header lines and is read all the same.
    TRN_read_language_list(marker);
    EXPECT_EQ(TRN_available_languages().size(), 9u);
    TRN_set_shell_language(-1);
    unsetenv("LC_ALL");
}

TEST(trn_choice, reload_outside_the_table_means_english)
{
    log_capture log;
    // The table runs from 0 to 8, so 9 is the first index past its end; 0 is English itself.
    for (int index : {-1, 0, 9}) {
        TRN_set_shell_language(index);
        TRN_reload();
        EXPECT_EQ(TRN_is_translating(), 0) << index;
    }
    TRN_set_shell_language(k_german);
    // Setting the shell language is followed by a reload, which is what loads the German texts.
    TRN_reload();
    EXPECT_EQ(TRN_is_translating(), k_german);
    TRN_set_shell_language(-1);
}

TEST(trn_languages, table_and_locale)
{
    EXPECT_EQ(TRN_language_display_name(1), "Français");
    EXPECT_EQ(TRN_language_display_name(7), "日本語");
    EXPECT_EQ(TRN_language_code(3), "ru");
    // An index past the end gives an empty code.
    EXPECT_EQ(TRN_language_code(9), "");
    locale_t l = TRN_current_locale();
    ASSERT_NE(l, locale_t(nullptr));
    // Both letters lie outside ASCII, so the locale must bring case rules for wide characters.
    EXPECT_EQ(towupper_l(L'é', l), L'É');
    EXPECT_EQ(towupper_l(L'я', l), L'Я');
}

}  // namespace
