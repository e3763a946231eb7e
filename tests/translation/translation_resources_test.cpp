// The eight embedded translations: they load cleanly, cover every error text, keep placeholders.
#include "tests/translation/trn_fixture.h"
#include "core/types/UTL_err.h"
#include "core/files/xmap.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "tests/support/test_support.h"

namespace {

// Every code whose text comes from the translated tables.
std::vector<UTL_err_code> table_codes()
{
    std::vector<UTL_err_code> codes;
    for (int n = 20001; n <= 20016; ++n) codes.push_back(UTL_make_err(UTL_ERR_PROGRAM, n));
    for (int n : {20050, 20051, 20052, 20060, 20061, 20063}) codes.push_back(UTL_make_err(UTL_ERR_PROGRAM, n));
    for (int n : {1, 3, 6, 0x4001, 0x4005, 0x7000E, 0x70057}) codes.push_back(UTL_make_err(UTL_ERR_7ZIP, n));
    for (int n = -106; n <= -100; ++n) codes.push_back(UTL_make_err(UTL_ERR_ZIP, n));
    for (int n = 1; n <= 43; ++n) codes.push_back(UTL_make_err(UTL_ERR_ERRNO, n));
    codes.push_back(UTL_err_from_errno(ELOOP));
    // The system numbers that file operations report.
    for (int n : {2, 3, 5, 19, 32, 112, 145, 183}) codes.push_back(UTL_make_err(UTL_ERR_SYSTEM, n));
    // The transfer errors that mean the server cannot be reached.
    for (int n : {5, 6, 7, 18, 28, 52, 55, 56}) codes.push_back(UTL_make_err(UTL_ERR_CURL, n));
    for (int n : {200, 301, 400, 401, 403, 404, 408, 410, 418, 426, 429, 500, 502, 503, 504})
        codes.push_back(UTL_make_err(UTL_ERR_HTTP, n));
    return codes;
}

// The entries of a translation resource, English -> translation, read as plain lines.
std::map<std::string, std::string> entries_of(const std::string& resource)
{
    xmap_reader reader(resource);
    std::map<std::string, std::string> entries;
    std::string text(reader.m_begin, reader.m_end);
    for (const std::string& line : STR_split_lines(text)) {
        if (line.rfind("STRING ", 0) != 0) continue;
        const std::size_t split = line.find("====");
        if (split != std::string::npos) entries[line.substr(7, split - 7)] = line.substr(split + 4);
    }
    return entries;
}

// The placeholders of a text as written ("%1:label%"), sorted.
std::vector<std::string> placeholders_of(const std::string& text)
{
    std::vector<std::string> found;
    for (std::size_t p = text.find('%'); p != std::string::npos;) {
        const std::size_t colon = text.find(':', p + 1);
        const std::size_t close = colon == std::string::npos ? colon : text.find('%', colon + 1);
        if (close == std::string::npos || TRN_placeholder_numbers(text.substr(p, close - p + 1)).empty()) {
            p = text.find('%', p + 1);
            continue;
        }
        found.push_back(text.substr(p, close - p + 1));
        p = text.find('%', close + 1);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(trn_resources, every_language_loads_without_errors)
{
    for (int index = 1; index < TRN_language_count; ++index) {
        trn_test::log_capture log;
        TRN_load_language(index);
        EXPECT_EQ(TRN_is_translating(), index);
        const std::string text = log.text();
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << TRN_language_code(index) << ":\n" << text;
        EXPECT_EQ(text.find("WARNING"), std::string::npos) << TRN_language_code(index) << ":\n" << text;
        EXPECT_EQ(text.find("Could not find"), std::string::npos) << text;
    }
}

// A box that cannot draw a language shows the English of each of its texts instead.
TEST(trn_resources, a_translated_text_leads_back_to_its_english)
{
    trn_test::log_capture english_after;  // the tests after this one read English
    const std::string english =
        "Talvor could not set up the graphics system. This could be because your monitor "
        "resolution is not at least 1280x768.";
    for (int index = 1; index < TRN_language_count; ++index) {
        TRN_load_language(index);
        EXPECT_EQ(TRN_english_of(TRN_translate(english)), english) << TRN_language_code(index);
        EXPECT_EQ(TRN_english_of("a text no entry translates to"), "") << TRN_language_code(index);
    }
}

// A text with a path, a host or another text in it leads back to its English with the same in it.
TEST(trn_resources, a_filled_text_leads_back_to_its_english_with_the_same_values)
{
    trn_test::log_capture english_after;
    const struct {
        const char* english;
        std::vector<std::string> values;
    } cases[] = {
        {"The log file %1:path% cannot be written: %2:reason%", {"/home/ann/log 2.txt", "Permission denied"}},
        {"The folder %1:folder% cannot be read (%2:error%): nothing was installed into it.",
         {"/tmp/a (b)/", "Not a directory"}},
        {"%1:server% could not be reached: %2:cryptic error message%", {"127.0.0.1:9", "Connection refused"}},
    };
    for (int index = 1; index < TRN_language_count; ++index) {
        TRN_load_language(index);
        for (const auto& c : cases) {
            std::vector<const std::string*> refs;
            for (const std::string& v : c.values) refs.push_back(&v);
            const int n = static_cast<int>(refs.size());
            const std::string shown = TRN_fill_params(TRN_translate(c.english), n, refs.data());
            EXPECT_EQ(TRN_english_of(shown), TRN_fill_params(c.english, n, refs.data()))
                << TRN_language_code(index) << ": " << shown;
        }
    }
}

TEST(trn_resources, every_error_text_is_translated_in_every_language)
{
    trn_test::log_capture log;
    log.collect_untranslated_here();

    std::vector<std::string> english;
    for (UTL_err_code code : table_codes()) english.push_back(FILE_get_error_text(code));
    for (int index = 1; index < TRN_language_count; ++index) {
        TRN_load_language(index);
        int same = 0;
        const std::vector<UTL_err_code> codes = table_codes();
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const std::string text = FILE_get_error_text(codes[i]);
            if (text == english[i]) ++same;
        }
        // Only the generic "Error f:n" forms of codes without a text, and "OK" where it stays
        // "OK", read the same as in English.
        int generic = 0;
        for (const std::string& e : english) generic += e.rfind("Error ", 0) == 0 && e.find(':') != std::string::npos;
        EXPECT_LE(same, generic + 1) << TRN_language_code(index);
    }
    // Any text looked up but missing from a file was collected here; the probe shows that
    // collecting was on.
    TRN_translate("probe");
    EXPECT_EQ(talvor_test::read_file(log.dir().file("Untranslated Strings.txt")), "STRING probe====probe\n");
}

// The system's reasons that the program shows of files and folders read in the run's language,
// whichever family the failing step gave: the code that file operations give (the system family
// where it has the error, else the table's), and the table's own.
TEST(trn_resources, the_systems_reasons_read_in_the_runs_language)
{
    trn_test::log_capture english_after;
    const struct {
        int linux_errno;
        const char* given;  // the reason from the code file operations give, in English
        const char* table;  // the same from the table's code
    } reasons[] = {
        {ENOSPC, "No space left on device", "No space left on device. Perhaps your hard drive is full"},
        {ENOTDIR, "Not a directory", "Not a directory"},
        {EISDIR, "Is a directory", "Is a directory"},
        {EROFS, "Read-only file system", "The destination file system is read-only"},
        {EEXIST, "File exists", "File exists"},
        {EACCES, "Permission denied",
         "Permission denied. Perhaps you do not have access to a directory or file system"},
        {ENOENT, "No such file or directory", "No such file or directory"},
        {ELOOP, "Too many levels of symbolic links", "Too many levels of symbolic links"},
    };
    for (int index = 0; index < TRN_language_count; ++index) {
        if (index == 0) TRN_use_english();
        else TRN_load_language(index);
        for (const auto& r : reasons) {
            SCOPED_TRACE(std::string(TRN_language_code(index)) + " " + r.given);
            const std::pair<UTL_err_code, const char*> codes[] = {{UTL_err_from_errno_readable(r.linux_errno), r.given},
                                                                  {UTL_err_from_errno(r.linux_errno), r.table}};
            for (const auto& [code, english] : codes) {
                const std::string shown = FILE_get_error_text(code);
                if (index == 0) {
                    EXPECT_EQ(shown, english);
                    continue;
                }
                EXPECT_NE(shown, english);
                EXPECT_EQ(TRN_english_of(shown), english) << shown;
            }
        }
    }
}

TEST(trn_resources, placeholders_and_outer_blanks_survive_translation)
{
    // Every file translates the same English texts as the French one.
    const auto reference = entries_of("RESOURCE:French.txt");
    ASSERT_GT(reference.size(), 90u);
    for (int index = 1; index < TRN_language_count; ++index) {
        const auto entries = entries_of(TRN_language_row(index).resource);
        EXPECT_EQ(entries.size(), reference.size()) << TRN_language_code(index);
        for (const auto& [en, tr] : entries) {
            EXPECT_TRUE(reference.count(en)) << TRN_language_code(index) << ": " << en;
            EXPECT_EQ(placeholders_of(en), placeholders_of(tr)) << TRN_language_code(index) << ": " << tr;
            EXPECT_EQ(en.back() == ' ', tr.back() == ' ') << TRN_language_code(index) << ": '" << tr << "'";
        }
    }
}

}  // namespace

namespace {

// Decodes the C string literal that starts at text[i] (on its opening quote); i ends after it.
std::string read_literal(const std::string& text, std::size_t& i)
{
    std::string out;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    ++i;
    return out;
}

// Every English text that the program's sources hand to TRN_translate as literals (adjacent
// literals joined; each branch of a choice counted on its own).
// The literals of one call: the argument's adjacent literals joined, as the compiler joins them.
void literals_of_call(const std::string& text, std::size_t i, std::vector<std::string>& found)
{
    int depth = 1;
    std::string current;
    bool in_literal_run = false;
    while (i < text.size() && depth > 0) {
        const char c = text[i];
        if (c == '"') {
            current += read_literal(text, i);
            in_literal_run = true;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c)) && in_literal_run) {
            found.push_back(current);
            current.clear();
            in_literal_run = false;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        ++i;
    }
    if (in_literal_run) found.push_back(current);
}

std::vector<std::string> translated_literals_in(const std::filesystem::path& file)
{
    const std::string text = talvor_test::read_file(file);
    std::vector<std::string> found;
    // The core translates its own texts through its hook, the layers above directly.
    for (const std::string call : {"TRN_translate(", "UTL_translate("})
        for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1))
            literals_of_call(text, at + call.size(), found);
    return found;
}

}  // namespace

// Every user-visible text written in the program's sources has its translation in all eight files.
TEST(trn_resources, every_translated_literal_in_the_sources_has_all_eight_translations)
{
    const std::filesystem::path root = TALVOR_SOURCE_DIR;
    std::vector<std::pair<std::string, std::string>> texts;  // text, where
    for (const char* folder : {"core", "translation", "messaging", "platform", "app"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            for (const std::string& t : translated_literals_in(entry.path()))
                texts.emplace_back(t, entry.path().filename().string());
        }
    }
    ASSERT_FALSE(texts.empty());
    for (int index = 1; index < TRN_language_count; ++index) {
        const std::string resource = TRN_language_row(index).resource;
        const auto entries = entries_of(resource);
        for (const auto& [english, where] : texts) {
            // The files store line breaks as the two characters \n.
            std::string stored;
            for (char c : english) stored += c == '\n' ? std::string("\\n") : std::string(1, c);
            EXPECT_TRUE(entries.count(stored)) << resource << " lacks \"" << english << "\" (" << where << ")";
        }
    }
}

// A count before its noun: the noun agrees with the count in every language ("held 1 unsafe
// record", never "held 1 unsafe records"). Each text of the table goes through the plural choice in
// the sources (never through the plain lookup, which gives one form for every count), and every
// file translates both of its forms.
TEST(trn_resources, every_count_agrees_with_its_noun_in_every_language)
{
    const struct {
        const char* singular;
        const char* plural;
    } counted[] = {
        {"The directory on the disc held %1:count% unsafe record, which was refused.",
         "The directory on the disc held %1:count% unsafe records, which were refused."},
        {"The directory from the server held %1:count% unsafe record, which was refused.",
         "The directory from the server held %1:count% unsafe records, which were refused."},
        {"Scanning %1:number% of %2:total% file.", "Scanning %1:number% of %2:total% files."},
        {"%1:percent% %2:files done% of %3:files% file, %4:received% of %5:total%, waiting for data",
         "%1:percent% %2:files done% of %3:files% files, %4:received% of %5:total%, waiting for data"},
        {"%1:percent% %2:files done% of %3:files% file, %4:received% of %5:total%, %6:rate%/s, %7:time% left",
         "%1:percent% %2:files done% of %3:files% files, %4:received% of %5:total%, %6:rate%/s, %7:time% left"},
        {"Waiting for data from %1:number% download server.", "Waiting for data from %1:number% download servers."},
        {"Installing again %1:number% file that found no room on the disk.",
         "Installing again %1:number% files that found no room on the disk."},
        {"%1:seconds% second", "%1:seconds% seconds"},
        {"%1:minutes% minute", "%1:minutes% minutes"},
        {"%1:hours% hour", "%1:hours% hours"},
    };
    const std::filesystem::path root = TALVOR_SOURCE_DIR;
    for (const char* folder : {"core", "translation", "messaging", "platform", "app"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            for (const std::string& t : translated_literals_in(entry.path()))
                for (const auto& c : counted)
                    EXPECT_NE(t, c.plural) << entry.path().filename() << " gives every count the plural";
        }
    for (int index = 1; index < TRN_language_count; ++index) {
        const auto entries = entries_of(TRN_language_row(index).resource);
        for (const auto& c : counted) {
            EXPECT_TRUE(entries.count(c.singular)) << TRN_language_code(index) << " lacks \"" << c.singular << "\"";
            EXPECT_TRUE(entries.count(c.plural)) << TRN_language_code(index) << " lacks \"" << c.plural << "\"";
        }
    }

    // Russian has three forms: one for 1, 21, 31 ...; one for 2 to 4, 22 to 24 ...; one for the rest,
    // 11 to 14 among them.
    int russian = 0;
    for (int index = 1; index < TRN_language_count; ++index)
        if (std::string(TRN_language_code(index)) == "ru") russian = index;
    ASSERT_NE(russian, 0);
    trn_test::log_capture log;
    TRN_load_language(russian);
    const struct {
        int count;
        const char* expected;
    } forms[] = {
        {1, "Каталог на диске содержал 1 небезопасную запись; она была отклонена."},
        {3, "Каталог на диске содержал 3 небезопасные записи; они были отклонены."},
        {5, "Каталог на диске содержал 5 небезопасных записей; они были отклонены."},
        {11, "Каталог на диске содержал 11 небезопасных записей; они были отклонены."},
        {12, "Каталог на диске содержал 12 небезопасных записей; они были отклонены."},
        {21, "Каталог на диске содержал 21 небезопасную запись; она была отклонена."},
        {22, "Каталог на диске содержал 22 небезопасные записи; они были отклонены."},
        {111, "Каталог на диске содержал 111 небезопасных записей; они были отклонены."},
    };
    for (const auto& f : forms)
        EXPECT_EQ(
            TRN_format1(TRN_translate_plural(f.count, counted[0].singular, counted[0].plural), std::to_string(f.count)),
            f.expected)
            << f.count;
}
