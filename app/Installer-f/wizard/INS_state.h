#pragma once
// The installer's whole state in one object: the install engine's (the flow's folder, directory,
// server list, filter, tiles, totals and known installations) and the program's own beside it
// (what the command line named, the destination step the test shell acts on, the changed-file
// question's box). The program owns the one instance of a run; a wizard is given it at
// construction and its steps reach it through the wizard, and each screen or dialog receives the
// part it uses when it is made. A test builds its own and throws it away. Main thread only.
#include "app/Installer-f/wizard/INS_installer_state.h"
#include "core/installer/INS_engine_state.h"

struct INS_state {
    INS_engine_state engine;
    INS_installer_state installer;
};
