#pragma once
// What an abandoned new installation may take with it, and what it says of what it left.
#include <string>
#include <vector>

// Whether the folder may be removed when its installation is abandoned: only a folder this run
// created (ours), never "/", the home folder or the desktop, and never through a link.
bool INS_may_delete_abandoned_install(const std::string& folder, bool ours);
// Folders on other file systems inside an abandoned installation are never deleted: the log names
// each, and an alert tells the user which stayed and that the installation stays, unfinished.
void INS_report_kept_folders(const std::string& folder, const std::vector<std::string>& kept);
// What a new installation that went says of the folder it left for what another process put into
// it while the run wrote there (not_written: those entries, as shown): which folder stays, and
// why. Logs each entry.
std::string INS_kept_for_others_text(const std::string& folder, const std::vector<std::string>& not_written);
