#pragma once
// The installer's own preference group and the paths of the preference files.
//
// The installer's file is "Talvor Installer.prf" in "talvor/" under the user's configuration
// folder ($XDG_CONFIG_HOME or ~/.config). Once read, it is the source behind UTL_get_pref (after
// the command line's "--pref:" overrides), so the proxy, the lookup host and the language come
// from it.
#include <map>
#include <string>

enum { pref_group_installer = 11 };

std::string pref_installer_prefs_path();
// "Output/preferences/Talvor.prf": relative, the installer puts an installation folder before it.
std::string pref_sim_prefs_path();

// Exchanges a group with its file (direction 0 read, 1 write): "_lang" (a language index that
// the translations know, reloading the translation when it changes), "_get_beta" and
// "_proxy_host" (written only when set; read into the HTTP layer). False for an unknown group
// or a write that failed (the previous file then stays).
bool pref_exchange_group(int group, int direction);

// Makes the installer's preferences the source of UTL_get_pref (and so of the translations'
// "_lang"): the current proxy and beta choice, and every other key as the file last held it.
void pref_install_installer_source();
// Forgets the values last read and removes the source (tests).
void pref_reset_installer_source();
