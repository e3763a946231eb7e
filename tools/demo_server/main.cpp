// talvor_demo_server: serves a folder over HTTP on 127.0.0.1 on a free port for the demo.
// The first line on standard output is "PORT <n>"; the server runs until SIGINT or SIGTERM.
#include "tools/http_server/test_http_server.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: talvor_demo_server FOLDER\n", stderr);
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
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        talvor_test::test_http_server server(argv[1]);
        std::printf("PORT %d\n", server.port());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stop_signals, &received);
        server.stop();
        std::fprintf(stderr, "talvor_demo_server: %zu requests served.\n", server.request_count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talvor_demo_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
