// talvor_demo_server: serves a folder over HTTP on 127.0.0.1 on a free port for the demo.
// The first line on standard output is "PORT <n>"; the server runs until SIGINT or SIGTERM.
// Each further argument "--stall=PATH" makes requests for PATH get their headers and then
// nothing (a server that hangs mid-transfer, for the UI scripts), and "--busy=PATH" answers them,
// a second late, with 503 and "Retry-After: 120" (a server that asks its clients to wait), until
// SIGUSR1 lifts every such fault (it then writes "STALLS LIFTED"; a program's next start gets the
// files). When it stops it writes a line "REQUEST <method> <path>" for every request it received.
#include "tools/http_server/test_http_server.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("Usage: talvor_demo_server FOLDER [--stall=PATH ...] [--busy=PATH ...]\n", stderr);
        return 2;
    }
    if (!std::filesystem::is_directory(argv[1])) {
        std::fprintf(stderr, "talvor_demo_server: not a folder: %s\n", argv[1]);
        return 1;
    }
    // Blocked before the server's threads start, so that only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        talvor_test::test_http_server server(argv[1]);
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.rfind("--stall=", 0) == 0) {
                server.set_fault(arg.substr(8), talvor_test::http_fault::stalled());
            } else if (arg.rfind("--busy=", 0) == 0) {
                // Late, so that the program has other units in flight or served: it is paced, not
                // failed, by the answer.
                talvor_test::http_fault busy = talvor_test::http_fault::busy(503, 120);
                busy.first_byte_delay_ms = 1000;
                server.set_fault(arg.substr(7), busy);
            } else {
                std::fprintf(stderr, "talvor_demo_server: unknown argument %s\n", argv[i]);
                return 2;
            }
        }
        std::printf("PORT %d\n", server.port());
        std::fflush(stdout);
        int received = 0;
        while (sigwait(&stop_signals, &received) == 0 && received == SIGUSR1) {
            server.clear_faults();
            std::printf("STALLS LIFTED\n");
            std::fflush(stdout);
        }
        server.stop();
        // What was asked, for runners that check where a program's requests went.
        for (const talvor_test::http_request_record& r : server.requests())
            std::printf("REQUEST %s %s\n", r.method.c_str(), r.path.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "talvor_demo_server: %zu requests served.\n", server.request_count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talvor_demo_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
