#pragma once
// The first preference files of a new installation, written when its install run completes: the
// usage-data choice (and the proxy) for the simulator's analytics, and the language.
#include <string>

// folder: the installation, ending with "/". Writes "<folder>Output/preferences/Talvor
// Analytics.prf" ("_send_analytics" 2 when the user sends usage data, else 1; "_proxy_host" when
// a proxy is set) and "<folder>Output/preferences/Talvor.prf" ("_lang" and the run's language).
// False when either could not be written (the writer has reported it).
[[nodiscard]] bool INS_write_new_install_prefs(const std::string& folder);
// The same with the usage-data choice given (that of the run that began the installation).
[[nodiscard]] bool INS_write_new_install_prefs(const std::string& folder, bool send_usage_data);
