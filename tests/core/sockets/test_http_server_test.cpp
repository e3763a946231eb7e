// The local server that the transfer, install and analytics tests stand on.
#include "tools/http_server/test_http_server.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace talvor_test;

namespace {

// Gives a connected loopback socket that the caller must close, or -1 after closing the one that
// failed to connect.
int connect_to(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends one request and reads the answer until the server closes.
std::string exchange(int port, const std::string& request)
{
    int fd = connect_to(port);
    if (fd < 0) return "";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE would
    // end the test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return answer;
}

TEST(test_http_server, serves_its_folder_and_nothing_outside_it)
{
    temp_dir dir;
    write_file(dir.file("root/file.txt"), "hello");
    // Sits one level above the served root, which is where each climbing target below points.
    write_file(dir.file("secret.txt"), "outside");
    test_http_server server(dir.file("root"));

    std::string get = exchange(server.port(), "GET /file.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(get.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_NE(get.find("Content-Length: 5\r\n"), std::string::npos);
    EXPECT_EQ(get.substr(get.size() - 5), "hello");

    std::string head = exchange(server.port(), "HEAD /file.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 5\r\n"), std::string::npos);
    // A HEAD answer still gives the length of 5 but must end at the blank line, with no body.
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

    // The same climb written plainly, with the dots encoded (%2e) and with the slash encoded
    // (%2F), so the check has to hold after decoding too.
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/..%2Fsecret.txt"}) {
        SCOPED_TRACE(target);
        std::string answer = exchange(server.port(), std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 404");
    }

    exchange(server.port(), "POST /hit?x=1 HTTP/1.1\r\nHost: x\r\nX-Test: yes\r\nContent-Length: 4\r\n\r\nbody");
    auto requests = server.requests();
    // One GET, one HEAD, three refused GETs and the POST make six: refused requests are recorded
    // as well, and the POST is at index 5.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[5].method, "POST");
    EXPECT_EQ(requests[5].target, "/hit?x=1");
    EXPECT_EQ(requests[5].path, "/hit");
    EXPECT_EQ(requests[5].header("x-test"), "yes");
    EXPECT_EQ(requests[5].body, "body");
}

TEST(test_http_server, stops_promptly_while_clients_wait)
{
    // Held by pointer so that reset() runs the destructor at a chosen moment, where it can be
    // timed.
    auto server = std::make_unique<test_http_server>();
    server->set_response("/stall", "never sent");
    server->set_fault("/stall", http_fault::stalled());
    server->set_fault("/late",
                      http_fault::delayed(static_cast<int>(std::chrono::milliseconds(talvor_test::k_never).count())));
    int stalled = connect_to(server->port());
    int late = connect_to(server->port());
    int idle = connect_to(server->port());  // never sends its request
    const std::string get_stall = "GET /stall HTTP/1.1\r\n\r\n";
    const std::string get_late = "GET /late HTTP/1.1\r\n\r\n";
    send(stalled, get_stall.data(), get_stall.size(), MSG_NOSIGNAL);
    send(late, get_late.data(), get_late.size(), MSG_NOSIGNAL);
    // Two of the three clients send a request. Without this wait the server could be stopped
    // before it had read them.
    ASSERT_TRUE(server->wait_for_requests(2, 10000));

    auto start = std::chrono::steady_clock::now();
    server.reset();
    // The clients' sockets are closed only after the timing, so the server has to end its waits
    // itself and cannot rely on the clients hanging up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, talvor_test::k_prompt_limit);
    close(stalled);
    close(late);
    close(idle);
}

}  // namespace
