#pragma once
// A shell built as the program builds it, on a clock the test sets, with a telnet server on an
// ephemeral loopback port, and a client socket that speaks to it.
#include "core/CLI/CLI_base.h"
#include "core/CLI/CLI_hooks.h"
#include "core/CLI/CLI_session.h"
#include "core/CLI/CLI_telnet.h"
#include "core/CLI/CLI_testing.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace cli_test {

// The clock commands read; frames advance it by a 30th of a second.
double& now();
// One frame of the shell, then the clock moves on.
void run_frame();

// Records what a session writes; a line redraw appears as "[old>new]".
class recording_pipe : public CLI_output_pipe {
public:
    void printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void replace_line(const std::string& old_text, const std::string& new_text) override
    {
        text += "[" + old_text + ">" + new_text + "]";
    }
    void bell() override { text += "<bell>"; }
    void flush() override {}
    std::string take()
    {
        std::string t;
        t.swap(text);
        return t;
    }
    std::string text;
};

class shell_fixture : public ::testing::Test {
protected:
    // extra: further command-line options ("--ui_script=..." and so on).
    void SetUp() override { start(""); }
    void TearDown() override;
    void start(const std::string& extra);
    void frame() { run_frame(); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }

    talvor_test::alert_recorder m_alerts;
};

// A non-blocking client of the shell's telnet server.
class telnet_client {
public:
    explicit telnet_client(int port);
    ~telnet_client();
    void send(const std::string& bytes);
    // Frames of the shell until the received bytes contain the marker (or max_frames pass).
    bool pump_until(const std::string& marker, int max_frames = 90);
    // Runs frames and collects whatever arrives.
    void pump(int frames);
    // Bytes received since the last take.
    std::string take();
    bool received(const std::string& marker) const { return m_in.find(marker) != std::string::npos; }
    // Closes at once with a reset (linger 0) or in order (shutdown of the sending side).
    void reset();
    void shutdown_send();
    // True once the server has closed its side (end of stream read).
    bool closed_by_server() const { return m_eof; }
    int fd() const { return m_fd; }

private:
    void read_some(int wait_ms);
    int m_fd = -1;
    std::string m_in;
    bool m_eof = false;
};

}  // namespace cli_test
