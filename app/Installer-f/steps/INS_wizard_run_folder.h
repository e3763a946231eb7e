#pragma once
// The wizard's side of the run's folder (INS_run_folder, held by the installer's state): taking
// its lock for a wizard's run, saying why it was refused, letting it go, and telling the user
// that the folder could not be put on the list of installations.
#include "app/Installer-f/wizard/wizard_func.h"
#include "core/files/FILE_lock.h"
#include "core/types/UTL_err.h"

#include <string>

struct INS_installer_state;
struct INS_state;

// Takes the lock of the state's installation folder for the wizard's run, unless the run holds it
// already, and looks at what the folder holds (INS_installer_state). None when the run may go on;
// else where it goes (where the folder is chosen), with the wizard's error saying that another
// installer works there. Held until INS_release_run_folder.
wizard_target INS_lock_run_folder(wizard_collection& wizard);
// A lock that was not taken (busy, failed): the run lets the folder go, says why and goes where
// the folder is chosen. None for a lock that was taken.
wizard_target INS_refused_run_folder(wizard_collection& wizard, FILE_lock_result result, UTL_err_code code);
// Lets the wizard's run folder go, and the engine's hold on it with it.
void INS_release_run_folder(INS_state& state);
// Nobody answers the run's questions: it has a limit for giving up, or an automation drives it.
bool INS_run_unanswered();
// What a run into a folder chosen as an installation refuses in the look it took with the lock
// (translated, naming the folder), empty when it may go on: a folder that cannot be read, and files
// of someone else's that it did not hold when it was chosen (INS_note_chosen_folder; a folder not
// noted, only in a run that nobody answers): the folder renamed away and another put at its path,
// a link on the way pointed elsewhere.
std::string INS_chosen_folder_refusal(const INS_installer_state& run, const std::string& folder);
// Refuses the folder for the wizard's run: the log, an alert unless nobody answers, the wizard's
// error; where it goes (where the folder is chosen), with the folder let go.
wizard_target INS_refuse_run_folder(wizard_collection& wizard, const std::string& refusal);
// The wizard's folder could not be put on the list of installations (INS_listing's reason): the
// user is told (unless nobody answers), and the run ends non-zero. A folder the list never holds
// (no reason) is no failure.
void INS_listing_failed(wizard_collection& wizard, const std::string& reason);
