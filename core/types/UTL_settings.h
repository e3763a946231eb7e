#pragma once
// Every setting the program knows, in one table: the preferences of the installer's file and of
// the window manager, the named settings, and the command-line options with their "--help" text.
// One row says what a setting is called, what its value must look like, its default, where the
// value lives, whether the installer's save writes it, its option and its help lines.
//
// Readers that take their value from here: the installer's preference group (it exchanges the
// stored rows, in table order), the usage text of "--help" (the option rows, in table order,
// under their sections), the check of a command line's options (option rows and "--pref:" keys),
// "--pref:<key>=<value>" (any row with a key; a value of the wrong type is dropped) and the
// named settings (set from "--pref:" once registration has ended).
#include <optional>
#include <span>
#include <string>

enum class UTL_setting_type : unsigned char {
    flag,         // an option without a value
    text,         // any text
    integer,      // a whole number, sign allowed
    count,        // a whole number of at least 1 ("n" or "N" in --help)
    seconds,      // a number above 0
    number,       // any number
    window_size,  // "<width>x<height>", each from 1 to 16384
    choice,       // one of the words the option shows: "--os=<ALL|APL|IBM|LIN>"
    yes_no,       // "1" (yes) or "0" (no), nothing else
};

enum class UTL_setting_home : unsigned char {
    command_line,     // the option alone, for one run
    installer_prefs,  // "Talvor Installer.prf" (the installer's preference group)
    window_prefs,     // the window manager's preferences, read at the window's start
    named_setting,    // a named setting of the process (UTL_tunable), by its name
};

// The sections of "--help", in their order; the first has no heading.
enum class UTL_usage_section : unsigned char {
    general,
    auto_configuration,
    disabling_acceleration,
    enabling_acceleration,
    windowing,
    reproducibility,
    frame_rate_test,
    developer,
    installation,
    testing,
};

struct UTL_setting_row {
    // The preference key ("_lang") or the named setting's name ("install/readers_per_server");
    // empty for an option that is nothing else.
    const char* key = "";
    UTL_setting_type type = UTL_setting_type::flag;
    const char* default_value = "";
    UTL_setting_home home = UTL_setting_home::command_line;
    // The installer's save writes it (when it has a value); other keys of the file are kept as read.
    bool stored = false;
    // The option as "--help" shows it ("--window=<width>x<height>"); empty when there is none. A
    // row without help text shares the help of the rows after it.
    const char* option = "";
    const char* help = "";
    UTL_usage_section section = UTL_usage_section::general;
};

// The whole table, in its order.
std::span<const UTL_setting_row> UTL_setting_rows();
// The row with this key (an option's row by its name: "--window"); null when none.
const UTL_setting_row* UTL_find_setting(const std::string& key);
const UTL_setting_row* UTL_find_option(const std::string& name);

// The option's name as given on a command line: "--window" of "--window=<width>x<height>",
// "--pref:" of the family "--pref:<key>=<value>".
std::string UTL_option_name(const UTL_setting_row& row);
// A family takes any name after its prefix ("--pref:", "--dref:").
bool UTL_option_is_family(const UTL_setting_row& row);
// What a value must look like, as "--help" shows it: the option's form after "=" ("N",
// "<width>x<height>"), else a word for the type ("<whole number>"); empty for text and flags.
std::string UTL_setting_form(const UTL_setting_row& row);
// Whether the text is a value of the row's type ("--pref:" takes an empty value for every type:
// the key reads as empty for one run, as its readers take it).
bool UTL_setting_value_fits(const UTL_setting_row& row, const std::string& value);

// A row's value for this run: "--pref:<key>" on the command line, else the preference source,
// else the row's default. The key must be a row's (an unknown key reads as empty).
std::string UTL_get_setting(const std::string& key);
// The same as a whole number; the row's default when the value is not one.
long long UTL_get_setting_int(const std::string& key);

// Sets every registered named setting that "--pref:<name>=<number>" names: the start-up calls it
// once registration has ended, before anything reads them.
void UTL_apply_named_setting_overrides();
