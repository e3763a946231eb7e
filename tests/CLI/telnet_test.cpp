// The telnet server end to end over loopback: real client sockets, the bytes a terminal sends,
// and clients that misbehave.
#include "tests/CLI/cli_fixture.h"
#include "tests/support/test_support.h"

#include <sys/socket.h>

#include <random>

using namespace cli_test;

namespace {

const std::string k_negotiation = "\xff\xfb\x01\xff\xfb\x03";

class cli_telnet_test : public shell_fixture {
protected:
    int port() const { return CLI_current_telnet_server()->port(); }
    // A client past the negotiation bytes.
    std::unique_ptr<telnet_client> connect()
    {
        auto c = std::make_unique<telnet_client>(port());
        EXPECT_TRUE(c->pump_until(k_negotiation));
        EXPECT_EQ(c->take(), k_negotiation);
        return c;
    }
    std::size_t open_connections() const { return CLI_current_telnet_server()->m_connections.size(); }
};

}  // namespace

TEST_F(cli_telnet_test, listens_on_loopback_only)
{
    ASSERT_GT(port(), 0);
    SOCK_addresses addresses;
    SOCK_get_addresses(*CLI_current_telnet_server()->m_socket, &addresses);  // a listener has no peer
    EXPECT_EQ(addresses.local_address, 0x7f000001u);
    EXPECT_EQ(addresses.local_port, port());
}

TEST_F(cli_telnet_test, announces_its_options_then_answers_lines)
{
    telnet_client c(port());
    ASSERT_TRUE(c.pump_until(k_negotiation));
    c.pump(5);
    EXPECT_EQ(c.take(), k_negotiation);  // no banner, no prompt

    // Enter as CR LF (LF ignored) and as CR NUL (NUL skipped); LF alone runs nothing.
    for (const char* end : {"\r\n", "\r"}) {
        c.send(std::string("echo hi") + end + (end[1] ? "" : std::string(1, '\0')));
        ASSERT_TRUE(c.pump_until("\r\nhi\r\n"));
        EXPECT_EQ(c.take(), "echo hi\r\nExecuting:     echo hi\r\nhi\r\n");
    }
    c.send("echo no\n");
    c.pump(5);
    EXPECT_EQ(c.take(), "echo no");
}

TEST_F(cli_telnet_test, help_lists_the_syntaxes_in_registration_order)
{
    auto c = connect();
    c->send("help\r\n");
    ASSERT_TRUE(c->pump_until("registed commands matching <string>\r\n"));
    const std::string out = c->take();
    EXPECT_EQ(out.find("help\r\nExecuting:     help\r\necho <string> \r\nwait <float> \r\n"
                       "wait frames <int> - Waits until the given number of frames has been drawn\r\n"
                       "monitor fps \r\n"),
              0u)
        << out;
    EXPECT_LT(out.find("\r\nend monitor \r\n"), out.find("\r\nwait ui <string> - "));
    EXPECT_LT(out.find("\r\nwait text <string> <float> - "), out.find("\r\nwait gone <string> - Waits indefinitely"));
    EXPECT_LT(out.find("\r\nwait gone <string> <float> - "), out.find("\r\nexpect ui <string> \r\n"));
    EXPECT_LT(out.find("\r\ndump buttons - "), out.find("\r\ncommand <string> <float> - "));
    EXPECT_LT(out.find("\r\nquit - Exit the app\r\n"), out.find("\r\nscript <string> \r\n"));
}

TEST_F(cli_telnet_test, edits_completes_and_recalls_like_a_terminal)
{
    auto c = connect();
    // Insertion in the middle: the line is redrawn and the cursor put back.
    c->send("abd\x1b[Dc");
    ASSERT_TRUE(c->pump_until("abcd\x1b[D"));
    EXPECT_EQ(c->take(), "abd\x1b[D\b\b\b   \b\b\babcd\x1b[D");
    c->send("\x01\x0b");  // home, then a control byte typed into the line
    c->pump(3);
    c->take();

    // Tab lists the groups and shows the line again; a unique word is completed.
    auto d = connect();
    d->send("e\t");
    ASSERT_TRUE(d->pump_until("xpect \r\ne"));
    EXPECT_EQ(d->take(), "e\r\n  cho \r\n  nd\r\n  xpect \r\ne");
    d->send(
        "\x7f"
        "ech\t");
    ASSERT_TRUE(d->pump_until("echo "));
    d->send("\"x y\"\r\n");
    ASSERT_TRUE(d->pump_until("\r\nx y\r\n"));
    d->take();

    // An arrow split across two sends waits for its last byte, then recalls the line.
    d->send("\x1b");
    d->pump(3);
    d->send("[A");
    ASSERT_TRUE(d->pump_until("echo \"x y\""));
    d->send("\r\n");
    ASSERT_TRUE(d->pump_until("\r\nx y\r\n"));
    d->take();

    // An application-mode arrow is reported on the console; its letter is typed.
    testing::internal::CaptureStdout();
    d->send("\x1bOA");
    d->pump(3);
    EXPECT_EQ(talvor_test::captured_stdout(), "UNKNOWN ESCAPE SEQUENCE 27 79\n");
    EXPECT_EQ(d->take(), "A");
}

TEST_F(cli_telnet_test, two_clients_have_their_own_sessions)
{
    auto a = connect();
    auto b = connect();
    a->send("wait 0.5\r\necho \"from a\"\r\n");
    b->send("echo \"from b\"\r\n");
    ASSERT_TRUE(b->pump_until("\r\nfrom b\r\n"));
    EXPECT_EQ(a->take().find("from a\r\n"), std::string::npos);  // still waiting, in parallel
    ASSERT_TRUE(a->pump_until("\r\nfrom a\r\n", 60));
    EXPECT_EQ(b->take().find("from a"), std::string::npos);
    // Histories are separate too.
    b->send("\x1b[A");
    b->pump(3);
    EXPECT_EQ(b->take(), "echo \"from b\"");
}

TEST_F(cli_telnet_test, ignores_option_negotiation_and_keeps_data_bytes)
{
    auto c = connect();
    // DO replies, a two-byte command, a sub-negotiation, then an escaped 255 typed as data.
    c->send(
        "\xff\xfd\x01\xff\xfd\x03"
        "ec\xff\xf1ho\xff\xfa\x18\x01zz\xff\xf0 a\xff\xff");
    c->send("\r\n");
    ASSERT_TRUE(c->pump_until("\r\na\xff\r\n"));
    EXPECT_EQ(c->take(), "echo a\xff\r\nExecuting:     echo a\xff\r\na\xff\r\n");

    // A sub-negotiation longer than one read (an escaped 255 inside) is dropped whole.
    c->send("\xff\xfa\x18" + std::string(3000, 'q') + "\xff\xff" + std::string(1500, 'r') + "\xff\xf0" +
            "echo long\r\n");
    ASSERT_TRUE(c->pump_until("\r\nlong\r\n"));
    EXPECT_EQ(c->take(), "echo long\r\nExecuting:     echo long\r\nlong\r\n");
}

TEST_F(cli_telnet_test, durations_too_large_for_single_precision_still_end)
{
    auto c = connect();
    const std::string huge = "1" + std::string(39, '0');  // 1e39 written out, as "label" wants it
    for (const std::string& line :
         {std::string("wait 1e39"), "label big " + huge, std::string("wait text absent 1e39")}) {
        c->send(line + "\r\necho after\r\n");
        c->pump(3);
        EXPECT_EQ(c->take().find("\r\nafter\r\n"), std::string::npos) << line;
        now() += k_cli_max_seconds + 1;
        ASSERT_TRUE(c->pump_until("\r\nafter\r\n")) << line;
        c->take();
    }
}

TEST_F(cli_telnet_test, closes_in_order_after_answering_what_was_asked)
{
    auto c = connect();
    c->send("wait 0.3\r\necho last\r\n");
    c->shutdown_send();
    for (int i = 0; i < 60 && !c->closed_by_server(); ++i) c->pump(1);
    EXPECT_TRUE(c->closed_by_server());
    EXPECT_NE(c->take().find("\r\nlast\r\n"), std::string::npos);
    c->pump(2);
    EXPECT_EQ(open_connections(), 0u);
}

TEST_F(cli_telnet_test, survives_hostile_clients)
{
    auto calm = connect();

    // Reset with output pending: no SIGPIPE, no crash.
    {
        auto c = connect();
        c->send("help\r\nhelp\r\n");
        c->pump(1);
        c->reset();
    }
    // An endless line, binary garbage, an endless sub-negotiation.
    {
        auto c = connect();
        c->send(std::string(20000, 'x'));
        std::mt19937 random(7);
        std::string garbage;
        for (int i = 0; i < 8192; ++i) garbage += static_cast<char>(random());
        c->send(garbage);
        c->send("\xff\xfa" + std::string(4000, 'q'));
        c->pump(40);
        c->reset();
    }
    // A client that queues without end is dropped.
    {
        auto c = connect();
        std::string flood;
        for (std::size_t i = 0; i < CLI_telnet_connection::k_max_queued + 20; ++i) flood += "wait 100\r";
        c->send(flood);
        for (int i = 0; i < 200 && !c->closed_by_server(); ++i) c->pump(1);
        EXPECT_TRUE(c->closed_by_server());
    }
    // A client beyond the limit is turned away; the others go on.
    {
        std::vector<std::unique_ptr<telnet_client>> many;
        while (open_connections() < CLI_telnet_server::k_max_connections) many.push_back(connect());
        telnet_client extra(port());
        for (int i = 0; i < 10 && !extra.closed_by_server(); ++i) extra.pump(1);
        EXPECT_TRUE(extra.closed_by_server());
        EXPECT_EQ(extra.take(), "too many clients\r\n");
    }
    calm->pump(3);
    calm->take();
    calm->send("echo \"still here\"\r\n");
    ASSERT_TRUE(calm->pump_until("\r\nstill here\r\n"));
}

TEST_F(cli_telnet_test, takes_every_waiting_client_each_frame_and_turns_the_surplus_away_at_once)
{
    std::vector<std::unique_ptr<telnet_client>> waiting;
    for (std::size_t i = 0; i < CLI_telnet_server::k_max_connections + 40; ++i)
        waiting.push_back(std::make_unique<telnet_client>(port()));
    frame();
    EXPECT_EQ(open_connections(), CLI_telnet_server::k_max_connections);
    std::size_t turned_away = 0;
    for (auto& c : waiting) {
        c->pump(1);
        if (!c->closed_by_server()) continue;
        EXPECT_EQ(c->take(), "too many clients\r\n");
        ++turned_away;
    }
    EXPECT_EQ(turned_away, 40u);
    // Places that clients give up are free again once the server has seen them go.
    waiting.resize(2);
    for (int i = 0; i < 10 && open_connections() > 2; ++i) frame();
    EXPECT_EQ(open_connections(), 2u);
    telnet_client next(port());
    ASSERT_TRUE(next.pump_until(k_negotiation, 3));
}

TEST_F(cli_telnet_test, idle_clients_are_let_go_after_the_preferred_time)
{
    TearDown();
    start("--pref:_cli_idle_timeout=20");
    auto busy = connect();
    busy->send("wait 30\r\necho done\r\n");
    std::vector<std::unique_ptr<telnet_client>> idle;
    while (open_connections() < CLI_telnet_server::k_max_connections) idle.push_back(connect());
    now() += 15;
    idle.front()->send("\r\n");  // input, even an empty line, keeps a client
    busy->pump(2);
    now() += 10;
    busy->pump(2);
    for (std::size_t i = 0; i < idle.size(); ++i) {
        idle[i]->pump(1);
        EXPECT_EQ(idle[i]->closed_by_server(), i != 0) << i;
        if (i) {
            EXPECT_EQ(idle[i]->take(), "Disconnected after 20 seconds without input.\r\n");
        }
    }
    now() += 10;
    ASSERT_TRUE(busy->pump_until("\r\ndone\r\n"));  // running a command is not idle
    auto newcomer = connect();
    newcomer->send("echo in\r\n");
    ASSERT_TRUE(newcomer->pump_until("\r\nin\r\n"));
}

TEST_F(cli_telnet_test, a_script_from_a_client_is_reported_to_it_and_never_ends_the_program)
{
    talvor_test::temp_dir dir;
    const std::string bad = dir.file("bad.txt");
    talvor_test::write_file(bad, "I\n1000 Version\nCLI_SCRIPT\necho fine\necho hi there\n");
    auto c = connect();
    testing::internal::CaptureStdout();
    c->send("script \"" + bad + "\"\r\n");
    ASSERT_TRUE(c->pump_until("Check your syntax & try again\r\n"));
    EXPECT_NE(c->take().find("Couldn't parse the line:\r\necho hi there\r\n"), std::string::npos);
    // Missing files, and names the file reader refuses outright (a drive or a backslash).
    for (const std::string& name : {dir.file("missing.txt"), std::string("a:b"), std::string("x\\\\y")}) {
        c->send("script \"" + name + "\"\r\n");
        ASSERT_TRUE(c->pump_until("ERROR: unable to read command line script.\r\n")) << name;
        c->take();
    }
    // A script the client starts that starts such a name in turn: the same, on the console.
    const std::string nested = dir.file("nested.txt");
    talvor_test::write_file(nested, "I\n1000 Version\nCLI_SCRIPT\nscript a:b\necho nested\n");
    c->send("script \"" + nested + "\"\r\nscript a:b\r\necho alive\r\n");
    ASSERT_TRUE(c->pump_until("\r\nalive\r\n"));
    c->pump(5);
    const std::string console = talvor_test::captured_stdout();
    EXPECT_EQ(console.find("Executing:     echo fine"), std::string::npos) << console;
    EXPECT_NE(console.find("ERROR: unable to read command line script.\na:b\n"), std::string::npos) << console;
    EXPECT_NE(console.find("\nnested\n"), std::string::npos) << console;
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(cli_telnet_test, scripts_a_client_starts_nest_a_bounded_depth_and_count_against_its_cap)
{
    talvor_test::temp_dir dir;
    const std::string header = "I\n1000 Version\nCLI_SCRIPT\n";
    auto script_line = [&](const std::string& name) { return "script \"" + dir.file(name) + "\"\n"; };
    std::string big = header;
    for (std::size_t i = 0; i < CLI_telnet_connection::k_max_queued; ++i) big += "echo big\n";
    std::string fan = header;
    for (int i = 0; i < 10; ++i) fan += script_line("fan.txt");
    talvor_test::write_file(dir.file("self.txt"), header + "echo self\n" + script_line("self.txt"));
    talvor_test::write_file(dir.file("a.txt"), header + script_line("b.txt"));
    talvor_test::write_file(dir.file("b.txt"), header + "echo b\n" + script_line("a.txt"));
    talvor_test::write_file(dir.file("fan.txt"), fan);
    talvor_test::write_file(dir.file("big.txt"), big);
    const struct {
        const char* name;
        const char* console;  // what the console shows once the chain has ended
        std::size_t echoes;   // of "echo self", "echo b"
    } cases[] = {
        {"self.txt", "ERROR: scripts may start scripts only 8 deep; ", 8},
        {"a.txt", "ERROR: scripts may start scripts only 8 deep; ", 4},
        {"fan.txt", "commands may wait for one client.\n", 0},
    };
    auto c = connect();
    for (const auto& t : cases) {
        testing::internal::CaptureStdout();
        c->send(script_line(t.name) + "\r");
        // The shell keeps its frames and its other sessions going while the chain runs out.
        int frames = 0;
        while ((frames < 2 || (CLI_current_script_session() && CLI_current_script_session()->waiting() > 0)) &&
               frames < 3000) {
            c->pump(1);
            ++frames;
        }
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_LT(frames, 3000) << t.name;
        EXPECT_NE(console.find(t.console), std::string::npos) << t.name;
        std::size_t echoes = 0;
        for (std::size_t at = console.find("\nself\n"); at != std::string::npos; at = console.find("\nself\n", at + 1))
            ++echoes;
        for (std::size_t at = console.find("\nb\n"); at != std::string::npos; at = console.find("\nb\n", at + 1))
            ++echoes;
        EXPECT_EQ(echoes, t.echoes) << t.name;
        c->send("echo alive\r\n");
        ASSERT_TRUE(c->pump_until("\r\nalive\r\n")) << t.name;
        c->take();
    }
    // A file longer than the client may have waiting is refused whole, on the client.
    testing::internal::CaptureStdout();
    c->send(script_line("big.txt") + "\r");
    ASSERT_TRUE(c->pump_until("commands may wait for one client.\r\n"));
    c->pump(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Executing:     echo big"), std::string::npos);
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(cli_telnet_test, a_taken_port_leaves_a_silent_server)
{
    CLI_telnet_server second(port());
    EXPECT_EQ(second.port(), 0);
    second.poll();  // says nothing, accepts nothing
    auto c = connect();
    c->send("echo ok\r\n");
    ASSERT_TRUE(c->pump_until("\r\nok\r\n"));
}

TEST_F(cli_telnet_test, shutdown_closes_every_connection)
{
    auto c = connect();
    CLI_shutdown();
    c->pump(2);
    EXPECT_TRUE(c->closed_by_server());
}
