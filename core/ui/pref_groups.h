#pragma once
// The installer's own preference group and the paths of the preference files.
//
// The installer's file is "Talvor Installer.prf" in "talvor/" under the user's configuration
// folder ($XDG_CONFIG_HOME or ~/.config). Once read, it is the source behind UTL_get_pref (after
// the command line's "--pref:" overrides), so the proxy, the lookup host and the language come
// from it.
#include "core/types/UTL_settings.h"

#include <map>
#include <span>
#include <string>

enum { pref_group_installer = 11 };

std::string pref_installer_prefs_path();
// "Output/preferences/Talvor.prf": relative, the installer puts an installation folder before it.
std::string pref_sim_prefs_path();

// Exchanges a group with its file (direction 0 read, 1 write): the stored rows of the settings
// table (UTL_settings.h), in its order. Most keep their value with the file's; three live
// elsewhere: "_lang" (a language index that the translations know, reloading the translation when
// it changes unless "--lang" names one; written only as the file held it or the user chose it),
// "_get_beta" and "_proxy_host" (read into the HTTP layer). A row is written only when it has a
// value. A write puts back every other line of the file as it was last read, and a key overridden
// on the command line as stored. False for an unknown group or a write that failed (the previous
// file then stays). Under "--no_prefs" a read finds no file and a write writes nothing; a file
// refused (for its size, or a header not ours) is not saved over.
bool pref_exchange_group(int group, int direction);
// The installer group's exchange over these rows (the group passes the settings table; a test
// may pass rows of its own).
bool pref_exchange_installer_rows(int direction, std::span<const UTL_setting_row> rows);

// Reads the installer's file and makes it the source of UTL_get_pref, without applying any of
// its values: the start-up reads it before it chooses the language. "--no_prefs" reads nothing.
void pref_read_installer_values();
// Applies the installer's group (language, beta, proxy) as read by pref_read_installer_values,
// without reading the file again; reads it when nothing has read it yet.
void pref_apply_installer_values();
// Whether the end of this run writes the installer's preferences: never under "--no_prefs"; a
// run that nobody watches (unattended) or that a script drives leaves them as they were, unless
// "--prefs" keeps them as a normal run does.
bool pref_run_saves_installer_prefs(bool unattended);
// The user chose this language (the language question, the settings popup): the next write
// stores it, even in a run that "--lang" or "--pref:_lang" started in another language.
void pref_set_chosen_language(int language);
// The same, and stored at once when the run saves its preferences (pref_run_saves_installer_prefs);
// an automated run leaves the file as it was. False when the save failed (and was told).
bool pref_store_chosen_language(int language, bool unattended);
// Writes the installer's group. A failure keeps the previous file, and is told with the real
// file's name: in a box when somebody watches, else on standard error (the log has it either way).
bool pref_save_installer_prefs(bool watched);

// A screen's control bound to a stored preference, by its key: the value for this run (the
// command line's override, else the file's or the user's choice, else the row's default), and
// the user's choice, which the next save writes (an empty text as no line: the user cleared it;
// a key the command line overrides for this run as chosen). False, and nothing changes, for a key that is
// not a stored row of the installer's file or a value not of the row's type.
std::string pref_installer_value(const std::string& key);
[[nodiscard]] bool pref_set_installer_value(const std::string& key, const std::string& value);
// The same for a row already found (or a test's own row).
[[nodiscard]] bool pref_set_row_value(const UTL_setting_row& row, const std::string& value);

// Makes the installer's preferences the source of UTL_get_pref (and so of the translations'
// "_lang"): the current proxy and beta choice, and every other key as the file last held it.
void pref_install_installer_source();
// Forgets the values last read and removes the source (tests).
void pref_reset_installer_source();
