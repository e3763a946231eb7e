#pragma once
// Translation lookup, plural choice and placeholder filling ("%1:label%").
// Safe to call from any thread: the tables are published as immutable snapshots.
#include <string>
#include <vector>

// The text to show for an English text; table 0 "STRING", 1 "GENITIVE".
std::string TRN_translate(const std::string& english, int table = 0);

// The singular or plural English text chosen for the count by the loaded language's plural
// rule, translated.
std::string TRN_translate_plural(int count, const std::string& singular, const std::string& plural);

// The template with placeholders "%k:label%" (1 <= k <= n) replaced by args[k-1]. Inserted
// arguments are never scanned for placeholders; anything that does not parse stays as written.
std::string TRN_fill_params(const std::string& templ, int n, const std::string* const* args);

std::string TRN_format1(const std::string& templ, const std::string& a1);
std::string TRN_format2(const std::string& templ, const std::string& a1, const std::string& a2);
std::string TRN_format3(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3);
std::string TRN_format4(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4);
std::string TRN_format5(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4, const std::string& a5);
std::string TRN_format6(const std::string& templ, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4, const std::string& a5, const std::string& a6);

// The placeholder numbers of a text, read as TRN_fill_params reads them, sorted.
std::vector<int> TRN_placeholder_numbers(const std::string& text);

// The English text whose translation in the loaded language is text, also once its placeholders
// were filled (the English then has the same values in them); "" when no entry translates to it
// (or no translation is loaded). For a box that cannot draw the language.
std::string TRN_english_of(const std::string& text);

// The index of the loaded translation; 0 while English is in use.
int TRN_is_translating();
inline int TRN_loaded_language_index() { return TRN_is_translating(); }

// Developer aid "translate/debug_hard_coded_strings": when not 0 every translated text comes
// back as X characters, so texts that bypass translation stand out on screen.
void TRN_set_debug_hard_coded_strings(int value);
int TRN_debug_hard_coded_strings();

// Collecting of untranslated texts into "Untranslated Strings.txt": the preference
// "_dump_untran_strings" (not 0) or "--missing_strings" turns it on at the next load.
void TRN_set_collect_untranslated(bool on);
bool TRN_is_collecting_untranslated();
