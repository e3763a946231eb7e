// The installer's entry.
#include "app/Installer-f/INS_app.h"

#include <csignal>
#include <malloc.h>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Downloads and decompressed files are large, short-lived blocks handed between threads;
    // mapping them directly keeps the heap from fragmenting into a high peak during installs.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    INS_app app(argc, argv);
    const bool ready = INS_init(app) && INS_application_init(app);
    const int status = ready ? INS_run(app) : app.m_exit_status;
    INS_shutdown(app);
    return status;
}
