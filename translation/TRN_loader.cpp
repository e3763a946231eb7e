// Reading translation files: "STRING <english>====<translation>" and "GENITIVE ..." lines after
// the common header (type "TRANSLATION", version 900).
#include "core/files/FILE_paths.h"
#include "translation/TRN_internal.h"
#include "translation/TRN_languages.h"
#include "translation/TRN_translate.h"
#include "core/types/UTL_string.h"
#include "core/files/xmap.h"

#include <algorithm>
#include <memory>

namespace {

// A "\r\n" pair counts as two ends; the empty line between them matches no keyword and is skipped.
bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

int leading_blanks(const std::string& s)
{
    std::size_t n = 0;
    while (n < s.size() && is_blank(s[n])) ++n;
    return static_cast<int>(n);
}

// A text of blanks alone counts in full, here and in leading_blanks; the size test keeps the index
// from going below 0.
int trailing_blanks(const std::string& s)
{
    std::size_t n = 0;
    while (n < s.size() && is_blank(s[s.size() - 1 - n])) ++n;
    return static_cast<int>(n);
}

void apply_translate_test()
{
    if (trn_has_option("--translate_test")) TRN_set_debug_hard_coded_strings(1);
}

// Empties both tables and the untranslated set and takes the row's plural rule.
std::shared_ptr<trn_tables> fresh_tables(int plural_rule)
{
    auto t = std::make_shared<trn_tables>();
    t->plural_rule = plural_rule;
    // A text already noted under the previous language can then be noted again for the new one.
    trn_clear_untranslated();
    return t;
}

// One entry line: "STRING" or "GENITIVE" after blanks, then one blank or tab, then the entry
// text verbatim to the line end. Returns the table, or -1 for any other line.
int scan_entry_text(const std::string& line, std::string* text)
{
    std::size_t p = 0;
    while (p < line.size() && is_blank(line[p])) ++p;
    static const char* const k_keywords[2] = {"STRING", "GENITIVE"};
    for (int table = 0; table < 2; ++table) {
        const std::string_view kw = k_keywords[table];
        // The blank after the keyword is required, so "STRINGS x" is no entry. Just one blank is
        // removed: in "STRING  Hello" the second belongs to the text, which keeps leading spaces
        // significant.
        if (line.compare(p, kw.size(), kw) == 0 && p + kw.size() < line.size() && is_blank(line[p + kw.size()])) {
            *text = line.substr(p + kw.size() + 1);
            return table;
        }
    }
    return -1;
}

// The opening quote is written here, so what has to bring the closing quote and the line break.
void report(const std::string& line, const std::string& what)
{
    trn_log_raw("ERROR: language file line '" + line + what);
}

// Problems are logged and nothing is rejected: parse_entries stores the entry whatever is found
// here.
void check_entry(const std::string& line, const std::string& english, const std::string& translated)
{
    if (TRN_placeholder_numbers(english) != TRN_placeholder_numbers(translated))
        report(line, "' has incorrect translated parameters.\n");
    if (!FILE_is_valid_utf8(line.data(), line.data() + line.size()))
        report(line, "' contains invalid UTF8 characters.\n");
    std::string e_parts[3], t_parts[3];
    split_label_help_tip(english, e_parts[0], e_parts[1], e_parts[2]);
    split_label_help_tip(translated, t_parts[0], t_parts[1], t_parts[2]);
    for (int i = 0; i < 3; ++i) {
        if (!e_parts[i].empty() && t_parts[i].empty()) {
            report(line, "' does not have its help tips correctly formatted.\n");
            // One report a line is enough, even when several parts are missing.
            break;
        }
    }
    if (leading_blanks(english) != leading_blanks(translated))
        report(line, "' does not have the same leading spaces.\n");
    if (trailing_blanks(english) != trailing_blanks(translated))
        report(line, "' does not have the same trailing spaces.\n");
}

// Walks the reader's buffer directly from where the header check left the cursor, and does not
// move the cursor itself.
void parse_entries(const xmap_reader& reader, trn_tables& t)
{
    const char* p = reader.m_cursor;
    const char* end = reader.m_end;
    while (p < end) {
        const char* line_end = p;
        while (line_end < end && !is_line_end(*line_end)) ++line_end;
        const std::string line(p, line_end);
        // Steps over the end character, but not past the buffer when the last line has none.
        p = line_end < end ? line_end + 1 : end;

        std::string text;
        const int table = scan_entry_text(line, &text);
        if (table < 0) continue;
        // The first "====" splits the line; a later one stays in the translation.
        const std::size_t split = text.find("====");
        if (split == std::string::npos) {
            report(line, "' missing ==== splitter.\n");
            continue;
        }
        // For "Hello====" split is 5 and the size 9, so 5 + 4 reaches the end and there is no
        // translation to store.
        if (split + 4 >= text.size()) {
            report(line, "' missing right side translation.\n");
            continue;
        }
        std::string english = text.substr(0, split);
        std::string translated = text.substr(split + 4);
        // Unescaped after the split, so that the keys hold real line breaks like the texts the
        // program looks up.
        STR_unescape_line_breaks(english);
        STR_unescape_line_breaks(translated);
        check_entry(line, english, translated);
        // emplace keeps the first translation of a text; a later one is logged and dropped, even
        // if it is identical.
        auto [it, inserted] = t.table[table].emplace(english, translated);
        if (!inserted)
            trn_log_raw("ERROR: language file line '" + line + "' is a second translation of " + english +
                        "====" + it->second + "\n");
    }
}

// Under plural rule 2, counts such as 5 or 11 look the plural up in table 0, so a text found just
// in the genitive table would show in English for them.
void warn_genitive_without_plural(const trn_tables& t)
{
    std::vector<const std::pair<const std::string, std::string>*> missing;
    for (const auto& entry : t.table[1])
        if (!t.table[0].count(entry.first)) missing.push_back(&entry);
    // An unordered_map has no dependable order; sorting by the English text keeps the log the same
    // from run to run.
    std::sort(missing.begin(), missing.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* entry : missing)
        trn_log_raw("WARNING: language file line " + entry->first + "====" + entry->second +
                    " is provided in genitive but not plural case.\n");
}

}  // namespace

void TRN_load_language_file(int index, const std::string& path)
{
    apply_translate_test();
    trn_log_raw(" ==== CHANGING LANGUAGE TO: " + TRN_language_display_name(index) + ". ====\n");

    const TRN_language& row = TRN_language_row(index);
    std::shared_ptr<trn_tables> t = fresh_tables(row.plural_rule);
    // Until the file is read the program is in English, with the row's plural rule.
    trn_publish_tables(std::make_shared<const trn_tables>(*t));

    xmap_reader reader;
    if (path.empty() || !reader.open(path)) {
        trn_log_raw("Could not find translation file: " + path + "; using English.\n");
        return;
    }
    static const std::int32_t k_versions[] = {900, 0};
    // Returning here leaves the empty tables published above in use, so texts stay in English.
    if (reader.check_file(file_type_text, k_versions, "TRANSLATION", nullptr) != 900) {
        trn_log_raw("Translation file " + path + " is not version 900 or has a bad header.\n");
        return;
    }
    parse_entries(reader, *t);
    if (t->plural_rule == 2) warn_genitive_without_plural(*t);

    // TRN_translate looks nothing up until loaded is true, and index selects the locale; both are
    // set before the finished tables are swapped in as a whole.
    t->loaded = true;
    t->index = index;
    trn_publish_tables(std::move(t));
    if (trn_has_option("--missing_strings") || trn_pref_is_on("_dump_untran_strings"))
        TRN_set_collect_untranslated(true);
}

void TRN_load_language(int index)
{
    const TRN_language& row = TRN_language_row(index);
    // English has no resource, and the empty path makes TRN_load_language_file stop at its English
    // tables.
    TRN_load_language_file(index, row.resource ? row.resource : "");
}

void TRN_use_english()
{
    apply_translate_test();
    // Rule 1 takes the singular for a count of 1 alone.
    trn_publish_tables(fresh_tables(1));
}

void TRN_reload()
{
    const int index = TRN_shell_language();
    // -1 (not chosen yet) or any other index without a translation means English.
    if (index >= 1 && index < TRN_language_count) TRN_load_language(index);
    else TRN_use_english();
}
