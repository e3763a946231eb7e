/*
 * Holds the table of supported languages and settles which row a run uses. The choice weighs the
 * command line, the stored preference and the system's environment against one list of available
 * rows. That list is filled on first use or replaced from a disc marker file; it sits behind a
 * lock, and callers get copies. A row's position is its language number throughout, with 0 for
 * English and -1 for no choice. When a disc rules out the current language, a new one is chosen,
 * stored in the shell and then loaded.
 */
#include "translation/TRN_languages.h"

#include "translation/TRN_internal.h"
#include "translation/TRN_translate.h"
#include "core/types/UTL_log.h"
#include "core/files/xmap.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// The preference and the shell hold row positions, so moving a row changes what a stored number
// selects. Row 0 has to stay English because out-of-range indexes fall back to it.
const TRN_language k_languages[TRN_language_count] = {
    {"|English", nullptr, "en", "en_US", 9, 1},
    {"|Français", "RESOURCE:French.txt", "fr", "fr_FR", 12, 0},
    {"|Deutsch", "RESOURCE:German.txt", "de", "de_DE", 7, 1},
    {"|Русский", "RESOURCE:Russian.txt", "ru", "ru_RU", 25, 2},
    {"|Italiano", "RESOURCE:Italian.txt", "it", "it_IT", 16, 1},
    {"|Español", "RESOURCE:Spanish.txt", "es", "es_ES", 10, 1},
    {"|Português", "RESOURCE:Portuguese.txt", "pt", "pt_PT", 22, 1},
    {"|日本語", "RESOURCE:Japanese.txt", "ja", "ja_JP", 17, 1},
    {"|中文", "RESOURCE:Chinese.txt", "zh", "zh_CN", 4, 1},
};

bool valid_index(int index) { return index >= 0 && index < TRN_language_count; }

// Built on first use; a disc may replace it. Main thread in practice, locked anyway.
struct available_list {
    std::mutex lock;
    bool built = false;
    std::vector<int> indexes;
};
available_list& available()
{
    // Allocated once and not deleted, so the list stays usable while static objects are destroyed
    // at exit.
    static available_list* a = new available_list;
    return *a;
}

// The language code of the user's interface language: the first of LANGUAGE (its first
// entry), LC_ALL, LC_MESSAGES and LANG that is set, cut at "_", ".", "@" or ":".
std::string os_language_code()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string v = value;
        // "fr_FR.UTF-8" becomes "fr" and "de:en" becomes "de"; with none of the four characters
        // present, find_first_of gives npos and the whole value is kept.
        v = v.substr(0, v.find_first_of("_.@:"));
        if (v.empty()) continue;  // LANGUAGE=":fr" and the like
        // Ends the search instead of trying the next variable: LC_ALL=C hides LANG=de_DE.
        // "C.UTF-8" lands here too, as it has been cut to "C".
        if (v == "C" || v == "POSIX") return {};
        return v;
    }
    return {};
}

// The match is exact, including case, so "FR" does not find "fr".
int first_available_with_code(const std::vector<int>& list, const std::string& code)
{
    for (int i : list)
        if (code == k_languages[i].code) return i;
    return -1;
}

// The rows name Windows locales ("fr-FR.UTF-8"); Linux machines rarely have the matching
// "fr_FR.UTF-8", and C.UTF-8 classifies and upper-cases every script of the table alike.
locale_t make_locale(const TRN_language&)
{
    // newlocale returns null for a locale the machine lacks, hence the second try with plain "C".
    if (locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) return l;
    return newlocale(LC_CTYPE_MASK, "C", nullptr);
}

}  // namespace

const TRN_language& TRN_language_row(int index) { return k_languages[valid_index(index) ? index : 0]; }

std::string TRN_language_code(int index) { return valid_index(index) ? k_languages[index].code : ""; }

std::string TRN_language_display_name(int index)
{
    if (!valid_index(index)) return {};
    std::string name = k_languages[index].display_name;
    if (!name.empty() && name[0] == '|') name.erase(0, 1);
    return name;
}

std::vector<int> TRN_available_languages()
{
    available_list& a = available();
    std::lock_guard guard(a.lock);
    if (!a.built) {
        a.built = true;
        // English has no resource, so the loop's test would leave it out.
        a.indexes.push_back(0);
        for (int i = 1; i < TRN_language_count; ++i)
            if (k_languages[i].resource) a.indexes.push_back(i);
    }
    // The copy is made while the guard still holds the lock.
    return a.indexes;
}

bool TRN_is_available_language(int index)
{
    const std::vector<int> list = TRN_available_languages();
    return std::find(list.begin(), list.end(), index) != list.end();
}

int TRN_default_language()
{
    const std::vector<int> list = TRN_available_languages();
    if (list.empty()) {
        UTL_log(UTL_LOG_ERROR, "TRN", "No translatable languages found.");
        return -1;
    }
    // With one language available there is nothing to choose, so neither "--lang" nor the
    // environment is looked at.
    if (list.size() == 1) return list[0];
    if (trn_has_option("--lang")) {
        // A code that names no language falls through to the system's language.
        int i = first_available_with_code(list, trn_option_value("--lang"));
        if (i >= 0) return i;
    }
    const std::string os = os_language_code();
    if (!os.empty()) {
        int i = first_available_with_code(list, os);
        if (i >= 0) return i;
    }
    UTL_log(UTL_LOG_DEBUG, "TRN", "Unable to determine default language. May need to prompt the user to select.");
    return -1;
}

int TRN_forced_language()
{
    if (!trn_has_option("--lang")) return -1;
    return first_available_with_code(TRN_available_languages(), trn_option_value("--lang"));
}

int TRN_choose_language()
{
    const int fallback = TRN_default_language();
    // A forced language is in the available list, so TRN_default_language has already returned it
    // and the preference must not override it.
    if (TRN_forced_language() >= 0) return fallback;
    // An absent preference comes back as the fallback itself. If that is -1, the availability test
    // fails and -1 is returned, leaving the choice to the user.
    const int value = trn_read_lang_pref(fallback);
    if (TRN_is_available_language(value)) return value;
    UTL_log(UTL_LOG_WARNING, "TRN", "Resetting language selection to %s",
            fallback >= 0 ? k_languages[fallback].code : "force user selection");
    return fallback;
}

void TRN_read_language_list(const std::string& path)
{
    xmap_reader reader(path);
    if (!reader.is_open()) return;
    std::vector<int> found;
    while (!reader.at_end()) {
        if (reader.scan_keyword("LANG", false, 0)) {
            std::string code;
            reader.scan_line(&code);
            // Codes that match no row are dropped and repeated ones are added once, in the order
            // of the file.
            for (int i = 0; i < TRN_language_count; ++i)
                if (code == k_languages[i].code && std::find(found.begin(), found.end(), i) == found.end())
                    found.push_back(i);
        } else {
            reader.scan_line(nullptr);
        }
    }
    // A file that names no known language leaves the list as it was.
    if (found.empty()) return;
    {
        // The block ends the lock before TRN_default_language below, which locks the same
        // non-recursive mutex through TRN_available_languages and would otherwise deadlock.
        available_list& a = available();
        std::lock_guard guard(a.lock);
        a.built = true;
        a.indexes = found;
    }
    const int current = TRN_shell_language();
    if (std::find(found.begin(), found.end(), current) != found.end()) return;
    const int chosen = TRN_default_language();
    if (chosen >= 0 && chosen != current) {
        TRN_set_shell_language(chosen);
        if (chosen == 0) TRN_use_english();
        else TRN_load_language(chosen);
    }
}

locale_t TRN_current_locale()
{
    // One locale a row, made on the first call and kept for the life of the program.
    static locale_t* s_locales = [] {
        auto* l = new locale_t[TRN_language_count];
        for (int i = 0; i < TRN_language_count; ++i) l[i] = make_locale(k_languages[i]);
        return l;
    }();
    // Taken from the published tables, not from the shell's language, so after a failed load this
    // is row 0.
    const int index = TRN_is_translating();
    return s_locales[valid_index(index) ? index : 0];
}
