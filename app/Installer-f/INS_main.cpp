// The installer's entry.
#include "app/Installer-f/INS_app.h"
#include "app/Installer-f/INS_window.h"

#include "app/Installer-f/wizards/INS_disc_start.h"
#include "core/files/FILE_paths.h"
#include "core/installer/UTL_installer_discs.h"
#include "platform/QORVIS_identity.h"

#include <csignal>
#include <string>
#include <vector>

namespace {

// Started from the disc, the program runs on from a copy so that the disc can be swapped.
bool moved_off_the_disc(int argc, char** argv)
{
    const std::string disc = INS_find_disc(INS_disc_marker_file);
    const std::string exe = FILE_get_special_folder(FILE_FOLDER_EXE);
    if (!INS_is_under_disc_root(exe, disc)) return false;
    return INS_relaunch_from_disc(exe, disc, FILE_get_special_folder(FILE_FOLDER_TEMP),
                                  std::vector<std::string>(argv, argv + argc));
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Users see the product's name from the first window and the first message box on.
    QORVIS_set_identity(INS_window_title, INS_window_class);
    (void)INS_use_mounts_file_option(argc, argv);
    if (moved_off_the_disc(argc, argv)) return 0;
    INS_app app(argc, argv);
    const bool ready = INS_init(app) && INS_application_init(app);
    const int status = ready ? INS_run(app) : app.m_exit_status;
    INS_shutdown(app);
    return status;
}
