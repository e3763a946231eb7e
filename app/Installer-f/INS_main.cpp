// The installer's entry.
#include "app/Installer-f/INS_app.h"

#include <csignal>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    INS_app app(argc, argv);
    const bool ready = INS_init(app) && INS_application_init(app);
    const int status = ready ? INS_run(app) : app.m_exit_status;
    INS_shutdown(app);
    return status;
}
