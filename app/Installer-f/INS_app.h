#pragma once
// The program as one object: its start-up steps, its frame participants and what they share.
// main reads as init, application init, run, shutdown.
#include "app/Installer-f/INS_console.h"
#include "app/Installer-f/INS_wizard_run.h"
#include "app/Installer-f/wizard/INS_state.h"
#include "core/ui/MACIBM_startup.h"

#include <cstdint>
#include <memory>
#include <string>

// The framework's part (steps, frame, window, exit status) comes from the shell.
struct INS_app : MACIBM_framework {
    INS_app(int argc, char** argv) : MACIBM_framework(argc, argv) {}

    // What whoever started the run sees; declared first, so that it outlives everything that
    // prints through it (the state hands the install's statistics lines to it).
    INS_console m_console;
    // The installer's state for the whole run: the engine's and the program's own. The wizards,
    // the test shell's installer command and the changed-file question work on it; it outlives
    // them all.
    INS_state m_state;
    // The installer's own work: the folder named on the command line (absolute, ending in '/';
    // empty when none) and the wizard that works on it.
    std::string m_install_folder;
    std::unique_ptr<INS_wizard_run> m_update;

    // Nobody answers this run's pages and questions: it has no window, or it must end by itself
    // and no script drives it.
    bool unattended() const;
};

// The framework's start-up with the test shell and the installer's draw step on top. False
// when the program must end at once.
bool INS_init(INS_app& app);
// The installer's own steps and frame participant.
bool INS_application_init(INS_app& app);
// Runs frames until the quit flag is set and returns the exit status.
int INS_run(INS_app& app);
// Shuts down every step that ran, in reverse order; the log closes last.
void INS_shutdown(INS_app& app);
