#pragma once
// The supported languages, the choice of the language for a run and the loading of
// translation files. Everything here that changes state runs on the main thread.
#include <locale.h>
#include <string>
#include <vector>

struct TRN_language {
    const char* display_name;  // with a leading "|"
    const char* resource;      // "RESOURCE:<name>.txt", or null for English
    const char* code;          // "fr"
    const char* locale;        // "fr_FR"
    int windows_language_id;   // primary language id
    int plural_rule;           // 0: singular below 2; 1: singular for 1; 2: with the genitive table
};

constexpr int TRN_language_count = 9;
// Row 0 is English; the index is the language number used everywhere.
const TRN_language& TRN_language_row(int index);

std::string TRN_language_code(int index);
std::string TRN_language_display_name(int index);

// English followed by every row with a translation resource, unless a disc restricted it.
std::vector<int> TRN_available_languages();
bool TRN_is_available_language(int index);

// The language suggested for this machine ("--lang", then the OS language from LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), or -1.
int TRN_default_language();
// The available language that "--lang" names, or -1.
int TRN_forced_language();
// The language for this run: the one "--lang" names, else the preference "_lang" when it names
// an available language, else the default (-1: the user must choose).
int TRN_choose_language();

// Loads the translation of row 1..8; a missing or malformed file leaves English in use.
void TRN_load_language(int index);
// Loads a translation file from any path as row index (tests, tools).
void TRN_load_language_file(int index, const std::string& path);
void TRN_use_english();
// Loads the shell's current language; anything outside 1..8 means English.
void TRN_reload();

// Restricts the available languages to the "LANG <code>" lines of a disc marker file.
void TRN_read_language_list(const std::string& path);

// The text locale of the loaded language, for upper-casing (towupper_l).
locale_t TRN_current_locale();

// ---- Hooks into the application shell (defaults stand alone) ------------------------------
// The current language of the run (the shell's runtime record); -1 until chosen.
int TRN_shell_language();
void TRN_set_shell_language(int index);

// Exchanges the integer preference "_lang" of the installer's preference file: returns the
// stored value, or the given value when the key is absent. Default: "--pref:_lang=<n>" on the
// command line, else the given value.
using TRN_lang_pref_reader = int (*)(int value_if_absent);
TRN_lang_pref_reader TRN_set_lang_pref_reader(TRN_lang_pref_reader reader);
