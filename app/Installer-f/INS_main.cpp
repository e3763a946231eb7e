// The installer's entry.
#include "app/Installer-f/INS_frame.h"
#include "app/Installer-f/INS_startup.h"

#include <csignal>
#include <malloc.h>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Downloads and decompressed files are large, short-lived blocks handed between threads;
    // mapping them directly keeps the heap from fragmenting into a high peak during installs.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const INS_startup_result startup = INS_startup(argc, argv);
    // A crash-report run only reports; there is nothing to report yet.
    const int status = startup.crash_report_run ? 0 : INS_run_main_loop(startup);
    INS_shutdown();
    return status;
}
